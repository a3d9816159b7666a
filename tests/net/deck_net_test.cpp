// The deck weapons between two peers in one process through the real relay: the client asks for a
// cannon shot and a harpoon shot, the host fires them in the client's name (its kill), and the
// client sees each shot with the powder left.
#include <gtest/gtest.h>

#include <memory>

#include "engine/scene/scene_tree.h"
#include "game/net/net.h"
#include "game/net/msg_voyage.h"
#include "game/replication/net_game.h"
#include "game/voyage/cannon.h"
#include "game/voyage/harpoon.h"
#include "game/voyage/sea_foe.h"
#include "game/voyage/sea_run_fixture.h"
#include "game/voyage/voyage.h"
#include "game/world/flood.h"
#include "net/peers_fixture.h"
#include "net/sea_peer.h"

using namespace game;
using eng::Vec3;

namespace {

struct Peer : game_test::SeaPeer {
    Cannon* cannon = nullptr;
    Harpoon* harpoon = nullptr;

    using SeaPeer::SeaPeer;
    // A run at sea in the fight, the ship's weapons on a stand-in hull.
    void start_run() {
        begin_sea_run(false);
        Voyage::make_ship = [this](Voyage&, const Vec3& p, float) {
            auto* n = world->add<eng::Node3D>("Ship");
            n->set_global_position(p);
            return new game_test::StubShip(n);
        };
        voyage = tree->get_root()->add<Voyage>();
        use();
        voyage->apply_start(Vec3(0.0f), 0.0f);
        for (int i = 0; i < 100; ++i) tree->step_frame(1.0 / 30.0);
        Voyage::make_ship = nullptr;
        voyage->state = SeaVoyage::FIGHT;
        game_test::arm_deck(voyage->ship->node(), *voyage);
        cannon = voyage->cannon.get();
        harpoon = voyage->harpoon.get();
        voyage->powder = 2;
    }
};

class DeckNetTest : public nettest::PeersFixture<Peer> {
protected:
    void SetUp() override {
        ASSERT_TRUE(relay && relay->running());
        eng::UserDir::set_override(dir.str());
        Flood::cur = 0.0;
        // Game time no faster than real time, as in the game: the relay's delays are real time, while
        // the cannon reloads and the fight without a monster is won in game seconds. Frames as fast
        // as the loop could turn a relay that a busy machine held up for a second into half a
        // minute: the host had won the fight before the client's shots came, and refused them.
        pace = 1.0;
        ASSERT_TRUE(meet(2, "Палуба"));
        host().start_run();
        guest().start_run();
    }
    void TearDown() override {
        leave_all();
        NetGame::inst = nullptr;
        Voyage::inst.reset();
        ReplicationLink::make_live(nullptr);
        eng::UserDir::set_override("");
    }
    Peer& host() { return *peers[0]; }
    Peer& guest() { return *peers[1]; }

    TempDir dir{"deck_net"};
};

}  // namespace

TEST_F(DeckNetTest, ClientsShotsFireOnTheHostInItsName) {
    host().use();
    auto* tentacle = host().world->add<game_test::SeaFoe>("tentacle");
    tentacle->set_global_position(host().voyage->ship->node()->to_global(Vec3(4.0f, 0.0f, -0.8f)) * Vec3(1.0f, 0.0f, 1.0f));
    tentacle->hp = 40.0;

    guest().use();
    guest().net->to_host(proto::msg::CANNON);
    // The host's side is read as it fires: the tentacle it kills frees itself once it has fallen.
    ASSERT_TRUE(pump([&] { return !host().cannon->is_ready(); })) << "the host fires";
    EXPECT_EQ(host().voyage->powder, 1);
    EXPECT_FALSE(tentacle->is_alive());
    EXPECT_EQ(tentacle->last_attacker, guest().net->my_id) << "the client's kill";
    ASSERT_TRUE(pump([&] { return !guest().cannon->is_ready(); })) << "the host's shot replays on the client";
    EXPECT_EQ(guest().voyage->powder, 1);

    // A second tentacle for the harpoon, asked for while the cannon still reloads.
    host().use();
    auto* grab = host().world->add<game_test::SeaFoe>("grab");
    grab->set_global_position(host().voyage->ship->node()->to_global(Vec3(2.5f, 0.0f, 2.0f)) * Vec3(1.0f, 0.0f, 1.0f));
    guest().use();
    guest().net->to_host(proto::msg::CANNON);
    guest().net->to_host(proto::msg::HARPOON);
    ASSERT_TRUE(pump([&] { return !guest().harpoon->is_loaded(); }));
    EXPECT_DOUBLE_EQ(grab->hp, 500.0 - Harpoon::DMG_TENTACLE);
    EXPECT_EQ(host().voyage->powder, 1) << "the reloading cannon took nothing";
    EXPECT_EQ(guest().voyage->powder, 1);
}
