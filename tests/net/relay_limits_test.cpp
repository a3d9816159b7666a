// The relay under bad input: it keeps serving everybody else, and closes only the offender.
#include "net/relay_process.h"
#include "net/test_peer.h"
#include "relay/limits.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace nettest {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

std::string deep_nesting(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(RelayLimits, MalformedControlMessagesAreIgnored)
{
    RelayProcess relay;
    ASSERT_TRUE(relay.running());
    auto room = make_room(relay.url(), 2, "bad-input");
    ASSERT_EQ(room.size(), 2u);
    const std::vector<std::string> junk = {
        "{", "", "[1,2]", "null", "42", "\"ping\"", "{}", "{\"t\":5}", "{\"t\":\"nope\"}", "{\"t\":null}",
        R"({"t":"create"})", R"({"t":"create","ver":7,"name":"x"})", R"({"t":"join","room":5,"ver":"x"})",
        R"({"t":"join","room":"abcdef"})", R"({"t":"ping"})", R"({"t":"ping","id":"7"})", R"({"t":"ping","id":1.5})",
        R"({"t":"kick","peer":"2"})", R"({"t":"kick"})", R"({"t":"kick","peer":2.0})", R"({"t":"room_state","state":5})",
        R"({"t":"room_state"})", R"({"t":"look"})", R"({"t":"list"})", R"({"t":"list","ver":[]})",
        R"({"t":"leave"} trailing)", "{\"t\":\"ping\",\"id\":1e400}", deep_nesting(100000),
        "{\"t\":\"kick\",\"peer\":" + deep_nesting(100000) + "}",
        // Too large or too deep to be read at all, however well formed.
        R"({"t":"create","ver":"bad-input","name":")" + std::string(100000, 'x') + "\"}",
        R"({"t":"create","ver":"bad-input","look":)" + deep_nesting(12) + "}"};
    for (int who = 0; who < 2; ++who) {
        for (const auto& text : junk)
            ASSERT_TRUE(room[static_cast<std::size_t>(who)]->ws().send_text(text));
        room[static_cast<std::size_t>(who)]->flush();
    }
    const auto got = settle({room[0].get(), room[1].get()});
    ASSERT_TRUE(got) << "the relay stopped answering";
    for (const auto& inbox : *got) {
        for (const auto& m : inbox)
            ADD_FAILURE() << "unexpected answer: " << m.text().substr(0, 200);
    }
    EXPECT_TRUE(relay.alive());
}

TEST(RelayLimits, FrameAtTheCapPassesALargerOneClosesThatConnectionOnly)
{
    RelayProcess relay;
    ASSERT_TRUE(relay.running());
    eng::WebSocketClient::Limits big;
    big.max_message_bytes = big.out_buffer_bytes = 8u << 20;
    auto room = make_room(relay.url(), 3, "oversize", big);
    ASSERT_EQ(room.size(), 3u);
    // A frame of exactly the cap passes the size limit and the rate limit.
    auto at_cap = frame(1, std::string((4u << 20) - 4, 'c'));
    room[1]->send_binary(at_cap);
    const auto got = room[0]->wait(5.0);
    ASSERT_TRUE(got);
    at_cap[0] = 2;
    EXPECT_TRUE(got->data == at_cap);
    room[2]->send_binary(std::vector<std::uint8_t>((4u << 20) + 1, 0));
    EXPECT_TRUE(room[2]->wait_closed());
    for (int i = 0; i < 2; ++i) {
        const auto left = room[static_cast<std::size_t>(i)]->wait_json();
        ASSERT_TRUE(left);
        EXPECT_EQ(*left, json({{"t", "peer_left"}, {"peer", 3}}));
    }
    room[1]->send_binary(frame(1, "still here"));
    const auto m = room[0]->wait();
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->data == frame(2, "still here"));
}

TEST(RelayLimits, FloodClosesTheFlooderOnly)
{
    RelayProcess relay;
    ASSERT_TRUE(relay.running());
    struct Flood {
        const char* name;
        int frames;
        std::size_t bytes;
        bool closes;
    };
    // 400 frames or 2 MiB a second are allowed, with room for one 4 MiB frame; the settle pings count
    // as frames too. A flood is sent until the relay throws the flooder out: on a slow machine (the
    // sanitizers) a fixed amount may take long enough to stay within the allowance.
    const std::vector<Flood> floods = {
        {"many_small", 20000, 8, true},
        {"few_large", 64, 1u << 20, true},
        {"under_both", 300, 1000, false},
    };
    for (const auto& f : floods) {
        SCOPED_TRACE(f.name);
        auto room = make_room(relay.url(), 3, std::string("flood-") + f.name);
        ASSERT_EQ(room.size(), 3u);
        auto& flooder = room[1]->ws();
        for (int i = 0; i < f.frames; ++i) {
            // Nobody is peer 9: the relay reads and counts these but forwards nothing.
            if (!flooder.send_binary(frame(9, std::string(f.bytes - 4, 'x'))))
                break; // already thrown out
            if (flooder.queued() > 100 || f.bytes > 64 * 1024)
                room[1]->flush();
        }
        room[1]->flush();
        if (f.closes) {
            EXPECT_TRUE(room[1]->wait_closed());
            for (std::size_t i : {0u, 2u})
                EXPECT_EQ(room[i]->wait_json(), json({{"t", "peer_left"}, {"peer", 2}}));
        }
        const auto got = settle({room[0].get(), room[2].get()});
        ASSERT_TRUE(got);
        EXPECT_TRUE((*got)[0].empty() && (*got)[1].empty());
        EXPECT_EQ(room[1]->ws().state() == eng::WebSocketClient::State::OPEN, !f.closes);
    }
}

TEST(RelayLimits, StalledRelayCountsFramesWhenTheyArrived)
{
    // Frames that piled up while the relay could not run are read in one burst; an honest sender
    // stays, one sending faster than the limit over the whole stall still goes.
    RelayProcess relay;
    ASSERT_TRUE(relay.running());
    auto room = make_room(relay.url(), 3, "stall");
    ASSERT_EQ(room.size(), 3u);
    kill(relay.pid(), SIGSTOP);
    const auto start = Clock::now();
    int sent = 0;
    for (auto now = start; now < start + std::chrono::milliseconds(1500); now = Clock::now()) {
        // 300 a second: under the limit, but 450 in all.
        const auto due = std::min<long>(450, std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count() * 3 / 10 + 1);
        for (; sent < due; ++sent)
            ASSERT_TRUE(room[1]->ws().send_binary(frame(9, "honest")));
        room[1]->ws().poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (int i = 0; i < 3000; ++i) {
        ASSERT_TRUE(room[2]->ws().send_binary(frame(9, "flood")));
        if (i % 500 == 0)
            room[2]->flush();
    }
    room[2]->flush();
    room[1]->flush();
    kill(relay.pid(), SIGCONT);
    EXPECT_TRUE(room[2]->wait_closed());
    for (std::size_t i : {0u, 1u})
        EXPECT_EQ(room[i]->wait_json(), json({{"t", "peer_left"}, {"peer", 3}}));
    const auto got = settle({room[0].get(), room[1].get()});
    ASSERT_TRUE(got);
    EXPECT_TRUE((*got)[0].empty() && (*got)[1].empty());
    EXPECT_EQ(room[1]->ws().state(), eng::WebSocketClient::State::OPEN);
}

TEST(RelayLimits, SendBudgetShedsTheSlowestReaderFirst)
{
    // Two members never read; one is sent eight times as much. Past the budget of all send queues
    // together the one with the larger queue goes, the other stays.
    RelayProcess relay({"--send-budget-mib", "1"});
    ASSERT_TRUE(relay.running());
    auto room = make_room(relay.url(), 4, "budget");
    ASSERT_EQ(room.size(), 4u);
    const std::string chunk(256 * 1024, 'b');
    const auto start = Clock::now();
    std::vector<int> gone; // peers the senders heard leave, in order
    for (int n = 0; gone.empty() && Clock::now() - start < std::chrono::seconds(15); ++n) {
        // Six a second each, under the rate limit.
        ASSERT_TRUE(room[0]->ws().send_binary(frame(3, chunk)));
        ASSERT_TRUE(room[1]->ws().send_binary(frame(3, chunk)));
        ASSERT_TRUE(room[0]->ws().send_binary(frame(4, chunk.substr(0, chunk.size() / 4))));
        const auto until = Clock::now() + std::chrono::milliseconds(166);
        while (Clock::now() < until) {
            for (std::size_t s : {0u, 1u}) {
                room[s]->ws().poll();
                Message m;
                while (room[s]->ws().next(m)) {
                    if (m.kind == eng::WebSocketClient::Kind::TEXT && s == 0)
                        gone.push_back(json::parse(m.text()).value("peer", 0));
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    ASSERT_FALSE(gone.empty()) << "nobody was shed";
    EXPECT_EQ(gone, std::vector<int>{3});
    EXPECT_EQ(room[0]->ws().state(), eng::WebSocketClient::State::OPEN);
    EXPECT_EQ(room[1]->ws().state(), eng::WebSocketClient::State::OPEN);
}

TEST(RelayLimits, RoomListIsRateLimitedPerConnection)
{
    RelayProcess relay;
    ASSERT_TRUE(relay.running());
    TestPeer asker, other;
    ASSERT_TRUE(asker.connect(relay.url()));
    ASSERT_TRUE(other.connect(relay.url()));
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(asker.ws().send_text(R"({"t":"list","ver":"x"})"));
    asker.flush();
    const auto got = asker.barrier();
    ASSERT_TRUE(got);
    // A few at once (one more may have refilled meanwhile), the rest ignored; others are not affected.
    EXPECT_GE(got->size(), static_cast<std::size_t>(relay::LIST_BURST));
    EXPECT_LE(got->size(), static_cast<std::size_t>(relay::LIST_BURST) + 1);
    other.send({{"t", "list"}, {"ver", "x"}});
    EXPECT_EQ(other.wait_json(), json({{"t", "rooms"}, {"rooms", json::array()}}));
}

// One address holds at most its cap of connections, and so of rooms (a connection holds one); a
// closed one gives its slot back.
TEST(RelayLimits, ConnectionsFromOneAddressAreCapped) {
    RelayProcess relay({"--per-address", "3"});
    ASSERT_TRUE(relay.running());
    std::vector<std::unique_ptr<TestPeer>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<TestPeer>());
        ASSERT_TRUE(held.back()->connect(relay.url())) << i;
    }
    TestPeer fourth;
    EXPECT_FALSE(fourth.connect(relay.url(), 1.0)) << "over the cap";
    held[2]->send({{"t", "list"}, {"ver", "x"}});
    EXPECT_TRUE(held[2]->wait_json()) << "the others are served";
    held.erase(held.begin());
    bool again = false;
    for (int i = 0; i < 50 && !again; ++i) {  // once the relay has seen the close
        TestPeer next;
        again = next.connect(relay.url(), 1.0);
        if (!again) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(again);
}

TEST(RelayLimits, SilentConnectionIsClosedAfterTheIdleTimeout)
{
    RelayProcess relay({"--idle-timeout", "0.4"});
    ASSERT_TRUE(relay.running());
    auto room = make_room(relay.url(), 2, "idle");
    ASSERT_EQ(room.size(), 2u);
    const auto start = Clock::now();
    // The host keeps pinging, the member stays silent.
    std::vector<Message> host_got;
    while (room[1]->ws().state() == eng::WebSocketClient::State::OPEN && Clock::now() - start < std::chrono::seconds(3)) {
        auto got = room[0]->barrier();
        ASSERT_TRUE(got);
        host_got.insert(host_got.end(), got->begin(), got->end());
        room[1]->ws().poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const double waited = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_EQ(room[1]->ws().state(), eng::WebSocketClient::State::CLOSED);
    EXPECT_GT(waited, 0.3);
    EXPECT_LT(waited, 1.5);
    auto got = room[0]->barrier();
    ASSERT_TRUE(got);
    host_got.insert(host_got.end(), got->begin(), got->end());
    if (host_got.empty()) { // the closed socket and the news of it come from different loops
        auto left = room[0]->wait();
        ASSERT_TRUE(left);
        host_got.push_back(std::move(*left));
    }
    ASSERT_EQ(host_got.size(), 1u);
    EXPECT_EQ(host_got[0].text(), R"({"peer":2,"t":"peer_left"})");
    EXPECT_EQ(room[0]->ws().state(), eng::WebSocketClient::State::OPEN);
}

} // namespace
} // namespace nettest
