// The sea monster's tentacles between two peers in one process through the real relay: the client's
// copy follows the host's grab into its hold and its strong grip, learns and forgets a seizure, and
// dies severed when the host's tentacle is killed.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/scene/scene_tree.h"
#include "game/creatures/enemy_spawner.h"
#include "game/net/net.h"
#include "game/replication/net_game.h"
#include "game/voyage/kraken_tentacle.h"
#include "game/voyage/sea_run_fixture.h"
#include "game/voyage/voyage.h"
#include "game/world/flood.h"
#include "net/peers_fixture.h"
#include "net/sea_peer.h"

using namespace game;
using eng::Vec3;

namespace {

struct Peer : game_test::SeaPeer {
    using SeaPeer::SeaPeer;
    // A run at sea in the fight on a stand-in hull, with the spawner that makes the tentacles.
    void start_run() {
        begin_sea_run(true);
        Voyage::make_ship = [this](Voyage&, const Vec3& p, float) {
            auto* n = world->add<eng::Node3D>("Ship");
            n->set_global_position(p);
            return new game_test::StubShip(n);
        };
        voyage = tree->get_root()->add<Voyage>();
        use();
        voyage->apply_start(Vec3(0.0f, 0.0f, -500.0f), eng::PI);  // near the harbour: the ship stands
        for (int i = 0; i < 100; ++i) tree->step_frame(1.0 / 30.0);
        Voyage::make_ship = nullptr;
        voyage->state = SeaVoyage::FIGHT;
    }
    KrakenTentacle* copy(int id) {
        use();
        return ng ? dynamic_cast<KrakenTentacle*>(ng->creatures.of(id)) : nullptr;
    }
};

class TentaclesNetTest : public nettest::PeersFixture<Peer> {
protected:
    void SetUp() override {
        ASSERT_TRUE(relay && relay->running());
        eng::UserDir::set_override(dir.str());
        Flood::cur = 0.0;
        KrakenTentacle::add_kinds();
        // Game time no faster than real time, as in the game: the copies lag the host by the relay's
        // delay, which is real time, and the checks allow a fraction of a game second.
        pace = 1.0;
        ASSERT_TRUE(meet(2, "Щупальца"));
        host().start_run();
        guest().start_run();
    }
    void TearDown() override {
        leave_all();
        NetGame::inst = nullptr;
        Voyage::inst.reset();
        EnemySpawner::inst.reset();
        ReplicationLink::make_live(nullptr);
        eng::UserDir::set_override("");
    }
    Peer& host() { return *peers[0]; }
    Peer& guest() { return *peers[1]; }

    TempDir dir{"tentacles_net"};
};

}  // namespace

TEST_F(TentaclesNetTest, TheCopyFollowsHoldsLearnsSeizuresAndDiesSevered) {
    host().use();
    Voyage* v = host().voyage;
    const Vec3 at = v->flat_xf().xform(Vec3(1.45f + 1.1f, 0.0f, 0.0f));
    KrakenTentacle* grab = KrakenTentacle::spawn("grab", at, -eng::PI * 0.5f + v->yaw, 1, true);
    ASSERT_NE(grab, nullptr);
    const int id = grab->net_id;
    ASSERT_GT(id, 0);
    ASSERT_TRUE(pump([&] { return guest().copy(id) != nullptr; }));
    KrakenTentacle* copy = guest().copy(id);
    EXPECT_TRUE(copy->grab) << "made from the kind word";
    EXPECT_NEAR(copy->max_hp, grab->max_hp, 1e-6) << "two players' hit points";
    EXPECT_NEAR(std::remainder(copy->get_rotation().y - grab->get_rotation().y, 6.2831853f), 0.0f, 0.05f)
        << "announced facing the ship";

    // The copy takes its pose and the hold from the snapshots, up to the strong grip.
    ASSERT_TRUE(pump([&] { return copy->pose == KrakenTentacle::HOLD; }));
    ASSERT_TRUE(pump([&] { return grab->strong && copy->strong; }));
    EXPECT_NEAR(copy->hold_t, grab->hold_t, 0.5);

    // A seizure and its quiet end reach the client.
    host().use();
    v->host_seize(grab, 2);
    ASSERT_TRUE(pump([&] { return guest().voyage->is_seized(2); }));
    host().use();
    v->host_unseize(2, false, 1.0, true);
    ASSERT_TRUE(pump([&] { return !guest().voyage->is_seized(2); }));

    // Killed on the host: the copy dies too and its end flies off on the client.
    host().use();
    grab->hit(grab->hp + 1.0, v->pos, grab->aim_point());
    ASSERT_FALSE(grab->is_alive());
    ASSERT_TRUE(pump([&] { return !copy->is_alive(); }));
    EXPECT_NE(copy->severed_piece(), nullptr);
    EXPECT_FALSE(copy->is_in_group("tentacles"));
}
