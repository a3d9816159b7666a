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
#include "game/creatures/firefly.h"
#include "game/creatures/golem.h"
#include "game/build/range_ring.h"
#include "game/build/torch.h"
#include "game/creatures/mole_crab.h"
#include "game/creatures/shadow_wraith.h"
#include "game/core/services.h"
#include "game/build/structure.h"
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

// Nights 1-8 alone and with four players: every kind the factory makes comes in its number, a boss once.
TEST_F(CreatureTest, NightPlansCountEveryKind) {
    auto* sp = add_node<EnemySpawner>();
    eng::Rng rng(11);
    struct Row {
        int night;
        std::map<std::string, int> alone, four;
    } rows[] = {
        {1, {{"crab", 4}}, {{"crab", 8}}},
        {2, {{"crab", 7}, {"shadow", 2}}, {{"crab", 14}, {"shadow", 4}}},
        {3,
         {{"crab", 10}, {"shadow", 4}, {"mole", 2}, {"golem", 1}, {"spider", 2}},
         {{"crab", 20}, {"shadow", 8}, {"mole", 4}, {"golem", 2}, {"spider", 4}}},
        {4,
         {{"crab", 13}, {"shadow", 6}, {"mole", 3}, {"firefly", 3}, {"golem", 1}, {"spider", 3}, {"nboar", 1}},
         {{"crab", 26}, {"shadow", 12}, {"mole", 6}, {"firefly", 6}, {"golem", 2}, {"spider", 6}, {"nboar", 2}}},
        {5,
         {{"crab", 16},
          {"shadow", 8},
          {"mole", 4},
          {"firefly", 4},
          {"bomber", 2},
          {"golem", 2},
          {"spider", 4},
          {"nboar", 1},
          {"king", 1}},
         {{"crab", 32},
          {"shadow", 16},
          {"mole", 8},
          {"firefly", 8},
          {"bomber", 4},
          {"golem", 4},
          {"spider", 8},
          {"nboar", 2},
          {"king", 1}}},
        {6,
         {{"crab", 19},
          {"shadow", 10},
          {"mole", 5},
          {"firefly", 5},
          {"bomber", 3},
          {"golem", 2},
          {"spider", 5},
          {"nboar", 2},
          {"nbat", 3}},
         {{"crab", 38},
          {"shadow", 20},
          {"mole", 10},
          {"firefly", 10},
          {"bomber", 6},
          {"golem", 4},
          {"spider", 10},
          {"nboar", 4},
          {"nbat", 6}}},
        {8,
         {{"crab", 25},
          {"shadow", 14},
          {"mole", 7},
          {"firefly", 7},
          {"bomber", 5},
          {"golem", 3},
          {"spider", 7},
          {"nboar", 3},
          {"nbat", 5},
          {"bigmole", 1}},
         {{"crab", 50},
          {"shadow", 28},
          {"mole", 14},
          {"firefly", 14},
          {"bomber", 10},
          {"golem", 6},
          {"spider", 14},
          {"nboar", 6},
          {"nbat", 10},
          {"bigmole", 1}}},
    };
    for (const Row& r : rows)
        for (int players : {1, 4}) {
            SCOPED_TRACE(testing::Message() << "night " << r.night << ", players " << players);
            sp->plan_night(r.night, players > 1, players, rng);
            const auto& want = players == 1 ? r.alone : r.four;
            size_t total = 0;
            for (const auto& [kind, n] : want) {
                EXPECT_EQ(std::count(sp->queue().begin(), sp->queue().end(), kind), n) << kind;
                total += static_cast<size_t>(n);
            }
            EXPECT_EQ(sp->queue().size(), total) << "nothing else";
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
    EXPECT_GT(b->net_extra(), 0.9) << "the copies see the fuse";
    const Vec3 at = b->get_global_position();
    player->set_position(at + Vec3(0.0f, 0.4f - 0.9f, -3.0f));  // 3 m from the blast's centre
    const double hp0 = gs->hp;
    run(0.9);
    EXPECT_LT(glm::length(b->get_global_position() - at), 1e-4f) << "it stands while the fuse burns";
    EXPECT_DOUBLE_EQ(gs->hp, hp0) << "not yet";
    EXPECT_TRUE(b->is_inside_tree());
    const eng::Handle<BomberCrab> gone(b);
    run(0.1);
    EXPECT_NEAR(hp0 - gs->hp, 32.0 * (1.0 - 0.6 * 3.0 / 3.2), 1e-3);
    EXPECT_TRUE(!gone || !gone->is_in_group("enemies")) << "freed or leaving";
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
    EXPECT_LT(b->net_extra(), 0.0);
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

// ---- the shadow wraith ----

namespace {

// A light of its own radius and nothing else.
class Lamp : public Structure {
public:
    explicit Lamp(double r) {
        light_radius = r;
        is_target = false;
    }
};

Lamp* lamp_at(eng::Node* parent, double r, const Vec3& p) {
    auto l = std::make_unique<Lamp>(r);
    l->set_position(p);
    Lamp* raw = l.get();
    parent->add_child(std::move(l));
    return raw;
}

}  // namespace

TEST(WraithRules, StatsByDayAndFlanks) {
    ShadowWraith::reset_flank();
    ShadowWraith a, b;
    a.setup(2);
    b.setup(6);
    EXPECT_DOUBLE_EQ(a.max_hp, 2.0);
    EXPECT_DOUBLE_EQ(a.damage, 8.0);
    EXPECT_DOUBLE_EQ(b.max_hp, 2.0 + 0.7 * 4);
    EXPECT_DOUBLE_EQ(b.damage, 12.0);
    EXPECT_DOUBLE_EQ(ShadowWraith::base_speed_of(6), 4.8);
    EXPECT_DOUBLE_EQ(ShadowWraith::base_speed_of(20), 5.5) << "capped";
    EXPECT_EQ(a.display_name, "Тень");
    EXPECT_DOUBLE_EQ(a.flank(), -1.0) << "the first drifts to the -1 side";
    EXPECT_DOUBLE_EQ(b.flank(), 1.0) << "the next to the other";
    EXPECT_GE(a.blink_cooldown(), 2.5);
    EXPECT_LE(a.blink_cooldown(), 5.0);
    ShadowWraith::reset_flank();
    ShadowWraith c;
    c.setup(2);
    EXPECT_DOUBLE_EQ(c.flank(), -1.0) << "a reset counts from the start";
}

// The blink's landing point: the wraith's bearing first, then ±0.6 and +1.2 rad toward its flank,
// skipping lit or drowned ground; none too near, too far or with every candidate excluded.
TEST_F(CreatureTest, BlinkSpotCandidates) {
    ShadowWraith::reset_flank();
    auto* w = make_at<ShadowWraith>({0, 2, 10}, 3);  // flank -1
    w->set_process(false);                           // held where it is
    w->target = player;
    const Vec3 p = player->get_global_position();
    const float r = 2.3f + 0.35f;
    auto cand = [&](float da) { return p + Vec3(std::sin(da), 0.0f, std::cos(da)) * r; };
    Vec3 q = w->blink_spot();
    ASSERT_TRUE(ShadowWraith::is_spot(q));
    EXPECT_NEAR(glm::length(q - cand(0.0f)), 0.0f, 1e-4f) << "2.65 m from the player, on the wraith's side";
    struct Case {
        std::vector<float> lit;  // candidates lit by a small lamp
        float want;              // the angle of the spot, NAN for none
    } cases[] = {
        {{0.0f}, -0.6f},
        {{0.0f, -0.6f}, 0.6f},
        {{0.0f, -0.6f, 0.6f}, -1.2f},
        {{0.0f, -0.6f, 0.6f, -1.2f}, NAN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lit.size());
        std::vector<Lamp*> lamps;
        for (float a : c.lit) {
            lamps.push_back(lamp_at(world, 0.5, cand(a)));
        }
        q = w->blink_spot();
        if (std::isnan(c.want))
            EXPECT_FALSE(ShadowWraith::is_spot(q));
        else
            EXPECT_NEAR(glm::length(q - cand(c.want)), 0.0f, 1e-4f);
        for (Lamp* l : lamps) l->queue_free();
        run(1.0 / 60.0);
    }
    // Drowned ground counts as excluded too.
    Flood::cur = 2.7;
    EXPECT_FALSE(ShadowWraith::is_spot(w->blink_spot()));
    Flood::cur = 2.5;
    EXPECT_TRUE(ShadowWraith::is_spot(w->blink_spot())) << "0.5 m under water is still ground";
    Flood::cur = 0.0;
    for (float z : {5.4f, 16.1f}) {
        w->set_position({0, 2, z});
        EXPECT_FALSE(ShadowWraith::is_spot(w->blink_spot())) << z;
    }
}

// The blink on the test clock: the tell, then the jump to the spot; a stun in the tell calls it off.
TEST_F(CreatureTest, BlinkTimelineAndAStunCallsItOff) {
    ShadowWraith::reset_flank();
    auto* w = make_at<ShadowWraith>({0, 2, 10}, 3);
    w->set_blink_cooldown(0.0);
    run(1.0 / 60.0);
    ASSERT_TRUE(w->blinking());
    EXPECT_EQ(w->state, Enemy::WINDUP);
    run(0.45);
    EXPECT_GT(glm::length(w->get_global_position() - Vec3(0, 2, 10)), 0.0f);
    EXPECT_GT(w->get_global_position().z, 9.0f) << "it stands through the tell";
    int frames = 0;
    while (w->blinking() && frames < 10) {
        run(1.0 / 60.0);
        ++frames;
    }
    EXPECT_LE(frames, 4) << "the jump comes half a second after the tell";
    EXPECT_EQ(w->state, Enemy::CHASE);
    EXPECT_NEAR(eng::flat_distance(w->get_global_position(), player->get_global_position()), 2.65f, 0.01f);
    EXPECT_LT(w->alpha(), 0.5);
    EXPECT_GE(w->blink_cooldown(), 4.5);

    auto* v = make_at<ShadowWraith>({10, 2, 0}, 3);
    v->set_blink_cooldown(0.0);
    run(1.0 / 60.0);
    ASSERT_TRUE(v->blinking());
    v->stun(1.0);
    run(0.6);
    EXPECT_FALSE(v->blinking());
    EXPECT_NEAR(eng::flat_distance(v->get_global_position(), Vec3(10, 2, 0)), 0.0f, 0.3f) << "no jump";
    EXPECT_GE(v->alpha(), 0.6);
}

// Light pushes a wraith off the lit ground (1.6 × speed at the rim), and one whose prey stands in
// the light lurks at the rim for 8 s, then rushes for 4 s with no extra steering.
TEST_F(CreatureTest, LightRepulsionAndTheRush) {
    lamp_at(world, 9.0, {0, 2, 0});
    player->set_position({10, 2, 1});
    auto* w = make_at<ShadowWraith>({9, 2, 0}, 3);
    w->target = player;
    Vec3 push = w->steer_for_test(0.01);
    EXPECT_NEAR(push.x, 1.6f, 1e-3f);
    EXPECT_NEAR(push.z, 0.0f, 1e-3f);
    EXPECT_EQ(ShadowWraith::away_from_light({9, 2, 0}), Vec3(1, 0, 0));
    player->set_position({3, 2, 0});  // the prey in the light
    for (int i = 0; i < 80; ++i) w->steer_for_test(0.1);
    EXPECT_GT(w->lurk(), 7.5);
    EXPECT_DOUBLE_EQ(w->rush(), 0.0);
    w->steer_for_test(0.2);
    EXPECT_DOUBLE_EQ(w->rush(), 4.0);
    EXPECT_EQ(w->steer_for_test(0.1), Vec3(0.0f)) << "rushing straight in";
}

// At the centre of a light a wraith loses 3.7 hit points a second: a day-2 one held there (stunned:
// it burns on) dies in about half a second, with coins like a slain one. One free to move is pushed out.
TEST_F(CreatureTest, WraithBurnsInTheLight) {
    lamp_at(world, 9.0, {0, 2, 30});
    player->set_position({0, 2, -20});
    auto* w = make_at<ShadowWraith>({0, 2, 30}, 2);
    w->stun(5.0);
    run(0.5);
    EXPECT_NEAR(w->hp, 2.0 - 0.5 * 3.7, 0.02);
    run(0.1);
    EXPECT_FALSE(w->is_alive());
    EXPECT_EQ(gs->kills, 1);
    EXPECT_GE(coins_in(world), 1);

    auto* free = make_at<ShadowWraith>({1, 2, 31}, 2);
    run(0.2);
    const Vec3 out = free->get_global_position() - Vec3(0, 2, 30);
    EXPECT_GT(glm::dot(free->knock_velocity(), out) / glm::length(out), 0.5f) << "pushed away from the light";
    EXPECT_LT(free->hp, 2.0);
}

// Its blow darkens the local player's screen.
TEST_F(CreatureTest, WraithBlowDarkensTheScreen) {
    ScreenDark::k = 0.0;
    auto* w = make_at<ShadowWraith>({0, 2, 1.2f}, 3);
    w->set_blink_cooldown(100.0);
    run(0.5);
    EXPECT_GE(player->hurts, 1);
    EXPECT_DOUBLE_EQ(ScreenDark::k, ShadowWraith::DARK_HIT);
    ScreenDark::k = 0.0;
}

// ---- the mole crab ----

TEST(MoleRules, StatsByDay) {
    MoleCrab m;
    m.setup(3);
    EXPECT_DOUBLE_EQ(m.max_hp, 5.0);
    EXPECT_DOUBLE_EQ(m.damage, 12.0);
    EXPECT_DOUBLE_EQ(MoleCrab::base_speed_of(3), 2.6);
    EXPECT_DOUBLE_EQ(m.player_bias, 1.25);
    EXPECT_EQ(m.display_name, "Кротокраб");
    m.setup(13);
    EXPECT_DOUBLE_EQ(m.max_hp, 19.0);
    EXPECT_DOUBLE_EQ(m.damage, 27.0);
    EXPECT_DOUBLE_EQ(MoleCrab::base_speed_of(13), 3.8) << "capped";
    EXPECT_TRUE(m.burrowed);
    EXPECT_DOUBLE_EQ(m.reburrow_cooldown(), 8.0) << "it may not burrow again at once";
}

// Under the ground it cannot be hit; it breaks out within 2.6 m of its target's edge, and a player
// who runs more than 12 m off makes it burrow again, not before 8 s after it surfaced.
TEST_F(CreatureTest, MoleSurfacesBesideItsTargetAndReburrows) {
    auto* m = make_at<MoleCrab>({0, 2 - MoleCrab::UNDER_DEPTH, 9}, 3);
    EXPECT_EQ(m->net_extra(), 1.0);
    m->hit(50.0, {0, 2, 0}, {0, 2, 9});
    m->stun(1.0);
    EXPECT_DOUBLE_EQ(m->hp, 5.0) << "burrowed: no hit";
    EXPECT_FALSE(m->is_stunned());
    double t = 0.0;
    while (m->burrowed && t < 5.0) {
        run(1.0 / 60.0);
        t += 1.0 / 60.0;
    }
    ASSERT_FALSE(m->burrowed);
    EXPECT_LT(eng::flat_distance(m->get_global_position(), player->get_global_position()) - 0.35f, 2.6f);
    EXPECT_GT(eng::flat_distance(m->get_global_position(), player->get_global_position()) - 0.35f, 2.4f);
    EXPECT_FALSE(m->mound()->is_visible());
    EXPECT_TRUE(m->model()->is_visible());
    run(0.3);
    EXPECT_TRUE(m->is_targetable());
    EXPECT_EQ(m->net_extra(), 0.0);
    player->set_position({0, 2, -30});  // far away
    run(7.0);
    EXPECT_FALSE(m->burrowed) << "not before 8 s";
    player->set_position(m->get_global_position() + Vec3(0, 0, -20));  // still far as it comes on
    run(1.2);
    EXPECT_TRUE(m->burrowed);
    EXPECT_TRUE(m->mound()->is_visible());
}

// A pit deeper than 0.55 m on its way traps it there for 4 s with 1.5 times the damage; a shallow
// one does not.
TEST_F(CreatureTest, MoleTrappedInAPit) {
    const Vec3 pit(0, 2, 6);
    island->dig(pit, 0.3f);
    ASSERT_LE(island->dug_at(pit), 0.55f);
    auto* a = make_at<MoleCrab>({0, 2 - MoleCrab::UNDER_DEPTH, 10}, 3);
    run(1.4);  // over the shallow pit and on
    EXPECT_FALSE(a->is_stuck());
    a->queue_free();
    for (int i = 0; i < 4; ++i) island->dig(pit, 0.45f);
    ASSERT_GT(island->dug_at(pit), 0.55f);
    auto* m = make_at<MoleCrab>({0, 2 - MoleCrab::UNDER_DEPTH, 10}, 3);
    double t = 0.0;
    while (m->burrowed && t < 5.0) {
        run(1.0 / 60.0);
        t += 1.0 / 60.0;
    }
    ASSERT_FALSE(m->burrowed);
    EXPECT_TRUE(m->is_stuck());
    EXPECT_GT(eng::flat_distance(m->get_global_position(), player->get_global_position()), 3.0f)
        << "in the pit, not at the player";
    EXPECT_EQ(m->net_extra(), 2.0);
    run(0.4);
    m->hit(2.0, {0, 2, 0}, m->get_global_position());
    EXPECT_DOUBLE_EQ(m->hp, 5.0 - 3.0);
    EXPECT_NE(m->state, Enemy::CHASE) << "it cannot strike from the pit";
    run(3.7);
    EXPECT_FALSE(m->is_stuck());
    run(0.1);
    EXPECT_EQ(m->state, Enemy::CHASE);
}

// ---- the firefly ----

namespace {

Torch* torch_at(eng::Node* parent, const Vec3& p) {
    auto t = std::make_unique<Torch>();
    t->set_position(p);
    t->add_to_group("torches");  // as placing one does
    Torch* raw = t.get();
    parent->add_child(std::move(t));
    return raw;
}

}  // namespace

TEST(FireflyRules, StatsByDay) {
    Firefly f;
    f.setup(4);
    EXPECT_DOUBLE_EQ(f.max_hp, 1.6);
    EXPECT_DOUBLE_EQ(f.damage, 4.0);
    EXPECT_GE(f.speed, 4.0 * 0.9 - 1e-9);
    EXPECT_LE(f.speed, 4.0 * 1.1 + 1e-9);
    EXPECT_EQ(f.display_name, "Светлячок");
    f.setup(9);
    EXPECT_DOUBLE_EQ(f.max_hp, 1.6 + 0.35 * 5);
    EXPECT_DOUBLE_EQ(f.damage, 8.0);
    EXPECT_DOUBLE_EQ(Firefly::base_speed_of(12), 5.2) << "capped";
    EXPECT_FLOAT_EQ(f.aim_height(), 0.0f);
}

// It grows in for 0.6 s, then hovers over the torch: 1.4 s of hovering put it out. Knocked out of the
// 1 m sphere it loses progress at one second a second and goes on from what is left.
TEST_F(CreatureTest, FireflyDousesATorch) {
    Torch* torch = torch_at(world, {0, 2, 10});
    const Vec3 hover = torch->get_global_position() + Vec3(0.0f, static_cast<float>(Firefly::HOVER_H), 0.0f);
    auto f = std::make_unique<Firefly>();
    f->setup(4);
    f->set_position(hover);
    Firefly* ff = f.get();
    world->add_child(std::move(f));
    run(0.55);
    EXPECT_EQ(ff->state, Enemy::RISING);
    run(0.1);
    EXPECT_EQ(ff->state, Enemy::CHASE);
    EXPECT_FLOAT_EQ(ff->model()->get_scale().x, 1.4f);
    run(1.0);
    EXPECT_EQ(ff->goal_torch(), torch);
    EXPECT_EQ(ff->prey_target(), torch) << "the turrets see it at the torch";
    const double hovered = ff->douse_time();
    EXPECT_NEAR(hovered, 1.0, 0.1);
    ff->set_global_position(hover + Vec3(3, 0, 0));
    run(0.2);
    EXPECT_NEAR(ff->douse_time(), hovered - 0.2, 0.02) << "a second a second, not all at once";
    EXPECT_TRUE(torch->is_lit());
    for (int i = 0; i < 120 && torch->is_lit(); ++i) run(1.0 / 60.0);
    EXPECT_FALSE(torch->is_lit());
    EXPECT_DOUBLE_EQ(ff->douse_time(), 0.0);
    EXPECT_EQ(ff->goal_torch(), nullptr);
}

// Goal choice: the nearest lit torch within 70 m, else the players; a relit torch draws it again.
TEST_F(CreatureTest, FireflyGoalChoice) {
    auto* ff = make_at<Firefly>({0, 4, 0}, 4);
    Torch* far = torch_at(world, {70.5f, 2, 0});
    ff->speed = 0.0;  // it only sways where it is
    // It chooses on its first frame, again within 0.7 s, and at once when its torch goes out.
    run(1.0 / 60.0);
    EXPECT_EQ(ff->goal_torch(), nullptr) << "70 m or more is ignored";
    EXPECT_EQ(ff->target.get(), player);
    far->queue_free();  // the sway could bring it within reach
    Torch* near = torch_at(world, {0, 2, 68});
    run(0.75);
    EXPECT_EQ(ff->goal_torch(), near);
    near->douse();
    run(1.0 / 60.0);
    EXPECT_EQ(ff->goal_torch(), nullptr);
    EXPECT_EQ(ff->target.get(), player);
    near->net_set(false);  // relit
    run(0.75);
    EXPECT_EQ(ff->goal_torch(), near);
}

// With no torch it bites: within 0.9 m of the point 1.4 m above its prey, then it circles for 1.8 to
// 2.6 s. Over the sea it keeps 0.7 m above the water, not the sea floor.
TEST_F(CreatureTest, FireflyBitesAndKeepsAboveTheWater) {
    auto* ff = make_at<Firefly>(player->get_global_position() + Vec3(0, 1.4f, 0.5f), 4);
    run(0.1);
    EXPECT_EQ(player->hurts, 1);
    EXPECT_DOUBLE_EQ(player->last_amount, 4.0);
    EXPECT_GE(ff->bite_cooldown(), 1.6);
    EXPECT_LE(ff->bite_cooldown(), 2.6);
    run(1.5);
    EXPECT_EQ(player->hurts, 1) << "circling";
    Flood::cur = 5.0;  // the sea over the ground at 2 m
    player->set_position({0, 2, 40});
    run(1.0);
    EXPECT_GE(ff->get_global_position().y, 5.7f - 1e-3f);
    Flood::cur = 0.0;
}

// ---- the golem ----

TEST(GolemRules, StatsByDayAndFlight) {
    Golem g;
    g.setup(3);
    EXPECT_DOUBLE_EQ(g.max_hp, 30.0);
    EXPECT_DOUBLE_EQ(g.speed, 1.5);
    EXPECT_DOUBLE_EQ(g.damage, 22.0);
    EXPECT_EQ(Golem::crystals_of(3), 2);
    EXPECT_EQ(Golem::crystals_of(4), 2);
    g.setup(13);
    EXPECT_DOUBLE_EQ(g.max_hp, 130.0);
    EXPECT_DOUBLE_EQ(g.speed, 2.1);
    EXPECT_DOUBLE_EQ(g.damage, 52.0);
    EXPECT_EQ(Golem::crystals_of(13), 7);
    EXPECT_DOUBLE_EQ(Golem::speed_of(14), 2.1);
    EXPECT_EQ(Golem::crystals_of(15), 8);
    EXPECT_EQ(Golem::crystals_of(40), 8);
    EXPECT_EQ(g.display_name, "Каменный голем");
    EXPECT_DOUBLE_EQ(Golem::flight_of(5.0), 0.75);
    EXPECT_DOUBLE_EQ(Golem::flight_of(30.0), 1.4);
    EXPECT_DOUBLE_EQ(Golem::flight_of(14.0), 1.0);
}

// One mesh per size and seed, shared; the shape stays within its size and differs by seed.
TEST(GolemRules, BoulderMeshCacheAndShape) {
    const Vec3 size(0.75f, 0.65f, 0.7f);
    const size_t before = Golem::boulder_cache_size();
    eng::MeshRef a = Golem::boulder_mesh(size, 4242);
    EXPECT_EQ(Golem::boulder_cache_size(), before + 1);
    EXPECT_EQ(Golem::boulder_mesh(size, 4242), a) << "cached";
    EXPECT_EQ(Golem::boulder_cache_size(), before + 1);
    eng::MeshRef b = Golem::boulder_mesh(size, 4243);
    EXPECT_NE(b, a);
    const auto& va = a->surface_arrays(0).positions;
    const auto& vb = b->surface_arrays(0).positions;
    ASSERT_EQ(va.size(), 3u * (7 * 2 + 7 * 3 * 2)) << "two fans and three bands of seven quads";
    EXPECT_NE(va, vb);
    for (const Vec3& p : va) {
        EXPECT_LE(std::fabs(p.x), 0.5f * 1.1f * size.x + 1e-4f);
        EXPECT_LE(std::fabs(p.y), 0.5f * size.y + 1e-4f);
        EXPECT_LE(std::fabs(p.z), 0.5f * 1.1f * size.z + 1e-4f);
    }
}

// The slam: a player within 3.2 m starts it; 1.15 s later everyone within 3.8 m takes 0.8 × damage
// (one at 3.5 m too), then 1.5 s of recovery. A stun in the tell cancels it without damage.
TEST_F(CreatureTest, GolemSlamTimelineAndCancel) {
    auto* g = make_at<Golem>({0, 2, 3.0f}, 3);
    g->set_cooldowns(0.0, 100.0);
    auto* other = world->add<game_test::FakeAvatar>();
    other->add_to_group("players");
    other->set_position({3.5f, 2, 3.0f});
    run(1.0 / 60.0);
    ASSERT_EQ(g->special(), "slam");
    EXPECT_EQ(g->state, Enemy::WINDUP);
    EXPECT_TRUE(g->ring()->is_visible());
    EXPECT_GE(g->slam_cooldown(), 7.0);
    run(1.1);
    EXPECT_EQ(player->hurts, 0) << "not yet";
    run(0.06);
    EXPECT_EQ(g->special(), "");
    EXPECT_FALSE(g->ring()->is_visible());
    EXPECT_EQ(player->hurts, 1);
    EXPECT_NEAR(player->last_amount, 0.8 * 22.0, 1e-9);
    EXPECT_NEAR(other->forwarded, 0.8 * 22.0, 1e-9);
    EXPECT_EQ(g->state, Enemy::RECOVER);
    run(1.45);
    EXPECT_EQ(g->state, Enemy::RECOVER);
    run(0.1);
    EXPECT_NE(g->state, Enemy::RECOVER);

    g->set_cooldowns(0.0, 100.0);
    g->state = Enemy::CHASE;
    player->set_position({0, 2, 0.4f});
    for (int i = 0; i < 10 && g->special().empty(); ++i) run(1.0 / 60.0);
    ASSERT_EQ(g->special(), "slam");
    g->stun(1.0);
    run(1.0 / 60.0);
    EXPECT_EQ(g->special(), "");
    EXPECT_FALSE(g->ring()->is_visible());
    run(1.3);
    EXPECT_EQ(player->hurts, 1) << "no slam came";
}

// The throw: a player 12 m off; the boulder leaves after 1 s, flies clamp(d / 14, 0.75, 1.4) s on an
// arc to where the player stands and hurts within 1.8 m of its landing point.
TEST_F(CreatureTest, GolemThrowTimelineAndTheBoulder) {
    auto* g = make_at<Golem>({0, 2, 12.0f}, 3);
    g->set_cooldowns(100.0, 0.0);
    run(1.0 / 60.0);
    ASSERT_EQ(g->special(), "throw");
    EXPECT_TRUE(g->holding());
    EXPECT_GE(g->throw_cooldown(), 9.0);
    run(0.95);
    EXPECT_TRUE(g->holding());
    run(0.06);
    EXPECT_FALSE(g->holding());
    GolemBoulder* b = nullptr;
    for (const auto& n : world->children())
        if (auto* gb = dynamic_cast<GolemBoulder*>(n.get())) b = gb;
    ASSERT_NE(b, nullptr);
    EXPECT_NEAR(eng::flat_distance(b->to, player->get_global_position()), 0.0f, 1e-3f);
    EXPECT_NEAR(b->flight, Golem::flight_of(glm::length(b->to - b->from)), 1e-9);
    EXPECT_NEAR(glm::length(b->position_at(b->flight) - b->to), 0.0f, 1e-4f) << "the arc ends at the ring";
    EXPECT_GT(b->position_at(b->flight / 2).y, 0.5f * (b->from.y + b->to.y) + 2.5f) << "it flies high";
    EXPECT_NEAR(b->damage, 0.7 * 22.0, 1e-9);
    EXPECT_NEAR(b->structure_dmg, 0.5 * 22.0 * 1.6, 1e-9);
    EXPECT_EQ(player->hurts, 0);
    run(b->flight + 0.05);
    EXPECT_EQ(player->hurts, 1);
    EXPECT_NEAR(player->last_amount, 0.7 * 22.0, 1e-9);
    // A ring of 1.8 m: 1.7 m from its landing point hurts, 1.9 m does not.
    for (float d : {1.7f, 1.9f}) {
        const int hurts = player->hurts;
        GolemBoulder* r =
            GolemBoulder::throw_rock(Vec3(0, 5, 10), player->get_global_position() + Vec3(d, 0, 0), 0.75, 10.0, 8.0, true);
        ASSERT_NE(r, nullptr);
        run(0.8);
        EXPECT_EQ(player->hurts - hurts, d < 1.8f ? 1 : 0) << d;
    }
}

// Its blow splashes 0.6 × damage on every other player near its front; rage below 35 % (not by a
// killing hit); its death drops coins and 3 to 5 stones.
TEST_F(CreatureTest, GolemSplashRageAndDeath) {
    auto* g = make_at<Golem>({0, 2, 2.2f}, 3);
    g->set_cooldowns(100.0, 100.0);
    auto* other = world->add<game_test::FakeAvatar>();
    other->add_to_group("players");
    other->set_position({1.5f, 2, 0.0f});  // farther from it than the player, near its blow's front
    run(1.0);
    EXPECT_EQ(player->hurts, 1);
    EXPECT_DOUBLE_EQ(player->last_amount, 22.0);
    EXPECT_NEAR(other->forwarded, 0.6 * 22.0, 1e-9);
    const double speed = g->speed;
    g->hit(20.0, {0, 2, 0}, {0, 3, 2.2f});
    EXPECT_FALSE(g->rage);
    run(1.0 / 60.0);
    EXPECT_TRUE(g->rage) << "10 of 30 left";
    EXPECT_DOUBLE_EQ(g->speed, speed * 1.35);
    g->hit(20.0, {0, 2, 0}, {0, 3, 2.2f});
    EXPECT_FALSE(g->is_alive());
    int coins = 0, stones = 0;
    for (const auto& n : world->children())
        if (auto* l = dynamic_cast<Log3D*>(n.get()))
            (l->kind == "coins" ? coins : stones) += l->kind == "coins" || l->kind == "stone";
    EXPECT_GE(coins, 1);
    EXPECT_GE(stones, 3);
    EXPECT_LE(stones, 5);
    auto* h = make_at<Golem>({0, 2, 30}, 3);
    h->hit(29.5, {0, 2, 0}, {0, 3, 30});
    h->hit(1.0, {0, 2, 0}, {0, 3, 30});
    EXPECT_FALSE(h->rage) << "a killing hit starts no rage";
}
