// The night's other kinds: their stats by day, their abilities on the test clock, their client copies,
// and the night plans they join.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "creature_fixture.h"
#include "engine/core/rng.h"
#include "game/build/camp.h"
#include "game/core/game_state.h"
#include "game/creatures/bomber_crab.h"
#include "game/creatures/enemy_spawner.h"
#include "game/gather/log3d.h"

using namespace game;
using eng::Vec3;
using game_test::CreatureTest;

namespace {

int coins_in(eng::Node* world) {
    int n = 0;
    for (const auto& c : world->children())
        if (auto* l = dynamic_cast<Log3D*>(c.get()); l && l->kind == "coins") ++n;
    return n;
}

}  // namespace

// ---- the night plans ----

// Nights 1-8 alone and with four players: every kind the factory makes comes in its number.
TEST_F(CreatureTest, NightPlansCountEveryKind) {
    auto* sp = add_node<EnemySpawner>();
    eng::Rng rng(11);
    struct Row {
        int night;
        std::map<std::string, int> alone, four;
    } rows[] = {
        {1, {{"crab", 4}}, {{"crab", 8}}},
        {4, {{"crab", 13}}, {{"crab", 26}}},
        {5, {{"crab", 16}, {"bomber", 2}}, {{"crab", 32}, {"bomber", 4}}},
        {6, {{"crab", 19}, {"bomber", 3}}, {{"crab", 38}, {"bomber", 6}}},
        {8, {{"crab", 25}, {"bomber", 5}}, {{"crab", 50}, {"bomber", 10}}},
    };
    for (const Row& r : rows)
        for (int players : {1, 4}) {
            SCOPED_TRACE(testing::Message() << "night " << r.night << ", players " << players);
            sp->plan_night(r.night, players > 1, players, rng);
            const auto& want = players == 1 ? r.alone : r.four;
            size_t total = 0;
            for (const auto& [kind, n] : want) {
                EXPECT_EQ(std::count(sp->_queue.begin(), sp->_queue.end(), kind), n) << kind;
                total += static_cast<size_t>(n);
            }
            EXPECT_EQ(sp->_queue.size(), total) << "nothing else";
        }
}

// ---- the bomber crab ----

TEST(BomberRules, StatsByDay) {
    BomberCrab b;
    b.setup(5);
    EXPECT_DOUBLE_EQ(b.max_hp, 2.0);
    EXPECT_DOUBLE_EQ(b.damage, 32.0);
    EXPECT_GE(b.speed, 3.4 * 0.92 - 1e-9);
    EXPECT_LE(b.speed, 3.4 * 1.08 + 1e-9);
    EXPECT_DOUBLE_EQ(b.structure_mult, 1.8);
    EXPECT_DOUBLE_EQ(b.windup_time, 1.0);
    EXPECT_DOUBLE_EQ(b.player_bias, 1.7);
    EXPECT_EQ(b.display_name, "Взрывной краб");
    b.setup(10);
    EXPECT_DOUBLE_EQ(b.max_hp, 5.0);
    EXPECT_DOUBLE_EQ(b.damage, 47.0);
    EXPECT_DOUBLE_EQ(BomberCrab::base_speed_of(10), 4.0);
    EXPECT_DOUBLE_EQ(BomberCrab::base_speed_of(20), 4.4) << "capped";
    EXPECT_DOUBLE_EQ(BomberCrab::hp_of(1), 2.0) << "before night 5 as on night 5";
    EXPECT_FALSE(b.fuse_lit());
}

// The fuse is lit at the player's edge; the player steps away and it blows up a second later all the
// same, 3 m away (from 0.9 m above the feet) taking 1 - 0.6 × 3 / 3.2 of the centre's damage.
TEST_F(CreatureTest, BomberFuseRunsOutAndBlows) {
    BomberCrab* b = make_at<BomberCrab>({0, 2, 1.4f}, 5);
    run(0.05);
    ASSERT_TRUE(b->fuse_lit());
    EXPECT_EQ(b->state, Enemy::WINDUP);
    EXPECT_GT(b->_net_extra(), 0.9) << "the copies see the fuse";
    const Vec3 at = b->get_global_position();
    player->set_position(at + Vec3(0.0f, 0.4f - 0.9f, -3.0f));  // 3 m from the blast's centre
    const double hp0 = gs->hp;
    run(0.9);
    EXPECT_LT(glm::length(b->get_global_position() - at), 1e-4f) << "it stands while the fuse burns";
    EXPECT_DOUBLE_EQ(gs->hp, hp0) << "not yet";
    EXPECT_TRUE(b->is_inside_tree());
    run(0.1);
    EXPECT_NEAR(hp0 - gs->hp, 32.0 * (1.0 - 0.6 * 3.0 / 3.2), 1e-3);
    EXPECT_FALSE(b->is_in_group("enemies"));
    EXPECT_EQ(gs->kills, 0) << "no kill credit";
    EXPECT_EQ(coins_in(world), 0) << "no coins";
    EXPECT_LT(island->height_at(at), 2.0f - 0.2f) << "a crater";
}

// A stun while the fuse burns puts it out ("фитиль погас"); after the stun it comes on again.
TEST_F(CreatureTest, BomberStunPutsTheFuseOut) {
    BomberCrab* b = make_at<BomberCrab>({0, 2, 1.4f}, 5);
    run(0.5);
    ASSERT_TRUE(b->fuse_lit());
    const double hp0 = gs->hp;
    b->stun(1.0);
    EXPECT_FALSE(b->fuse_lit());
    EXPECT_LT(b->_net_extra(), 0.0);
    run(0.9);
    EXPECT_DOUBLE_EQ(gs->hp, hp0) << "no explosion";
    EXPECT_TRUE(b->is_alive());
    run(0.3);
    EXPECT_TRUE(b->fuse_lit()) << "after the stun a new fuse";
}

// Killed while lit: "Пшш!", coins, no explosion.
TEST_F(CreatureTest, BomberKilledFizzles) {
    BomberCrab* b = make_at<BomberCrab>({0, 2, 1.4f}, 5);
    run(0.3);
    ASSERT_TRUE(b->fuse_lit());
    const double hp0 = gs->hp;
    b->hit(5.0, {0, 2, 0}, {0, 2.4f, 1.4f});
    EXPECT_FALSE(b->is_alive());
    EXPECT_FALSE(b->fuse_lit());
    EXPECT_GE(coins_in(world), 1);
    EXPECT_EQ(gs->kills, 1);
    run(1.0);
    EXPECT_DOUBLE_EQ(gs->hp, hp0) << "no explosion";
}

// The blast's fall-off: players 100 % to 40 %, structures 100 % to 50 % by their edge, creatures a
// flat 0.35 × the players' damage (a neighbour bomber dies and fizzles); the source itself is spared.
TEST_F(CreatureTest, BlastFalloffForPlayersStructuresAndCreatures) {
    EXPECT_DOUBLE_EQ(BomberCrab::player_falloff(0.0, 3.2), 1.0);
    EXPECT_NEAR(BomberCrab::player_falloff(3.2, 3.2), 0.4, 1e-12);
    EXPECT_NEAR(BomberCrab::structure_falloff(1.6, 3.2), 0.75, 1e-12);
    auto* camp = add_node<Camp>();
    camp->set_position({0, 2, 0});
    player->set_position({20, 2, 0});
    const double camp0 = camp->hp;
    CrabZombie* crab = make_at<CrabZombie>({2.5f, 2, 0}, 8);
    BomberCrab* other = make_at<BomberCrab>({-2.0f, 2, 0}, 5);
    CrabZombie* far = make_at<CrabZombie>({4.0f, 2, 0}, 8);
    const double crab0 = crab->hp;
    // The camp's edge 1.6 m from the blast.
    BomberCrab::blast(Vec3(0, 2, static_cast<float>(camp->radius) + 1.6f), 3.2, 32.0, 32.0 * 1.8);
    EXPECT_NEAR(camp0 - camp->hp, 0.75 * 32.0 * 1.8, 1e-6);
    EXPECT_DOUBLE_EQ(gs->hp, GameState::MAX_HP) << "the player is out of reach";
    EXPECT_DOUBLE_EQ(far->hp, far->max_hp);
    // Creatures: the blast at the origin reaches the crab (2.5 m) and the other bomber (2 m).
    BomberCrab::blast(Vec3(0, 2, 0), 3.2, 32.0, 0.0, other);
    EXPECT_NEAR(crab0 - crab->hp, 0.35 * 32.0, 1e-9);
    EXPECT_TRUE(other->is_alive()) << "the source is spared";
    BomberCrab::blast(Vec3(0, 2, 0), 3.2, 32.0, 0.0);
    EXPECT_FALSE(other->is_alive()) << "11.2 kills a night-5 bomber";
    EXPECT_DOUBLE_EQ(far->hp, far->max_hp);
}
