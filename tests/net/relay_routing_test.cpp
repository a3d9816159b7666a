// Game packets through the real relay: who gets a frame for each target, and with which prefix.
#include "net/relay_process.h"
#include "net/with_relay.h"
#include "net/test_peer.h"

#include <gtest/gtest.h>

#include <climits>

namespace nettest {
namespace {

struct Route {
    const char* name;
    int sender;           // 0..2 members (peers 1..3), 3 an outsider in no room
    std::int64_t target;  // written as a 32-bit little-endian prefix
    std::size_t size;     // whole frame, prefix included
    std::vector<int> gets; // indices of the players that must receive it
};

// gtest prints a parameter next to the test's name: the case's name, not its bytes.
void PrintTo(const Route& r, std::ostream* os) { *os << r.name; }

const std::vector<Route>& routes()
{
    static const std::vector<Route> table = {
        {"all_others", 0, 0, 40, {1, 2}},
        {"one_member", 0, 2, 40, {1}},
        {"all_but_one", 0, -2, 40, {2}},
        {"absent_member", 0, 9, 40, {}},
        {"self", 0, 1, 40, {}},
        {"all_but_absent", 0, -9, 40, {1, 2}},
        {"most_negative", 0, INT32_MIN, 40, {1, 2}},
        {"from_member_to_all", 1, 0, 40, {0, 2}},
        {"all_but_host", 2, -1, 40, {1}},
        {"member_to_self", 2, 3, 40, {}},
        {"prefix_only", 0, 0, 4, {1, 2}},
        {"too_short", 0, 0, 3, {}},
        {"empty", 1, 0, 0, {}},
        {"outsider", 3, 0, 40, {}},
        {"big", 1, 3, 1 << 20, {2}},
    };
    return table;
}

class RelayRouting : public WithRelay<::testing::TestWithParam<Route>> {};

TEST_P(RelayRouting, ReachesExactlyTheTargets)
{
    ASSERT_TRUE(relay->running());
    const Route& r = GetParam();
    auto players = make_room(relay->url(), 3, std::string("route-") + r.name);
    ASSERT_EQ(players.size(), 3u);
    players.push_back(std::make_unique<TestPeer>());
    ASSERT_TRUE(players.back()->connect(relay->url()));
    // Routing does not care whether the game has started.
    players[0]->send({{"t", "room_state"}, {"state", "playing"}, {"day", 1}});

    std::string body;
    for (std::size_t i = 4; i < r.size; ++i)
        body.push_back(static_cast<char>(i * 7 + 3));
    auto bytes = frame(static_cast<std::int32_t>(r.target), body);
    bytes.resize(r.size);
    players[static_cast<std::size_t>(r.sender)]->send_binary(bytes);

    std::vector<TestPeer*> all;
    for (auto& p : players)
        all.push_back(p.get());
    const auto got = settle(all);
    ASSERT_TRUE(got);
    const auto expected = frame(r.sender + 1, body);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("player " + std::to_string(i));
        const auto& inbox = (*got)[static_cast<std::size_t>(i)];
        const bool wanted = std::find(r.gets.begin(), r.gets.end(), i) != r.gets.end();
        ASSERT_EQ(inbox.size(), wanted ? 1u : 0u);
        if (wanted) {
            EXPECT_EQ(inbox[0].kind, eng::WebSocketClient::Kind::BINARY);
            EXPECT_TRUE(inbox[0].data == expected) << "the sender's id replaces the target, the body is untouched";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, RelayRouting, ::testing::ValuesIn(routes()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RelayRoutingOrder, TextAndBinaryKeepTheirOrder)
{
    RelayProcess relay;
    ASSERT_TRUE(relay.running());
    auto players = make_room(relay.url(), 2, "order");
    ASSERT_EQ(players.size(), 2u);
    // Interleaved without waiting: the look message and the packets come out in the order they went in.
    auto& ws = players[1]->ws();
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(ws.send_binary(frame(0, "n" + std::to_string(i))));
        if (i == 25) {
            ASSERT_TRUE(ws.send_text(R"({"t":"look","look":[4,4,4]})"));
        }
    }
    players[1]->flush();
    const auto got = settle({players[0].get(), players[1].get()});
    ASSERT_TRUE(got);
    const auto& inbox = (*got)[0];
    ASSERT_EQ(inbox.size(), 51u);
    for (std::size_t i = 0, n = 0; i < inbox.size(); ++i) {
        if (i == 26) {
            EXPECT_EQ(inbox[i].kind, eng::WebSocketClient::Kind::TEXT);
            EXPECT_EQ(inbox[i].text(), R"({"look":[4,4,4],"peer":2,"t":"peer_look"})");
            continue;
        }
        EXPECT_TRUE(inbox[i].data == frame(2, "n" + std::to_string(n++))) << i;
    }
    EXPECT_TRUE((*got)[1].empty());
}

} // namespace
} // namespace nettest
