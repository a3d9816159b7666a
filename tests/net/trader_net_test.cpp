// The trader between two peers in one process through the real relay: the host's trader arrives and
// the client sees him moored with the host's stock; the client buys, the host decides, and both see
// the stock fall while the client alone gets the good.
#include <gtest/gtest.h>

#include "game/net/net.h"
#include "game/replication/net_game.h"
#include "game/trade/trader_fixture.h"
#include "game/core/game_state.h"
#include "net/game_peer.h"
#include "net/peers_fixture.h"

using namespace game;

namespace {

struct Peer : game_test::GamePeer {
    Merchant* trader = nullptr;
    DayCycle* cycle = nullptr;

    using GamePeer::GamePeer;
    ~Peer() {
        if (!tree) return;
        use();
        tree.reset();
    }
    void use() {
        GamePeer::use();
        Merchant::inst = trader;
    }
    void start_run() {
        use();
        net->active = true;
        world = tree->get_root()->add<eng::Node3D>();
        gs->world = world;
        gs->set_island(world->add<game_test::RoundIsland>());
        gs->set_camp(world->add<eng::Node3D>(), nullptr);
        cycle = tree->get_root()->add<DayCycle>();
        cycle->set_process(false);
        gs->set_cycle(cycle);
        gs->day = 3;
        gs->phase = cycle->phase = GameState::DAY;
        cycle->t = Merchant::ARRIVE_AT - 0.5;
        player = world->add<game_test::FakePlayer>();
        gs->set_player(player);
        ng = tree->get_root()->add<NetGame>();
        ng->register_handlers();
        Merchant::register_net_handlers(*net);
        ng->set_waiting(false);
        trader = tree->get_root()->add<Merchant>();
        use();
    }
};

class TraderNetTest : public nettest::PeersFixture<Peer> {
protected:
    void SetUp() override {
        ASSERT_TRUE(relay && relay->running());
        eng::UserDir::set_override(dir.str());
        Flood::cur = 0.0;
        ASSERT_TRUE(meet(2, "Сава"));
        host().start_run();
        guest().start_run();
    }
    void TearDown() override {
        leave_all();
        NetGame::inst = nullptr;
        Merchant::inst.reset();
        eng::UserDir::set_override("");
    }
    Peer& host() { return *peers[0]; }
    Peer& guest() { return *peers[1]; }

    TempDir dir{"trader_net"};
};

}  // namespace

TEST_F(TraderNetTest, ClientBuysFromTheHostsStockAndBothSeeItFall) {
    // The host's clock reaches 40 s: the trader comes, and the client learns of him.
    host().use();
    host().cycle->t = Merchant::ARRIVE_AT;
    ASSERT_TRUE(pump([&] { return host().trader->present && guest().trader->present; }));
    const int stocked = host().trader->stock.get("bandage");
    EXPECT_GE(stocked, 4) << "two players: two more bandages";
    EXPECT_EQ(guest().trader->stock, host().trader->stock);
    EXPECT_EQ(guest().trader->pos, host().trader->pos);
    EXPECT_EQ(guest().trader->visit, 3);
    ASSERT_NE(guest().trader->boat.get(), nullptr) << "the client's own boat sails in";

    guest().use();
    guest().gs->coins = 30;
    ASSERT_EQ(guest().trader->buy_problem("bandage"), "");
    ASSERT_TRUE(guest().trader->buy("bandage"));
    EXPECT_EQ(guest().gs->coins, 18) << "12 coins online, paid at once";
    ASSERT_TRUE(pump([&] {
        return guest().gs->bandages == 1 && host().trader->stock.get("bandage") == stocked - 1 &&
               guest().trader->stock.get("bandage") == stocked - 1;
    }));
    EXPECT_EQ(host().gs->bandages, 0) << "the good is the buyer's alone";
    EXPECT_EQ(host().gs->coins, 0);
    EXPECT_EQ(guest().gs->coins, 18);

    // Powder bought by the client fills the shared hold, which the host keeps and sends.
    if (host().trader->stock.get("powder") > 0) {
        guest().use();
        guest().gs->coins = 60;
        ASSERT_EQ(guest().trader->buy_problem("powder"), "");
        ASSERT_TRUE(guest().trader->buy("powder"));
        ASSERT_TRUE(pump([&] { return host().gs->ship_powder == 1 && guest().gs->ship_powder == 1; }));
    }
}
