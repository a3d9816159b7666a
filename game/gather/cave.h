#pragma once
// Cave: a short tunnel into a hillside on the highland, built alike on every peer from the wildlife's
// seeded generator: walls and roof that follow the floor, crystals and mushrooms that glow, a pale light,
// cobwebs at the back, five roost points under the roof for bats and two rich ore rocks inside.
// Its origin is the middle of the mouth on the ground; local +z runs into the hill.
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/rng.h"
#include "engine/scene/node3d.h"

namespace eng {
class OmniLight3D;
class StandardMaterial;
class StaticBody3D;
}  // namespace eng

namespace game {

class IslandMap;
class Rock3D;

class Cave : public eng::Node3D {
public:
    static constexpr float LENGTH = 13.0f;
    static constexpr float WIDTH = 4.2f;
    static constexpr float ROOF = 3.1f;
    static constexpr int SEGS = 5;
    static constexpr int RICH_ORE = 2;
    static constexpr int ROOSTS = 5;

    int net_id = 0;
    std::vector<eng::Vec3> roosts;

    Cave();

    eng::Vec3 local_point(float x, float z) const;
    eng::Vec3 center() const { return local_point(0.0f, 6.5f); }
    // The mouth's ground is less than 0.2 m above the sea.
    bool drowned() const;
    // Walls, roof, decorations, collision, light and roosts, drawing from rng in a fixed order.
    void build(eng::Rng& rng, const IslandMap& island);
    // The two rich ore rocks under `world`, numbered with every other rock.
    std::vector<Rock3D*> place_ore(eng::Rng& rng, const IslandMap& island, eng::Node3D* world);

    eng::StaticBody3D* body() const { return _body; }
    // The blue glow halfway in.
    eng::OmniLight3D* light() const { return _light; }
    // The collision boxes as built: centre and size in the cave's frame.
    struct Block {
        eng::Vec3 centre, size;
    };
    const std::vector<Block>& blocks() const { return _blocks; }
    // The ground its walls, roof and back wall stand over, in its frame: the corners (x, z) lo and hi.
    std::pair<eng::Vec2, eng::Vec2> footprint() const;

private:
    // Shared by every cave.
    struct Materials {
        std::shared_ptr<eng::StandardMaterial> stone, dark, glow, shroom;
    };
    static const Materials& _materials();

    eng::OmniLight3D* _light = nullptr;
    eng::StaticBody3D* _body = nullptr;
    std::vector<Block> _blocks;
};

}  // namespace game
