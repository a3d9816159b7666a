// The shipyard between two peers in one process through the real relay: the host builds the yard,
// the client deposits through its window, the host's stage advances and both show it, and what the
// stage did not take comes back to the client.
#include <gtest/gtest.h>

#include <memory>

#include "engine/scene/scene_tree.h"
#include "game/build/build_mode.h"
#include "game/build/structure_kind.h"
#include "game/core/core_fixture.h"
#include "game/core/game_state.h"
#include "game/net/net.h"
#include "game/net/msg_voyage.h"
#include "game/replication/net_game.h"
#include "game/ui/ship_panel.h"
#include "game/voyage/shipyard.h"
#include "game/world/flood.h"
#include "net/game_peer.h"
#include "net/peers_fixture.h"

using namespace game;
using eng::Vec3;

namespace {

struct Peer : game_test::GamePeer {
    ShipPanel* panel = nullptr;

    using GamePeer::GamePeer;
    void start_run() {
        use();
        net->active = true;
        world = tree->get_root()->add<eng::Node3D>();
        gs->world = world;
        player = world->add<game_test::FakePlayer>();
        player->set_position({3, 0, 0});
        gs->set_player(player);
        ng = tree->get_root()->add<NetGame>();
        ng->register_handlers();
        ng->register_structure_handlers();
        Shipyard::register_net_handlers();
        ng->set_waiting(false);
        panel = tree->get_root()->add<ShipPanel>();
        use();
    }
    Shipyard* yard() const { return Shipyard::of(gs); }
};

class ShipNetTest : public nettest::PeersFixture<Peer> {
protected:
    void SetUp() override {
        ASSERT_TRUE(relay && relay->running());
        eng::UserDir::set_override(dir.str());
        Flood::cur = -5.0;
        StructureKind::set_make("shipyard", [] { return std::unique_ptr<Structure>(std::make_unique<Shipyard>()); });
        ASSERT_TRUE(meet(2, "Верфь"));
        host().start_run();
        guest().start_run();
    }
    void TearDown() override {
        leave_all();
        NetGame::inst = nullptr;
        StructureKind::set_make("shipyard", nullptr);
        eng::UserDir::set_override("");
    }
    Peer& host() { return *peers[0]; }
    Peer& guest() { return *peers[1]; }

    TempDir dir{"ship_net"};
};

}  // namespace

TEST_F(ShipNetTest, ClientsDepositAdvancesTheHostsStageAndBothShowIt) {
    host().use();
    EXPECT_EQ(BuildMode::host_build(1, "shipyard", Vec3(0.0f), 0.0f), "");
    ASSERT_TRUE(pump([&] { return guest().yard() != nullptr; }));

    // The guest carries more wood than the keel of two needs (45) and just the stone (15).
    guest().use();
    guest().gs->add_resource("wood", 50);
    guest().gs->add_resource("stone", 15);
    guest().panel->toggle();
    EXPECT_EQ(ShipPanel::offer(*guest().gs), (Cost{{"wood", 45}, {"stone", 15}}));
    guest().panel->give_all();
    EXPECT_EQ(guest().gs->wood, 5);
    EXPECT_EQ(guest().gs->ship_stage, 0) << "the guest waits for the host";

    ASSERT_TRUE(pump([&] { return host().gs->ship_stage == 1 && guest().gs->ship_stage == 1; }));
    EXPECT_EQ(host().yard()->shown(), 1);
    EXPECT_EQ(guest().yard()->shown(), 1);
    EXPECT_DOUBLE_EQ(guest().yard()->max_hp, 360.0);
    EXPECT_EQ(guest().panel->shown().title, "Этап 2 / 6: Корпус") << "the open window follows the host's state";

    // An offer of what no stage takes comes back whole, the host's state unchanged.
    guest().use();
    guest().gs->add_resource("ore", 2);
    guest().gs->spend(Cost{{"ore", 2}});
    guest().net->to_host(proto::msg::SHIP_GIVE, {{"offer", Cost{{"ore", 2}}.to_variant()}});
    ASSERT_TRUE(pump([&] { return guest().gs->ore == 2; }));
    EXPECT_EQ(host().gs->ship_stage, 1);
}
