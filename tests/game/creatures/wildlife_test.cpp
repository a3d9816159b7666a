// The island's animals: their stats by day, the beasts' moods, the boar herd's anger, the bats' roosts
// and their shyness of light, and what client copies take from the snapshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "creature_fixture.h"
#include "game/build/camp.h"
#include "game/build/torch.h"
#include "game/core/game_state.h"
#include "game/creatures/bat.h"
#include "game/creatures/bear.h"
#include "game/creatures/creature_kind.h"
#include "game/creatures/boar.h"
#include "game/creatures/enemy_spawner.h"
#include "game/gather/log3d.h"

using namespace game;
using eng::Vec3;
using game_test::CreatureTest;

namespace {

int drops(eng::Node* world, const std::string& kind) {
    int n = 0;
    for (const auto& c : world->children())
        if (auto* l = dynamic_cast<Log3D*>(c.get()); l && l->kind == kind) ++n;
    return n;
}

template <class T>
T* wild_at(eng::Node3D* world, const Vec3& p, int day = 1) {
    auto c = std::make_unique<T>();
    c->wild = true;
    c->setup(day);
    c->set_position(p);
    T* raw = c.get();
    world->add_child(std::move(c));
    raw->state = Enemy::CHASE;
    return raw;
}

Torch* torch_at(eng::Node* parent, const Vec3& p) {
    auto t = std::make_unique<Torch>();
    t->set_position(p);
    Torch* raw = t.get();
    parent->add_child(std::move(t));
    return raw;
}

}  // namespace

// ---- stats ----

TEST(WildlifeRules, StatsByDay) {
    struct Row {
        int day;
        bool wild;
        double boar_hp, boar_dmg, boar_struct, bat_hp, bat_dmg;
    } rows[] = {
        {1, true, 6.0, 9.0, 1.0, 1.2, 4.0},
        {1, false, 6.0, 9.0, 3.0, 1.2, 4.0},
        {6, false, 6.0 + 1.6 * 5, 9.0 + 1.2 * 5, 3.0, 1.2 + 0.3 * 5, 4.0 + 0.6 * 5},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "day " << r.day << (r.wild ? " wild" : " night"));
        Boar b;
        b.wild = r.wild;
        b.setup(r.day);
        EXPECT_EQ(b.display_name, "Кабан");
        EXPECT_DOUBLE_EQ(b.max_hp, r.boar_hp);
        EXPECT_DOUBLE_EQ(b.damage, r.boar_dmg);
        EXPECT_DOUBLE_EQ(b.structure_mult, r.boar_struct);
        EXPECT_DOUBLE_EQ(b.speed, r.wild ? 6.6 : b.base_speed) << "wild boars run at charge speed";
        EXPECT_GE(b.base_speed, std::min(3.6 + 0.08 * (r.day - 1), 4.6) * 0.92 - 1e-9);
        EXPECT_DOUBLE_EQ(b.leash, 26.0);
        Bat bat;
        bat.wild = r.wild;
        bat.setup(r.day);
        EXPECT_EQ(bat.display_name, "Летучая мышь");
        EXPECT_DOUBLE_EQ(bat.max_hp, r.bat_hp);
        EXPECT_DOUBLE_EQ(bat.damage, r.bat_dmg);
        EXPECT_EQ(bat.roosting, r.wild) << "cave bats are made asleep";
        EXPECT_LE(bat.speed, 6.4 * 1.1 + 1e-9);
    }
    Bat fast;
    fast.setup(40);
    EXPECT_LE(fast.speed, 6.4 * 1.1 + 1e-9) << "capped";
}

// ---- the beast's moods ----

// (mood, player distance, hit, seconds) -> mood, for a wild boar at its home with one player east of it.
TEST_F(CreatureTest, BeastMoodTable) {
    struct Row {
        Beast::M from;
        float d;
        bool hit;
        double seconds;
        Beast::M to;
    } rows[] = {
        {Beast::CALM, 5.5f, false, 0.05, Beast::WARN},         // within the alert ring
        {Beast::CALM, 7.0f, false, 0.5, Beast::CALM},          // outside it
        {Beast::WARN, 4.0f, false, 1.35, Beast::ANGRY},        // still close when the warning ends: charge
        {Beast::WARN, 5.0f, false, 1.35, Beast::WARN},         // between: calm, then warned again at once
        {Beast::WARN, 7.0f, false, 1.35, Beast::CALM},         // stepped back
        {Beast::WARN, 10.5f, false, 0.05, Beast::CALM},        // far off at once
        {Beast::CALM, 20.0f, true, 0.05, Beast::ANGRY},        // struck
        {Beast::ANGRY, 27.0f, true, 1.0 / 60.0, Beast::HOME},  // nobody within the leash of home
        {Beast::HOME, 20.0f, false, 0.05, Beast::CALM},        // at home already
    };
    const Vec3 home(30, 2, 0);
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "mood " << r.from << " at " << r.d << " m for " << r.seconds << " s");
        auto* b = wild_at<Boar>(world, home);
        b->home = home;
        b->set_mode(r.from);
        player->set_position(home + Vec3(r.d, 0, 0));
        if (r.hit) b->hit(1.0, player->get_global_position(), b->get_global_position());
        run(r.seconds);
        EXPECT_EQ(b->mode, r.to);
        if (r.from == Beast::WARN && r.to == Beast::WARN) {
            EXPECT_LT(b->mode_time(), 0.1) << "a new warning";
        }
        b->queue_free();
        run(1.0 / 60.0);
    }
}

// Angry: a beast led past its leash + 4 m turns home with anger left, walks home and heals there.
TEST_F(CreatureTest, BeastGivesUpAndHealsAtHome) {
    const Vec3 home(30, 2, 0);
    auto* b = wild_at<Boar>(world, home + Vec3(31, 0, 0));
    b->home = home;
    player->set_position(home + Vec3(20, 0, 0));
    b->hit(2.0, player->get_global_position(), b->get_global_position());
    ASSERT_EQ(b->mode, Beast::ANGRY);
    EXPECT_GT(b->anger_left(), 9.0);
    run(0.05);
    EXPECT_EQ(b->mode, Beast::HOME) << "more than 30 m from home";
    EXPECT_LT(b->hp, b->max_hp);
    player->set_position({-60, 2, 0});
    run(12.0);
    EXPECT_EQ(b->mode, Beast::CALM);
    EXPECT_DOUBLE_EQ(b->hp, b->max_hp);
    EXPECT_LT(eng::flat_distance(b->get_global_position(), home), static_cast<float>(b->roam_r)) << "roaming round home";
}

// Turrets leave calm animals alone; an angry one is fair game, a night one always.
TEST_F(CreatureTest, TurretsSpareCalmAnimals) {
    auto* b = wild_at<Boar>(world, {30, 2, 0});
    EXPECT_FALSE(b->turret_ok());
    b->set_mode(Beast::WARN);
    EXPECT_FALSE(b->turret_ok());
    b->provoke();
    EXPECT_TRUE(b->turret_ok());
    auto* n = make_at<Boar>({-30, 2, 0});
    EXPECT_TRUE(n->turret_ok());
    n->provoke();
    EXPECT_EQ(n->mode, Beast::CALM) << "night beasts have no moods";
}

// ---- the herd ----

// One struck boar rouses its herd along a chain of mates within 18 m; the other herd grazes on.
TEST_F(CreatureTest, HerdChainOfProvocation) {
    player->set_position({-40, 2, 0});
    Boar* a = wild_at<Boar>(world, {0, 2, 20});
    Boar* b = wild_at<Boar>(world, {10, 2, 20});
    Boar* c = wild_at<Boar>(world, {20, 2, 20});  // 20 m from a: only through b
    Boar* other = wild_at<Boar>(world, {5, 2, 24});
    Boar* far = wild_at<Boar>(world, {45, 2, 20});  // 25 m from c
    for (Boar* x : {a, b, c, far}) x->herd = 0;
    other->herd = 1;
    for (Boar* x : {a, b, c, other, far}) x->home = x->get_global_position();
    a->hit(1.0, player->get_global_position(), a->get_global_position());
    EXPECT_EQ(a->mode, Beast::ANGRY);
    EXPECT_EQ(b->mode, Beast::ANGRY);
    EXPECT_EQ(c->mode, Beast::ANGRY);
    EXPECT_EQ(other->mode, Beast::CALM);
    EXPECT_EQ(far->mode, Beast::CALM);
}

// A night boar runs at the camp at its own speed and rams it at charge speed from 8 m out of its edge.
TEST_F(CreatureTest, NightBoarChargesStructures) {
    auto* camp = add_node<Camp>();
    camp->set_position({0, 2, 0});
    player->set_position({0, 2, -200});
    const float edge = static_cast<float>(camp->reach_radius(Vec3(0, 2, 30)));
    auto* n = make_at<Boar>({0, 2, edge + 20.0f});
    n->target = camp;
    run(0.05);
    EXPECT_DOUBLE_EQ(n->speed, n->base_speed);
    n->set_global_position({0, 2, edge + 7.0f});
    run(0.05);
    EXPECT_DOUBLE_EQ(n->speed, 6.6);
    n->target = player;
    player->set_position({0, 2, edge + 9.0f});
    run(0.05);
    EXPECT_DOUBLE_EQ(n->speed, n->base_speed) << "players are met at its own speed";
}

// A wild boar always drops one meat; a night boar in a networked game by its creature id.
TEST_F(CreatureTest, BoarMeat) {
    auto* b = wild_at<Boar>(world, {10, 2, 0});
    b->hit(100.0, player->get_global_position(), b->get_global_position());
    EXPECT_EQ(drops(world, "meat"), 1);
    EXPECT_FALSE(Boar::night_meat(1));
    EXPECT_TRUE(Boar::night_meat(2));
    EXPECT_FALSE(Boar::night_meat(3));
    EXPECT_TRUE(Boar::night_meat(4));
}

// ---- bats ----

// A roosting cave bat wakes for the nearest intruder within 7 m (straight-line) who stands within 20 m
// of its home, and wakes its roosting neighbours within 10 m with it.
TEST_F(CreatureTest, BatWakesItsRoost) {
    auto* sp = add_node<EnemySpawner>();
    Bat* a = Bat::spawn_roosting(*sp, {0, 4.75f, 30}, 3.1f);
    Bat* b = Bat::spawn_roosting(*sp, {8, 4.75f, 30}, 3.1f);
    Bat* c = Bat::spawn_roosting(*sp, {19, 4.75f, 30}, 3.1f);  // 11 m from b
    ASSERT_TRUE(a && b && c);
    EXPECT_FLOAT_EQ(a->home.y, 2.0f);
    EXPECT_FALSE(a->turret_ok());
    player->set_position({-6.98f, 2, 30});  // 7.5 m straight-line, 2.75 m below it
    run(0.2);
    EXPECT_TRUE(a->roosting);
    player->set_position({-6.33f, 2, 30});  // 6.9 m
    run(1.0 / 60.0);
    EXPECT_FALSE(a->roosting);
    EXPECT_FALSE(b->roosting) << "woken by its neighbour";
    EXPECT_TRUE(c->roosting) << "11 m from the nearest waking bat";
    EXPECT_TRUE(a->turret_ok());
    // A strike wakes before the damage: a blow that kills still counts as a waking.
    const double hp = c->hp;
    c->hit(0.5, player->get_global_position(), c->get_global_position());
    EXPECT_FALSE(c->roosting);
    EXPECT_DOUBLE_EQ(c->hp, hp - 0.5);
}

// A cave bat ignores a player beyond 20 m of its home even when close to it, flies back and roosts;
// near home it stays 0.3 m under the roof.
TEST_F(CreatureTest, BatLeashAndRoostReturn) {
    auto* sp = add_node<EnemySpawner>();
    Bat* bat = Bat::spawn_roosting(*sp, {0, 4.75f, 30}, 3.1f);
    player->set_position({0, 2, 36});
    run(0.1);
    ASSERT_FALSE(bat->roosting);
    float top = 0.0f;
    for (int i = 0; i < 60; ++i) {
        run(1.0 / 30.0);
        top = std::max(top, bat->get_global_position().y);
    }
    EXPECT_LE(top, 2.0f + 3.1f - 0.3f + 1e-3f) << "under the roof";
    EXPECT_EQ(bat->target.get(), player);
    player->set_position({0, 2, 51});  // 21 m from home
    bat->set_global_position({0, 3, 49});
    run(0.1);
    EXPECT_FALSE(bat->roosting);
    for (int i = 0; i < 600 && !bat->roosting; ++i) run(1.0 / 60.0);
    EXPECT_TRUE(bat->roosting) << "back on its roost";
    EXPECT_EQ(bat->get_global_position(), bat->roost_point());
    EXPECT_FLOAT_EQ(bat->roost_point().y, 2.0f + 3.1f - 0.35f);
}

// A stunned bat sinks but keeps 0.4 m above the ground; over the sea any bat keeps 0.6 m above the water.
TEST_F(CreatureTest, BatFloors) {
    auto* bat = make_at<Bat>({0, 6, 10});
    bat->stun(3.0);
    run(2.5);
    EXPECT_NEAR(bat->get_global_position().y, 2.4f, 0.05f);
    Flood::cur = 5.0;
    run(1.5);
    EXPECT_GE(bat->get_global_position().y, 5.6f - 1e-3f);
    Flood::cur = 0.0;
}

// A night bat hunting a player at the camp by night circles outside the lit circle and never bites.
// Only a lit light pushes it out: the nearest lit one, not a doused torch that happens to be nearer.
TEST_F(CreatureTest, NightBatShyOfLight) {
    gs->phase = GameState::NIGHT;
    auto* camp = add_node<Camp>();
    camp->set_position({0, 2, 0});
    player->set_position({2, 2, 0});
    run(0.05);  // the camp's light follows the hour
    auto* bat = make_at<Bat>({12, 5, 0}, 6);
    float nearest = 1e9f;
    for (int i = 0; i < 600; ++i) {
        run(1.0 / 60.0);
        nearest = std::min(nearest, eng::flat_distance(bat->get_global_position(), camp->get_global_position()));
    }
    EXPECT_EQ(player->hurts, 0);
    EXPECT_GT(nearest, 9.0f);
    EXPECT_LT(nearest, 11.5f);

    Torch* doused = torch_at(world, {4, 2, 0.5f});
    Torch* lit = torch_at(world, {5.5f, 2, 0});
    run(0.05);
    doused->douse(60.0);
    run(0.05);
    const Vec3 goal(4, 3.35f, 0);
    EXPECT_EQ(Bat::shy_light(goal), lit) << "the doused torch is nearer but dark";
    lit->douse(60.0);
    run(0.05);
    EXPECT_EQ(Bat::shy_light(goal), camp);
}

// ---- client copies ----

// A copy takes the mood and the roost from the snapshot's extra value; a bad value changes nothing.
TEST_F(CreatureTest, CopiesTakeMoodAndRoostFromSnapshots) {
    auto* b = make_at<Boar>({10, 2, 0});
    b->wild = true;
    b->net_puppet = true;
    b->net_snapshot({10, 2, 0}, 0.0, b->hp, Enemy::CHASE, 2.0);
    run(0.05);
    EXPECT_EQ(b->mode, Beast::ANGRY);
    b->net_snapshot({10, 2, 0}, 0.0, b->hp, Enemy::CHASE, 9.0);
    run(0.05);
    EXPECT_EQ(b->mode, Beast::ANGRY) << "no such mood";
    b->net_snapshot({10, 2, 0}, 0.0, b->hp, Enemy::CHASE, 1.2);
    run(0.05);
    EXPECT_EQ(b->mode, Beast::WARN);
    auto* bat = make_at<Bat>({0, 5, 10});
    bat->net_puppet = true;
    bat->net_snapshot({0, 5, 10}, 0.0, bat->hp, Enemy::CHASE, 1.0);
    run(0.05);
    EXPECT_TRUE(bat->roosting);
    EXPECT_FALSE(bat->turret_ok());
    bat->net_snapshot({0, 5, 10}, 0.0, bat->hp, Enemy::CHASE, 0.0);
    run(0.05);
    EXPECT_FALSE(bat->roosting);
}

// ---- the bear ----

TEST(BearRules, StatsByDayAndTeam) {
    Bear b;
    b.wild = true;
    b.setup(1);
    EXPECT_EQ(b.display_name, "Хозяин бора");
    EXPECT_DOUBLE_EQ(b.max_hp, 75.0);
    EXPECT_DOUBLE_EQ(b.damage, 18.8);
    EXPECT_DOUBLE_EQ(b.leash, 36.0);
    EXPECT_DOUBLE_EQ(b.warn_time, 2.5);
    EXPECT_DOUBLE_EQ(Bear::hp_of(13, 1, true), 135.0 * 1.2) << "the night bear is a fifth stronger";
    EXPECT_DOUBLE_EQ(Bear::hp_of(5, 2, false), 95.0 * 1.6) << "scaled for the team by its own rule";
    const CreatureKind* k = CreatureKind::find("bear");
    ASSERT_NE(k, nullptr);
    EXPECT_TRUE(k->own_team_hp) << "the spawner adds nothing to it";
}

// (hour, mood, player distance, hit, seconds) -> mood for the den bear at home.
TEST_F(CreatureTest, BearMoodTable) {
    struct Row {
        int phase;
        Beast::M from;
        float d;
        bool hit;
        double seconds;
        Beast::M to;
    } rows[] = {
        {GameState::NIGHT, Beast::SLEEP, 3.3f, false, 0.5, Beast::SLEEP},   // sleeps on
        {GameState::NIGHT, Beast::SLEEP, 3.1f, false, 0.05, Beast::ANGRY},  // woken furious
        {GameState::NIGHT, Beast::SLEEP, 20.0f, true, 0.05, Beast::ANGRY},  // or by a blow
        {GameState::DAY, Beast::SLEEP, 20.0f, false, 0.05, Beast::CALM},    // morning
        {GameState::NIGHT, Beast::CALM, 30.0f, false, 0.05, Beast::SLEEP},  // at its den by night
        {GameState::DAY, Beast::CALM, 7.5f, false, 0.05, Beast::WARN},
        {GameState::DAY, Beast::WARN, 5.5f, false, 2.55, Beast::ANGRY},  // stayed within 6 m
        {GameState::DAY, Beast::WARN, 7.0f, false, 2.55, Beast::WARN},   // warned again at once
        {GameState::DAY, Beast::WARN, 10.0f, false, 2.55, Beast::CALM},  // left alone
        {GameState::DAY, Beast::WARN, 13.5f, false, 0.05, Beast::CALM},  // stepped back
    };
    const Vec3 den(30, 2, 0);
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "phase " << r.phase << ", mood " << r.from << " at " << r.d << " m");
        gs->phase = r.phase;
        auto* b = wild_at<Bear>(world, den);
        b->home = den;
        b->set_mode(r.from);
        player->set_position(den + Vec3(r.d, 0, 0));
        if (r.hit) b->hit(1.0, player->get_global_position(), b->get_global_position());
        run(r.seconds);
        EXPECT_EQ(b->mode, r.to);
        b->queue_free();
        run(1.0 / 60.0);
    }
}

// A player lingering by a guarded hive draws the bear; a hive robbed by day within 40 m angers it,
// at night or asleep nothing happens.
TEST_F(CreatureTest, BearGuardsItsHives) {
    const Vec3 den(30, 2, 0), hive(30, 2, 16);
    Bear::guarded_spots = [hive] { return std::vector<Vec3>{hive}; };
    auto* b = wild_at<Bear>(world, den);
    b->home = den;
    player->set_position(hive + Vec3(0, 0, 5));
    EXPECT_EQ(b->intruder_at_spots(), player);
    run(2.0);
    EXPECT_LT(eng::flat_distance(b->get_global_position(), hive), 16.0f - 5.0f) << "on its way to the thief";
    Bear::guarded_spots = nullptr;
    EXPECT_EQ(b->intruder_at_spots(), nullptr);
    struct Row {
        int phase;
        Beast::M mood;
        float at;
        bool angry;
    } rows[] = {{GameState::DAY, Beast::CALM, 39.0f, true},
                {GameState::EVENING, Beast::CALM, 20.0f, true},
                {GameState::DAY, Beast::CALM, 41.0f, false},
                {GameState::NIGHT, Beast::CALM, 10.0f, false},
                {GameState::DAY, Beast::SLEEP, 10.0f, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "phase " << r.phase << " at " << r.at);
        gs->phase = r.phase;
        auto* bear = wild_at<Bear>(world, {-60, 2, 0});
        bear->set_mode(r.mood);
        bear->on_hive_robbed(Vec3(-60 + r.at, 2, 0));
        EXPECT_EQ(bear->mode == Beast::ANGRY, r.angry);
        bear->queue_free();
        run(1.0 / 60.0);
    }
}

// The bear's first death drops two meat and the hide, shows its banner and keeps every bear away for
// the run; a later one drops meat only.
TEST_F(CreatureTest, BearDeathAndTheHide) {
    int banners = 0;
    std::string title;
    gs->banner.connect([&](std::string t, std::string, eng::Color) {
        ++banners;
        title = t;
    });
    gs->day = 13;
    EXPECT_TRUE(EnemySpawner::bear_comes(13));
    auto* b = wild_at<Bear>(world, {10, 2, 0});
    b->hit(1000.0, player->get_global_position(), b->get_global_position());
    EXPECT_EQ(drops(world, "meat"), 2);
    EXPECT_EQ(drops(world, "hide"), 1);
    EXPECT_TRUE(gs->bear_dead);
    EXPECT_EQ(banners, 1);
    EXPECT_EQ(title, "Хозяин бора повержен!");
    EXPECT_FALSE(EnemySpawner::bear_comes(13));
    auto* again = make_at<Bear>({-10, 2, 0});
    again->hit(1000.0, player->get_global_position(), again->get_global_position());
    EXPECT_EQ(drops(world, "meat"), 4);
    EXPECT_EQ(drops(world, "hide"), 1);
}

// From night 13 the night bear comes once, whatever the team, halfway through the queue; never again
// once a bear has died.
TEST_F(CreatureTest, NightBearInThePlan) {
    auto* sp = add_node<EnemySpawner>();
    eng::Rng rng(3);
    for (int players : {1, 4}) {
        sp->plan_night(12, players > 1, players, rng);
        EXPECT_EQ(std::count(sp->queue().begin(), sp->queue().end(), "nbear"), 0);
        sp->plan_night(13, players > 1, players, rng);
        EXPECT_EQ(std::count(sp->queue().begin(), sp->queue().end(), "nbear"), 1) << players;
        const auto at = std::find(sp->queue().begin(), sp->queue().end(), "nbear") - sp->queue().begin();
        EXPECT_NEAR(static_cast<double>(at) / static_cast<double>(sp->queue().size()), 0.5, 0.05);
    }
    gs->bear_dead = true;
    sp->plan_night(13, false, 1, rng);
    EXPECT_EQ(std::count(sp->queue().begin(), sp->queue().end(), "nbear"), 0);
}
