// Creature messages one peer at a time: the copy's follow, what a client sends, and a bounds table of
// malformed, out-of-range and non-finite arguments that must leave everything as it was.
#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <limits>

#include "../core/core_fixture.h"
#include "../net/sent.h"
#include "game/creatures/bomber_crab.h"
#include "game/creatures/enemy.h"
#include "game/creatures/firefly.h"
#include "game/creatures/golem.h"
#include "game/creatures/great_mole.h"
#include "game/creatures/king_crab.h"
#include "game/gather/log3d.h"
#include "game/visual/float_text_3d.h"
#include "game/creatures/mole_crab.h"
#include "game/creatures/shadow_wraith.h"
#include "game/core/services.h"
#include "game/creatures/enemy_spawner.h"
#include "game/replication/net_game.h"
#include "game/replication/remote_player.h"
#include "game/voyage/voyage.h"
#include "game/world/flood.h"
#include "game/core/game_state.h"
#include "game/net/net.h"
#include "../voyage/sea_run_fixture.h"

using namespace game;
using eng::Array;
using eng::Vec3;

namespace {

using game_test::Sent;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

using game_test::FlatIsland;

// One message as it arrives.
struct Case {
    const char* name;
    // The peer the message comes from; 1 is the host. The tables use other numbers to check that
    // clients can't speak for it.
    int sender;
    const char* type;
    Array args;
};

// Puts one NetGame on a flat island with a fake player and a spawner. Messages are fed straight
// into net->receive, and what the code under test sends is gathered in `sent`, so each test plays
// the host or a client without a second peer.
class NetEnemiesTest : public game_test::CoreFixture {
protected:
    void SetUp() override {
        CoreFixture::SetUp();
        // The flood level is static and would otherwise carry over from an earlier test.
        Flood::cur = 0.0;
        gs->set_island(add_node<FlatIsland>());
        world = add_node<eng::Node3D>();
        gs->world = world;
        player = world->add<game_test::FakePlayer>();
        player->add_to_group("players");
        // Forty metres from the origin, far from the creatures most tests place there; a test that
        // needs the player within reach moves it or spawns beside it.
        player->set_position({0, 2, -40});
        gs->set_player(player);
        spawner = add_node<EnemySpawner>();
        ng = add_node<NetGame>();
        ng->register_enemy_handlers();
        ng->set_waiting(false);  // the run is under way: no load handshake here
        game_test::record_sends(*net, sent);
    }
    // A client holding the copy of host creature 7 at (3, 2, 4).
    Enemy* client_copy() {
        // The arguments of "es" are id, kind, position, yaw, full hit points and current hit
        // points, here 4.5 and 4.0. The lookup gives null if the message was refused, so callers
        // assert the result before using it.
        networked(2, true);
        net->receive(1, "es", {7, "crab", Vec3(3, 2, 4), 0.5, 4.5, 4.0});
        return ng->creatures.of(7);
    }
    void step(double dt) {
        // The clock moves first and by the same dt, so whatever reads it during the frame sees
        // that frame's time.
        clock.advance(dt);
        tree->step_frame(dt);
    }
    eng::Node3D* world = nullptr;
    game_test::FakePlayer* player = nullptr;
    EnemySpawner* spawner = nullptr;
    NetGame* ng = nullptr;
    // Grows with every send. Tests clear it just before the action whose messages they count or
    // index.
    std::vector<Sent> sent;
};

}  // namespace

TEST_F(NetEnemiesTest, CopyFollowsSnapshotsAndForwardsHitsAndStuns) {
    Enemy* e = client_copy();
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->net_puppet);
    EXPECT_EQ(e->get_global_position(), Vec3(3, 2, 4));
    EXPECT_DOUBLE_EQ(e->max_hp, 4.5);
    EXPECT_DOUBLE_EQ(e->hp, 4.0);

    // Within 8 m it closes min(12 dt, 1) of the gap each frame; beyond 8 m it jumps.
    net->receive(1, "en", {eng::PackedFloat32Array{7, 7, 2, 4, 1.0f, 3.5f, 1, 0}});
    // A snapshot record is eight floats: id, x, y, z, yaw, hit points, state and one extra value
    // whose meaning depends on the kind. State 1 is CHASE.
    EXPECT_EQ(e->state, Enemy::CHASE);
    EXPECT_DOUBLE_EQ(e->hp, 3.5);
    step(0.05);
    // 12 * 0.05 = 0.6, so the copy covers 0.6 of the 4 m from x = 3 to x = 7 and stands at 5.4.
    EXPECT_NEAR(e->get_global_position().x, 3.0f + 4.0f * 0.6f, 1e-4f);
    // From 5.4 to 30 the gap is 24.6 m, over the limit of 8, so even a frame of 0.01 s puts the
    // copy right at the target.
    net->receive(1, "en", {eng::PackedFloat32Array{7, 30, 2, 4, 1.0f, 3.5f, 1, 0}});
    step(0.01);
    EXPECT_NEAR(e->get_global_position().x, 30.0f, 1e-4f);

    // A hit shows at once, never below 0.01, and goes to the host; so does a stun.
    sent.clear();
    // Ten points against the 3.5 left would kill it, but death is the host's to decide: the copy
    // stops at 0.01 and stays alive until "ed" arrives. The full 10 is what gets sent.
    e->hit(10.0, Vec3(30, 2, 0), Vec3(30, 2.4f, 4), 1.5, true);
    EXPECT_DOUBLE_EQ(e->hp, 0.01);
    EXPECT_TRUE(e->is_alive());
    e->stun(1.0);
    EXPECT_FALSE(e->is_stunned()) << "the host stuns; the copy only shows it";
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].target, 1);
    EXPECT_EQ(sent[0].type, "eh");
    EXPECT_EQ(sent[0].args, (Array{7, 10.0, Vec3(30, 2, 0), Vec3(30, 2.4f, 4), 1.5, true}));
    EXPECT_EQ(sent[1].type, "est");
    EXPECT_EQ(sent[1].args, (Array{7, 1.0}));

    // The host's strike plays without damage; its "ed" kills the copy once, "egone" then forgets it.
    net->receive(1, "ek", {7});
    EXPECT_EQ(player->hurts, 0);
    // The second argument is the peer credited with the kill. This client is peer 2, so its own
    // counter goes up; the third is where the creature died, and the copy is put there.
    net->receive(1, "ed", {7, 2, Vec3(31, 2, 5)});
    EXPECT_FALSE(e->is_alive());
    EXPECT_EQ(gs->kills, 1);
    EXPECT_EQ(e->get_global_position(), Vec3(31, 2, 5));
    // A repeated "ed" with another position must be ignored: neither the kill count nor the place
    // of the dead copy may change.
    net->receive(1, "ed", {7, 2, Vec3(0, 2, 0)});
    EXPECT_EQ(gs->kills, 1);
    EXPECT_EQ(e->get_global_position(), Vec3(31, 2, 5));
    net->receive(1, "egone", {7});
    EXPECT_EQ(ng->creatures.of(7), nullptr);
}

TEST_F(NetEnemiesTest, HostNumbersStreamsAndAppliesClientHits) {
    networked(2);
    Enemy* a = spawner->spawn_kind("crab", {0, 0, 0});
    Enemy* b = spawner->spawn_kind("crab", {5, 0, 0});
    // The host hands out ids from 1 in the order of spawning and sends one "es" for each creature.
    EXPECT_EQ(a->net_id, 1);
    EXPECT_EQ(b->net_id, 2);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].type, "es");
    // Target 0 means everybody, a positive number that peer alone, and a negative one everybody
    // but that peer.
    EXPECT_EQ(sent[0].target, 0);
    EXPECT_EQ(sent[0].args[1].as_string(), "crab");
    EXPECT_EQ(sent[0].args[2].as_vec3(), Vec3(0, 1, 0)) << "a metre below the ground";

    sent.clear();
    step(1.0 / 60.0);
    // Looked up by type, because the same frame may send other messages as well.
    const auto en = std::find_if(sent.begin(), sent.end(), [](const game_test::Sent& s) { return s.type == "en"; });
    ASSERT_NE(en, sent.end()) << "the first frame's snapshot";
    const eng::PackedFloat32Array* v = en->args[0].packed_f32_ptr();
    ASSERT_NE(v, nullptr);
    // Two creatures of eight floats each: index 0 is the first id, index 8 the second, and index 6
    // the first creature's state.
    ASSERT_EQ(v->size(), 16u);
    EXPECT_EQ((*v)[0], 1.0f);
    EXPECT_EQ((*v)[8], 2.0f);
    EXPECT_EQ((*v)[6], static_cast<float>(Enemy::RISING));
    // A yaw wound up by turning travels within one turn.
    a->set_rotation(Vec3(0.0f, 150.0f, 0.0f));
    // Called directly, so the check needn't wait for the next snapshot to fall due and the record
    // is the last thing sent.
    ng->send_enemies();
    const float yaw = sent.back().args[0].packed_f32_ptr()->at(4);
    EXPECT_LE(std::fabs(yaw), 3.1416f);
    // Only the angle within a turn has to survive: 24 turns are about 150.796, so 150 may travel
    // as about -0.796. Taking the remainder by a full turn accepts any equivalent angle.
    EXPECT_NEAR(std::remainder(yaw - 150.0f, 6.2831853f), 0.0f, 1e-3f);
    a->set_rotation(Vec3(0.0f));

    // A client's hit: in its name, shown to every member but that client; the kill follows.
    while (a->state == Enemy::RISING) step(0.05);
    sent.clear();
    // The arguments of "eh" are id, damage, where the blow came from, the point struck, knockback
    // and the critical flag. One point leaves the crab alive, so "ehit" is the only message that
    // follows.
    net->receive(2, "eh", {1, 1.0, Vec3(0, 2, 5), a->get_global_position(), 1.0, false});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, "ehit");
    EXPECT_EQ(sent[0].target, -2);
    EXPECT_EQ(a->last_attacker, 0) << "a hit that leaves it alive forgets the hitter";
    sent.clear();
    // Fifty points kill it, so "ed" follows "ehit" and names peer 2 as the killer; the host's own
    // count stays at zero.
    net->receive(2, "eh", {1, 50.0, Vec3(0, 2, 5), a->get_global_position(), 1.0, false});
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].type, "ed");
    EXPECT_EQ(sent[1].args[1], eng::Variant(2));
    EXPECT_EQ(gs->kills, 0) << "the client's kill";
    // Nobody struck it (a blast): the nearest player, here member 2's figure, owns the drop.
    Enemy* blasted = spawner->spawn_kind("crab", {20, 0, 20});
    while (blasted->state == Enemy::RISING) step(0.05);
    // The figure stands 1 m from the crab, while the host's player is still at z = -40. That makes
    // member 2 the nearest.
    ng->make_avatar(2)->set_global_position(blasted->get_global_position() + Vec3(1, 0, 0));
    sent.clear();
    // hit_raw is given no hitter, so the owner in "ed" has to come from the distance to the
    // players.
    blasted->hit_raw(50.0, Vec3(20, 2, 25), blasted->get_global_position());
    ASSERT_EQ(sent.back().type, "ed");
    EXPECT_EQ(sent.back().args[1], eng::Variant(2));
        // The host's own hit goes to everybody.
    while (b->state == Enemy::RISING) step(0.05);
    sent.clear();
    b->hit(1.0, Vec3(5, 2, 5), b->get_global_position());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].target, 0);
}

TEST_F(NetEnemiesTest, MalformedCreatureMessagesApplyNothing) {
    Enemy* e = client_copy();
    ASSERT_NE(e, nullptr);
    // A well-formed snapshot first, to give a known state to compare with: chasing, 4.0 hit
    // points, host position (3, 2, 4).
    net->receive(1, "en", {eng::PackedFloat32Array{7, 3, 2, 4, 0.5f, 4.0f, 1, 0}});
    const float fnan = std::numeric_limits<float>::quiet_NaN();
    // Most rows spoil one thing in an otherwise acceptable message. The "es" rows use the free id
    // 8, so an accepted one would add a second creature; most "en" rows carry x = 9 and 1 hit
    // point, so an accepted one would show in the position and the hit points. Types count as
    // well: 8.0 is not an id, and 1 is not a flag.
    const Case client_cases[] = {
        {"es: not from the host", 2, "es", {8, "crab", Vec3(0, 2, 0), 0.0, 3.0, 3.0}},
        {"es: id zero", 1, "es", {0, "crab", Vec3(0, 2, 0), 0.0, 3.0, 3.0}},
        {"es: id as a real", 1, "es", {8.0, "crab", Vec3(0, 2, 0), 0.0, 3.0, 3.0}},
        {"es: id too large", 1, "es", {int64_t{1} << 40, "crab", Vec3(0, 2, 0), 0.0, 3.0, 3.0}},
        {"es: no kind", 1, "es", {8, "", Vec3(0, 2, 0), 0.0, 3.0, 3.0}},
        {"es: position not finite", 1, "es", {8, "crab", Vec3(fnan, 2, 0), 0.0, 3.0, 3.0}},
        {"es: position far away", 1, "es", {8, "crab", Vec3(1e6f, 2, 0), 0.0, 3.0, 3.0}},
        {"es: yaw infinite", 1, "es", {8, "crab", Vec3(0, 2, 0), INF, 3.0, 3.0}},
        {"es: no hit points", 1, "es", {8, "crab", Vec3(0, 2, 0), 0.0, 0.0, 0.0}},
        {"es: short", 1, "es", {8, "crab", Vec3(0, 2, 0), 0.0, 3.0}},
        {"en: not packed", 1, "en", {Array{7, 9, 2, 4, 0, 1, 1, 0}}},
        {"en: partial record", 1, "en", {eng::PackedFloat32Array{7, 9, 2, 4, 0, 1, 1}}},
        {"en: position NaN", 1, "en", {eng::PackedFloat32Array{7, fnan, 2, 4, 0, 1, 1, 0}}},
        {"en: id not whole", 1, "en", {eng::PackedFloat32Array{7.5f, 9, 2, 4, 0, 1, 1, 0}}},
        {"en: state out of range", 1, "en", {eng::PackedFloat32Array{7, 9, 2, 4, 0, 1, 9, 0}}},
        {"en: hit points infinite", 1, "en", {eng::PackedFloat32Array{7, 9, 2, 4, 0, INFINITY, 1, 0}}},
        {"en: from a client", 3, "en", {eng::PackedFloat32Array{7, 9, 2, 4, 0, 1, 1, 0}}},
        {"ehit: damage NaN", 1, "ehit", {7, NaN, Vec3(0), Vec3(0), false, 1.0}},
        {"ehit: hit points NaN", 1, "ehit", {7, 1.0, Vec3(0), Vec3(0), false, NaN}},
        {"ehit: critical not a flag", 1, "ehit", {7, 1.0, Vec3(0), Vec3(0), 1, 1.0}},
        {"ehit: point not finite", 1, "ehit", {7, 1.0, Vec3(0), Vec3(INFINITY, 0, 0), false, 1.0}},
        {"ed: owner out of range", 1, "ed", {7, 5000, Vec3(0, 2, 0)}},
        {"ed: owner zero", 1, "ed", {7, 0, Vec3(0, 2, 0)}},
        {"ed: position NaN", 1, "ed", {7, 2, Vec3(fnan, 2, 0)}},
        {"ed: short", 1, "ed", {7, 2}},
        {"ed: from a client", 3, "ed", {7, 2, Vec3(0, 2, 0)}},
        {"egone: id as text", 1, "egone", {"7"}},
        {"egone: from a client", 2, "egone", {7}},
        {"eab: no word", 1, "eab", {7}},
    };
    for (const Case& c : client_cases) {
        SCOPED_TRACE(c.name);
        net->receive(c.sender, c.type, c.args);
        // An assertion rather than an expectation, since the checks below go through e, which may
        // be gone if a row removed the creature.
        ASSERT_EQ(ng->creatures.of(7), e);
        EXPECT_EQ(ng->creatures.enemies.size(), 1u);
        EXPECT_TRUE(e->is_alive());
        // The position last received from the host, not the one shown. No frame runs between the
        // rows, so an accepted snapshot would show up here before the copy had moved at all.
        EXPECT_EQ(e->host_position(), Vec3(3, 2, 4));
        EXPECT_DOUBLE_EQ(e->hp, 4.0);
        EXPECT_EQ(e->state, Enemy::CHASE);
        EXPECT_EQ(gs->kills, 0);
    }

    // The host's side: requests from clients.
    e->queue_free();
    // The queued copy is freed in this frame. The table is then emptied by hand before the peer
    // turns host, so the crab spawned next is the only creature and answers to the id 1 that the
    // rows use.
    step(0.01);
    ng->creatures.enemies.clear();
    networked(2);
    Enemy* h = spawner->spawn_kind("crab", {0, 2, 0});
    while (h->state == Enemy::RISING) step(0.05);
    // Taken only after the crab has finished rising, so that the rows are judged against a
    // creature that can be hit and whose hit points are settled.
    const Vec3 at = h->get_global_position();
    const double hp = h->hp;
    // Apart from the row with id 99 and the one with a real id, the rows name the living crab 1,
    // so a refusal comes from the spoiled argument or sender and not from a missing target.
    const Case host_cases[] = {
        {"eh: damage NaN", 2, "eh", {1, NaN, at, at, 1.0, false}},
        {"eh: damage negative", 2, "eh", {1, -5.0, at, at, 1.0, false}},
        {"eh: damage huge", 2, "eh", {1, 1e9, at, at, 1.0, false}},
        {"eh: knockback infinite", 2, "eh", {1, 1.0, at, at, INF, false}},
        {"eh: from not finite", 2, "eh", {1, 1.0, Vec3(NAN, 0, 0), at, 1.0, false}},
        {"eh: id as a real", 2, "eh", {1.0, 1.0, at, at, 1.0, false}},
        {"eh: unknown id", 2, "eh", {99, 1.0, at, at, 1.0, false}},
        {"eh: short", 2, "eh", {1, 1.0, at, at, 1.0}},
        {"eh: sender out of range", 5000, "eh", {1, 1.0, at, at, 1.0, false}},
        {"est: too long", 2, "est", {1, 1e6}},
        {"est: NaN", 2, "est", {1, NaN}},
        {"est: negative", 2, "est", {1, -1.0}},
    };
    sent.clear();
    for (const Case& c : host_cases) {
        SCOPED_TRACE(c.name);
        net->receive(c.sender, c.type, c.args);
        EXPECT_DOUBLE_EQ(h->hp, hp);
        EXPECT_FALSE(h->is_stunned());
        EXPECT_EQ(h->last_attacker, 0);
    }
    // The frames and the spawn may send messages of their own, so the test only rules out "ehit"
    // instead of asking for an empty list.
    for (const Sent& s : sent) EXPECT_NE(s.type, "ehit") << "nothing was hit";
}

namespace {

// Counts direct children of the world by name; each comparison adds 0 or 1.
int blasts_in(eng::Node* world) {
    int n = 0;
    for (const auto& c : world->children()) n += c->get_name() == "Blast";
    return n;
}

}  // namespace

// A bomber's copy shows the host's fuse from the snapshots and never blows up by itself; "boom" shows
// a blast (its look only), and a malformed one shows nothing.
TEST_F(NetEnemiesTest, BomberCopyFollowsTheFuseAndBoomOnlyShows) {
    networked(2, true);
    net->receive(1, "es", {7, "bomber", Vec3(3, 2, 4), 0.5, 2.0, 2.0});
    auto* b = dynamic_cast<BomberCrab*>(ng->creatures.of(7));
    ASSERT_NE(b, nullptr);
    // One metre from the copy, so that a real explosion would show in gs->hp.
    player->set_position({3, 2, 5});
    // State 2 with 0.6 in the extra value: for a bomber that value tells the fuse, and the -1 sent
    // further down means it is not burning.
    net->receive(1, "en", {eng::PackedFloat32Array{7, 3, 2, 4, 0.5f, 2.0f, 2, 0.6f}});
    step(0.02);
    EXPECT_TRUE(b->fuse_lit());
    // Two seconds without another snapshot, time enough for a fuse run by the copy itself to burn
    // down.
    for (int i = 0; i < 120; ++i) step(1.0 / 60.0);
    EXPECT_TRUE(b->is_alive()) << "a copy never detonates";
    EXPECT_DOUBLE_EQ(gs->hp, GameState::MAX_HP);
    EXPECT_EQ(blasts_in(world), 0);
    net->receive(1, "en", {eng::PackedFloat32Array{7, 3, 2, 4, 0.5f, 2.0f, 3, -1.0f}});
    step(0.02);
    EXPECT_FALSE(b->fuse_lit()) << "the host's stun put it out";

    // The rows are variations of the good "boom" sent after them, same point and radius 3.2, so
    // each refusal comes from the one thing changed.
    const Case bad[] = {
        {"boom: from a client", 3, "boom", {Vec3(3, 2, 4), 3.2}},
        {"boom: radius NaN", 1, "boom", {Vec3(3, 2, 4), NaN}},
        {"boom: radius negative", 1, "boom", {Vec3(3, 2, 4), -1.0}},
        {"boom: radius huge", 1, "boom", {Vec3(3, 2, 4), 1e9}},
        {"boom: point not finite", 1, "boom", {Vec3(INFINITY, 2, 4), 3.2}},
        {"boom: short", 1, "boom", {Vec3(3, 2, 4)}},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.name);
        net->receive(c.sender, c.type, c.args);
        EXPECT_EQ(blasts_in(world), 0);
    }
    net->receive(1, "boom", {Vec3(3, 2, 4), 3.2});
    EXPECT_EQ(blasts_in(world), 1);
    EXPECT_DOUBLE_EQ(gs->hp, GameState::MAX_HP) << "the damage comes by its own messages";
}

// On the host a bomber's blast goes out as "boom", and the bomber leaves with "egone", not "ed".
TEST_F(NetEnemiesTest, HostBomberBlastIsTold) {
    networked(2);
    // A handle: the bomber is freed within the step that blows it up.
    eng::Handle<BomberCrab> b(dynamic_cast<BomberCrab*>(spawner->spawn_kind("bomber", {0, 0, -38.6f})));
    // The handle turns false once the node is freed, which is why the loop tests b before calling
    // anything on it; a plain pointer would dangle.
    ASSERT_TRUE(b);
    // The bomber starts 1.4 m from the player at z = -40, so it soon attacks. The limit of 600
    // frames, ten seconds, ends the test even if it never blows up.
    for (int i = 0; i < 600 && b && b->is_inside_tree() && !b->is_queued_for_deletion(); ++i) step(1.0 / 60.0);
    step(1.0 / 60.0);
    std::vector<std::string> types;
    for (const Sent& s : sent) types.push_back(s.type);
    EXPECT_NE(std::find(types.begin(), types.end(), "ew"), types.end()) << "the fuse is lit";
    EXPECT_NE(std::find(types.begin(), types.end(), "boom"), types.end());
    EXPECT_NE(std::find(types.begin(), types.end(), "egone"), types.end());
    EXPECT_EQ(std::find(types.begin(), types.end(), "ed"), types.end()) << "no death of its own";
    // On the host the blast is real and hurts the host's own player, unlike the "boom" shown on a
    // client.
    EXPECT_LT(gs->hp, GameState::MAX_HP);
}

// A wraith's copy replays the host's blinks from "eab" (malformed ones change nothing), and a strike
// the host announces darkens this screen when the local player stands within 2.7 m of it.
TEST_F(NetEnemiesTest, WraithCopyBlinksAndDarkens) {
    networked(2, true);
    net->receive(1, "es", {7, "shadow", Vec3(3, 2, 4), 0.5, 2.0, 2.0});
    auto* w = dynamic_cast<ShadowWraith*>(ng->creatures.of(7));
    ASSERT_NE(w, nullptr);
    net->receive(1, "en", {eng::PackedFloat32Array{7, 3, 2, 4, 0.5f, 2.0f, 1, 0}});
    const float fnan = std::numeric_limits<float>::quiet_NaN();
    // All rows but "slam" use the word "blinked", which moves the copy at once, so an accepted one
    // would show in the position. "slam" is a word the golem understands and the wraith must
    // ignore.
    const Case bad[] = {
        {"eab: no point", 1, "eab", {7, "blinked"}},
        {"eab: point as text", 1, "eab", {7, "blinked", "here"}},
        {"eab: point not finite", 1, "eab", {7, "blinked", Vec3(fnan, 2, 0)}},
        {"eab: point far away", 1, "eab", {7, "blinked", Vec3(1e6f, 2, 0)}},
        {"eab: another word", 1, "eab", {7, "slam"}},
        {"eab: from a client", 3, "eab", {7, "blinked", Vec3(6, 2, 4)}},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.name);
        net->receive(c.sender, c.type, c.args);
        EXPECT_EQ(w->get_global_position(), Vec3(3, 2, 4));
        EXPECT_FALSE(w->blinking());
    }
    // A blink comes in two messages: "blink" starts the fading, and "blinked" puts the copy at the
    // new point and ends it.
    net->receive(1, "eab", {7, "blink", Vec3(6, 2, 4)});
    EXPECT_TRUE(w->blinking());
    step(0.3);
    EXPECT_LT(w->alpha(), 0.8) << "fading out through the tell";
    net->receive(1, "eab", {7, "blinked", Vec3(6, 2, 4)});
    EXPECT_EQ(w->get_global_position(), Vec3(6, 2, 4));
    // The position to follow must move along with the copy. Were it left at (3, 2, 4), only 3 m
    // away, the next frames would draw the wraith back to where it came from.
    EXPECT_EQ(w->host_position(), Vec3(6, 2, 4));
    EXPECT_FALSE(w->blinking());
    EXPECT_DOUBLE_EQ(w->alpha(), 0.25);

    // The darkness is static and shared by all tests, so it is zeroed before the check and again
    // at the end.
    ScreenDark::k = 0.0;
    player->set_position({6, 2, 8});  // 4 m away
    net->receive(1, "ek", {7});
    EXPECT_DOUBLE_EQ(ScreenDark::k, 0.0);
    // 2.5 m from the wraith at z = 4, just inside the limit of 2.7.
    player->set_position({6, 2, 6.5f});
    net->receive(1, "ek", {7});
    EXPECT_DOUBLE_EQ(ScreenDark::k, ShadowWraith::DARK_HIT);
    ScreenDark::k = 0.0;
}

// A mole crab's copy burrows and surfaces only by "emole" (malformed ones change nothing); stuck, by
// the snapshot's word, it forwards 1.5 times a hit to the host.
TEST_F(NetEnemiesTest, MoleCopyFollowsEmole) {
    networked(2, true);
    net->receive(1, "es", {7, "mole", Vec3(3, 1.25f, 4), 0.5, 5.0, 5.0});
    auto* m = dynamic_cast<MoleCrab*>(ng->creatures.of(7));
    ASSERT_NE(m, nullptr);
    // A mole's copy starts out burrowed from "es" alone and can't be targeted until "emole" brings
    // it up.
    EXPECT_TRUE(m->burrowed);
    EXPECT_FALSE(m->is_targetable());
    // The good form is id, burrowed flag and a second flag. The rows that carry a burrowed value
    // ask the mole to surface, so an accepted one would clear `burrowed`.
    const Case bad[] = {
        {"emole: burrowed not a flag", 1, "emole", {7, 0, true}},
        {"emole: short", 1, "emole", {7, false}},
        {"emole: unknown id", 1, "emole", {8, false, false}},
        {"emole: from a client", 3, "emole", {7, false, false}},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.name);
        net->receive(c.sender, c.type, c.args);
        EXPECT_TRUE(m->burrowed);
    }
    net->receive(1, "emole", {7, false, true});
    EXPECT_FALSE(m->burrowed);
    EXPECT_TRUE(m->model()->is_visible());
    // The extra value 2 is the stuck flag; state 3 goes with it.
    net->receive(1, "en", {eng::PackedFloat32Array{7, 3, 2, 4, 0.5f, 5.0f, 3, 2.0f}});
    step(0.02);
    ASSERT_TRUE(m->is_stuck());
    sent.clear();
    m->hit(2.0, Vec3(3, 2, 0), Vec3(3, 2.4f, 4));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, "eh");
    // The bonus is applied on the hitter's side, before sending: 2.0 * 1.5 = 3.0.
    EXPECT_DOUBLE_EQ(sent[0].args[1].as_float(), 3.0);
    net->receive(1, "emole", {7, true, false});
    EXPECT_TRUE(m->burrowed);
    EXPECT_FALSE(m->is_targetable());
}

// A firefly's copy swells and buzzes from the host's dousing timer.
TEST_F(NetEnemiesTest, FireflyCopyShowsTheDousing) {
    networked(2, true);
    net->receive(1, "es", {7, "firefly", Vec3(3, 4.4f, 4), 0.5, 1.6, 1.6});
    auto* f = dynamic_cast<Firefly*>(ng->creatures.of(7));
    ASSERT_NE(f, nullptr);
    net->receive(1, "en", {eng::PackedFloat32Array{7, 3, 4.4f, 4, 0.5f, 1.6f, 1, 1.2f}});
    step(0.02);
    // Still 1.2 after a frame of 0.02 s, so the copy shows the host's timer and doesn't run it
    // down itself. The tolerance is for the value's trip through a float.
    EXPECT_NEAR(f->douse_time(), 1.2, 1e-6);
    net->receive(1, "en", {eng::PackedFloat32Array{7, 3, 4.4f, 4, 0.5f, 1.6f, 1, 0.0f}});
    step(0.02);
    EXPECT_DOUBLE_EQ(f->douse_time(), 0.0);
}

// A golem's copy replays the slam (no damage), the lift, the host's cancel and the throw of a harmless
// boulder; a malformed throw changes nothing.
TEST_F(NetEnemiesTest, GolemCopyReplaysItsAbilities) {
    networked(2, true);
    net->receive(1, "es", {7, "golem", Vec3(3, 2, 4), 0.5, 30.0, 30.0});
    auto* g = dynamic_cast<Golem*>(ng->creatures.of(7));
    ASSERT_NE(g, nullptr);
    // One metre from the golem, within reach of a slam that dealt damage.
    player->set_position({3, 2, 5});
    net->receive(1, "en", {eng::PackedFloat32Array{7, 3, 2, 4, 0.5f, 30.0f, 1, 0}});
    net->receive(1, "eab", {7, "slam"});
    EXPECT_EQ(g->special(), "slam");
    // A second and a half, long enough for the slam to play out and the ability to clear.
    for (int i = 0; i < 90; ++i) step(1.0 / 60.0);
    EXPECT_EQ(g->special(), "");
    EXPECT_EQ(player->hurts, 0) << "the host deals the damage";
    net->receive(1, "eab", {7, "lift"});
    EXPECT_TRUE(g->holding());
    net->receive(1, "eab", {7, "cancel"});
    EXPECT_FALSE(g->holding()) << "a stun on the host dropped it";
    // Lifted again because the cancel took the first boulder; the rows below need one in hand to
    // show that a refused throw doesn't drop it.
    net->receive(1, "eab", {7, "lift"});
    const float fnan = std::numeric_limits<float>::quiet_NaN();
    const Case bad[] = {
        {"eab throw: no flight", 1, "eab", {7, "throw", Vec3(3, 5, 4), Vec3(3, 2, 15)}},
        {"eab throw: flight NaN", 1, "eab", {7, "throw", Vec3(3, 5, 4), Vec3(3, 2, 15), NaN}},
        {"eab throw: flight huge", 1, "eab", {7, "throw", Vec3(3, 5, 4), Vec3(3, 2, 15), 1e6}},
        {"eab throw: point NaN", 1, "eab", {7, "throw", Vec3(fnan, 5, 4), Vec3(3, 2, 15), 1.0}},
        {"eab throw: point as text", 1, "eab", {7, "throw", "up", Vec3(3, 2, 15), 1.0}},
    };
    // Finds boulders by type among the world's direct children, so the name of the node doesn't
    // matter.
    auto boulders = [&] {
        int n = 0;
        for (const auto& c : world->children()) n += dynamic_cast<GolemBoulder*>(c.get()) != nullptr;
        return n;
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.name);
        net->receive(c.sender, c.type, c.args);
        EXPECT_TRUE(g->holding());
        EXPECT_EQ(boulders(), 0);
    }
    // Thrown at the player's own position with a flight of 1 s, so a boulder that did damage would
    // hurt. The 70 frames after it last about 1.17 s, enough to land.
    net->receive(1, "eab", {7, "throw", Vec3(3, 5, 4), player->get_global_position(), 1.0});
    EXPECT_FALSE(g->holding());
    EXPECT_EQ(boulders(), 1);
    for (int i = 0; i < 70; ++i) step(1.0 / 60.0);
    EXPECT_EQ(boulders(), 0) << "landed";
    EXPECT_EQ(player->hurts, 0) << "a copy's boulder only shows";
}

namespace {

// Counts floating texts in the world that match the whole string exactly.
int world_texts(eng::Node* world, const std::string& text) {
    int n = 0;
    for (const auto& c : world->children())
        if (auto* t = dynamic_cast<FloatText3D*>(c.get()); t && t->get_text() == text) ++n;
    return n;
}

int bursts(eng::Node* world) {
    int n = 0;
    for (const auto& c : world->children()) n += c->get_name() == "Burst";
    return n;
}

}  // namespace

// A king's copy: its mode from the snapshot's value (the daze shown once), the shield judged here from
// the copy's facing and the reduced blow sent on, the whole stun passed to the host, the crash's look
// from "eab" (malformed ones show nothing), and its death's trophy for this player.
TEST_F(NetEnemiesTest, KingCopyFollowsItsModeAndLeavesItsTrophy) {
    // With three members this client is still peer 2, which leaves peer 3 to be the killer further
    // down.
    networked(3, true);
    gs->day = 5;
    net->receive(1, "es", {7, "king", Vec3(3, 2, 4), 0.0, 374.0, 374.0});  // facing +z
    auto* k = dynamic_cast<KingCrab*>(ng->creatures.of(7));
    ASSERT_NE(k, nullptr);
    EXPECT_TRUE(k->is_in_group("boss"));
    EXPECT_DOUBLE_EQ(k->max_hp, 374.0) << "the host's strength, not this peer's";
    // Everything but the last float stays the same, so whatever changes between two snapshots
    // comes from the mode alone.
    auto snap = [&](float mode) { net->receive(1, "en", {eng::PackedFloat32Array{7, 3, 2, 4, 0.0f, 374.0f, 1, mode}}); };
    snap(0);
    step(0.02);
    sent.clear();
    // The blow comes from z = 7 at a king standing at z = 4 and facing +z, straight into the
    // shield. Damage falls from 10 to 2, and the knockback sent is 0.3.
    k->hit(10.0, Vec3(3, 2, 7), Vec3(3, 3, 5));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, "eh");
    EXPECT_DOUBLE_EQ(sent[0].args[1].as_float(), 2.0) << "the shield, judged by the hitter";
    EXPECT_DOUBLE_EQ(sent[0].args[4].as_float(), 0.3);
    // The same mode arrives three times, as it does while a daze lasts; the text must be tied to
    // the change of mode and not to the snapshot.
    for (int i = 0; i < 3; ++i) {
        snap(KingCrab::DAZED);
        step(0.02);
    }
    EXPECT_EQ(world_texts(world, "ОТКРЫТ!"), 1) << "once a daze";
    EXPECT_EQ(k->boss_status(), "ОТКРЫТ!");
    sent.clear();
    // The same blow from the same side as before, now passed on in full because the king is dazed.
    k->hit(10.0, Vec3(3, 2, 7), Vec3(3, 3, 5));
    k->stun(1.0);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_DOUBLE_EQ(sent[0].args[1].as_float(), 10.0) << "the shield is down";
    EXPECT_EQ(sent[1].args, (Array{7, 1.0})) << "the host shortens it";
    snap(KingCrab::WALK);
    step(0.02);
    EXPECT_EQ(k->boss_status(), "");

    const float fnan = std::numeric_limits<float>::quiet_NaN();
    const Case bad[] = {
        {"eab crash: no point", 1, "eab", {7, "crash"}},
        {"eab crash: point NaN", 1, "eab", {7, "crash", Vec3(fnan, 2, 4)}},
        {"eab crash: point far off", 1, "eab", {7, "crash", Vec3(3, 2, 1e7f)}},
        {"eab: unknown word", 1, "eab", {7, "fly", Vec3(3, 2, 4)}},
        {"eab crash: from a client", 3, "eab", {7, "crash", Vec3(3, 2, 4)}},
    };
    // Counted beforehand, since the hits above may have left bursts of their own; only the
    // difference matters.
    const int b0 = bursts(world);
    for (const Case& c : bad) {
        SCOPED_TRACE(c.name);
        net->receive(c.sender, c.type, c.args);
        EXPECT_EQ(bursts(world), b0);
    }
    net->receive(1, "eab", {7, "crash", Vec3(3, 3, 6)});
    EXPECT_EQ(bursts(world), b0 + 1);

    // The host's "ed": the kill's coins are the killer's; eight more, the shell and the armour are ours.
    net->receive(1, "ed", {7, 3, Vec3(3, 2, 4)});
    EXPECT_FALSE(k->is_in_group("boss"));
    EXPECT_EQ(gs->shells, 1);
    EXPECT_DOUBLE_EQ(gs->armor_mult, 0.8);
    // Coins are told apart by owner_peer, 2 being this client. The eight trophy coins must match
    // exactly, while the killer's share is only held to a minimum.
    int mine = 0, killers = 0;
    for (const auto& c : world->children())
        if (auto* l = dynamic_cast<Log3D*>(c.get()); l && l->kind == "coins") (l->owner_peer == 2 ? mine : killers) += 1;
    EXPECT_EQ(mine, 8);
    EXPECT_GE(killers, Enemy::coin_count(30, 5));
    EXPECT_EQ(gs->kills, 0) << "the killer counts it";
}

// At sea every creature point of a message is in the ship's level frame, 5,000 m up: a copy keeps
// its place beside the client's own ship, which never stands exactly where the host's does.
TEST_F(NetEnemiesTest, AtSeaCreaturePointsTravelInTheShipsFrame) {
    networked(2);
    gs->set_shipyard(world->add<eng::Node3D>(), nullptr);
    gs->ship_stage = ShipyardInfo::STAGES;
    // The hook is static and the lambda captures this test, so it is set back to null below as
    // soon as the ship exists. Left in place, it would reach into a destroyed fixture when a later
    // voyage called it.
    Voyage::make_ship = [this](Voyage&, const Vec3& p, float yaw) {
        auto* n = world->add<eng::Node3D>("Ship");
        n->set_global_transform(eng::Transform3D(eng::Basis::from_euler(Vec3(0.0f, yaw, 0.0f)), p));
        return new game_test::StubShip(n);
    };
    auto* v = add_node<Voyage>();
    v->apply_start(Vec3(60.0f, 0.0f, -300.0f), 0.4f);
    // Runs until the launch is over, for at most 120 steps or 4 s; the assertion below catches a
    // voyage that never gets to cruising.
    for (int i = 0; i < 120 && v->state == SeaVoyage::LAUNCH; ++i) step(1.0 / 30.0);
    Voyage::make_ship = nullptr;
    ASSERT_TRUE(v->state == SeaVoyage::CRUISE && v->ship);
    // Reads the ship's frame anew on each call, so the same helper stays right after the ship has
    // moved or has been shifted by hand.
    auto local = [&](const Vec3& world_p) { return v->flat_xf().xform_inv(world_p); };
    const Vec3 beside = v->flat_xf().xform(Vec3(3.0f, 0.4f, -1.5f));

    // The host: the spawn, the snapshot and a hit's points leave in the ship's frame.
    sent.clear();
    Enemy* e = spawner->spawn_kind("crab", beside);
    ASSERT_NE(e, nullptr);
    ASSERT_FALSE(sent.empty());
    ASSERT_EQ(sent[0].type, "es");
    const Vec3 enc = sent[0].args[2].as_vec3();
    // World heights here are a few metres, so anything above 2,500 can only be a point carrying
    // the 5,000 m offset.
    EXPECT_GT(enc.y, 2500.0f);
    // Compared with where the crab really stands after spawning, not with `beside`, as the spawner
    // may set it at another height.
    EXPECT_LT(glm::length(enc - (local(e->get_global_position()) + Vec3(0.0f, 5000.0f, 0.0f))), 1e-3f);
    sent.clear();
    step(0.2);
    const auto en = std::find_if(sent.begin(), sent.end(), [](const Sent& s) { return s.type == "en"; });
    ASSERT_NE(en, sent.end());
    const eng::PackedFloat32Array rec = en->args[0].as_packed_f32();
    ASSERT_GE(rec.size(), 4u);
    EXPECT_GT(rec[2], 2500.0f) << "the snapshot's height is encoded too";

    // A client whose own ship stands 4 m aside and turned a little: the copy is made, moved and
    // killed at the same place on its deck's frame, never at the host's world point.
    networked(2, true);
    // Shifting the ship by hand stands in for a client whose ship has drifted from the host's. A
    // point decoded as a world position, or with the host's frame, would now land metres off.
    v->pos += Vec3(4.0f, 0.0f, 1.0f);
    v->yaw += 0.2f;
    const Vec3 on_ship(2.0f, 0.4f, 1.0f);
    // The id 70 keeps the new copy apart from the crab spawned above while this peer was the host.
    net->receive(1, "es", {70, "crab", on_ship + Vec3(0.0f, 5000.0f, 0.0f), 0.5, 4.5, 4.0});
    Enemy* copy = ng->creatures.of(70);
    ASSERT_NE(copy, nullptr);
    EXPECT_LT(glm::length(local(copy->get_global_position()) - on_ship), 1e-3f);
    const Vec3 moved = on_ship + Vec3(0.5f, 0.0f, 0.0f);
    net->receive(1, "en", {eng::PackedFloat32Array{70, moved.x, moved.y + 5000.0f, moved.z, 0.5f, 4.0f, 1, 0}});
    // min(12 * 0.5, 1) is 1, so one frame closes the whole gap. The ship may sail on during that
    // frame, which is why the place is compared in its frame and a little more loosely.
    step(0.5);
    EXPECT_LT(glm::length(local(copy->get_global_position()) - moved), 0.05f);
    sent.clear();
    copy->hit(1.0, v->flat_xf().xform(Vec3(1.0f, 1.5f, 0.0f)), copy->get_global_position(), 1.0, false);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0].type, "eh");
    // Height 1.5 on the ship travels as 5001.5. Near 5,000 neighbouring floats are about 0.0005
    // apart, so the tolerance of 0.001 is only about two steps.
    EXPECT_LT(glm::length(sent[0].args[2].as_vec3() - Vec3(1.0f, 5001.5f, 0.0f)), 1e-3f) << "the blow's origin";
    const Vec3 died(2.5f, 0.4f, 1.5f);
    net->receive(1, "ed", {70, 1, died + Vec3(0.0f, 5000.0f, 0.0f)});
    EXPECT_FALSE(copy->is_alive());
    EXPECT_LT(glm::length(local(copy->get_global_position()) - died), 1e-3f) << "the dying copy does not jump";
}

// A great mole's copy: the warning from the snapshot's value, shown once (its text and ring of cracks)
// however many snapshots carry it, without taking it for the stuck flag; the eruption's look from
// "emole"; "ЗАСТРЯЛ!" from the stuck flag; its death's claw for this player.
TEST_F(NetEnemiesTest, GreatMoleCopyShowsTheWarningOnce) {
    networked(2, true);
    gs->day = 8;
    net->receive(1, "es", {7, "bigmole", Vec3(3, 1.25f, 4), 0.0, 442.0, 442.0});
    auto* m = dynamic_cast<GreatMole*>(ng->creatures.of(7));
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->is_in_group("boss"));
    EXPECT_EQ(m->boss_status(), "под землёй");
    // The extra value is a set of flags: 4 is the warning and 2 is stuck, so the 5 sent below
    // warns without being stuck.
    auto snap = [&](float extra) { net->receive(1, "en", {eng::PackedFloat32Array{7, 3, 1.25f, 4, 0.0f, 442.0f, 1, extra}}); };
    auto cracks = [&] {
        int n = 0;
        for (const auto& c : world->children()) n += c->get_name() == "Crack";
        return n;
    };
    snap(1);
    step(0.02);
    // Cracks left by the burrowed mole before any warning, taken as the base for counting the
    // ring.
    const int trail = cracks();
    for (int i = 0; i < 5; ++i) {
        snap(1 + 4);
        step(0.1);
    }
    EXPECT_TRUE(m->warning());
    EXPECT_FALSE(m->is_stuck()) << "the warning is not the stuck flag";
    EXPECT_EQ(world_texts(world, "Сейчас вынырнет!"), 1);
    // The ring adds 30 cracks, and the moving mole may add up to 4 more in these frames. A ring
    // drawn again for each of the five snapshots would go far past the upper bound.
    EXPECT_GE(cracks(), trail + 30);
    EXPECT_LT(cracks(), trail + 30 + 5) << "one ring, and the trail's few";
    const int b0 = bursts(world);
    net->receive(1, "emole", {7, false, false});
    EXPECT_FALSE(m->burrowed);
    EXPECT_GT(bursts(world), b0) << "the eruption's earth";
    snap(0);
    step(0.02);
    EXPECT_FALSE(m->warning());
    EXPECT_EQ(m->boss_status(), "");
    snap(2);
    step(0.02);
    EXPECT_EQ(m->boss_status(), "ЗАСТРЯЛ!");
    net->receive(1, "ed", {7, 1, Vec3(3, 2, 4)});
    // The kill is credited to peer 1, the host, yet this client gets a claw and its damage factor
    // of 1.2: the trophy doesn't depend on who struck last.
    EXPECT_EQ(gs->claws, 1);
    EXPECT_DOUBLE_EQ(gs->dmg_mult, 1.2);
    EXPECT_FALSE(m->is_in_group("boss"));
}
