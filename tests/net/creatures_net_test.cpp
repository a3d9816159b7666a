// The host's creatures and their copies on clients, three peers in one process through the real relay,
// up to a late night with every kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/scene_tree.h"
#include "game/core/core_fixture.h"
#include "game/core/game_state.h"
#include "game/creatures/boar.h"
#include "game/creatures/crab_zombie.h"
#include "game/creatures/enemy.h"
#include "game/creatures/enemy_spawner.h"
#include "game/creatures/gull_colony.h"
#include "game/creatures/mole_crab.h"
#include "game/gather/forage.h"
#include "game/gather/log3d.h"
#include "game/net/net.h"
#include "game/replication/net_game.h"
#include "game/net/msg_creatures.h"
#include "game/replication/remote_player.h"
#include "game/visual/float_text_3d.h"
#include "game/world/flood.h"
#include "net/game_peer.h"
#include "net/peers_fixture.h"
#include "tools/delay_proxy/delay_proxy.h"

using namespace game;
using eng::Vec3;

namespace {

using game_test::FlatIsland;

// A member with an island, a spawner and live replication.
struct Peer : game_test::SpawnerPeer {
    FlatIsland* island = nullptr;

    explicit Peer(const std::string& server) : SpawnerPeer(server) { use(); }
    // The run's world once the room is playing: every other member has an avatar.
    void start_run(const std::vector<int>& others) {
        use();
        net->active = true;
        island = tree->get_root()->add<FlatIsland>();
        gs->set_island(island);
        world = tree->get_root()->add<eng::Node3D>();
        gs->world = world;
        player = world->add<game_test::FakePlayer>();
        player->add_to_group("players");
        player->set_position({0, 2, -12});
        gs->set_player(player);
        spawner = tree->get_root()->add<EnemySpawner>();
        ng = tree->get_root()->add<NetGame>();
        ng->register_enemy_handlers();
        ng->set_waiting(false);  // the run is under way: no load handshake here
        for (int peer : others)  // far from where the creatures go
            ng->make_avatar(peer)->set_global_position({40.0f + 10.0f * static_cast<float>(peer), 2, 40});
        use();
    }
    Enemy* copy(int id) {
        use();
        return ng ? ng->creatures.of(id) : nullptr;
    }
    template <class T>
    int count(const std::function<bool(const T&)>& ok = [](const T&) { return true; }) const {
        int n = 0;
        for (int i = 0; i < world->get_child_count(); ++i)
            if (auto* c = dynamic_cast<T*>(world->get_child(i)); c && ok(*c)) ++n;
        return n;
    }
    int texts() const { return count<FloatText3D>(); }
    int coins_of(int owner) const {
        return count<Log3D>([owner](const Log3D& l) { return l.kind == "coins" && l.owner_peer == owner; });
    }
};

class CreaturesNetTest : public nettest::PeersFixture<Peer> {
protected:
    void SetUp() override { start(); }
    // `url_of` says where each peer reaches the relay (see meet).
    void start(const std::function<std::string(int)>& url_of = {}) {
        ASSERT_TRUE(relay && relay->running());
        eng::UserDir::set_override(dir.str());
        Flood::cur = 0.0;
        // Game time no faster than real time, as in the game: the copies lag the host by the relay's
        // delay, which is real time, and the checks allow a fraction of a game second.
        pace = 1.0;
        ASSERT_TRUE(meet(3, "Крабы", url_of));
        Peer& h = host();
        ASSERT_EQ(a().net->my_id, 2);
        ASSERT_EQ(b().net->my_id, 3);
        h.start_run({2, 3});
        a().start_run({1, 3});
        b().start_run({1, 2});
    }
    void TearDown() override {
        leave_all();
        NetGame::inst = nullptr;
        ReplicationLink::make_live(nullptr);
        EnemySpawner::inst.reset();
        eng::UserDir::set_override("");
    }
    Peer& host() { return *peers[0]; }
    Peer& a() { return *peers[1]; }
    Peer& b() { return *peers[2]; }

    // The host makes a crab on the flat ground; every client's copy appears.
    Enemy* host_crab(const Vec3& at) {
        host().use();
        Enemy* e = host().spawner->spawn_kind("crab", at);
        const int id = e->net_id;
        EXPECT_GT(id, 0);
        EXPECT_TRUE(pump([&] { return a().copy(id) && b().copy(id); }));
        return e;
    }

    TempDir dir{"creatures_net"};
};

// Both clients far from the relay: what they send and hear is 150 ms late each way.
class CreaturesFarNetTest : public CreaturesNetTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(relay && relay->running());
        tidefall_tools::DelayProxy::Options o;
        o.to_port = relay->port();
        o.delay_ms = 150.0;
        o.jitter_ms = 0.0;
        proxy = std::make_unique<tidefall_tools::DelayProxy>(o);
        ASSERT_TRUE(proxy->start());
        start([this](int i) { return i == 0 ? relay->url() : proxy->url(); });
    }
    void TearDown() override {
        CreaturesNetTest::TearDown();
        proxy.reset();
    }

    std::unique_ptr<tidefall_tools::DelayProxy> proxy;
};

}  // namespace

TEST_F(CreaturesNetTest, SnapshotsMoveCopiesThatNeverDealDamageNorDie) {
    Enemy* crab = host_crab({0, 0, 0});
    const int id = crab->net_id;
    Enemy* copy = a().copy(id);
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->net_puppet);
    EXPECT_EQ(copy->net_kind, "crab");
    EXPECT_NEAR(copy->max_hp, crab->max_hp, 1e-6);

    // The crab rises and goes for the host's player; the copy follows within the smoothing lag.
    ASSERT_TRUE(pump([&] { return crab->state == Enemy::CHASE && crab->get_global_position().z < -3.0f; }));
    ASSERT_TRUE(pump([&] { return eng::flat_distance(copy->get_global_position(), crab->get_global_position()) < 0.6f; }));
    EXPECT_EQ(copy->state, Enemy::CHASE);
    // The crab is over 3 m out and the copy within 0.6 m of it: well away from where it rose.
    EXPECT_GT(eng::flat_distance(copy->get_global_position(), Vec3(0.0f)), 2.0f);

    // It reaches the player and strikes: only the host's own player is hurt, once per strike.
    ASSERT_TRUE(pump([&] { return host().player->hurts > 0; }));
    EXPECT_EQ(a().player->hurts, 0);
    EXPECT_EQ(b().player->hurts, 0);

    // A snapshot that says DEAD does not kill a copy (the host's own stream held back meanwhile).
    host().use();
    host().ng->set_process(false);
    eng::PackedFloat32Array rec{static_cast<float>(id), 1, 2, 3, 0, 0, static_cast<float>(Enemy::DEAD), 0};
    host().net->to_all(proto::msg::ENEMY_SNAPSHOT, {{"records", rec}});
    ASSERT_TRUE(pump([&] { return glm::length(copy->host_position() - Vec3(1, 2, 3)) < 1e-4f; }));
    EXPECT_TRUE(copy->is_alive());
    EXPECT_TRUE(copy->is_in_group("enemies"));
}

TEST_F(CreaturesNetTest, ClientsLethalHitIsDecidedByTheHostWithItsKillAndCoins) {
    Enemy* crab = host_crab({0, 0, 0});
    const int id = crab->net_id;
    ASSERT_TRUE(pump([&] { return crab->state != Enemy::RISING && a().copy(id)->state != Enemy::RISING; }));
    Enemy* copy = a().copy(id);
    const int texts_a = a().texts(), texts_b = b().texts();

    a().use();
    copy->hit(50.0, a().player->get_global_position(), copy->get_global_position());
    EXPECT_TRUE(copy->is_alive()) << "the client only predicts";
    EXPECT_DOUBLE_EQ(copy->hp, 0.01);
    EXPECT_EQ(a().texts(), texts_a + 1) << "the hitter sees its hit at once";

    // The host's crab is read as it dies: it frees itself once it has fallen, maybe before the copies hear of it.
    ASSERT_TRUE(pump([&] { return !crab->is_alive(); }));
    EXPECT_EQ(crab->last_attacker, 2);
    ASSERT_TRUE(pump([&] { return !a().copy(id)->is_alive() && !b().copy(id)->is_alive(); }));
    // "ehit" reached the other client, not the hitter, who had shown it.
    EXPECT_EQ(b().texts(), texts_b + 1);
    EXPECT_EQ(a().texts(), texts_a + 1);
    // The kill is the hitter's alone; every peer throws coins owned by it.
    EXPECT_EQ(a().gs->kills, 1);
    EXPECT_EQ(host().gs->kills, 0);
    EXPECT_EQ(b().gs->kills, 0);
    for (Peer* p : {&host(), &a(), &b()}) {
        EXPECT_GE(p->coins_of(2), 1);
        EXPECT_EQ(p->coins_of(1) + p->coins_of(3) + p->coins_of(-1), 0);
    }
    // Freed after its death: the id goes on every peer; a late "ed" changes nothing.
    ASSERT_TRUE(pump([&] { return !a().copy(id) && !b().copy(id); }));
    EXPECT_EQ(a().gs->kills, 1);
}

TEST_F(CreaturesNetTest, TurretBoltHitsReachTheTurretsOwner) {
    Enemy* crab = host_crab({0, 0, 0});
    const int id = crab->net_id;
    ASSERT_TRUE(pump([&] { return crab->state != Enemy::RISING; }));
    const int texts_a = a().texts(), texts_b = b().texts();
    // A bolt of client 2's turret, flying on the host, in its owner's name.
    host().use();
    crab->set_last_attacker(2);
    crab->bolt_hit(1.0, Vec3(0, 2, 5), crab->get_global_position());
    ASSERT_TRUE(pump([&] { return a().texts() > texts_a && b().texts() > texts_b; }));
    EXPECT_NEAR(a().copy(id)->hp, crab->hp, 1e-6);

    // A stun from a client reaches the host's creature.
    a().use();
    a().copy(id)->stun(1.0);
    ASSERT_TRUE(pump([&] { return crab->is_stunned(); }));
}

// A late night: one of every night kind on the host, each copy of its kind and strength on a client
// and on the path its original took, and every one the client strikes down is the client's kill.
TEST_F(CreaturesNetTest, ALateNightsEveryKindIsCopiedAndTheClientsKillsAreItsOwn) {
    // Game time runs as real time, as in the game: the relay's delay must stay a fraction of a game
    // second, or the night's creatures reach the host's player before the client's blows arrive and the
    // bomber's blast takes its neighbours in the host's name.
    const std::vector<std::string> kinds = {"bomber", "crab", "shadow", "mole", "firefly", "golem"};
    for (Peer* p : {&host(), &a(), &b()}) {
        p->use();
        p->gs->day = 6;  // night 6 brings every kind the plan knows
        p->gs->phase = GameState::NIGHT;
    }
    host().use();
    host().player->set_position({0.0f, 2.0f, -30.0f});
    std::vector<eng::Handle<Enemy>> mine;
    std::vector<int> ids;
    for (size_t i = 0; i < kinds.size(); ++i) {
        const float x = -10.0f + 4.0f * static_cast<float>(i);
        Enemy* e = host().spawner->spawn_kind(kinds[i], {x, 0.0f, 6.0f});
        ASSERT_NE(e, nullptr) << kinds[i];
        mine.emplace_back(e);
        ids.push_back(e->net_id);
    }
    // Where each original stood over its last 60 frames: a copy trails it by the relay's delay.
    std::vector<std::deque<Vec3>> trail(kinds.size());
    // Nobody falls: the night's blows land, the run goes on.
    auto run = [&](const std::function<bool()>& done) {
        return pump(
            [&] {
                for (Peer* p : {&host(), &a(), &b()}) {
                    p->gs->hp = 100.0;
                    p->gs->game_over = false;
                }
                for (size_t i = 0; i < mine.size(); ++i)
                    if (Enemy* e = mine[i].get()) {
                        trail[i].push_back(e->get_global_position());
                        if (trail[i].size() > 60) trail[i].pop_front();
                    }
                return done();
            },
            30.0);
    };
    ASSERT_TRUE(run([&] {
        for (int id : ids)
            if (!a().copy(id)) return false;
        return true;
    })) << "a copy of each";
    for (size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(kinds[i]);
        Enemy* c = a().copy(ids[i]);
        EXPECT_TRUE(c->net_puppet);
        EXPECT_EQ(c->net_kind, kinds[i]);
        EXPECT_NEAR(c->max_hp, mine[i]->max_hp, 1e-6) << "the night's and the team's strength";
    }
    // They come at the host's player with their abilities; every copy stands on the path its
    // original took (within the snapshots' smoothing) at one moment.
    auto far_off = [&](size_t i) {
        Enemy* e = mine[i].get();
        Enemy* c = a().copy(ids[i]);
        if (!e || !c || !e->is_alive()) return 0.0f;
        float off = 1e9f;
        for (const Vec3& at : trail[i]) off = std::min(off, eng::flat_distance(at, c->get_global_position()));
        return off;
    };
    int frames = 0;
    run([&] { return ++frames >= 180; });
    for (size_t i = 0; i < ids.size(); ++i) {  // the slow golem may still be climbing out
        if (mine[i]->state == Enemy::RISING) continue;
        EXPECT_GT(trail[i].size() == 60 ? eng::flat_distance(trail[i].front(), trail[i].back()) : 0.0f, 1.0f)
            << kinds[i] << " is on its way: a copy left behind would be seen";
    }
    ASSERT_TRUE(run([&] {
        for (size_t i = 0; i < ids.size(); ++i)
            if (far_off(i) > 1.0f) return false;
        return true;
    })) << "the copies follow the host's creatures";

    // The client strikes each copy down as soon as it can be struck: the host decides, the kill is the
    // client's. A blow that came when the host's creature could not be struck (a mole gone under
    // meanwhile) does nothing there, and the client strikes again.
    for (size_t i = 0; i < ids.size(); ++i) {
        SCOPED_TRACE(kinds[i]);
        ASSERT_TRUE(mine[i] && mine[i]->is_alive()) << "nothing but the client's blows killed it";
        const int before = a().gs->kills;
        int again = 0;
        ASSERT_TRUE(run([&] {
            if (!mine[i] || !mine[i]->is_alive()) return true;
            Enemy* c = a().copy(ids[i]);
            if (--again <= 0 && c && c->is_alive() && c->is_targetable() && c->state != Enemy::RISING) {
                a().use();
                c->hit(c->max_hp * 10.0, a().player->get_global_position(), c->get_global_position());
                again = 60;
            }
            return false;
        })) << "struck down";
        ASSERT_TRUE(run([&] { return a().gs->kills == before + 1; }));
        EXPECT_EQ(mine[i] ? mine[i]->last_attacker : 2, 2);
    }
    EXPECT_EQ(host().gs->kills, 0) << "none of them the host's";
}

// A client strikes a mole just as it goes under on the host, before the client has heard: the host
// has nothing to strike, and the blow gives the client no claim on the mole. When the host's player
// kills it later, the kill and the coins are the host's.
TEST_F(CreaturesFarNetTest, ABlowTheHostCouldNotLandClaimsNoKill) {
    host().use();
    // Within reach of the host's player: it comes up at once.
    auto* mole =
        dynamic_cast<MoleCrab*>(host().spawner->spawn_kind("mole", host().player->get_global_position() + Vec3(0, 0, 2.5f)));
    ASSERT_NE(mole, nullptr);
    const int id = mole->net_id;
    auto copy = [&] { return dynamic_cast<MoleCrab*>(a().copy(id)); };
    ASSERT_TRUE(pump([&] { return copy() && copy()->is_targetable() && mole->state == Enemy::CHASE; }));
    // It cannot walk and its player goes far off: 8 s after it came up it goes under.
    mole->speed = 0.0;
    host().player->set_position(mole->get_global_position() + Vec3(0, 0, -20));
    pace = 4.0;  // nothing but the streams travels meanwhile
    ASSERT_TRUE(pump([&] { return mole->burrowed; }));
    pace = 1.0;
    ASSERT_TRUE(copy()->is_targetable()) << "the client has not heard yet";
    const int refused = host().net->dropped;
    a().use();
    copy()->hit(3.0, a().player->get_global_position(), copy()->get_global_position());
    ASSERT_TRUE(pump([&] { return host().net->dropped > refused || mole->last_attacker != 0; })) << "the blow reached the host";
    EXPECT_DOUBLE_EQ(mole->hp, mole->max_hp) << "nothing is struck under the ground";

    // The host's player comes back: it comes up beside him and he kills it.
    host().use();
    host().player->set_position(mole->get_global_position() + Vec3(0, 0, -2.5f));
    ASSERT_TRUE(pump([&] { return mole->is_targetable() && mole->state != Enemy::RISING; }));
    host().use();
    mole->hit(mole->max_hp * 10.0, host().player->get_global_position(), mole->get_global_position());
    ASSERT_FALSE(mole->is_alive());
    // Read no more: it frees itself once it has fallen.
    ASSERT_TRUE(pump([&] {
        for (Peer* p : {&a(), &b()})
            if (Enemy* c = p->copy(id); c && c->is_alive()) return false;
        return true;
    }));
    EXPECT_EQ(host().gs->kills, 1) << "the host's blow, the host's kill";
    EXPECT_EQ(a().gs->kills, 0);
    EXPECT_EQ(b().gs->kills, 0);
    for (Peer* p : {&host(), &a(), &b()}) {
        EXPECT_GE(p->coins_of(1), 1);
        EXPECT_EQ(p->coins_of(2) + p->coins_of(3) + p->coins_of(-1), 0);
    }
}

// A client strikes one boar of a herd: the host angers it and its herd-mates, and every peer's copies
// show the herd charging.
TEST_F(CreaturesNetTest, ClientProvokesAHerdAndEveryoneSeesItCharge) {
    host().use();
    const Vec3 home(0, 2, 6);
    std::vector<Enemy*> herd;
    for (int k = 0; k < 3; ++k) {
        const float a = eng::TAU * static_cast<float>(k) / 3.0f;
        herd.push_back(Boar::spawn_wild(*host().spawner, home + Vec3(std::cos(a), 0.0f, std::sin(a)) * 2.5f, home, 0));
        ASSERT_NE(herd.back(), nullptr);
    }
    std::vector<int> ids;
    for (Enemy* e : herd) ids.push_back(e->net_id);
    auto mood = [&](Peer& p, int id) {
        auto* b = dynamic_cast<Beast*>(p.copy(id));
        return b ? static_cast<int>(b->mode) : -1;
    };
    ASSERT_TRUE(pump([&] {
        for (int id : ids)
            if (mood(a(), id) != Beast::CALM || mood(b(), id) != Beast::CALM) return false;
        return true;
    })) << "the herd grazes on every peer";
    EXPECT_FALSE(a().copy(ids[0])->turret_ok()) << "a calm copy is no turret's target";

    a().use();
    Enemy* struck = a().copy(ids[1]);
    struck->hit(1.0, a().player->get_global_position(), struck->get_global_position());
    ASSERT_TRUE(pump([&] {
        for (int id : ids)
            if (mood(host(), id) != Beast::ANGRY || mood(a(), id) != Beast::ANGRY || mood(b(), id) != Beast::ANGRY) return false;
        return true;
    })) << "the anger ran through the herd and reached every copy";
    EXPECT_EQ(herd[1]->last_attacker, 0) << "the hit was applied in the client's name and is spent";
    EXPECT_TRUE(a().copy(ids[0])->turret_ok());
    // They charge the host's player, the one within their leash; the copies follow.
    host().use();
    const float before = eng::flat_distance(herd[0]->get_global_position(), host().player->get_global_position());
    ASSERT_TRUE(pump([&] {
        return eng::flat_distance(a().copy(ids[0])->get_global_position(), host().player->get_global_position()) < before - 3.0f;
    }));
}

// The sea reaches a colony: the host alone picks its new place and tells the clients, whose colony and
// nests go to exactly that place; a client never moves one of its own accord.
TEST_F(CreaturesNetTest, TheHostMovesAColonyAndEveryPeerFollows) {
    std::vector<GullColony*> colonies;
    std::vector<Forage*> nests;
    for (Peer* p : {&host(), &a(), &b()}) {
        p->use();
        GullColony::register_handlers(*p->net);
        for (int i = 0; i < IslandMap::SIDE * IslandMap::SIDE; ++i)  // rising to the east
            p->island->heights[static_cast<size_t>(i)] = 0.5f + 0.05f * static_cast<float>(i % IslandMap::SIDE);
        const Vec3 at(-140.0f, p->island->height_at(Vec3(-140, 0, 10)), 10.0f);
        GullColony* c = GullColony::place(*p->world, 0, at);
        c->spots = std::make_shared<const std::vector<Vec3>>(GullColony::find_spots(*p->island));
        auto* nest = p->world->add<Forage>("gullnest");
        nest->offset = GullColony::nest_offset(1);
        nest->set_global_position(at + nest->offset);
        nest->full = false;
        c->nests.emplace_back(nest);
        colonies.push_back(c);
        nests.push_back(nest);
    }
    Flood::cur = colonies[0]->get_global_position().y - 0.2;
    a().use();
    EXPECT_FALSE(colonies[1]->host_move()) << "a client waits for the host's word";
    host().use();
    ASSERT_TRUE(colonies[0]->host_move());
    const Vec3 to = colonies[0]->get_global_position();
    EXPECT_GT(to.y, Flood::cur + 0.9);
    EXPECT_TRUE(pump([&] {
        for (size_t i = 1; i < colonies.size(); ++i)
            if (eng::flat_distance(colonies[i]->get_global_position(), to) > 1e-3f) return false;
        return true;
    })) << "every client's colony at the host's place";
    for (size_t i = 0; i < colonies.size(); ++i) {
        EXPECT_NEAR(colonies[i]->get_global_position().y, to.y, 1e-3f);
        const Vec3 n = to + nests[i]->offset;
        EXPECT_LT(glm::length(nests[i]->get_global_position() - Vec3(n.x, host().island->height_at(n), n.z)), 1e-3f);
        EXPECT_TRUE(nests[i]->full) << "full again at the new place";
    }
    Flood::cur = 0.0;
}
