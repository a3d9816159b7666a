// The spider highlands (and what else lives on the island) are placed alike on every peer of one
// seed, whatever the peer's settings and id, and clear their ground before anything is numbered.
#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

#include "tests/game/peer_run.h"

#include "engine/scene/scene_tree.h"
#include "game/creatures/spider_nest.h"
#include "game/creatures/spider_nests.h"
#include "game/gather/world_population.h"

using eng::Vec3;

namespace {

struct Placement {
    std::vector<std::tuple<float, float, float, float>> nests;  // x, y, z, yaw
    bool lair_ok = false;
    Vec3 lair{0.0f};
    uint64_t nest_rng = 0;
    bool operator==(const Placement&) const = default;
};

struct Peer {
    Placement placed;
    std::vector<std::pair<Vec3, float>> zones;
    int trees_in_zones = 0, rocks_in_zones = 0, crags_at_lair = 0;
};

Peer peer_run(int64_t seed, int peer, int quality) {
    game_test::PeerRun run(seed, peer, quality);
    EXPECT_TRUE(run.built);
    eng::SceneTree* tree = run.tree.get();
    Peer out;
    game::SpiderNests* sn = game::SpiderNests::inst.get();
    EXPECT_NE(sn, nullptr);
    if (sn) {
        for (game::SpiderNest* n : sn->nests) {
            const Vec3 p = n->get_global_position();
            out.placed.nests.emplace_back(p.x, p.y, p.z, n->get_rotation().y);
            out.zones.emplace_back(p, game::SpiderNests::NEST_ZONE);
        }
        out.placed.lair_ok = sn->lair_ok;
        out.placed.lair = sn->lair;
        out.placed.nest_rng = sn->placed_state;
        if (sn->lair_ok) out.zones.emplace_back(sn->lair, game::SpiderNests::LAIR_ZONE);
    }
    // Read in the build's own frame: whatever is numbered later sees exactly this.
    for (const auto& [c, r] : out.zones) {
        for (eng::Node* n : tree->get_nodes_in_group("trees"))
            out.trees_in_zones += eng::flat_distance(static_cast<eng::Node3D*>(n)->get_global_position(), c) < r - 0.1f;
        for (const char* g : {"rocks", "ore_rocks"})
            for (eng::Node* n : tree->get_nodes_in_group(g))
                out.rocks_in_zones +=
                    eng::flat_distance(static_cast<eng::Node3D*>(n)->get_global_position(), c) < 0.8f * r - 0.1f;
    }
    if (sn && sn->lair_ok)
        for (eng::Node* n : tree->get_nodes_in_group("crags"))
            out.crags_at_lair += eng::flat_distance(static_cast<eng::Node3D*>(n)->get_global_position(), sn->lair) < 7.9f;
    return out;
}

}  // namespace

TEST(WildlifePlacement, PeersPlaceTheSameAndClearTheirGround) {
    for (int64_t seed : {4242, 77}) {
        SCOPED_TRACE(seed);
        const Peer a = peer_run(seed, 1, 0);
        const Peer b = peer_run(seed, 3, 2);
        EXPECT_TRUE(a.placed == b.placed);
        EXPECT_TRUE(a.placed.lair_ok);
        EXPECT_GE(a.placed.nests.size(), 3u);
        EXPECT_LE(a.placed.nests.size(), static_cast<size_t>(game::SpiderNests::NEST_COUNT));
        for (size_t i = 0; i < a.placed.nests.size(); ++i)
            for (size_t j = 0; j < i; ++j) {
                const auto& [xi, yi, zi, ai] = a.placed.nests[i];
                const auto& [xj, yj, zj, aj] = a.placed.nests[j];
                EXPECT_GE(eng::flat_distance(Vec3(xi, 0, zi), Vec3(xj, 0, zj)), game::SpiderNests::NEST_SPACING);
            }
        EXPECT_EQ(a.trees_in_zones, 0);
        EXPECT_EQ(a.rocks_in_zones, 0);
        EXPECT_EQ(a.crags_at_lair, 0);
    }
}
