// Two members through the real relay: one's moves and swings drive the other's figure of it.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "game/net/net.h"
#include "game/replication/net_game.h"
#include "game/replication/remote_player.h"
#include "game/player/player_fixture.h"
#include "game/core/game_state.h"
#include "net/with_relay.h"

using eng::Vec3;
using game::Net;

namespace {

class NetPlayersTest : public nettest::WithRelay<game_test::PlayerFixture> {
protected:
    void SetUp() override {
        PlayerFixture::SetUp();
        ASSERT_TRUE(relay && relay->running());
        settings->set_v("server", relay->url());
        host = std::make_unique<Net>();  // after the run's own Net, which stays the one the game asks
    }
    // Frames of the run (its own Net included) and of the host's Net until `done` or 5 real seconds.
    bool pump(const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end) {
            step();
            host->_process(DT);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    std::unique_ptr<Net> host;
};

}  // namespace

TEST_F(NetPlayersTest, MovesAndSwingsReachTheOtherMembersFigure) {
    host->create_room("Вдвоём");
    ASSERT_TRUE(pump([&] { return host->in_room; }));
    net->join_room(host->room_id);
    ASSERT_TRUE(pump([&] { return net->in_room && host->peers.size() == 2; }));
    ASSERT_EQ(net->my_id, 2);

    // The host answers the client's load and hands every state and swing it gets back as its own, so
    // the client's figure of the host shows what the client's player did, both ways through the relay.
    std::vector<eng::Array> states, swings;
    host->on("loaded", [&](int, const eng::Array&) { host->to_all("go"); });
    host->on("p", [&](int from, const eng::Array& a) {
        EXPECT_EQ(from, 2);
        states.push_back(a);
        host->send_unchecked(0, "p", a);  // handed back as it came
    });
    host->on("sw", [&](int from, const eng::Array& a) {
        EXPECT_EQ(from, 2);
        swings.push_back(a);
        host->send_unchecked(0, "sw", a);
    });

    net->active = true;  // the game scene's run
    auto* ng = tree->get_root()->add<game::NetGame>();
    ng->setup(nullptr);
    ASSERT_EQ(ng->puppets.size(), 1u);
    game::RemotePlayer* figure = ng->puppets[1].get();
    ASSERT_NE(figure, nullptr);
    EXPECT_EQ(figure->nick, "Игрок");

    player->set_global_position(Vec3(6.0f, 0.01f, -4.0f));
    player->set_rotation(Vec3(0.0f, 1.2f, 0.0f));
    ASSERT_TRUE(pump([&] { return figure->has_state(); }));
    EXPECT_LT(glm::length(figure->get_global_position() - player->get_global_position()), 0.05f) << "placed at once";
    EXPECT_NEAR(figure->get_rotation().y, 1.2f, 0.05f);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back().size(), 7u);

    // A step of 3 m is walked, not jumped.
    player->set_global_position(Vec3(9.0f, 0.01f, -4.0f));
    bool between = false;
    ASSERT_TRUE(pump([&] {
        const float left = glm::length(figure->get_global_position() - player->get_global_position());
        between |= left > 0.1f && left < 2.9f;
        return left < 0.05f;
    }));
    EXPECT_TRUE(between);
    EXPECT_GT(states.size(), 2u) << "a stream of states";

    press("attack");
    step();
    release("attack");
    ASSERT_TRUE(pump([&] { return figure->swing_progress() >= 0.0; }));
    ASSERT_EQ(swings.size(), 1u);
    EXPECT_EQ(swings[0], (eng::Array{false}));

    net->leave_room();
    host->leave_room();
}
