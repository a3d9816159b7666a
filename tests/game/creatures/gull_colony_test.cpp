// The gull colony: scaring and calming, the omen before boss nights, moving away from the sea (the
// host's decision, which the others follow), and its nests going with it.
#include <gtest/gtest.h>

#include "creature_fixture.h"
#include "game/core/game_state.h"
#include "game/creatures/gull_colony.h"
#include "game/gather/forage.h"
#include "game/world/flood.h"

using namespace game;
using eng::Vec3;
using game_test::CreatureTest;

namespace {

GullColony* colony_at(eng::Node3D* world, const Vec3& p, int id = 0) { return GullColony::place(*world, id, p); }

float gull_height(const GullColony& c) { return c.gulls()[0].node->get_position().y; }

}  // namespace

// Only the two crab bosses' nights are foretold: 5, 8, 10, 13, 15, 18, 20 within the first twenty days.
TEST(GullRules, OmenOverTwentyDays) {
    std::vector<int> omens;
    for (int d = 1; d <= 20; ++d)
        if (GullColony::omen_tonight(d)) omens.push_back(d);
    EXPECT_EQ(omens, (std::vector<int>{5, 8, 10, 13, 15, 18, 20}));
}

// A player within 9 m keeps the gulls up; 6 s after leaving the ring they settle on their perches.
// A colony farther than 70 m stands still, scare and all.
TEST_F(CreatureTest, ColonyScareAndCalmTimeline) {
    GullColony* c = colony_at(world, {0, 2, 30});
    player->set_position({0, 2, 22});  // 8 m
    run(3.0);
    EXPECT_DOUBLE_EQ(c->scared(), GullColony::CALM_TIME);
    EXPECT_GT(gull_height(*c), 4.0f) << "wheeling over the rocks";
    player->set_position({0, 2, 20});  // 10 m: counting down
    run(5.5);
    EXPECT_GT(c->scared(), 0.0);
    run(0.6);
    EXPECT_LE(c->scared(), 0.0);
    run(3.0);
    EXPECT_NEAR(gull_height(*c), c->gulls()[0].perch.y, 0.01f) << "back on the perch";
    c->scare();                         // a nest robbed
    player->set_position({0, 2, -45});  // 75 m off
    run(10.0);
    EXPECT_DOUBLE_EQ(c->scared(), GullColony::CALM_TIME) << "a far colony does not count down";
}

// On the evening before a boss night the gulls fly off and vanish after 8 s; the next day they are
// back on their perches. Any other evening nothing happens.
TEST_F(CreatureTest, ColonyFleesBeforeBossNights) {
    GullColony* c = colony_at(world, {0, 2, 30});
    player->set_position({0, 2, -100});
    gs->day = 4;
    gs->phase_changed.emit(GameState::EVENING);
    EXPECT_FALSE(c->fled);
    gs->day = 5;
    gs->phase_changed.emit(GameState::EVENING);
    EXPECT_TRUE(c->fled);
    run(7.9);
    EXPECT_TRUE(c->gulls()[0].node->is_visible());
    EXPECT_GT(gull_height(*c), 20.0f) << "away and up, far as the player is";
    run(0.3);
    EXPECT_FALSE(c->gulls()[0].node->is_visible());
    gs->day = 6;
    gs->phase_changed.emit(GameState::DAY);
    EXPECT_FALSE(c->fled);
    EXPECT_TRUE(c->gulls()[0].node->is_visible());
    EXPECT_EQ(c->gulls()[0].node->get_position(), c->gulls()[0].perch);
}

// The sea within 0.25 m of its ground moves it to the lowest spot 0.9 m above the sea, more than 20 m
// from the spawn point and 25 m from the other colonies; its nests go along, full again.
TEST_F(CreatureTest, ColonyMovesFromTheRisingSea) {
    island->spawn_point = Vec3(0, 2, 0);
    for (int i = 0; i < game::IslandMap::SIDE * game::IslandMap::SIDE; ++i) {
        const int x = i % game::IslandMap::SIDE;
        island->heights[static_cast<size_t>(i)] = 0.5f + 0.05f * static_cast<float>(x);  // rising to the east
    }
    const auto spots = std::make_shared<const std::vector<Vec3>>(GullColony::find_spots(*island));
    ASSERT_FALSE(spots->empty());
    for (size_t i = 1; i < spots->size(); ++i) ASSERT_LE((*spots)[i - 1].y, (*spots)[i].y) << "lowest first";
    GullColony* c = colony_at(world, {-140, 0, 10});
    GullColony* other = colony_at(world, {-100, 0, 10}, 1);
    c->spots = other->spots = spots;
    auto* nest = world->add<Forage>("gullnest");
    nest->offset = GullColony::nest_offset(0);
    nest->set_global_position(c->get_global_position() + nest->offset);
    nest->full = false;
    c->nests.emplace_back(nest);
    c->set_global_position({-140, island->height_at(Vec3(-140, 0, 10)), 10});
    other->set_global_position({-100, island->height_at(Vec3(-100, 0, 10)), 10});
    Flood::cur = 0.0;
    Vec3 to;
    EXPECT_FALSE(c->pick_spot(Flood::cur, to)) << "dry yet";
    Flood::cur = c->get_global_position().y - 0.2;
    ASSERT_TRUE(c->pick_spot(Flood::cur, to));
    EXPECT_GE(to.y, Flood::cur + 0.9 - 1e-4);
    EXPECT_GE(eng::flat_distance(to, other->get_global_position()), 25.0f);
    EXPECT_GT(eng::flat_distance(to, island->spawn_point), 20.0f);
    for (const Vec3& s : *spots)
        if (s.y >= Flood::cur + 0.9 && eng::flat_distance(s, other->get_global_position()) >= 25.0f &&
            eng::flat_distance(s, island->spawn_point) > 20.0f) {
            EXPECT_FLOAT_EQ(s.y, to.y) << "the first that fits";
            break;
        }
    EXPECT_TRUE(c->host_move());
    EXPECT_EQ(c->get_global_position(), to);
    const Vec3 n = to + nest->offset;
    EXPECT_EQ(nest->get_global_position(), Vec3(n.x, island->height_at(n), n.z)) << "on the ground at its place";
    EXPECT_TRUE(nest->full);
    Flood::cur = 0.0;
}
