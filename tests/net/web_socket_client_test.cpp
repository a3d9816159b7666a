// The engine's WebSocket client against the real relay: closing, limits and backpressure.
#include "net/relay_process.h"
#include "net/with_relay.h"
#include "net/test_peer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace nettest {
namespace {

using eng::WebSocketClient;

// Peers trade messages through one relay process that lives for the whole suite, so each test
// makes its own room or peer, and the room tests each pass a different label. Peer numbers start
// at 1, so room[1] is peer 2. A binary frame names its target when sent and its sender when
// received: frame(2, x) from room[0] arrives as frame(1, x).
class ClientOverRelay : public WithRelay<::testing::Test> {};

TEST_F(ClientOverRelay, CloseIsAHandshakeAndCountsAsLeave)
{
    auto room = make_room(relay->url(), 2, "client-close");
    ASSERT_EQ(room.size(), 2u);
    auto& ws = room[1]->ws();
    ws.close();
    EXPECT_EQ(ws.state(), WebSocketClient::State::CLOSING);
    EXPECT_FALSE(ws.send_text("{}"));
    EXPECT_TRUE(room[1]->wait_closed());
    EXPECT_TRUE(ws.last_error().empty()) << ws.last_error();
    EXPECT_EQ(room[0]->wait_json(), nlohmann::json({{"t", "peer_left"}, {"peer", 2}}));
}

TEST_F(ClientOverRelay, MessageOverTheLimitEndsTheConnectionButKeepsWhatCameBefore)
{
    // The room starts with one peer so that the second can join by hand with its own small limits.
    auto room = make_room(relay->url(), 1, "client-limit");
    ASSERT_EQ(room.size(), 1u);
    room[0]->send({{"t", "list"}, {"ver", "client-limit"}});
    const auto rooms = room[0]->wait_json();
    ASSERT_TRUE(rooms);
    WebSocketClient::Limits small;
    small.max_message_bytes = 1024;
    TestPeer member(small);
    ASSERT_TRUE(member.connect(relay->url()));
    member.send({{"t", "join"}, {"room", (*rooms)["rooms"][0]["id"]}, {"ver", "client-limit"}});
    // Takes the join reply off the inbox, so the binary frame is the next message read below.
    ASSERT_TRUE(member.wait_json());
    ASSERT_TRUE(room[0]->wait_json()); // peer_joined

    room[0]->send_binary(frame(2, "first"));
    room[0]->send_binary(frame(2, std::string(2000, 'x')));
    EXPECT_TRUE(member.wait_closed());
    EXPECT_FALSE(member.ws().last_error().empty());
    const auto m = member.wait(0.1);
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->data == frame(1, "first"));
    EXPECT_FALSE(member.wait(0.1));
}

TEST_F(ClientOverRelay, FullInboxPausesReadingWithoutLosingMessages)
{
    WebSocketClient::Limits tiny;
    tiny.max_queued = 4;
    auto room = make_room(relay->url(), 2, "client-inbox", tiny);
    ASSERT_EQ(room.size(), 2u);
    for (int i = 0; i < 20; ++i)
        room[0]->send_binary(frame(2, std::to_string(i)));
    auto& ws = room[1]->ws();
    // Polls without taking anything out, giving the client ample time to read past the cap of 4 if
    // it did not pause.
    for (int i = 0; i < 50; ++i) {
        ws.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(ws.pending(), 4u);
    // Each wait frees a slot, so reading resumes and all 20 arrive in order.
    for (int i = 0; i < 20; ++i) {
        const auto m = room[1]->wait();
        ASSERT_TRUE(m) << i;
        EXPECT_TRUE(m->data == frame(1, std::to_string(i))) << i;
    }
    EXPECT_EQ(ws.state(), WebSocketClient::State::OPEN);
}

TEST_F(ClientOverRelay, SendQueueIsBounded)
{
    WebSocketClient::Limits tiny;
    tiny.max_queued = 3;
    tiny.out_buffer_bytes = 1000;
    TestPeer peer(tiny);
    ASSERT_TRUE(peer.connect(relay->url()));
    auto& ws = peer.ws();
    EXPECT_FALSE(ws.send_text(std::string(5000, 'x'))) << "over the message limit";
    EXPECT_TRUE(ws.send_text(R"({"t":"ping","id":1})"));
    EXPECT_TRUE(ws.send_text(R"({"t":"ping","id":2})"));
    // 999 bytes would fit an empty queue, but the two 19-byte pings already waiting bring the
    // total to 1037, over 1000.
    EXPECT_FALSE(ws.send_text(std::string(999, ' '))) << "over the byte budget";
    // The refused messages took no slot, so this is the third of three.
    EXPECT_TRUE(ws.send_text(R"({"t":"ping","id":3})"));
    EXPECT_FALSE(ws.send_text(R"({"t":"ping","id":4})")) << "over the count";
    EXPECT_EQ(ws.last_error(), "send queue full");
    for (int id = 1; id <= 3; ++id)
        EXPECT_EQ(peer.wait_json(), nlohmann::json({{"t", "pong"}, {"id", id}}));
}

TEST_F(ClientOverRelay, ServerGoingAwayIsNoticed)
{
    // A relay of its own, because stopping the shared one would break the other tests.
    RelayProcess own;
    ASSERT_TRUE(own.running());
    TestPeer peer;
    ASSERT_TRUE(peer.connect(own.url()));
    own.stop();
    EXPECT_TRUE(peer.wait_closed());
    EXPECT_FALSE(peer.ws().last_error().empty());
}

} // namespace
} // namespace nettest
