#pragma once
// A crag: a pillar of stacked stone blocks on the highland, merged into one mesh with a cylinder
// collider. Plain scenery: never numbered, hit or removed after the build. Digging and creatures'
// obstacle grids read its radius.
#include <vector>

#include "engine/core/rng.h"
#include "engine/scene/node3d.h"
#include "game/core/ground_obstacle.h"

namespace eng {
class MeshInstance3D;
class StaticBody3D;
}  // namespace eng

namespace game {

class Crag : public eng::Node3D, public GroundObstacle {
public:
    Crag() : eng::Node3D("Crag") {}

    float radius = 1.0f;  // collision radius, m (0.55 × the width)
    float height = 3.0f;  // of the stack, m

    // Draws the shape from the run's generator (height, width, blocks, cap, scree), merges it, adds
    // the collider and joins "crags".
    void setup(eng::Rng& rng);

    eng::Vec3 obstacle_foot() const override { return get_global_position(); }
    float obstacle_radius() const override { return radius; }

    eng::MeshInstance3D* mesh() const { return _mesh; }

    // Crags standing in one square of this side (m) draw as one mesh a material while every one of
    // them would draw its own (each keeps its own shadow).
    static constexpr float BLOCK = 40.0f;
    // Adds the blocks' meshes under `parent`; returns them.
    static std::vector<eng::MeshInstance3D*> draw_in_blocks(eng::Node* parent, const std::vector<Crag*>& crags);
    eng::StaticBody3D* body() const { return _body; }

private:
    eng::MeshInstance3D* _mesh = nullptr;
    eng::StaticBody3D* _body = nullptr;
};

}  // namespace game
