// Caves: the same tunnel from the same draws, walls that reach the lower side on a slope, roosts under
// the roof, the mouth's drowning and the two rich ore rocks.
#include "game/gather/cave.h"

#include <gtest/gtest.h>

#include <cmath>

#include "gather_fixture.h"
#include "game/gather/rock3d.h"
#include "game/world/flood.h"
#include "engine/render/mesh_instance3d.h"
#include "game/core/game_state.h"
#include "game/core/settings.h"

using eng::Vec3;
using game::Cave;

namespace {

// Ground that rises 0.25 m a metre toward +x and 0.1 m toward +z, 3 m high at the origin.
class SlopeIsland : public game_test::FakeIsland {
public:
    SlopeIsland() {
        heights.resize(static_cast<size_t>(SIDE) * SIDE);
        for (int j = 0; j < SIDE; ++j)
            for (int i = 0; i < SIDE; ++i) {
                const float x = -HALF + CELL * static_cast<float>(i), z = -HALF + CELL * static_cast<float>(j);
                heights[static_cast<size_t>(j) * SIDE + i] = 3.0f + 0.25f * x + 0.1f * z;
            }
        orig_heights = base_heights = heights;
        set_highland(0.6f);
    }
};

class CaveTest : public gather_test::GatherFixture {
public:
    void SetUp() override {
        GatherFixture::SetUp();
        island = tree->get_root()->add<SlopeIsland>();
        gs->set_island(island);
    }
    Cave* cave_at(const Vec3& p, float yaw) {
        auto* c = world->add<Cave>();
        c->set_position(Vec3(p.x, island->height_at(p), p.z));
        c->set_rotation(Vec3(0.0f, yaw, 0.0f));
        return c;
    }
    SlopeIsland* island = nullptr;
};

}  // namespace

// Two caves from generators of one seed match block for block and roost for roost, and take the same
// draws: two tilts of three per block, three per roof boulder, the decorations' and the roosts'.
TEST_F(CaveTest, SameSeedSameCaveInAFixedOrder) {
    Cave* a = cave_at({10, 0, 5}, 0.4f);
    Cave* b = cave_at({10, 0, 5}, 0.4f);
    eng::Rng ra(77), rb(77);
    a->build(ra, *island);
    b->build(rb, *island);
    EXPECT_EQ(ra.draws(), 5u * (3 * 3 + 2 * 3) + 3 + 5 * 3 + 5 * 2 + 5);
    EXPECT_EQ(ra.get_state(), rb.get_state());
    ASSERT_EQ(a->blocks().size(), 16u) << "two walls and a roof for each of five segments, and the back";
    for (size_t i = 0; i < a->blocks().size(); ++i) {
        EXPECT_EQ(a->blocks()[i].centre, b->blocks()[i].centre);
        EXPECT_EQ(a->blocks()[i].size, b->blocks()[i].size);
    }
    EXPECT_EQ(a->roosts, b->roosts);
    const auto ore_a = a->place_ore(ra, *island, world), ore_b = b->place_ore(rb, *island, world);
    ASSERT_EQ(ore_a.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(ore_a[i]->get_position(), ore_b[i]->get_position());
        EXPECT_EQ(ore_a[i]->size, ore_b[i]->size);
        EXPECT_EQ(ore_a[i]->ore, 4);
        EXPECT_EQ(ore_a[i]->stones, 1);
        EXPECT_TRUE(ore_a[i]->is_in_group("rocks") && ore_a[i]->is_in_group("ore_rocks"));
        EXPECT_NEAR(ore_a[i]->get_position().y, island->height_at(ore_a[i]->get_position()) - 0.12f, 1e-4f);
    }
}

// Across a slope the walls reach 1.2 m below the lower side and all end at the same top; the roof
// follows the middle of the floor; roosts hang 2.75 m over their ground.
TEST_F(CaveTest, WallsFollowUnevenGround) {
    Cave* c = cave_at({0, 0, 0}, 0.0f);  // the slope runs across it
    eng::Rng rng(3);
    c->build(rng, *island);
    const float y0 = c->get_position().y;
    auto ground = [&](float x, float z) { return island->height_at(c->local_point(x, z)) - y0; };
    for (int k = 0; k < 5; ++k) {
        const float z = 1.3f + 2.6f * static_cast<float>(k);
        const float gh = ground(0.0f, z), gl = std::min(ground(-2.1f, z), ground(2.1f, z));
        for (int s = 0; s < 2; ++s) {
            const Cave::Block& w = c->blocks()[static_cast<size_t>(3 * k + s)];
            EXPECT_NEAR(w.centre.y - w.size.y / 2.0f, gl - 1.2f, 1e-4f) << "segment " << k;
            EXPECT_NEAR(w.centre.y + w.size.y / 2.0f, gh + 3.9f, 1e-4f);
            EXPECT_GT(w.size.y, 5.1f) << "taller than on flat ground";
        }
        const Cave::Block& roof = c->blocks()[static_cast<size_t>(3 * k + 2)];
        EXPECT_NEAR(roof.centre.y - roof.size.y / 2.0f, gh + Cave::ROOF, 1e-4f);
    }
    ASSERT_EQ(c->roosts.size(), 5u);
    for (const Vec3& r : c->roosts) EXPECT_NEAR(r.y - island->height_at(r), Cave::ROOF - 0.35f, 1e-4f);
}

TEST_F(CaveTest, MouthDrownsWithinAFifthOfAMetre) {
    Cave* c = cave_at({0, 0, 0}, 0.0f);
    const float mouth = island->height_at(c->local_point(0.0f, 0.0f));
    game::Flood::cur = mouth - 0.1;
    EXPECT_TRUE(c->drowned());
    game::Flood::cur = mouth - 0.25;
    EXPECT_FALSE(c->drowned());
}

// Its roof and mouth boulders carry coarse copies: the medium preset, which draws 40 m farther than low,
// takes the cave's coarser mesh past 45 m; low and high only where it differs by under half a pixel.
TEST_F(CaveTest, MediumDrawsItsCoarseBouldersFarOff) {
    settings->apply_preset(1);
    Cave* c = cave_at({10, 0, 5}, 0.4f);
    eng::Rng rng(77);
    c->build(rng, *island);
    const eng::MeshInstance3D* merged = nullptr;
    for (eng::Node* n : tree->get_nodes_in_group("far_cull"))
        if (c->is_ancestor_of(n)) merged = dynamic_cast<const eng::MeshInstance3D*>(n);
    ASSERT_TRUE(merged && merged->mesh && merged->mesh->coarse());
    EXPECT_LT(merged->mesh->coarse()->triangle_count() * 4, merged->mesh->triangle_count() * 3);
    EXPECT_EQ(merged->coarse_from, game::Settings::MEDIUM_COARSE_FROM);
    for (int preset : {0, 2}) {
        settings->apply_preset(preset);
        EXPECT_EQ(merged->coarse_from, 0.0f) << preset;
    }
}
