#include <gtest/gtest.h>

#include "engine/render/cpu_particles3d.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/standard_material.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "creature_fixture.h"
#include "engine/core/rng.h"
#include "engine/scene/scene_tree.h"
#include "game/build/camp.h"
#include "game/build/turret.h"
#include "game/core/boss_calendar.h"
#include "game/core/game_state.h"
#include "game/creatures/crab_zombie.h"
#include "game/creatures/enemy.h"
#include "game/creatures/enemy_spawner.h"
#include "game/creatures/mole_crab.h"
#include "game/gather/log3d.h"
#include "game/gather/rock3d.h"
#include "game/gather/tree3d.h"
#include "game/visual/float_text_3d.h"
#include "game/world/flood.h"

using namespace game;
using eng::Vec3;

using game_test::CreatureTest;

TEST(CreatureRules, CountingTable) {
    // Night: crabs, shadows, golems, moles, fireflies, bombers, spiders, boars, bats; cap.
    struct Row {
        int d, crab, shadow, golem, mole, firefly, bomber, spider, boar, bat, cap;
    } rows[] = {
        {1, 4, 0, 0, 0, 0, 0, 0, 0, 0, 8},      {2, 7, 2, 0, 0, 0, 0, 0, 0, 0, 10},
        {3, 10, 4, 1, 2, 0, 0, 2, 0, 0, 12},    {4, 13, 6, 1, 3, 3, 0, 3, 1, 0, 14},
        {5, 16, 8, 2, 4, 4, 2, 4, 1, 0, 16},    {6, 19, 10, 2, 5, 5, 3, 5, 2, 3, 18},
        {7, 22, 12, 3, 6, 6, 4, 6, 2, 4, 20},   {8, 25, 14, 3, 7, 7, 5, 7, 3, 5, 22},
        {13, 40, 16, 5, 10, 9, 10, 10, 5, 8, 22},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.d);
        EXPECT_EQ(EnemySpawner::crab_count(r.d), r.crab);
        EXPECT_EQ(EnemySpawner::shadow_count(r.d), r.shadow);
        EXPECT_EQ(EnemySpawner::golem_count(r.d), r.golem);
        EXPECT_EQ(EnemySpawner::mole_count(r.d), r.mole);
        EXPECT_EQ(EnemySpawner::firefly_count(r.d), r.firefly);
        EXPECT_EQ(EnemySpawner::bomber_count(r.d), r.bomber);
        EXPECT_EQ(EnemySpawner::spider_count(r.d), r.spider);
        EXPECT_EQ(EnemySpawner::boar_count(r.d), r.boar);
        EXPECT_EQ(EnemySpawner::bat_count(r.d), r.bat);
        EXPECT_EQ(EnemySpawner::max_alive(r.d), r.cap);
    }
    // Players 1..4: counts scale up to twice, the rest goes into hit points.
    const double hp[4] = {1.0, 1.0, 1.1, 1.4}, wild[4] = {1.0, 1.3, 1.6, 1.9};
    const int crabs_night1[4] = {4, 7, 8, 8};
    for (int p = 1; p <= 4; ++p) {
        EXPECT_NEAR(EnemySpawner::hp_mult(p), hp[p - 1], 1e-9);
        EXPECT_NEAR(EnemySpawner::wild_hp_mult(p), wild[p - 1], 1e-9);
        EXPECT_EQ(EnemySpawner::scaled(4, true, p), crabs_night1[p - 1]);
    }
    EXPECT_EQ(EnemySpawner::scaled(4, false, 3), 4);
}

TEST(CreatureRules, BossCalendar) {
    for (int d = 1; d <= 25; ++d) {
        EXPECT_EQ(KingCrabNights::is_boss_night(d), d == 5 || d == 10 || d == 15 || d == 20 || d == 25) << d;
        EXPECT_EQ(GreatMoleNights::is_boss_night(d), d == 8 || d == 13 || d == 18 || d == 23) << d;
    }
    for (int d = 1; d <= 1000; ++d) EXPECT_FALSE(KingCrabNights::is_boss_night(d) && GreatMoleNights::is_boss_night(d)) << d;
}

TEST(CreatureRules, CrabStatsByDay) {
    EXPECT_DOUBLE_EQ(CrabZombie::hp_of(1), 3.0);
    EXPECT_DOUBLE_EQ(CrabZombie::damage_of(1), 10.0);
    EXPECT_DOUBLE_EQ(CrabZombie::base_speed_of(1), 2.5);
    EXPECT_DOUBLE_EQ(CrabZombie::base_speed_of(11), 4.2);  // 4.3 capped
    CrabZombie c;
    for (int i = 0; i < 50; ++i) {
        c.setup(1);
        EXPECT_GE(c.speed, 2.25 - 1e-9);
        EXPECT_LE(c.speed, 2.75 + 1e-9);
    }
    EXPECT_DOUBLE_EQ(c.structure_mult, 0.4);
    EXPECT_EQ(c.display_name, "Краб-зомби");
    EXPECT_EQ(damage_text(3.0), "3");
    EXPECT_EQ(damage_text(2.5), "2.5");
    EXPECT_EQ(damage_text(2.9999999), "3");
}

TEST_F(CreatureTest, NightOnePlanAndPacing) {
    auto* sp = add_node<EnemySpawner>();
    eng::Rng rng(5);
    sp->plan_night(1, false, 1, rng);
    EXPECT_EQ(sp->queue(), std::vector<std::string>(4, "crab"));
    EXPECT_DOUBLE_EQ(sp->release_interval(), 18.0);
    EXPECT_DOUBLE_EQ(sp->next_release_in(), 2.0);
    sp->plan_night(1, true, 2, rng);
    EXPECT_EQ(sp->queue().size(), 7u);
    // Kinds not built yet stay out of the queue (never turned into crabs).
    sp->plan_night(5, false, 1, rng);
    EXPECT_EQ(std::count(sp->queue().begin(), sp->queue().end(), "crab"), 16);
}

TEST_F(CreatureTest, TargetChoicePrefersThePlayerOnATie) {
    auto* camp = add_node<Camp>();
    const float reach = static_cast<float>(camp->reach_radius({0, 2, 0}));
    // Player at 10 m scores 6 (bias 0.6); the camp with its edge at 6 m scores 6: the player wins the tie.
    // The camp a metre nearer wins; a player who is dead is no target.
    struct Case {
        float camp_edge;
        bool dead;
        bool player_wins;
    };
    for (const Case& k : {Case{6.0f, false, true}, Case{5.0f, false, false}, Case{6.0f, true, false}}) {
        SCOPED_TRACE(testing::Message() << "camp edge " << k.camp_edge << (k.dead ? ", dead" : ""));
        player->set_position({10, 2, 0});
        camp->set_position({0, 2, -(k.camp_edge + reach)});
        gs->dead = k.dead;
        CrabZombie* c = crab_at({0, 2, 0});
        c->state = Enemy::CHASE;
        run(1.0 / 60.0);  // a chaser without a target chooses on its first frame
        EXPECT_EQ(c->target.get(), k.player_wins ? static_cast<eng::Node3D*>(player) : camp);
        c->queue_free();
        run(1.0 / 60.0);
    }
}

TEST_F(CreatureTest, RisingTimeline) {
    CrabZombie* c = crab_at({0, 2.0f - 2.6f, 30});
    EXPECT_FALSE(c->is_targetable());
    run(1.6);
    EXPECT_FALSE(c->is_targetable());
    run(0.2);
    EXPECT_TRUE(c->is_targetable());
    EXPECT_EQ(c->state, Enemy::RISING);
    run(0.5);
    EXPECT_NE(c->state, Enemy::RISING);
}

TEST_F(CreatureTest, StrikeLandsAndAStunCancelsIt) {
    CrabZombie* c = crab_at({0, 2, 1.2f});
    c->state = Enemy::CHASE;
    run(0.05);
    ASSERT_EQ(c->state, Enemy::WINDUP);
    c->stun(1.0);  // during the windup: no strike lands
    run(0.5);
    EXPECT_EQ(player->hurts, 0);
    EXPECT_EQ(c->state, Enemy::RECOVER);
    run(1.0);  // the stun is over: the chase and a new windup, whose strike lands
    run(0.6);
    EXPECT_EQ(player->hurts, 1);
    EXPECT_DOUBLE_EQ(player->last_amount, 10.0);
}

TEST_F(CreatureTest, HitsKnockBackAndDeathDropsCoins) {
    CrabZombie* c = crab_at({0, 2, 5});
    c->state = Enemy::CHASE;
    c->hit(1.0, {0, 2, 0}, {0, 2.5f, 5});
    EXPECT_DOUBLE_EQ(c->hp, 2.0);
    EXPECT_TRUE(c->is_alive());
    c->hit(5.0, {0, 2, 0}, {0, 2.5f, 5});
    EXPECT_FALSE(c->is_alive());
    EXPECT_FALSE(c->is_in_group("enemies"));
    EXPECT_EQ(gs->kills, 1);
    int coins = 0;
    for (const auto& n : world->children())
        if (auto* l = dynamic_cast<Log3D*>(n.get()); l && l->kind == "coins") {
            ++coins;
            EXPECT_EQ(l->look_kind(), "coins") << "a coin looks like a coin";
        }
    EXPECT_GE(coins, 1);  // day 1: 2 or 3 × 0.6 rounds to 1 or 2
    int chips = 0;
    for (const auto& n : world->children())
        if (auto* p = dynamic_cast<eng::CpuParticles3D*>(n.get())) {
            ++chips;
            EXPECT_FLOAT_EQ((p->color * p->color_ramp.sample(1.0f)).a, 0.0f) << "the chips fade out";
        }
    EXPECT_GE(chips, 2) << "the hit's and the death's";
    EXPECT_LE(coins, 2);
    // A dead crab takes no more hits.
    c->hit(5.0, {0, 2, 0}, {0, 2.5f, 5});
    EXPECT_EQ(gs->kills, 1);
}

namespace {
std::vector<eng::MeshInstance3D*> parts_of(eng::Node* n) {
    std::vector<eng::MeshInstance3D*> out;
    if (auto* mi = dynamic_cast<eng::MeshInstance3D*>(n)) out.push_back(mi);
    for (const auto& c : n->children())
        for (eng::MeshInstance3D* p : parts_of(c.get())) out.push_back(p);
    return out;
}
}  // namespace

TEST_F(CreatureTest, CrabsShareTheirPartsAndAHitFlashesOneAlone) {
    // Shared meshes and materials let the renderer draw each part of every crab at once.
    CrabZombie* a = crab_at({0, 2, 5});
    CrabZombie* b = crab_at({3, 2, 5});
    a->state = b->state = Enemy::CHASE;
    const auto pa = parts_of(a->model()), pb = parts_of(b->model());
    ASSERT_EQ(pa.size(), pb.size());
    ASSERT_GT(pa.size(), 20u);
    int tinted = 0;
    for (size_t i = 0; i < pa.size(); ++i) {
        EXPECT_EQ(pa[i]->mesh, pb[i]->mesh) << "part " << i;
        EXPECT_EQ(pa[i]->material_override, pb[i]->material_override) << "part " << i;
        if (pa[i]->get_modulate() != pb[i]->get_modulate()) ++tinted;
    }
    EXPECT_GE(tinted, 4) << "each crab's shell keeps a colour of its own";
    auto emission = [](eng::MeshInstance3D* mi) {
        auto* m = dynamic_cast<eng::StandardMaterial*>(mi->material_override.get());
        return m && m->emission_enabled ? m->emission_energy : 0.0f;
    };
    std::vector<eng::MaterialRef> shared;
    for (eng::MeshInstance3D* p : pb) shared.push_back(p->material_override);
    a->hit(0.5, {0, 2, 0}, {0, 2.5f, 5});
    run(1.0 / 60.0);
    int flashing = 0;
    for (size_t i = 0; i < pa.size(); ++i) {
        if (emission(pa[i]) > emission(pb[i]) + 0.5f) ++flashing;
        EXPECT_EQ(pb[i]->material_override, shared[i]) << "the other crab does not flash, part " << i;
    }
    EXPECT_GE(flashing, 4) << "the hit crab's shell lights up";
    run(0.5);
    for (size_t i = 0; i < pa.size(); ++i)
        EXPECT_EQ(pa[i]->material_override, pb[i]->material_override) << "after the flash, part " << i;
}

// The other kinds share their parts the same way; only the parts whose glow changes per copy (the
// golem's seams and crystals, the firefly's belly) keep a material of their own.
TEST_F(CreatureTest, EachKindSharesItsPartsAndAHitFlashesOneAlone) {
    auto* sp = add_node<EnemySpawner>();
    const struct {
        const char* kind;
        size_t own;  // parts drawn with a material of each copy's own
    } kinds[] = {{"golem", 8}, {"boar", 0},    {"bear", 0},   {"spider", 0}, {"queen", 0}, {"bat", 0},
                 {"nbat", 0},  {"firefly", 1}, {"shadow", 4}, {"mole", 0},   {"king", 0},  {"bigmole", 0}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        // The same draws of the generator for both: the same rocks, sizes and number of crystals.
        eng::Rng::global().seed(17);
        Enemy* a = sp->spawn_kind(k.kind, {0, 2, 5});
        eng::Rng::global().seed(17);
        Enemy* b = sp->spawn_kind(k.kind, {4, 2, 5});
        ASSERT_TRUE(a && b);
        a->state = b->state = Enemy::CHASE;
        for (Enemy* e : {a, b})
            if (auto* m = dynamic_cast<MoleCrab*>(e)) m->burrowed = false;  // out in the open, to be hit
        // The whole creature: a mole's mound stands beside its model.
        const auto pa = parts_of(a), pb = parts_of(b);
        ASSERT_EQ(pa.size(), pb.size());
        ASSERT_GT(pa.size(), 6u);
        size_t own = 0;
        for (size_t i = 0; i < pa.size(); ++i) {
            EXPECT_EQ(pa[i]->mesh, pb[i]->mesh) << "part " << i;
            if (pa[i]->get_active_material(0) != pb[i]->get_active_material(0)) ++own;
        }
        EXPECT_LE(own, k.own);
        std::vector<eng::MaterialRef> shared;
        for (eng::MeshInstance3D* p : pb) shared.push_back(p->get_active_material(0));
        a->hit(0.01, {0, 2, 0}, {0, 2.5f, 5});
        run(1.0 / 60.0);
        int flashing = 0;
        for (size_t i = 0; i < pa.size(); ++i) {
            auto* m = dynamic_cast<eng::StandardMaterial*>(pa[i]->get_active_material(0).get());
            if (m && m->emission_enabled && m->emission_energy > 0.5f && pa[i]->get_active_material(0) != shared[i]) ++flashing;
            EXPECT_EQ(pb[i]->get_active_material(0), shared[i]) << "the other copy does not flash, part " << i;
        }
        EXPECT_GE(flashing, 2) << "the hit copy lights up";
        run(0.5);
        for (size_t i = 0; i < pa.size(); ++i)
            if (pa[i]->get_active_material(0) != pb[i]->get_active_material(0)) --own;
        EXPECT_EQ(own, 0u) << "after the flash only the own glowing parts differ";
        a->queue_free();
        b->queue_free();
        run(1.0 / 60.0);
    }
}

TEST_F(CreatureTest, DawnCrumblesTheNight) {
    auto* sp = add_node<EnemySpawner>();
    CrabZombie* c = crab_at({0, 2, 20});
    c->state = Enemy::CHASE;
    sp->set_queue_for_test({"crab", "crab"});
    gs->phase = GameState::DAWN;
    gs->phase_changed.emit(GameState::DAWN);
    EXPECT_TRUE(sp->queue().empty());
    EXPECT_FALSE(c->is_alive());
    EXPECT_EQ(gs->kills, 0);
}

TEST_F(CreatureTest, ShoreSpotOnARoundIsland) {
    // A round island of radius 40 m: land inside, sea outside.
    for (int j = 0; j < IslandMap::SIDE; ++j)
        for (int i = 0; i < IslandMap::SIDE; ++i) {
            const float x = i * IslandMap::CELL - IslandMap::HALF, z = j * IslandMap::CELL - IslandMap::HALF;
            island->heights[static_cast<size_t>(j) * IslandMap::SIDE + static_cast<size_t>(i)] =
                std::sqrt(x * x + z * z) < 40.0f ? 2.0f : -1.0f;
        }
    auto* sp = add_node<EnemySpawner>();
    eng::Rng rng(9);
    for (int k = 0; k < 20; ++k) {
        const Vec3 p = sp->shore_spot({0, 2, 0}, rng);
        const float r = std::sqrt(p.x * p.x + p.z * p.z);
        EXPECT_GT(r, 40.0f);
        EXPECT_LT(r, 45.0f);
    }
}

// A turret by the camp shoots a sea crab coming at it until the crab dies.
TEST_F(CreatureTest, TurretShootsACrabDown) {
    auto* turret = world->add<Turret>();
    turret->add_to_group("turrets");
    turret->set_position({0, 2, 0});
    player->set_position({40, 2, 40});
    CrabZombie* crab = crab_at({0, 2, 12});
    eng::Handle<CrabZombie> h(crab);
    run(1.0);
    EXPECT_EQ(turret->aim(), crab);
    run(7.0);
    EXPECT_TRUE(!h.get() || !h.get()->is_alive()) << "two bolts of 2 kill a day-one crab";
}

TEST(CreatureRules, CoinCountOverEveryRoll) {
    struct Case {
        int day, roll, coins;
    } cases[] = {{1, 2, 1}, {1, 3, 2}, {3, 2, 2}, {3, 3, 2}, {6, 2, 2}, {6, 3, 3}, {1, 0, 1}, {12, 3, 4}};
    for (const Case& c : cases) EXPECT_EQ(Enemy::coin_count(c.roll, c.day), c.coins) << c.day << " " << c.roll;
}

// Deep water (ground more than 1.6 m under the sea) stops a step; climbing out is always allowed.
TEST_F(CreatureTest, WaterStepRule) {
    for (int j = 0; j < IslandMap::SIDE; ++j)
        for (int i = 0; i < IslandMap::SIDE; ++i)
            island->heights[static_cast<size_t>(j) * IslandMap::SIDE + static_cast<size_t>(i)] =
                i * IslandMap::CELL - IslandMap::HALF > 4.0f ? -2.0f - 0.1f * (i * IslandMap::CELL - IslandMap::HALF - 4.0f)
                                                              : 2.0f;
    player->set_position({20, -3.6f, 0});
    CrabZombie* dry = crab_at({0, 2, 0});
    dry->state = Enemy::CHASE;
    run(4.0);
    EXPECT_LT(dry->get_global_position().x, 4.0f + IslandMap::CELL) << "stopped at the drop";
    EXPECT_GT(dry->get_global_position().x, 2.0f);
    player->set_position({-20, 2, 0});
    CrabZombie* wet = crab_at({12, -2.8f, 0});
    wet->state = Enemy::CHASE;
    run(4.0);
    EXPECT_LT(wet->get_global_position().x, 4.0f) << "walked out of the sea";
}

// The shared grid is rebuilt at most every 300 frames, or at once when told the obstacles changed.
TEST_F(CreatureTest, ObstacleGridCache) {
    eng::Rng rng(3);
    auto* rock = rock_at({5, 2, 5}, rng);
    rock->set_process(false);
    Enemy::forget_obstacles();
    EXPECT_EQ(count(), 1u);
    rock->state = Rock3D::BROKEN;
    run(1.0);
    EXPECT_EQ(count(), 1u) << "cached";
    Enemy::forget_obstacles();
    EXPECT_EQ(count(), 0u);
    rock->state = Rock3D::ALIVE;
    EXPECT_EQ(count(), 1u) << "an empty grid is rebuilt at every call";
    rock->state = Rock3D::BROKEN;
    run(4.0);
    EXPECT_EQ(count(), 1u) << "240 frames";
    run(1.1);
    EXPECT_EQ(count(), 0u) << "past 300 frames";
}

// Whatever takes an obstacle away or brings one back is seen by the very next avoidance call.
TEST_F(CreatureTest, ObstacleChangesRebuildTheGrid) {
    eng::Rng rng(3);
    auto* rock = rock_at({5, 2, 5}, rng);
    auto* other = rock_at({-5, 2, 5}, rng);
    auto* tree_a = world->add<Tree3D>();
    tree_a->setup(Tree3D::OAK, rng);
    tree_a->set_position({5, 2, -5});
    auto* tree_b = world->add<Tree3D>();
    tree_b->setup(Tree3D::PINE, rng);
    tree_b->set_position({-5, 2, -5});
    run(0.1);
    ASSERT_EQ(count(), 4u);
    rock->hit(1e6, {0, 2, 0}, rock->get_global_position());
    run(0.1);
    EXPECT_EQ(count(), 3u) << "a broken rock";
    other->drown();
    EXPECT_EQ(count(), 2u) << "a drowned rock";
    tree_a->drown();
    EXPECT_EQ(count(), 1u) << "a drowned tree";
    tree_b->clear_for_camp();
    EXPECT_EQ(count(), 0u) << "a tree cleared for the camp";
    rock->net_regrow();
    run(Rock3D::GROW_TIME + 0.2);
    EXPECT_EQ(count(), 1u) << "a rock grown back";
}

// At the cap the head waits in steps of 1.5 s; a boss at the head comes anyway.
TEST_F(CreatureTest, ReleasePacingAtTheCap) {
    auto* sp = add_node<EnemySpawner>();
    gs->day = 1;
    for (int i = 0; i < EnemySpawner::max_alive(1); ++i) crab_at({30.0f + 2.0f * i, 2, 30});
    sp->set_queue_for_test({"crab", "crab"});
    run(1.0 / 60.0);
    EXPECT_EQ(sp->queue().size(), 2u);
    EXPECT_DOUBLE_EQ(sp->next_release_in(), 1.5);
    // A boss's row lets it past the cap.
    std::vector<CreatureKind> rows = CreatureKind::all();
    rows.push_back({.word = "king",
                    .make = [](const Vec3&) -> std::unique_ptr<Enemy> { return std::make_unique<CrabZombie>(); },
                    .voices = CreatureKind::of("crab").voices,
                    .cap_exempt = true});
    sp->kinds = &rows;
    sp->set_queue_for_test({"king"});
    run(1.0 / 60.0);
    EXPECT_TRUE(sp->queue().empty());
    EXPECT_EQ(EnemySpawner::hostile_count(), EnemySpawner::max_alive(1) + 1);
    // Below the cap the next release comes 0.6 to 1.4 intervals later.
    sp->set_queue_for_test({"crab"});
    const std::vector<eng::Node*> all = tree->get_nodes_in_group("enemies");
    for (eng::Node* n : all) static_cast<Enemy*>(n)->despawn();
    run(1.0 / 60.0);
    EXPECT_TRUE(sp->queue().empty());
    EXPECT_GE(sp->next_release_in(), 0.6 * sp->release_interval() - 1e-6);
    EXPECT_LE(sp->next_release_in(), 1.4 * sp->release_interval() + 1e-6);
}

// A hit pushes away from where it came from, a killing blow half as hard; in a networked run the hitter
// is remembered only while the hit is applied, unless it kills.
TEST_F(CreatureTest, KnockbackAndLastAttacker) {
    networked(2);
    CrabZombie* c = crab_at({0, 2, 5});
    c->state = Enemy::CHASE;
    c->hit(1.0, {0, 2, 0}, {0, 2.5f, 5}, 2.0);
    EXPECT_NEAR(c->knock_velocity().z, 12.0f, 1e-4f);
    EXPECT_NEAR(c->knock_velocity().x, 0.0f, 1e-4f);
    EXPECT_EQ(c->last_attacker, 0);
    c->hit(10.0, {5, 2, 5}, {0, 2.5f, 5});
    EXPECT_NEAR(c->knock_velocity().x, -3.0f, 1e-4f);
    EXPECT_EQ(c->last_attacker, 1);
}

// Without a world nothing could own a creature: none is made, and the caller is told so. The clock's
// warnings find the spawner by its group and ask what it can make.
TEST_F(CreatureTest, SpawnWithoutAWorldMakesNothing) {
    auto* spawner = add_node<EnemySpawner>();
    const auto* plan = dynamic_cast<const NightPlan*>(tree->get_first_node_in_group("spawner"));
    ASSERT_EQ(plan, spawner);
    EXPECT_TRUE(plan->makes("crab"));
    EXPECT_TRUE(plan->makes("king"));
    EXPECT_TRUE(plan->makes("bigmole"));
    EXPECT_FALSE(plan->makes("dragon"));
    ASSERT_NE(spawner->spawn_kind("crab", {3, 0, 3}), nullptr);
    gs->world = nullptr;
    EXPECT_EQ(spawner->spawn_kind("crab", {3, 0, 3}), nullptr);
}
