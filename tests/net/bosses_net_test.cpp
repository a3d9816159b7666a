// Boss nights between a host and a client through the real relay: the night's plan brings the boss, the
// client's copy fights as the host's boss does (its shield judged by the client's own blows, its mode and
// warning from the snapshots), and each player takes its own trophy from the kill; a boss alive at dawn
// leaves on both peers with its banner after the dawn's report.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/scene/scene_tree.h"
#include "game/core/core_fixture.h"
#include "game/core/game_state.h"
#include "game/creatures/enemy_spawner.h"
#include "game/creatures/great_mole.h"
#include "game/creatures/king_crab.h"
#include "game/gather/log3d.h"
#include "game/net/net.h"
#include "game/replication/net_game.h"
#include "game/replication/remote_player.h"
#include "game/world/flood.h"
#include "net/game_peer.h"
#include "net/peers_fixture.h"

using namespace game;
using eng::Vec3;

namespace {

using game_test::FlatIsland;

struct Peer : game_test::SpawnerPeer {
    std::vector<std::string> banners;

    explicit Peer(const std::string& server) : SpawnerPeer(server) { use(); }
    void start_run(int other, int day) {
        use();
        net->active = true;
        gs->day = day;
        gs->set_island(tree->get_root()->add<FlatIsland>());
        world = tree->get_root()->add<eng::Node3D>();
        gs->world = world;
        player = world->add<game_test::FakePlayer>();
        player->add_to_group("players");
        player->set_position({0, 2, 0});
        gs->set_player(player);
        gs->banner.connect(gs, [this](std::string t, std::string, eng::Color) { banners.push_back(t); });
        spawner = tree->get_root()->add<EnemySpawner>();
        ng = tree->get_root()->add<NetGame>();
        ng->register_enemy_handlers();
        ng->set_waiting(false);  // the run is under way: no load handshake here
        ng->make_avatar(other)->set_global_position({0.0f, 2, -60});
        use();
    }
    template <class T>
    T* boss() {
        use();
        for (eng::Node* n : tree->get_nodes_in_group("boss"))
            if (auto* b = dynamic_cast<T*>(n)) return b;
        return nullptr;
    }
    int own_coins() const {
        int n = 0;
        for (int i = 0; i < world->get_child_count(); ++i)
            if (auto* l = dynamic_cast<Log3D*>(world->get_child(i)); l && l->kind == "coins" && l->owner_peer == net->my_id) ++n;
        return n;
    }
    bool saw(const std::string& banner) const { return std::find(banners.begin(), banners.end(), banner) != banners.end(); }
};

class BossesNetTest : public nettest::PeersFixture<Peer> {
protected:
    void SetUp() override {
        ASSERT_TRUE(relay && relay->running());
        eng::UserDir::set_override(dir.str());
        Flood::cur = 0.0;
        ASSERT_TRUE(meet(2, "Босс"));
    }
    void TearDown() override {
        leave_all();
        NetGame::inst = nullptr;
        ReplicationLink::make_live(nullptr);
        EnemySpawner::inst.reset();
        eng::UserDir::set_override("");
    }
    void start(int day) {
        host().start_run(2, day);
        guest().start_run(1, day);
    }
    // The host's night: its plan, released at the spawner's pace until the boss of the night is out.
    template <class T>
    T* night_brings(const char* word) {
        host().use();
        EnemySpawner* sp = host().spawner;
        sp->plan_night(host().gs->day, true, 2, eng::Rng::global());
        EXPECT_EQ(std::count(sp->queue().begin(), sp->queue().end(), word), 1) << "once, whatever the team";
        // Only the boss: the rest of the night would crowd the test's flat island.
        sp->set_queue_for_test({word});
        T* b = nullptr;
        EXPECT_TRUE(pump([&] { return (b = host().boss<T>()) && guest().boss<T>(); }));
        // Out where the test wants it: 20 m ahead of the host's player, the guest's avatar far behind.
        host().use();
        if (b) b->set_global_position(Vec3(0.0f, b->get_global_position().y, 20.0f));
        return b;
    }
    Peer& host() { return *peers[0]; }
    Peer& guest() { return *peers[1]; }

    TempDir dir{"bosses_net"};
};

}  // namespace

TEST_F(BossesNetTest, KingCrabNightForTwo) {
    start(5);
    KingCrab* king = night_brings<KingCrab>("king");
    ASSERT_NE(king, nullptr);
    KingCrab* copy = guest().boss<KingCrab>();
    ASSERT_NE(copy, nullptr);
    EXPECT_DOUBLE_EQ(king->max_hp, 220.0 * 1.7) << "the team's strength, set by the king itself";
    EXPECT_DOUBLE_EQ(copy->max_hp, king->max_hp);
    EXPECT_TRUE(guest().saw("Краб-Король!"));
    // Up out of the sand and facing the host's player; the host holds it where it stands.
    host().use();
    king->speed = 0.0;
    king->set_charge_cooldown_for_test(1000.0);
    ASSERT_TRUE(pump([&] { return king->state == Enemy::CHASE && copy->state == Enemy::CHASE; }, 20.0));
    ASSERT_TRUE(pump([&] {
        return std::fabs(std::remainder(copy->get_rotation().y - king->get_rotation().y, 6.2831853f)) < 0.02f &&
               eng::flat_distance(copy->get_global_position(), king->get_global_position()) < 0.05f;
    }));

    // The guest strikes its copy from the front: the shield, judged on the guest, lets a fifth through.
    guest().use();
    const Vec3 front = copy->get_global_position() + copy->facing() * 3.0f;
    const double hp0 = king->hp;
    guest().use();
    copy->hit(20.0, front, copy->get_global_position() + Vec3(0, 1.5f, 1));
    ASSERT_TRUE(pump([&] { return king->hp < hp0; }));
    EXPECT_NEAR(hp0 - king->hp, 4.0, 1e-6);

    // Dazed on the host: the copy shows it open, and the same blow does its whole damage.
    host().use();
    king->enter_for_test(KingCrab::DAZED, 30.0);
    ASSERT_TRUE(pump([&] { return copy->boss_status() == "ОТКРЫТ!"; }));
    const double hp1 = king->hp;
    guest().use();
    copy->hit(20.0, front, copy->get_global_position() + Vec3(0, 1.5f, 1));
    ASSERT_TRUE(pump([&] { return king->hp < hp1; }));
    EXPECT_NEAR(hp1 - king->hp, 20.0, 1e-6);

    // The guest's killing blow: the kill is the guest's; each player takes its own shell, armour and coins.
    guest().use();
    copy->hit(1000.0, front, copy->get_global_position() + Vec3(0, 1.5f, 1));
    // The host's king is read as it dies: it frees itself once it has fallen, maybe before the copy hears.
    ASSERT_TRUE(pump([&] { return !king->is_alive(); }));
    ASSERT_TRUE(pump([&] { return !copy->is_alive(); }));
    for (Peer* p : {&host(), &guest()}) {
        SCOPED_TRACE(p->net->my_id);
        EXPECT_EQ(p->gs->shells, 1);
        EXPECT_DOUBLE_EQ(p->gs->armor_mult, 0.8);
        EXPECT_GE(p->own_coins(), 8);
        EXPECT_TRUE(p->saw("Краб-Король повержен!"));
        EXPECT_EQ(p->boss<KingCrab>(), nullptr) << "off the boss bar";
    }
    EXPECT_EQ(guest().gs->kills, 1);
    EXPECT_EQ(host().gs->kills, 0);
}

TEST_F(BossesNetTest, GreatMoleNightForTwoLeavesAtDawn) {
    start(8);
    GreatMole* mole = night_brings<GreatMole>("bigmole");
    ASSERT_NE(mole, nullptr);
    const int id = mole->net_id;
    GreatMole* copy = guest().boss<GreatMole>();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->boss_status(), "под землёй");
    // It tunnels to the host's player and warns; the guest sees the warning from the snapshots, then the
    // eruption from "emole", and its copy is up where the host's is.
    ASSERT_TRUE(pump([&] { return copy->warning(); }, 30.0));
    EXPECT_TRUE(copy->burrowed);
    EXPECT_FALSE(copy->is_stuck());
    ASSERT_TRUE(pump([&] { return !mole->burrowed && !copy->burrowed; }));
    EXPECT_GT(host().player->hurts, 0) << "the eruption hurt the host's player";
    EXPECT_EQ(guest().player->hurts, 0) << "far off: the guest was not";
    ASSERT_TRUE(pump(
        [&] { return !copy->warning() && eng::flat_distance(copy->get_global_position(), mole->get_global_position()) < 0.5f; }));
    EXPECT_EQ(copy->boss_status(), "");

    // Dawn on both peers (the host's clock tells the guest): the dawn's report, then the mole's leaving.
    for (Peer* p : {&host(), &guest()}) {
        p->use();
        p->gs->banner.emit("Рассвет!", "Ты пережил ночь", eng::Color(1, 1, 1));
        p->gs->phase = GameState::DAWN;
        p->gs->phase_changed.emit(GameState::DAWN);
    }
    for (Peer* p : {&host(), &guest()}) {
        SCOPED_TRACE(p->net->my_id);
        const auto at = std::find(p->banners.begin(), p->banners.end(), "Великий Кротокраб зарылся глубоко");
        ASSERT_NE(at, p->banners.end());
        EXPECT_LT(std::find(p->banners.begin(), p->banners.end(), "Рассвет!"), at);
        EXPECT_EQ(p->boss<GreatMole>(), nullptr);
        EXPECT_EQ(p->gs->claws, 0) << "no trophy for a boss that left";
    }
    // It is freed as it goes: asked by its id, never through the pointer.
    ASSERT_TRUE(pump([&] { return host().boss<GreatMole>() == nullptr && !host().ng->creatures.of(id); }));
}
