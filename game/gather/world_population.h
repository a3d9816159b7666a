#pragma once
// The run's trees, rocks, crags and ancient oaks, laid out from the world generator and the island's
// ground in a fixed order: every peer builds the same objects in the same order from the same seed,
// and the network numbers trees and rocks by that order. Nothing here may depend on settings or peer.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/rng.h"
#include "game/gather/tree3d.h"

namespace eng {
class Node3D;
}

namespace game {

class IslandMap;

class WorldPopulation {
public:
    static constexpr int OAK_COUNT = 360;
    static constexpr int PALM_COUNT = 85;
    static constexpr int PINE_COUNT = 90;
    static constexpr int SNAG_COUNT = 30;
    static constexpr int ROCK_COUNT = 100;
    static constexpr int ORE_COUNT = 22;
    static constexpr int CRAG_COUNT = 26;
    static constexpr int ANCIENT_COUNT = 6;
    static constexpr float GRID_CELL = 6.0f;
    static constexpr int TREE_ATTEMPTS = 30000;
    static constexpr int ROCK_ATTEMPTS = 9000;
    static constexpr int CRAG_ATTEMPTS = 3000;
    static constexpr int NEAR_CAMP_ROCKS = 3;
    // Failed tries for the rocks near the camp before the loop goes on with the open island, so that
    // a camp with no room around it cannot starve the island of rocks.
    static constexpr int NEAR_CAMP_TRIES = 300;
    static constexpr float SPAWN_CLEAR = 8.0f;  // m kept free of trees and rocks around the spawn point
    static constexpr float CRAG_SPAWN_CLEAR = 25.0f;
    static constexpr float CAMP_CLEAR = 5.5f;
    static constexpr float ANCIENT_CAMP_DIST = 10.0f;
    static constexpr float ANCIENT_SPACING = 18.0f;

    // Points by 6-m cell; spacing tests look only at the cells around a point.
    struct Grid {
        std::unordered_map<uint64_t, std::vector<eng::Vec2>> cells;
        void add(const eng::Vec3& p);
        // No stored point lies at a horizontal distance below d.
        bool free(const eng::Vec3& p, float d) const;
        size_t size() const;
    };

    // Minimum distance of a new tree of that kind from every tree before it.
    static float spacing(Tree3D::Kind k);
    // The ground a tree candidate stands on.
    struct Ground {
        float y, swamp, highland, slope, moisture, meadow;
    };
    static Ground ground_at(const IslandMap& island, const eng::Vec3& p);
    // The first branch whose condition holds decides; -1 for no tree. Draws only where a branch says.
    static int choose_kind(const Ground& g, eng::Rng& rng);

    // The trees of the open island and then the three camp oaks, under `world`.
    static void spawn_trees(eng::Node3D* world, const IslandMap& island, eng::Rng& rng);
    // The rocks (three near the spawn point first), then the crags.
    static void spawn_rocks(eng::Node3D* world, const IslandMap& island, eng::Rng& rng);
    static void spawn_crags(eng::Node3D* world, const IslandMap& island, eng::Rng& rng, const Grid& trees, Grid& rocks);

    // Indices of the oaks to make ancient among candidate bases: higher first, then west to east,
    // each at least ANCIENT_SPACING from those already picked, at most ANCIENT_COUNT.
    static std::vector<size_t> pick_ancient(const std::vector<eng::Vec3>& bases);
    // Makes up to six oaks of "trees" more than 10 m from the camp ancient.
    static void pick_ancient_oaks(eng::Node3D* world, const eng::Vec3& camp);
    // Takes every tree closer than `radius` to `centre` out of "trees" at once and frees it.
    static int clear_around(eng::Node3D* world, const eng::Vec3& centre, float radius);
    // The same for the members of another group ("rocks", "crags"): each leaves all its groups at once.
    static int clear_group(eng::Node3D* world, const char* group, const eng::Vec3& centre, float radius);

    // A place that the sites of a run (nests, the lair, the den, caves) clear around them.
    struct Zone {
        eng::Vec3 centre;
        float radius;
    };
    // Trees within each zone's radius; rocks within `rock_k` of it.
    static int clear_trees(eng::Node3D* world, const std::vector<Zone>& zones);
    static int clear_rocks(eng::Node3D* world, const std::vector<Zone>& zones, float rock_k = 0.8f);
};

}  // namespace game
