/*
 * Builds whole worlds and small hand-made ones to check where trees, rocks and crags are placed.
 * Peers that share a seed must get identical lists, so some tests compare built worlds and others
 * compare the generator's state after setup() under different settings. The seed test runs
 * spawn_trees() and then spawn_rocks() on one generator and measures the clearances between what
 * they placed. The rule tests call the placement helpers directly, with inputs chosen to sit close
 * to a limit.
 */
#include "game/gather/world_population.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <tuple>
#include <vector>

#include "engine/physics/shape3d.h"
#include "engine/physics/static_body3d.h"
#include "game/core/core_fixture.h"
#include "game/core/game_state.h"
#include "tests/game/peer_run.h"
#include "game/gather/rock3d.h"
#include "game/gather/tree3d.h"
#include "game/world/crag.h"
#include "game/scenes/game_scene.h"
#include "game/world/island3d.h"

using eng::Vec3;
using game::Rock3D;
using game::Tree3D;
using game::WorldPopulation;

namespace {

// What two peers must agree on, in creation order.
struct WorldList {
    std::vector<std::tuple<int, float, float, float, float>> trees;  // kind, x, y, z, size
    std::vector<std::tuple<float, bool, float, float, float>> rocks;  // size, ore, x, y, z
    std::vector<std::tuple<float, float, float>> crags;
    // Compares element by element with exact floats, so a change in creation order or in the last
    // bit of a coordinate counts as a different world.
    bool operator==(const WorldList&) const = default;
};

// The casts are unchecked and rely on each group holding nothing but its own type. Positions are
// global, so the nodes' parents don't affect the comparison.
WorldList list_of(eng::SceneTree& t) {
    WorldList w;
    for (eng::Node* n : t.get_nodes_in_group("trees")) {
        auto* tr = static_cast<Tree3D*>(n);
        const Vec3 p = tr->get_global_position();
        w.trees.emplace_back(tr->kind, p.x, p.y, p.z, tr->s);
    }
    for (eng::Node* n : t.get_nodes_in_group("rocks")) {
        auto* r = static_cast<Rock3D*>(n);
        const Vec3 p = r->get_global_position();
        w.rocks.emplace_back(r->size, r->ore > 0, p.x, p.y, p.z);
    }
    for (eng::Node* n : t.get_nodes_in_group("crags")) {
        const Vec3 p = static_cast<eng::Node3D*>(n)->get_global_position();
        w.crags.emplace_back(p.x, p.y, p.z);
    }
    return w;
}

class PopulationTest : public game_test::CoreFixture {};

// A world for one peer: its own settings and peer id, the shared seed.
WorldList peer_world(int64_t seed, int peer, int quality) {
    game_test::PeerRun run(seed, peer, quality);
    // EXPECT and not ASSERT, because ASSERT returns without a value and so doesn't compile in a
    // function that returns a WorldList.
    EXPECT_TRUE(run.built);
    run.tree->step_frame(1.0 / 60.0);  // frees what the build cleared
    return list_of(*run.tree);
}

// Nothing that differs between peers changes which trees, rocks and crags the seed gives.
TEST(PopulationDeterminism, PeersWithOtherSettingsBuildTheSameWorld) {
    const WorldList a = peer_world(4242, 1, 0);
    const WorldList b = peer_world(4242, 3, 2);
    // Two empty worlds would also compare equal, so the minimum sizes make sure there is something
    // to compare.
    EXPECT_GT(a.trees.size(), 400u);
    EXPECT_GT(a.rocks.size(), 60u);
    EXPECT_GT(a.crags.size(), 5u);
    EXPECT_TRUE(a.trees == b.trees);
    EXPECT_TRUE(a.rocks == b.rocks);
    EXPECT_TRUE(a.crags == b.crags);
}

// The look of every kind takes the same draws whatever the quality settings say.
TEST_F(PopulationTest, SetupDrawsDependOnlyOnTheArguments) {
    // Returns the generator's state after the build. Both calls start from seed 99, so a single
    // extra draw at one quality leaves a different state, and in a real world would shift
    // everything placed afterwards.
    auto after = [this](int quality, auto&& make) {
        settings->set_v("particles", quality);
        settings->set_v("grass", quality);
        settings->set_v("view_dist", quality);
        eng::Rng rng(99);
        make(rng);
        return rng.get_state();
    };
    for (int k = 0; k < 4; ++k) {
        auto make = [k](eng::Rng& rng) { Tree3D t; t.setup(static_cast<Tree3D::Kind>(k), rng); };
        EXPECT_EQ(after(0, make), after(2, make)) << "tree kind " << k;
    }
    for (bool ore : {false, true})
        for (float s : {0.8f, 1.5f}) {
            auto make = [ore, s](eng::Rng& rng) { Rock3D r; r.setup(s, rng, ore); };
            EXPECT_EQ(after(0, make), after(2, make)) << "rock " << ore << " " << s;
        }
}

// Rules every seed keeps: clearances, camp oaks, the first rocks, crags and spacing.
TEST_F(PopulationTest, InvariantsHoldOverSeeds) {
    for (int64_t seed : {3, 11, 2024}) {
        auto* world = tree->get_root()->add<eng::Node3D>("World");
        auto* island = world->add<game::Island3D>();
        island->generate(seed);
        // One generator serves both spawners, so the number of draws the trees take decides where
        // the rocks go; the order of the two calls is part of the result.
        eng::Rng rng(static_cast<uint64_t>(seed));
        WorldPopulation::spawn_trees(world, *island, rng);
        WorldPopulation::spawn_rocks(world, *island, rng);
        const Vec3 sp = island->spawn_point;

        std::vector<Tree3D*> trees;
        for (eng::Node* n : tree->get_nodes_in_group("trees")) trees.push_back(static_cast<Tree3D*>(n));
        // The camp oaks close the list: 6 to 8 m from the spawn point; the loop's trees keep 8 m.
        size_t loop_end = trees.size();
        // Steps back from the end of the list over at most three trees within 8 m of the spawn
        // point, and stops at the first one further away. With fewer camp oaks, loop_end simply
        // stays nearer the end.
        while (loop_end > 0 && trees.size() - loop_end < 3 && eng::flat_distance(trees[loop_end - 1]->get_position(), sp) <= 8.0f)
            --loop_end;
        for (size_t i = loop_end; i < trees.size(); ++i) {
            const float d = eng::flat_distance(trees[i]->get_position(), sp);
            EXPECT_GE(d, 6.0f);
            EXPECT_LE(d, 8.0f);
            EXPECT_EQ(trees[i]->kind, Tree3D::OAK);
        }
        int count[4] = {0, 0, 0, 0};
        for (size_t i = 0; i < loop_end; ++i) {
            const Vec3 p = trees[i]->get_position();
            ++count[trees[i]->kind];
            EXPECT_GE(eng::flat_distance(p, sp), 8.0f);
            // Trunks are sunk 0.1 m into the ground, which is why the palm check below adds 0.1 to
            // get the ground height back.
            EXPECT_NEAR(p.y, island->height_at(p) - 0.1f, 1e-4f);
            // Only earlier trees are compared, and with the spacing of the later one: a tree must
            // keep its own distance from what already stood there. A narrow pine may therefore
            // stand closer to an older oak than an oak's spacing would allow.
            for (size_t j = 0; j < i; ++j)
                ASSERT_GE(eng::flat_distance(p, trees[j]->get_position()), WorldPopulation::spacing(trees[i]->kind))
                    << "seed " << seed << " tree " << i;
            if (trees[i]->kind == Tree3D::PALM) {
                EXPECT_GT(p.y + 0.1f, 0.4f);
                EXPECT_LT(p.y + 0.1f, 1.8f);
            }
        }
        // The counts are upper limits, since a kind may find fewer suitable spots than it is
        // allowed trees.
        EXPECT_LE(count[Tree3D::OAK], WorldPopulation::OAK_COUNT);
        EXPECT_LE(count[Tree3D::PINE], WorldPopulation::PINE_COUNT);
        EXPECT_LE(count[Tree3D::PALM], WorldPopulation::PALM_COUNT);
        EXPECT_LE(count[Tree3D::SNAG], WorldPopulation::SNAG_COUNT);

        std::vector<Rock3D*> rocks;
        for (eng::Node* n : tree->get_nodes_in_group("rocks")) rocks.push_back(static_cast<Rock3D*>(n));
        ASSERT_GE(rocks.size(), 3u);
        for (size_t i = 0; i < rocks.size(); ++i) {
            const float d = eng::flat_distance(rocks[i]->get_position(), sp);
            EXPECT_GE(d, 8.0f);
            // The first three rocks are the ones placed near the camp: plain stone, 10 to 16 m
            // from the spawn point.
            if (i < 3) {
                EXPECT_GE(d, 10.0f - 1e-3f);
                EXPECT_LE(d, 16.0f + 1e-3f);
                EXPECT_EQ(rocks[i]->ore, 0);
            }
            for (size_t j = 0; j < i; ++j) ASSERT_GE(eng::flat_distance(rocks[i]->get_position(), rocks[j]->get_position()), 5.0f);
        }
        for (eng::Node* n : tree->get_nodes_in_group("crags")) {
            auto* c = static_cast<game::Crag*>(n);
            const Vec3 p = c->get_position();
            EXPECT_GE(eng::flat_distance(p, sp), 25.0f);
            EXPECT_GE(island->highland_at(p), 0.6f);
            for (Rock3D* r : rocks) EXPECT_GE(eng::flat_distance(p, r->get_position()), 5.0f);
            ASSERT_TRUE(c->body());
            EXPECT_EQ(c->body()->get_shape(0)->type(), eng::Shape3D::Type::CYLINDER);
            // A crag's radius is 0.55 times a scale between 1.2 and 2.0, so it lies between 0.66
            // and 1.10.
            EXPECT_GT(c->radius, 0.55f * 1.2f - 1e-4f);
            EXPECT_LT(c->radius, 0.55f * 2.0f + 1e-4f);
        }
        // Groups span the whole scene tree, so this world has to leave before the next seed builds
        // its own, or the lists would mix.
        tree->get_root()->remove_child(world);
    }
}

// The kind is the first branch whose condition holds; a failed draw gives no tree, and the
// branches that need no draw make none.
TEST(PopulationRules, KindBranchesAndTheirDraws) {
    struct Case {
        WorldPopulation::Ground g;
        uint64_t draws;
        std::vector<int> kinds;  // possible results
    };
    // Neighbouring rows differ in the value that decides: the two swamp rows in the first, 0.4
    // against 1.0, and the two beach rows in the second, 0.1 against 0.3. Rows that list a kind
    // and -1 depend on one draw; the others have a fixed result.
    const Case cases[] = {
        {{0.4f, 0.8f, 0.0f, 0.1f, 0.5f, 0.0f}, 0, {-1}},                     // swamp, too low: no draw
        {{1.0f, 0.8f, 0.0f, 0.1f, 0.5f, 0.0f}, 1, {Tree3D::SNAG, -1}},       // swamp
        {{3.0f, 0.0f, 0.6f, 0.7f, 0.5f, 0.0f}, 1, {Tree3D::PINE, -1}},       // highland
        {{3.0f, 0.0f, 0.1f, 0.3f, 1.0f, 0.0f}, 1, {Tree3D::OAK, -1}},        // forest
        {{1.0f, 0.1f, 0.0f, 0.1f, 0.5f, 0.0f}, 0, {Tree3D::PALM}},           // beach
        {{1.0f, 0.3f, 0.0f, 0.1f, 0.5f, 0.0f}, 0, {-1}},                     // damp beach
        {{3.0f, 0.0f, 0.1f, 0.9f, 0.5f, 0.0f}, 0, {-1}},                     // too steep
    };
    for (const Case& c : cases)
        for (uint64_t seed = 1; seed < 20; ++seed) {
            eng::Rng rng(seed);
            const int k = WorldPopulation::choose_kind(c.g, rng);
            // The number of draws is checked for lost draws too: it may depend on the ground but
            // not on the outcome.
            EXPECT_EQ(rng.draws(), c.draws);
            EXPECT_NE(std::find(c.kinds.begin(), c.kinds.end(), k), c.kinds.end()) << k;
        }
    // A pine spot that loses its draw gives no oak even where an oak could stand.
    WorldPopulation::Ground g{3.0f, 0.0f, 0.5f, 0.3f, 1.0f, 0.0f};
    int none = 0;
    for (uint64_t seed = 1; seed < 200; ++seed) {
        eng::Rng rng(seed);
        const int k = WorldPopulation::choose_kind(g, rng);
        EXPECT_TRUE(k == Tree3D::PINE || k == -1);
        none += k == -1;
    }
    // Makes sure that the draw was really lost a number of times; otherwise the loop would prove
    // nothing about that case.
    EXPECT_GT(none, 10);
}

TEST(PopulationRules, SpacingGridByKind) {
    WorldPopulation::Grid g;
    g.add(Vec3(5.9f, 0.0f, 5.9f));
    const Vec3 p(5.9f + 4.0f, 3.0f, 5.9f);  // in the next cell, 4.0 m away
    // The same spot is free for a pine and taken for an oak, because the caller passes the spacing
    // and the grid stores only positions.
    EXPECT_TRUE(g.free(p, WorldPopulation::spacing(Tree3D::PINE)));
    EXPECT_FALSE(g.free(p, WorldPopulation::spacing(Tree3D::OAK)));
    g.add(Vec3(-20.0f, 0.0f, -20.0f));
    EXPECT_TRUE(g.free(Vec3(-16.0f, 0.0f, -20.0f), 4.0f)) << "strictly closer only";
    EXPECT_FALSE(g.free(Vec3(-16.0f, 0.0f, -20.0f), 4.001f));
    // The offsets from the first point are 8.9 and 3.0 m, about 9.39 m in all, so a spacing of 10
    // must still find it.
    EXPECT_FALSE(g.free(Vec3(-3.0f, 0.0f, 5.9f + 3.0f), 10.0f)) << "wide spacings look further";
}

TEST(PopulationRules, AncientOaksHighestFirstThenWestToEast) {
    const std::vector<Vec3> bases = {
        {0.0f, 5.0f, 0.0f},   {-40.0f, 9.0f, 0.0f}, {40.0f, 9.0f, 0.0f}, {-40.0f, 9.0f, 17.9f},  // 17.9 m from #1
        {80.0f, 7.0f, 0.0f},  {120.0f, 6.0f, 0.0f}, {-90.0f, 4.0f, 0.0f}, {0.0f, 3.0f, 60.0f},
        {0.0f, 2.0f, -60.0f},
    };
    // The result holds indices into bases. Entries 1, 2 and 3 share the top height: the western
    // ones come first, and 3 is dropped for standing 17.9 m from 1. Then follow 4, 5, 0 and 6 by
    // height. Entries 7 and 8 stand well clear of the rest but are left out because six are
    // already picked.
    const std::vector<size_t> picked = WorldPopulation::pick_ancient(bases);
    EXPECT_EQ(picked, (std::vector<size_t>{1, 2, 4, 5, 0, 6}));
}

TEST_F(PopulationTest, ClearingLeavesTheGroupInTheSameFrame) {
    auto* world = tree->get_root()->add<eng::Node3D>("World");
    eng::Rng rng(5);
    for (float x : {0.0f, 3.0f, 5.4f, 5.6f, 9.0f}) {
        auto* t = world->add<Tree3D>();
        t->setup(Tree3D::OAK, rng);
        t->set_position(Vec3(x, 0.0f, 0.0f));
    }
    ASSERT_EQ(tree->get_group_count("trees"), 5u);
    // The centre is 30 m up, so the distance has to be measured flat for anything to be cleared.
    // Within 5.5 m stand the trees at 0, 3.0 and 5.4; the one at 5.6 just stays.
    EXPECT_EQ(WorldPopulation::clear_around(world, Vec3(0.0f, 30.0f, 0.0f), 5.5f), 3);
    // No frame has run since the clearing, so the trees must leave the group at once and not when
    // they are freed; the search for the nearest tree below reads that group.
    EXPECT_EQ(tree->get_group_count("trees"), 2u);
    float yaw = 0.0f;
    ASSERT_TRUE(game::GameScene::yaw_to_nearest_tree(*tree, Vec3(0.0f), yaw));
    EXPECT_NEAR(yaw, std::atan2(-5.6f, 0.0f), 1e-5f) << "faces the nearest tree still standing";
}

// A camp without room for rocks around it: the near-camp rocks are given up, not the island's.
TEST_F(PopulationTest, NearCampRocksCannotStarveTheIsland) {
    auto* world = tree->get_root()->add<eng::Node3D>("World");
    game::IslandMap m;
    const size_t n = static_cast<size_t>(game::IslandMap::SIDE) * game::IslandMap::SIDE;
    // The map is filled by hand instead of generated, so each layer needs its full SIDE * SIDE
    // values before spawn_rocks() reads it.
    m.heights.assign(n, 5.0f);
    for (auto* l : {&m.swamp, &m.moisture, &m.meadow}) l->assign(n, 0.0f);
    m.highland.assign(n, 0.4f);
    m.spawn_point = Vec3(0.0f, 5.0f, 0.0f);
    // The ring 9 to 17 m around the spawn point is sea.
    for (int j = 0; j < game::IslandMap::SIDE; ++j)
        for (int i = 0; i < game::IslandMap::SIDE; ++i) {
            const Vec3 v = game::IslandMap::vertex_position(i, j, 0.0f);
            const float d = glm::length(Vec3(v.x, 0.0f, v.z));
            // The lowered band reaches 1 m past the ring on both sides and covers the whole 10 to
            // 16 m in which the near-camp rocks must stand, so none of them can find a place.
            if (d > 8.0f && d < 18.0f) m.heights[static_cast<size_t>(game::IslandMap::idx(i, j))] = 0.2f;
        }
    eng::Rng rng(8);
    WorldPopulation::spawn_rocks(world, m, rng);
    // The full count is still reached: the failed tries near the camp use up neither the rocks nor
    // the tries meant for the rest of the island.
    EXPECT_EQ(tree->get_group_count("rocks"), static_cast<size_t>(WorldPopulation::ROCK_COUNT));
}

}  // namespace
