// Spiders, their webs, the queen and the nests on the test clock: stats, the spit, the leash, the
// queen's sleep and brood, webs that slow, tear, expire and burn, nests that break and regrow.
#include <gtest/gtest.h>

#include <cmath>

#include "creature_fixture.h"
#include "game/build/camp.h"
#include "game/build/turret.h"
#include "game/core/game_state.h"
#include "game/creatures/enemy_spawner.h"
#include "game/creatures/spider.h"
#include "game/creatures/spider_nest.h"
#include "game/creatures/spider_nests.h"
#include "game/creatures/spider_queen.h"
#include "game/creatures/spider_web.h"
#include "game/gather/log3d.h"
#include "game/world/flood.h"

using namespace game;
using eng::Vec3;
using game_test::CreatureTest;

namespace {

int pickups(eng::Node* world, const std::string& kind) {
    int n = 0;
    for (const auto& c : world->children())
        if (auto* l = dynamic_cast<Log3D*>(c.get()); l && l->kind == kind) n += l->count;
    return n;
}

class SpiderTest : public CreatureTest {
public:
    SpiderWeb* web_at(const Vec3& p, float r = SpiderWeb::RADIUS, double life = SpiderWeb::WEB_LIFE) {
        SpiderWeb* w = SpiderWeb::place(p, r, life);
        run(1.0 / 60.0);
        return w;
    }
    Turret* turret_at(const Vec3& p) {
        auto* t = world->add<Turret>();
        t->add_to_group("turrets");
        t->set_position(p);
        return t;
    }
    void set_phase(int phase) {
        gs->phase = phase;
        gs->phase_changed.emit(phase);
    }
};

}  // namespace

// ---- webs ----

// Slowing is strictly inside the radius and within 2 m of height; a cut reaches radius + 1.2 m.
TEST_F(SpiderTest, WebSlowsInsideAndCutsNear) {
    web_at({0, 2, 0});
    struct {
        Vec3 p;
        double slow;
    } cases[] = {
        {{1.69f, 2.06f, 0}, SpiderWeb::SLOW}, {{1.7f, 2.06f, 0}, 1.0}, {{0, 4.06f, 0}, 1.0}, {{0, 3.9f, 0}, SpiderWeb::SLOW}};
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(SpiderWeb::slow_at(c.p), c.slow) << c.p.x << " " << c.p.y;
    web_at({10, 2, 0});
    EXPECT_EQ(SpiderWeb::count(), 2);
    EXPECT_EQ(SpiderWeb::cut_near({12.91f, 2, 0}), 0) << "2.91 m from a 1.7 m web: beyond radius + 1.2";
    EXPECT_EQ(SpiderWeb::cut_near({12.89f, 2, 0}), 1);
    EXPECT_EQ(SpiderWeb::count(), 1) << "a cut web stops counting at once";
    EXPECT_DOUBLE_EQ(SpiderWeb::slow_at({10, 2.06f, 0}), 1.0);
    run(1.0);
    EXPECT_EQ(tree->get_nodes_in_group("webs").size(), 1u);
}

// A spat web ends between 40 and 40.25 s; a nest's web never does. The sea tears both; the living
// camp burns only spat webs.
TEST_F(SpiderTest, WebLifetimesSeaAndFire) {
    SpiderWeb* spat = web_at({0, 2, 0});
    SpiderWeb* kept = web_at({20, 2, 0}, 1.4f, -1.0);
    run(39.9);
    EXPECT_FALSE(spat->is_dying());
    run(0.35);
    EXPECT_TRUE(spat->is_dying());
    EXPECT_FALSE(kept->is_dying());

    auto* camp = world->add<Camp>();
    camp->set_position({50, 2, 0});
    gs->set_camp(camp);
    SpiderWeb* near = web_at({55.9f, 2, 0});
    SpiderWeb* edge = web_at({56.0f, 2, 0});
    SpiderWeb* nest_web = web_at({54, 2, 0}, 1.4f, -1.0);
    run(0.3);
    EXPECT_TRUE(near->is_dying()) << "5.9 m from the camp burns";
    EXPECT_FALSE(edge->is_dying()) << "6.0 m stays";
    EXPECT_FALSE(nest_web->is_dying()) << "a nest's web never burns";

    Flood::cur = 2.1;  // the ground is 0.1 m under the sea: the webs stay
    run(0.3);
    EXPECT_FALSE(kept->is_dying());
    Flood::cur = 2.11;
    run(0.3);
    EXPECT_TRUE(kept->is_dying());
    EXPECT_TRUE(edge->is_dying());
}

// ---- spiders ----

TEST_F(SpiderTest, SpiderAndQueenStats) {
    struct {
        int day;
        double hp, dmg, speed_base;
    } rows[] = {{1, 3.5, 7.0, 3.7}, {5, 7.9, 11.8, 4.18}, {12, 15.6, 20.2, 5.0}, {20, 24.4, 29.8, 5.0}};
    for (const auto& r : rows) {
        Spider s;
        s.setup(r.day);
        EXPECT_NEAR(s.max_hp, r.hp, 1e-9) << r.day;
        EXPECT_NEAR(s.damage, r.dmg, 1e-9) << r.day;
        EXPECT_GE(s.speed, r.speed_base * 0.9 - 1e-6);
        EXPECT_LE(s.speed, r.speed_base * 1.1 + 1e-6);
        EXPECT_GE(s.spit_cd, 2.0);
        EXPECT_LE(s.spit_cd, 5.0);
        EXPECT_FLOAT_EQ(s.web_radius(), 1.7f);
    }
    SpiderQueen q;
    q.setup(5);
    EXPECT_DOUBLE_EQ(q.max_hp, 100.0);
    EXPECT_DOUBLE_EQ(q.damage, 24.0);
    EXPECT_DOUBLE_EQ(q.speed, 3.3);
    EXPECT_TRUE(q.home_bound);
    EXPECT_DOUBLE_EQ(q.leash, 30.0);
    EXPECT_EQ(q.silk_drop, 10);
    EXPECT_NEAR(q.web_radius(), 2.21f, 1e-5);
    networked(3);
    SpiderQueen team;
    team.setup(5);
    EXPECT_NEAR(team.max_hp, 100.0 * 2.2, 1e-9) << "her own team factor";
}

// The spit at a player 3.5 to 12 m off and not already webbed; an unbound spider prefers a turret.
TEST_F(SpiderTest, SpitTimeline) {
    struct {
        float dist;
        bool webbed, spits;
    } cases[] = {{3.4f, false, false}, {12.0f, false, true}, {12.1f, false, false}, {6.0f, true, false}, {6.0f, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dist << (c.webbed ? " webbed" : ""));
        if (c.webbed) web_at({0, 2, 0});
        auto* s = make_at<Spider>({c.dist, 2, 0});
        s->target = player;
        s->spit_cd = 0.0;
        s->spit_step_for_test(1.0 / 60.0);
        EXPECT_EQ(s->spit_cd > 0.0, c.spits);
        if (!c.spits) s->spit_cd = 100.0;  // no later spit while the web's delay runs
        if (c.spits) {
            EXPECT_GE(s->spit_cd, Spider::WEB_CD * 0.9 - 1e-6);
            EXPECT_LE(s->spit_cd, Spider::WEB_CD * 1.4 + 1e-6);
        }
        run(0.3);
        EXPECT_EQ(SpiderWeb::count(), c.webbed || c.spits ? 1 : 0) << "the web lands 0.22 s after the spit";
        for (eng::Node* n : tree->get_nodes_in_group("webs")) static_cast<SpiderWeb*>(n)->tear(false);
        s->queue_free();
        run(1.2);
    }
    // Two turrets in reach: the first in the group is cocooned, the next spit takes the second.
    Turret* a = turret_at({3, 2, 5});
    Turret* b = turret_at({3, 2, -5});
    auto* s = make_at<Spider>({8, 2, 0});
    s->target = player;
    s->spit_cd = 0.0;
    s->spit_step_for_test(0.01);
    EXPECT_TRUE(a->is_webbed());
    EXPECT_FALSE(b->is_webbed());
    s->spit_cd = 0.0;
    s->spit_step_for_test(0.01);
    EXPECT_TRUE(b->is_webbed());
    run(6.9);
    EXPECT_TRUE(a->is_webbed());
    run(0.2);
    EXPECT_FALSE(a->is_webbed()) << "a cocoon holds 7 s";
    // A bound spider never spits at a turret.
    auto* g = make_at<Spider>({8, 2, 2});
    g->home_bound = true;
    g->home = {8, 2, 2};
    g->target = player;
    g->spit_cd = 0.0;
    player->set_position({0, 2, 30});
    g->spit_step_for_test(0.01);
    EXPECT_FALSE(a->is_webbed());
}

// A bound spider: a downed or too-far player is no intruder; with none it walks home and vanishes
// without coins or silk.
TEST_F(SpiderTest, LeashAndTheWalkHome) {
    auto* s = make_at<Spider>({5, 2, 0});
    s->home_bound = true;
    s->home = {0, 2, 0};
    s->leash = 24.0;
    player->set_position({24, 2, 0});
    EXPECT_FALSE(s->sees_intruder()) << "exactly at the leash";
    player->set_position({23.9f, 2, 0});
    EXPECT_TRUE(s->sees_intruder());
    gs->dead = true;  // the local player is down
    EXPECT_FALSE(s->sees_intruder());
    gs->dead = false;
    player->set_position({40, 2, 0});
    eng::Handle<Spider> h(s);
    run(4.0);
    EXPECT_EQ(h.get(), nullptr) << "home and gone";
    EXPECT_EQ(pickups(world, "coins") + pickups(world, "silk"), 0);
}

// Silk: the queen always drops ten; in a networked run the id decides alike on every peer.
TEST_F(SpiderTest, SilkLuck) {
    networked(2);
    auto* one = make_at<Spider>({5, 2, 0});
    one->net_id = 1;
    auto* two = make_at<Spider>({-5, 2, 0});
    two->net_id = 2;
    EXPECT_TRUE(one->silk_lucky());
    EXPECT_FALSE(two->silk_lucky());
    one->hit_raw(99, {0, 2, 0}, {5, 2, 0});
    EXPECT_EQ(pickups(world, "silk"), 1);
    auto* q = make_at<SpiderQueen>({0, 2, 8});
    q->net_id = 2;
    q->hit_raw(1e6, {0, 2, 0}, {0, 2, 8});
    EXPECT_EQ(pickups(world, "silk"), 11);
    EXPECT_TRUE(gs->queen_dead);
}

// The queen sleeps until a player comes within 11 m or a blow lands; awake she joins "boss" and
// calls brood two at a time below the cap; with the players gone she walks home, sleeps and heals.
TEST_F(SpiderTest, QueenWakesSummonsAndSleepsAgain) {
    add_node<EnemySpawner>();
    auto* q = make_at<SpiderQueen>({0, 2, 0});
    q->home = {0, 2, 0};
    player->set_position({11.0f, 2, 0});
    run(0.5);
    EXPECT_TRUE(q->asleep);
    player->set_position({10.9f, 2, 0});
    run(0.1);
    EXPECT_FALSE(q->asleep);
    EXPECT_TRUE(q->is_in_group("boss"));
    run(4.8);
    EXPECT_EQ(q->brood_alive(), 0);
    run(0.3);
    EXPECT_EQ(q->brood_alive(), 2) << "the first summons 5 s after waking";
    // Three alive when the timer runs out: two more, five in all; five alive: none.
    q->brood().back()->queue_free();  // gone at the frame's end, after her call
    q->call_brood_now_for_test();
    run(0.05);
    EXPECT_EQ(q->brood_alive(), 3);
    q->call_brood_now_for_test();
    run(0.05);
    EXPECT_EQ(q->brood_alive(), 5);
    q->call_brood_now_for_test();
    q->brood().back()->queue_free();  // five at her call, four after it
    run(0.05);
    EXPECT_EQ(q->brood_alive(), 4);
    for (const auto& b : q->brood()) {
        auto* s = dynamic_cast<Spider*>(b.get());
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(s->home_bound);
        EXPECT_FALSE(s->wild) << "brood counts as hostile";
    }
    // At dawn the brood and the queen stay.
    set_phase(GameState::DAWN);
    run(2.0);
    EXPECT_EQ(q->brood_alive(), 4);
    set_phase(GameState::DAY);
    q->hp = 50.0;
    player->set_position({60, 2, 0});
    run(8.0);
    EXPECT_TRUE(q->asleep);
    EXPECT_FALSE(q->is_in_group("boss"));
    EXPECT_DOUBLE_EQ(q->hp, q->max_hp);
    // A blow wakes her too.
    q->hit_raw(1.0, {60, 2, 0}, q->get_global_position());
    EXPECT_FALSE(q->asleep);
}

// A client's copy of a brood spider is made from its own word and knows it is bound: it stays at
// dawn while the copies of night spiders crumble.
TEST_F(SpiderTest, BroodCopiesKeepTheirBinding) {
    networked(2, true);
    auto* sp = add_node<EnemySpawner>();
    sp->spawn_puppet = true;
    auto* brood = dynamic_cast<Spider*>(sp->spawn_kind("brood", {4, 2, 0}));
    auto* night = dynamic_cast<Spider*>(sp->spawn_kind("spider", {-4, 2, 0}));
    ASSERT_TRUE(brood && night);
    EXPECT_TRUE(brood->home_bound);
    EXPECT_FALSE(night->home_bound);
    set_phase(GameState::DAWN);
    EXPECT_TRUE(brood->is_alive());
    EXPECT_FALSE(night->is_alive());
}

// ---- nests ----

class NestTest : public SpiderTest {
public:
    SpiderNest* nest_at(const Vec3& p) {
        auto n = std::make_unique<SpiderNest>();
        n->set_position(p);
        SpiderNest* raw = n.get();
        manager->nests.push_back(raw);
        manager->add_child(std::move(n));
        return raw;
    }
    void SetUp() override {
        SpiderTest::SetUp();
        manager = world->add<SpiderNests>();
    }
    SpiderNests* manager = nullptr;
};

// Ten hit points; the break throws three silk, tears its three webs and regrows at the dawn two days on.
TEST_F(NestTest, BreakSilkWebsAndRegrowth) {
    gs->day = 3;
    SpiderNest* n = nest_at({0, 1.9f, 0});
    run(0.1);
    EXPECT_EQ(SpiderWeb::count(), 3);
    n->hit(6.0, {0, 2.5f, 0});
    EXPECT_TRUE(n->is_alive());
    n->hit(4.0, {0, 2.5f, 0});
    EXPECT_FALSE(n->is_alive());
    EXPECT_EQ(n->broken_day, 3);
    EXPECT_EQ(pickups(world, "silk"), SpiderNest::NEST_SILK);
    run(0.3);
    EXPECT_EQ(SpiderWeb::count(), 0) << "its webs tear by themselves";
    for (int day : {4, 5}) {
        gs->day = day;
        set_phase(GameState::DAWN);
        EXPECT_EQ(n->is_alive(), day == 5) << "day " << day;
    }
    run(0.1);
    EXPECT_EQ(SpiderWeb::count(), 3) << "three new webs";
    EXPECT_DOUBLE_EQ(n->hp, SpiderNest::HP);
    Flood::cur = 1.95;  // the ground at 2 m is less than 0.1 m above the sea
    run(1.1);
    EXPECT_TRUE(n->drowned);
    EXPECT_FALSE(n->is_alive());
    gs->day = 9;
    set_phase(GameState::DAWN);
    EXPECT_FALSE(n->is_alive()) << "drowned for good";
}

// A client's blows lower its own count to 0.01 at most; the host's break arrives as "nsx".
TEST_F(NestTest, ClientHitsNeverBreakItsCopy) {
    networked(2, true);
    SpiderNest* n = nest_at({0, 1.9f, 0});
    n->hit(50.0, {0, 2.5f, 0});
    EXPECT_TRUE(n->is_alive());
    EXPECT_DOUBLE_EQ(n->hp, 0.01);
    EXPECT_FALSE(manager->net_nest_broken(5, 1)) << "an id out of range";
    EXPECT_TRUE(manager->net_nest_broken(0, 1));
    EXPECT_FALSE(n->is_alive());
    int owned = 0;
    for (const auto& c : world->children())
        if (auto* l = dynamic_cast<Log3D*>(c.get()); l && l->kind == "silk" && l->owner_peer == 1) ++owned;
    EXPECT_EQ(owned, SpiderNest::NEST_SILK);
}

// By day a player within 15 m brings a guard at once and a second 2.5 s later; then a wait of 25 s.
TEST_F(NestTest, GuardsByDay) {
    add_node<EnemySpawner>();
    SpiderNest* n = nest_at({0, 1.9f, 0});
    player->set_position({15.1f, 2, 0});
    run(1.0);
    EXPECT_EQ(n->live_guards(), 0);
    player->set_position({15.0f, 2, 0});
    run(0.6);
    EXPECT_EQ(n->live_guards(), 1);
    run(2.6);
    EXPECT_EQ(n->live_guards(), 2);
    EXPECT_GT(n->guard_cd, 20.0);
    for (const auto& g : n->guards) {
        auto* s = dynamic_cast<Spider*>(g.get());
        ASSERT_NE(s, nullptr);
        EXPECT_TRUE(s->home_bound && s->wild);
        EXPECT_EQ(s->home, n->get_global_position());
    }
    set_phase(GameState::EVENING);
    n->guards.clear();
    run(30.0);
    EXPECT_EQ(n->live_guards(), 0) << "no guards in the evening";
}
