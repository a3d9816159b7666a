// The spider highlands and the wildlife are placed alike on every peer of one seed, whatever the
// peer's settings and id, and clear their ground before anything is numbered.
#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <vector>

#include "tests/game/peer_run.h"

#include "engine/scene/scene_tree.h"
#include "game/creatures/gull_colony.h"
#include "game/creatures/spider_nest.h"
#include "game/creatures/spider_nests.h"
#include "game/creatures/wildlife.h"
#include "game/gather/cave.h"
#include "game/gather/forage.h"
#include "game/gather/rock3d.h"
#include "game/gather/world_population.h"

using eng::Vec3;

namespace {

using Pose = std::tuple<float, float, float, float>;  // x, y, z, yaw

// Position is global and yaw is read from the node's own rotation. The floats are kept unrounded,
// since peers are later compared bit for bit rather than within a tolerance.
Pose pose_of(const eng::Node3D* n) {
    const Vec3 p = n->get_global_position();
    return {p.x, p.y, p.z, n->get_rotation().y};
}

// The defaulted comparison covers each member, and vectors compare element by element, so the same
// things placed in another order also count as a difference. A field added here joins the peer
// comparison by itself.
struct Placement {
    std::vector<Pose> nests, caves, forage;
    std::vector<std::string> forage_kinds;
    std::vector<Vec3> herds, colonies, roosts, gull_spots;
    bool lair_ok = false, den_ok = false;
    Vec3 lair{0.0f}, den{0.0f};
    uint64_t nest_rng = 0, wild_rng = 0;
    bool operator==(const Placement&) const = default;
};

// The zone counters stay outside Placement because they are checked against zero, not against the
// other peer.
struct Peer {
    Placement placed;
    std::vector<game::WorldPopulation::Zone> zones;
    int trees_in_zones = 0, rocks_in_zones = 0, crags_at_lair = 0;
};

// Builds a run and copies out plain values only, so the result stays usable after the local run is
// destroyed on return.
Peer peer_run(int64_t seed, int peer, int quality) {
    game_test::PeerRun run(seed, peer, quality);
    EXPECT_TRUE(run.built);
    eng::SceneTree* tree = run.tree.get();
    Peer out;
    Placement& w = out.placed;
    game::SpiderNests* sn = game::SpiderNests::inst.get();
    game::Wildlife* wl = game::Wildlife::inst.get();
    EXPECT_TRUE(sn && wl);
    // EXPECT_TRUE does not stop the function, so this return prevents a null dereference. The
    // empty Peer then fails the caller's lair and nest checks.
    if (!sn || !wl) return out;
    for (game::SpiderNest* n : sn->nests) {
        w.nests.push_back(pose_of(n));
        out.zones.push_back({n->get_global_position(), game::SpiderNests::NEST_ZONE});
    }
    w.lair_ok = sn->lair_ok;
    w.lair = sn->lair;
    w.nest_rng = sn->placed_state;
    // Added only for a placed lair, so an unset position is never searched for trees and rocks.
    if (sn->lair_ok) out.zones.push_back({sn->lair, game::SpiderNests::LAIR_ZONE});
    w.den_ok = wl->den_ok;
    w.den = wl->den;
    for (game::Cave* c : wl->caves) {
        w.caves.push_back(pose_of(c));
        w.roosts.insert(w.roosts.end(), c->roosts.begin(), c->roosts.end());
        // Four circles of radius 4.5 at 0, 4, 8 and 12 m along the cave's axis. They overlap, so
        // even halfway between two centres the strip reaches about 4 m to each side.
        for (int k = 0; k < 4; ++k) out.zones.push_back({c->local_point(0.0f, 4.0f * static_cast<float>(k)), 4.5f});
    }
    for (size_t i = 0; i < wl->forage.size(); ++i) {
        const game::Forage* f = wl->forage[i];
        EXPECT_EQ(f->net_id, static_cast<int>(i)) << "ids in placement order";
        w.forage.push_back(pose_of(f));
        w.forage_kinds.push_back(f->kind);
        // Gull nests get no zone, so trees and rocks near them are not counted.
        if (f->kind != "gullnest") out.zones.push_back({f->get_global_position(), 1.4f});
    }
    for (const auto& h : wl->herds) w.herds.push_back(h.p);
    for (const game::GullColony* c : wl->colonies) {
        w.colonies.push_back(c->get_global_position());
        // A colony of its own with its two nests and the run's spots to move to.
        EXPECT_EQ(c->nests.size(), 2u);
        EXPECT_TRUE(c->spots && *c->spots == wl->gull_spots);
        for (const auto& n : c->nests)
            EXPECT_LT(eng::flat_distance(n->get_global_position() - n->offset, c->get_global_position()), 1e-3f);
    }
    w.gull_spots = wl->gull_spots;
    w.wild_rng = wl->placed_state;
    if (wl->den_ok) out.zones.push_back({wl->den, 5.5f});
    // Read in the build's own frame: whatever is numbered later sees exactly this.
    for (const auto& z : out.zones) {
        for (eng::Node* n : tree->get_nodes_in_group("trees"))
            out.trees_in_zones +=
                eng::flat_distance(static_cast<eng::Node3D*>(n)->get_global_position(), z.centre) < z.radius - 0.1f;
        // A rock in both groups or in overlapping zones is counted more than once, which does no
        // harm because the expected total is zero.
        for (const char* g : {"rocks", "ore_rocks"})
            for (eng::Node* n : tree->get_nodes_in_group(g)) {
                auto* r = static_cast<game::Rock3D*>(n);
                if (r->ore >= 2 + game::Cave::RICH_ORE) continue;  // a cave's own ore, placed after the clearing
                // Rocks are counted only in the inner four fifths, less a 0.1 m margin: a 4.5 m
                // zone is searched out to 3.5 m, while trees are searched out to 4.4 m.
                out.rocks_in_zones += eng::flat_distance(r->get_global_position(), z.centre) < 0.8f * z.radius - 0.1f;
            }
    }
    if (sn->lair_ok)
        for (eng::Node* n : tree->get_nodes_in_group("crags"))
            out.crags_at_lair += eng::flat_distance(static_cast<eng::Node3D*>(n)->get_global_position(), sn->lair) < 7.9f;
    return out;
}

}  // namespace

TEST(WildlifePlacement, PeersPlaceTheSameAndClearTheirGround) {
    for (int64_t seed : {4242, 77}) {
        SCOPED_TRACE(seed);
        const Peer a = peer_run(seed, 1, 0);
        // Peer id and quality both differ from the first run; only the seed is shared.
        const Peer b = peer_run(seed, 3, 2);
        EXPECT_TRUE(a.placed == b.placed);
        const Placement& w = a.placed;
        EXPECT_TRUE(w.lair_ok);
        EXPECT_GE(w.nests.size(), 3u);
        EXPECT_LE(w.nests.size(), static_cast<size_t>(game::SpiderNests::NEST_COUNT));
        // With j below i each pair is measured once, so three nests give three checks. Height is
        // zeroed, making the spacing horizontal.
        for (size_t i = 0; i < w.nests.size(); ++i)
            for (size_t j = 0; j < i; ++j) {
                const auto& [xi, yi, zi, ai] = w.nests[i];
                const auto& [xj, yj, zj, aj] = w.nests[j];
                EXPECT_GE(eng::flat_distance(Vec3(xi, 0, zi), Vec3(xj, 0, zj)), game::SpiderNests::NEST_SPACING);
            }
        EXPECT_TRUE(w.den_ok);
        EXPECT_GE(w.caves.size(), 1u);
        EXPECT_LE(w.caves.size(), static_cast<size_t>(game::Wildlife::CAVES));
        EXPECT_EQ(w.roosts.size(), w.caves.size() * 5);
        EXPECT_EQ(w.herds.size(), static_cast<size_t>(game::Wildlife::HERDS));
        EXPECT_GE(w.colonies.size(), 1u);
        // The den's three hives first, then bushes, then the colonies' nests, two each.
        ASSERT_GE(w.forage_kinds.size(), 3u);
        // The size assertion above ends the test early if fewer than three entries exist, which
        // keeps these indexes in range.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(w.forage_kinds[static_cast<size_t>(i)], "hive");
        EXPECT_EQ(std::count(w.forage_kinds.begin(), w.forage_kinds.end(), "gullnest"), static_cast<long>(2 * w.colonies.size()));
        // Spots must rise or stay level in height; starting at 1 keeps i - 1 valid, and an empty
        // list passes.
        for (size_t i = 1; i < w.gull_spots.size(); ++i) EXPECT_LE(w.gull_spots[i - 1].y, w.gull_spots[i].y);
        EXPECT_EQ(a.trees_in_zones, 0);
        EXPECT_EQ(a.rocks_in_zones, 0);
        EXPECT_EQ(a.crags_at_lair, 0);
    }
}
