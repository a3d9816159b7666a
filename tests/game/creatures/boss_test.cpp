// The night's bosses on the test clock: their strength by night and team, their moves, the shield,
// their calls for help, and what their deaths and the dawn leave behind.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "creature_fixture.h"
#include "engine/core/rng.h"
#include "game/build/camp.h"
#include "game/core/game_state.h"
#include "game/creatures/enemy_spawner.h"
#include "game/creatures/great_mole.h"
#include "game/creatures/king_crab.h"
#include "game/gather/log3d.h"
#include "game/visual/float_text_3d.h"

using namespace game;
using eng::Vec3;
using game_test::CreatureTest;

namespace {

int texts(eng::Node* world, const std::string& text) {
    int n = 0;
    for (const auto& c : world->children())
        if (auto* t = dynamic_cast<FloatText3D*>(c.get()); t && t->get_text() == text) ++n;
    return n;
}

int coins_of(eng::Node* world, int owner) {
    int n = 0;
    for (const auto& c : world->children())
        if (auto* l = dynamic_cast<Log3D*>(c.get()); l && l->kind == "coins" && l->owner_peer == owner) ++n;
    return n;
}

int count_kind(eng::SceneTree* tree, const char* kind) {
    int n = 0;
    for (eng::Node* e : tree->get_nodes_in_group("enemies"))
        if (auto* c = dynamic_cast<Enemy*>(e); c && c->net_kind == kind) ++n;
    return n;
}

class BossTest : public CreatureTest {
public:
    // A king standing at p, up and walking, facing the player at the origin; it does not walk on.
    KingCrab* king_at(const Vec3& p, int day = 5) {
        KingCrab* k = make_at<KingCrab>(p, day);
        k->set_rotation(Vec3(0.0f, std::atan2(-p.x, -p.z), 0.0f));
        k->speed = 0.0;
        return k;
    }
    // Seconds of frames until `done` holds (at most `limit`).
    template <class F>
    double until(F done, double limit = 20.0) {
        double t = 0.0;
        while (!done() && t < limit) {
            run(1.0 / 60.0);
            t += 1.0 / 60.0;
        }
        return t;
    }
    std::vector<std::string> banners;
    void SetUp() override {
        CreatureTest::SetUp();
        gs->banner.connect(gs, [this](std::string t, std::string, eng::Color) { banners.push_back(t); });
    }
};

}  // namespace

// ---- the king crab ----

TEST(KingRules, StatsByNightAndTeam) {
    struct Row {
        int day, players;
        double hp, damage, speed;
    } rows[] = {
        {5, 1, 220, 26, 2.3},  {10, 4, 1240, 34, 2.55}, {10, 1, 400, 34, 2.55},
        {15, 2, 986, 42, 2.8}, {20, 3, 1824, 50, 3.05}, {9, 1, 220, 26, 2.3},  // before night 10 as on night 5
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "night " << r.day << ", players " << r.players);
        const KingCrab::Stats s = KingCrab::stats_of(r.day, r.players);
        EXPECT_NEAR(s.hp, r.hp, 1e-9);
        EXPECT_DOUBLE_EQ(s.damage, r.damage);
        EXPECT_NEAR(s.speed, r.speed, 1e-9);
    }
    for (int d = 1; d <= 30; ++d) EXPECT_EQ(KingCrab::is_boss_night(d), d % 5 == 0) << d;
}

// Alone on night 5: its own fields, the boss bar's group and status.
TEST_F(BossTest, KingSetUpAlone) {
    KingCrab* k = king_at({0, 2, 12});
    EXPECT_EQ(k->display_name, "Краб-Король");
    EXPECT_DOUBLE_EQ(k->max_hp, 220.0);
    EXPECT_DOUBLE_EQ(k->damage, 26.0);
    EXPECT_DOUBLE_EQ(k->structure_mult, 1.5);
    EXPECT_DOUBLE_EQ(k->knockback, 0.5);
    EXPECT_TRUE(k->is_in_group("boss"));
    EXPECT_EQ(k->boss_status(), "");
    EXPECT_EQ(k->net_extra(), KingCrab::WALK);
}

// The shield by where the blow comes from, up and down; the block text at most every 0.6 s.
TEST_F(BossTest, KingShieldTable) {
    KingCrab* k = king_at({0, 2, 12});  // faces -z, toward the origin
    const Vec3 at = k->get_global_position();
    struct Row {
        const char* name;
        Vec3 from;
        double up, down;
    } rows[] = {
        {"front", at + Vec3(0, 0, -3), 0.2, 1.0},
        {"front, 60 degrees off", at + Vec3(std::sin(1.05f), 0, -std::cos(1.05f)) * 3.0f, 0.2, 1.0},
        {"side", at + Vec3(3, 0, 0), 1.0, 1.0},
        {"behind", at + Vec3(0, 0, 3), 1.25, 1.25},
        {"behind, 130 degrees off", at + Vec3(std::sin(2.27f), 0, -std::cos(2.27f)) * 3.0f, 1.25, 1.25},
        {"on top of it", at + Vec3(0.001f, 2, 0), 1.0, 1.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        k->mode = KingCrab::WALK;
        k->stun_left = 0.0;
        EXPECT_NEAR(k->shield_mult(r.from), r.up, 1e-9);
        k->mode = KingCrab::DAZED;
        EXPECT_NEAR(k->shield_mult(r.from), r.down, 1e-9) << "dazed";
        k->mode = KingCrab::WALK;
        k->stun_left = 0.2;
        EXPECT_NEAR(k->shield_mult(r.from), r.down, 1e-9) << "stunned";
    }
    k->stun_left = 0.0;
    // Blows from the front: 20 %, with the text; none 0.3 s later; again after 0.7 s.
    const Vec3 front = at + Vec3(0, 0, -2);
    k->hit(10.0, front, at + Vec3(0, 1.5f, -1));
    EXPECT_DOUBLE_EQ(k->hp, 218.0);
    EXPECT_EQ(texts(world, "БЛОК — бей сбоку!"), 1);
    run(0.3);
    k->hit(10.0, front, at + Vec3(0, 1.5f, -1));
    EXPECT_DOUBLE_EQ(k->hp, 216.0);
    EXPECT_EQ(texts(world, "БЛОК — бей сбоку!"), 1);
    run(0.4);
    k->hit(10.0, front, at + Vec3(0, 1.5f, -1));
    EXPECT_EQ(texts(world, "БЛОК — бей сбоку!"), 2);
    EXPECT_LT(glm::length(k->knock_velocity()), 0.5f * 0.3f + 1e-4f) << "a boss barely moves";
}

// The cycle on the test clock: 6 s of walking, 1.1 s of aim, a dash at 14 m/s that tramples the player
// once, 1.6 s dazed with the shield down, then walking with a new cooldown.
TEST_F(BossTest, KingChargeCycle) {
    KingCrab* k = king_at({0, 2, 12});
    const double frame = 1.0 / 60.0 + 1e-6;
    EXPECT_NEAR(until([&] { return k->mode != KingCrab::WALK; }), 6.0, frame);
    ASSERT_EQ(k->mode, KingCrab::AIM);
    EXPECT_EQ(k->state, Enemy::WINDUP);
    EXPECT_EQ(k->target.get(), player);
    EXPECT_NEAR(until([&] { return k->mode != KingCrab::AIM; }), 1.1, frame);
    ASSERT_EQ(k->mode, KingCrab::DASH);
    EXPECT_EQ(k->net_extra(), KingCrab::DASH);
    const double hp0 = gs->hp;
    const Vec3 start = k->get_global_position();
    run(0.5);
    EXPECT_NEAR(glm::length(k->get_global_position() - start), 14.0f * 0.5f, 0.3f);
    EXPECT_NEAR(until([&] { return k->mode != KingCrab::DASH; }), 0.8, frame) << "the dash runs out";
    EXPECT_NEAR(hp0 - gs->hp, 1.3 * 26.0, 1e-6) << "struck once however long it stays near";
    ASSERT_EQ(k->mode, KingCrab::DAZED);
    EXPECT_EQ(k->state, Enemy::RECOVER);
    EXPECT_EQ(k->boss_status(), "ОТКРЫТ!");
    EXPECT_EQ(texts(world, "ОТКРЫТ!"), 1);
    EXPECT_NEAR(until([&] { return k->mode != KingCrab::DAZED; }), 1.6, frame);
    EXPECT_EQ(k->mode, KingCrab::WALK);
    EXPECT_EQ(k->state, Enemy::CHASE);
    EXPECT_GE(k->charge_cooldown(), 7.0);
    EXPECT_LE(k->charge_cooldown(), 11.0);
}

// A stun in any mode returns it to walking at once, its shield down, the cooldown as it was and no
// chase before the stun (shortened to 0.3 of its length) is over.
TEST_F(BossTest, KingStunInEveryMode) {
    for (KingCrab::M m : {KingCrab::WALK, KingCrab::AIM, KingCrab::DASH, KingCrab::DAZED}) {
        SCOPED_TRACE(m);
        KingCrab* k = king_at({0, 2, 12});
        run(0.05);
        k->enter_for_test(m, 5.0);
        k->set_charge_cooldown_for_test(4.0);
        k->stun(1.0);
        EXPECT_DOUBLE_EQ(k->stun_left, 0.3);
        EXPECT_FALSE(k->is_shield_up());
        EXPECT_EQ(k->net_extra(), KingCrab::DAZED);
        run(0.1);
        EXPECT_EQ(k->mode, KingCrab::WALK);
        EXPECT_EQ(k->state, Enemy::RECOVER) << "no chase while stunned";
        EXPECT_NEAR(k->charge_cooldown(), 4.0 - 0.1, 0.02) << "not drawn anew";
        run(0.25);
        EXPECT_FALSE(k->is_stunned());
        EXPECT_EQ(k->state, Enemy::CHASE);
        EXPECT_TRUE(k->is_shield_up());
        k->queue_free();
        run(0.02);
    }
}

// A short stun during the claw's windup cancels that blow: no strike after the stun, none twice.
TEST_F(BossTest, KingStunCancelsThePendingBlow) {
    KingCrab* k = king_at({0, 2, 2.5f});
    run(0.05);
    ASSERT_EQ(k->state, Enemy::WINDUP);
    const double hp0 = gs->hp;
    k->stun(0.5);  // 0.15 s for the king, over before the 0.6 s windup
    run(0.55);
    EXPECT_DOUBLE_EQ(gs->hp, hp0) << "the stunned windup struck nothing";
    run(0.6 + 0.05);
    EXPECT_DOUBLE_EQ(hp0 - gs->hp, 26.0) << "the next windup strikes once";
}

// Whom it aims at: the nearest player strictly between 6 and 24 m, else the structure it chases in
// that band, else nobody (and it tries again a second later).
TEST_F(BossTest, KingChargeCandidate) {
    auto* camp = add_node<Camp>();
    KingCrab* k = king_at({0, 2, 0});
    auto* other = world->add<game_test::FakeAvatar>();
    other->add_to_group("players");
    struct Row {
        const char* name;
        float me, other, camp;
        bool chases_camp;
        const eng::Node* want;
    } rows[] = {
        {"the nearer in the band", 9, 15, 10, false, player},
        {"the only one in the band", 5, 15, 10, false, other},
        {"6 m is too near", 6, 30, 10, true, camp},
        {"24 m is too far, no structure chased", 24, 3, 10, false, nullptr},
        {"the camp out of the band", 3, 30, 26, true, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        player->set_position({r.me, 2, 0});
        other->set_position({-r.other, 2, 0});
        camp->set_position({0, 2, r.camp});
        k->target = r.chases_camp ? static_cast<eng::Node3D*>(camp) : player;
        EXPECT_EQ(k->charge_candidate(), r.want);
    }
    k->enter_for_test(KingCrab::WALK, 0.0);
    k->try_charge();
    EXPECT_EQ(k->mode, KingCrab::WALK);
    EXPECT_DOUBLE_EQ(k->charge_cooldown(), 1.0);
}

// The dash's end: before a rock (2.8 s dazed), into a structure (2.25 × damage, 2.2 s), at deep
// water (1.6 s).
TEST_F(BossTest, KingDashOutcomes) {
    eng::Rng rng(3);
    struct Row {
        const char* name;
        double daze;
    } rows[] = {{"rock", 2.8}, {"camp", 2.2}, {"sea", 1.6}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        player->set_position({0, 2, -40});
        KingCrab* k = king_at({0, 2, 0});
        Camp* camp = nullptr;
        Rock3D* rock = nullptr;
        const std::string what = r.name;
        if (what == "rock") rock = rock_at({0, 2, -8}, rng);
        if (what == "camp") {
            camp = add_node<Camp>();
            camp->set_position({0, 2, -8});
        }
        if (what == "sea") Flood::cur = 2.0 + 1.7;
        Enemy::forget_obstacles();
        run(0.02);
        ASSERT_NEAR(k->facing().z, -1.0f, 1e-4f);
        k->enter_for_test(KingCrab::AIM, 0.0);  // the dash along its facing on the next frame
        run(1.0 / 60.0);
        ASSERT_EQ(k->mode, KingCrab::DASH);
        const double camp_hp = camp ? camp->hp : 0.0;
        until([&] { return k->mode != KingCrab::DASH; }, 1.5);
        ASSERT_EQ(k->mode, KingCrab::DAZED);
        if (rock) {
            EXPECT_GT(eng::flat_distance(k->get_global_position(), rock->get_global_position()), 1.5f) << "stops before the rock";
        }
        if (camp) {
            EXPECT_NEAR(camp_hp - camp->hp, 26.0 * 1.5 * 1.5, 1e-6);
        }
        if (what == "sea") {
            EXPECT_LT(glm::length(k->get_global_position() - Vec3(0, 2, 0)), 1e-3f) << "never left the spot";
        }
        EXPECT_NEAR(until([&] { return k->mode != KingCrab::DAZED; }), r.daze, 1.0 / 60.0 + 1e-6);
        k->queue_free();
        if (rock) rock->queue_free();
        if (camp) camp->queue_free();
        Flood::cur = 0.0;
        run(0.02);
    }
}

// One blow from above two thirds to a third calls both summons at once; later blows call none.
TEST_F(BossTest, KingCallsHisGuard) {
    add_node<EnemySpawner>();
    KingCrab* k = king_at({0, 2, 12});
    const Vec3 side = k->get_global_position() + Vec3(3, 0, 0);
    k->hit(220.0 * 0.2, side, k->get_global_position());
    EXPECT_EQ(count_kind(tree.get(), "crab"), 0) << "at 80 %";
    k->hit(220.0 * 0.5, side, k->get_global_position());
    EXPECT_EQ(k->guard_calls(), 2);
    EXPECT_EQ(count_kind(tree.get(), "crab"), 6) << "two calls of three";
    k->hit(220.0 * 0.2, side, k->get_global_position());
    EXPECT_EQ(count_kind(tree.get(), "crab"), 6);
}

// Its death: the coins of the kill, eight more of this player's own, the shell, 20 % less damage
// taken (no lower than 60 % after the second), the banner; the dawn's leaving with its own banner.
TEST_F(BossTest, KingDeathAndDawn) {
    gs->day = 5;
    const Vec3 side(3, 2, 12);
    for (int kill = 1; kill <= 3; ++kill) {
        SCOPED_TRACE(kill);
        KingCrab* k = king_at({0, 2, 12});
        const int shells = gs->shells;
        k->hit(1000.0, side, k->get_global_position());
        EXPECT_FALSE(k->is_in_group("boss"));
        EXPECT_EQ(gs->shells, shells + 1);
        EXPECT_NEAR(gs->armor_mult, std::max(1.0 - 0.2 * kill, 0.6), 1e-9);
        EXPECT_GE(coins_of(world, -1), 8 + Enemy::coin_count(30, 5));
        ASSERT_FALSE(banners.empty());
        EXPECT_EQ(banners.back(), "Краб-Король повержен!");
        run(4.5);  // flipped, sunk and freed
        EXPECT_EQ(count_kind(tree.get(), "king"), 0);
        for (const auto& c : world->children())
            if (auto* l = dynamic_cast<Log3D*>(c.get())) l->queue_free();
        run(0.02);
    }
    gs->armor_mult = 1.0;
    KingCrab* k = king_at({0, 2, 12});
    eng::Handle<KingCrab> h(k);
    k->crumble();
    EXPECT_FALSE(k->is_in_group("boss"));
    EXPECT_EQ(banners.back(), "Краб-Король ушёл в море");
    EXPECT_DOUBLE_EQ(gs->armor_mult, 1.0);
    EXPECT_EQ(coins_of(world, -1), 0);
    run(4.5);
    EXPECT_FALSE(h.get()) << "gone into the sea";
}

// ---- the great mole crab ----

namespace {

int cracks(eng::Node* world) {
    int n = 0;
    for (const auto& c : world->children()) n += c->get_name() == "Crack";
    return n;
}

}  // namespace

TEST(GreatMoleRules, StatsByNightAndTeam) {
    struct Row {
        int day, players;
        double hp, damage, speed;
    } rows[] = {
        {8, 1, 260, 30, 2.6}, {13, 2, 782, 38, 2.8}, {13, 1, 460, 38, 2.8}, {18, 4, 660 * 3.1, 46, 3.0}, {12, 1, 260, 30, 2.6},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << "night " << r.day << ", players " << r.players);
        const GreatMole::Stats s = GreatMole::stats_of(r.day, r.players);
        EXPECT_NEAR(s.hp, r.hp, 1e-9);
        EXPECT_DOUBLE_EQ(s.damage, r.damage);
        EXPECT_NEAR(s.speed, r.speed, 1e-9);
    }
    for (int d = 1; d <= 30; ++d) {
        EXPECT_EQ(GreatMole::is_boss_night(d), d >= 8 && d % 5 == 3) << d;
        EXPECT_FALSE(GreatMole::is_boss_night(d) && KingCrab::is_boss_night(d)) << d;
    }
}

// It tunnels under its trail of cracks; beside its target it warns for 1.1 s, burrowed, unhittable and
// unmoving, with its ring of 30 cracks; then it erupts where the warning began: players within 4.5 m
// (at any height) take 1.2 × damage, a structure in reach takes damage × 1.4.
TEST_F(BossTest, GreatMoleWarnsAndErupts) {
    auto* camp = add_node<Camp>();
    camp->set_position({0, 2, -30});
    auto* ledge = world->add<game_test::FakeAvatar>();
    ledge->add_to_group("players");
    auto* far = world->add<game_test::FakeAvatar>();
    far->add_to_group("players");
    ledge->set_position({0, -40, 0});  // out of everyone's way until the warning
    far->set_position({0, -40, 0});
    GreatMole* m = make_at<GreatMole>({0, 2 - MoleCrab::UNDER_DEPTH, 14}, 8);
    EXPECT_TRUE(m->is_in_group("boss"));
    EXPECT_EQ(m->boss_status(), "под землёй");
    run(1.0);
    EXPECT_GE(cracks(world), 3) << "a trail behind it";
    const double t = until([&] { return m->warning(); }, 10.0);
    ASSERT_TRUE(m->warning()) << t;
    EXPECT_TRUE(m->burrowed);
    EXPECT_EQ(m->net_extra(), 5.0);
    EXPECT_EQ(texts(world, "Сейчас вынырнет!"), 1);
    EXPECT_GE(cracks(world), 30);
    const Vec3 at = m->get_global_position();
    m->hit(100.0, at + Vec3(2, 0, 0), at);
    m->stun(2.0);
    EXPECT_DOUBLE_EQ(m->hp, 260.0) << "out of reach under the ground";
    EXPECT_FALSE(m->is_stunned());
    // Everyone moves: the player runs off, one stands 4.4 m away high on a ledge, one 4.6 m away.
    player->set_position(at + Vec3(0, 0, -20));
    ledge->set_position(at + Vec3(4.4f, 12, 0));
    far->set_position(at + Vec3(0, 0, 4.6f));
    camp->set_position(at + Vec3(-4.5f - static_cast<float>(camp->radius) + 0.5f, 0, 0));
    const double hp0 = gs->hp, camp0 = camp->hp;
    run(1.0);
    EXPECT_TRUE(m->burrowed) << "not yet";
    run(0.12);
    EXPECT_FALSE(m->burrowed);
    EXPECT_FALSE(m->warning());
    EXPECT_LT(eng::flat_distance(m->get_global_position(), at), 1e-3f) << "where the warning began";
    EXPECT_DOUBLE_EQ(ledge->forwarded, 1.2 * 30.0);
    EXPECT_DOUBLE_EQ(far->forwarded, 0.0);
    EXPECT_DOUBLE_EQ(gs->hp, hp0);
    EXPECT_NEAR(camp0 - camp->hp, 30.0 * 1.4, 1e-6);
    EXPECT_EQ(m->boss_status(), "");
}

// Three pits 3.4 m round the eruption, a third of a turn apart; none where the ground stands at most
// 0.4 m above the sea.
TEST_F(BossTest, GreatMolePitsAndTheShore) {
    for (const double sea : {0.0, 1.55, 1.65}) {
        SCOPED_TRACE(sea);
        Flood::cur = sea;
        GreatMole* m = make_at<GreatMole>({0, 2 - MoleCrab::UNDER_DEPTH, 2.5f}, 8);
        until([&] { return !m->burrowed; }, 3.0);
        ASSERT_FALSE(m->burrowed);
        // The ground's vertices round it dug deep enough to trap a mole, and the deepest.
        const Vec3 at = m->get_global_position();
        std::vector<float> pits;
        float deepest = 0.0f;
        for (int j = 0; j < IslandMap::SIDE; ++j)
            for (int i = 0; i < IslandMap::SIDE; ++i) {
                const Vec3 v = IslandMap::vertex_position(i, j, 0.0f);
                const float r = eng::flat_distance(v, at);
                if (r > 6.0f) continue;
                const float d = island->dug_at(v);
                deepest = std::max(deepest, d);
                if (d > MoleCrab::PIT_DEPTH) {
                    EXPECT_NEAR(r, GreatMole::PIT_RING, 1.1f);
                    pits.push_back(std::atan2(v.x - at.x, v.z - at.z));
                }
            }
        if (sea == 0.0) {
            EXPECT_NEAR(deepest, GreatMole::PIT_DIG, 1e-3f);
            ASSERT_EQ(pits.size(), 3u) << "three pits that trap";
            for (int k = 0; k < 3; ++k) {
                const float gap =
                    std::remainder(pits[static_cast<size_t>(k)] - pits[static_cast<size_t>((k + 1) % 3)], 6.2831853f);
                EXPECT_NEAR(std::fabs(gap), 2.094f, 0.45f) << "a third of a turn apart";
            }
        } else if (sea < 1.6) {
            EXPECT_GT(deepest, 0.2f) << "0.45 m above the sea: dug, as deep as the sea lets it";
        } else {
            EXPECT_LT(deepest, 0.05f);
        }
        m->queue_free();
        island->heights = island->orig_heights;
        run(0.05);
    }
}

// A pit on its way traps it at once: no warning and no blow, stuck 6 s with "ЗАСТРЯЛ!" on the bar and
// 1.5 times the damage; 7 s above ground it burrows again.
TEST_F(BossTest, GreatMoleTrappedInAPitAndBackUnder) {
    const Vec3 pit(0, 2, 7);
    for (int i = 0; i < 4; ++i) island->dig(pit, 0.45f);
    auto* near = world->add<game_test::FakeAvatar>();
    near->add_to_group("players");
    near->set_position({0, -40, 0});
    GreatMole* m = make_at<GreatMole>({0, 2 - MoleCrab::UNDER_DEPTH, 11}, 8);
    until([&] { return !m->burrowed || m->warning(); }, 5.0);
    ASSERT_FALSE(m->burrowed);
    EXPECT_FALSE(m->warning());
    EXPECT_EQ(texts(world, "Застрял в яме!"), 1);
    EXPECT_DOUBLE_EQ(m->stuck, GreatMole::BIG_STUCK);
    EXPECT_EQ(m->boss_status(), "ЗАСТРЯЛ!");
    run(0.4);
    const double hp0 = m->hp;
    m->hit(10.0, m->get_global_position() + Vec3(3, 0, 0), m->get_global_position());
    EXPECT_DOUBLE_EQ(hp0 - m->hp, 15.0);
    run(5.4);
    EXPECT_EQ(m->boss_status(), "ЗАСТРЯЛ!");
    run(0.3);
    EXPECT_EQ(m->boss_status(), "");
    // Chasing a player 8 m off (it does not walk, so it never strikes) it goes under 7 s after it came up.
    m->speed = 0.0;
    player->set_position(m->get_global_position() + Vec3(0, 0, -8));
    const double left = until([&] { return m->burrowed; }, 3.0);
    EXPECT_NEAR(6.1 + left, 7.0, 0.1);
    EXPECT_TRUE(m->burrowed);
}

// One call for help at half its hit points; a stun lasts 0.3 of its length.
TEST_F(BossTest, GreatMoleCallsOnceAndShrugsOffStuns) {
    add_node<EnemySpawner>();
    GreatMole* m = make_at<GreatMole>({0, 2 - MoleCrab::UNDER_DEPTH, 2.5f}, 8);
    until([&] { return !m->burrowed; }, 3.0);
    run(0.3);
    ASSERT_TRUE(m->is_targetable());
    const Vec3 side = m->get_global_position() + Vec3(3, 0, 0);
    m->hit(120.0, side, m->get_global_position());
    EXPECT_EQ(count_kind(tree.get(), "mole"), 0) << "above half";
    m->hit(20.0, side, m->get_global_position());
    EXPECT_EQ(count_kind(tree.get(), "mole"), 3);
    m->hit(20.0, side, m->get_global_position());
    EXPECT_EQ(count_kind(tree.get(), "mole"), 3) << "once";
    m->stun(2.0);
    EXPECT_NEAR(m->stun_left, 0.6, 1e-9);
}

// Its death: eight more coins of this player's own, the claw, 20 % more tool damage (60 % at most after
// three); at dawn it digs away with its banner.
TEST_F(BossTest, GreatMoleDeathAndDawn) {
    gs->day = 8;
    for (int kill = 1; kill <= 4; ++kill) {
        SCOPED_TRACE(kill);
        gs->hp = GameState::MAX_HP;  // each eruption beside the player hurts
        GreatMole* m = make_at<GreatMole>({0, 2 - MoleCrab::UNDER_DEPTH, 2.5f}, 8);
        until([&] { return !m->burrowed; }, 3.0);
        run(0.3);
        const int claws = gs->claws;
        m->hit(1000.0, m->get_global_position() + Vec3(3, 0, 0), m->get_global_position());
        EXPECT_FALSE(m->is_in_group("boss"));
        EXPECT_EQ(gs->claws, claws + 1);
        EXPECT_NEAR(gs->dmg_mult, std::min(1.0 + 0.2 * kill, 1.6), 1e-9);
        EXPECT_GE(coins_of(world, -1), 8 + Enemy::coin_count(30, 8));
        EXPECT_EQ(banners.back(), "Великий Кротокраб повержен!");
        run(4.5);
        EXPECT_EQ(count_kind(tree.get(), "bigmole"), 0);
        for (const auto& c : world->children())
            if (auto* l = dynamic_cast<Log3D*>(c.get())) l->queue_free();
        run(0.02);
    }
    GreatMole* m = make_at<GreatMole>({0, 2 - MoleCrab::UNDER_DEPTH, 30}, 8);
    eng::Handle<GreatMole> h(m);
    run(0.1);
    m->crumble();
    EXPECT_EQ(banners.back(), "Великий Кротокраб зарылся глубоко");
    EXPECT_FALSE(m->is_in_group("boss"));
    run(3.0);
    EXPECT_FALSE(h.get()) << "gone under";
}
