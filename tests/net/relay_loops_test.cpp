// Members of one room served by different event loops of the relay (connections are dealt to the
// loops in turn, so the four players of a fresh room sit on four loops): order per sender, and
// leaving or closing while frames are still on their way.
#include "net/relay_process.h"
#include "net/test_peer.h"
#include "net/with_relay.h"

#include <gtest/gtest.h>

#include <map>

namespace nettest {
namespace {

using nlohmann::json;
using Kind = eng::WebSocketClient::Kind;

std::string body(int sender, int n) { return std::to_string(sender) + ":" + std::to_string(n); }

// Sends frames [from, to) to everybody without waiting for anything.
void burst(TestPeer& p, int sender, int from, int to)
{
    for (int n = from; n < to; ++n)
        ASSERT_TRUE(p.ws().send_binary(frame(0, body(sender, n))));
}

// The first `n` of the sender's numbered frames.
std::vector<std::string> start_of(int sender, std::size_t n)
{
    std::vector<std::string> out;
    for (std::size_t k = 0; k < n; ++k)
        out.push_back(body(sender, static_cast<int>(k)));
    return out;
}

// Frames per sender in arrival order, and how many frames came after the first text message of type `t`.
struct Inbox {
    std::map<int, std::vector<std::string>> frames;
    int frames_after_text = 0;
    bool saw_text = false;
};

Inbox sort_out(const std::vector<Message>& got, const std::string& t)
{
    Inbox in;
    for (const auto& m : got) {
        if (m.kind == Kind::TEXT) {
            in.saw_text = in.saw_text || json::parse(m.text()).value("t", "") == t;
            continue;
        }
        if (in.saw_text)
            ++in.frames_after_text;
        const int sender = m.data[0] | m.data[1] << 8;
        in.frames[sender].push_back(std::string(m.data.begin() + 4, m.data.end()));
    }
    return in;
}

std::vector<TestPeer*> peers_of(const std::vector<std::unique_ptr<TestPeer>>& room)
{
    std::vector<TestPeer*> out;
    for (const auto& p : room) {
        if (p)
            out.push_back(p.get());
    }
    return out;
}

class RelayLoops : public WithRelay<> {};

TEST_F(RelayLoops, EverySenderKeepsItsOrderAtEveryReceiver)
{
    auto room = make_room(relay->url(), 4, "loops-order");
    ASSERT_EQ(room.size(), 4u);
    constexpr int COUNT = 200;
    // All four at once, interleaved, with a look change in the middle of the host's burst.
    for (int n = 0; n < COUNT; ++n) {
        for (int s = 0; s < 4; ++s)
            ASSERT_TRUE(room[static_cast<std::size_t>(s)]->ws().send_binary(frame(0, body(s + 1, n))));
        if (n == COUNT / 2) {
            ASSERT_TRUE(room[0]->ws().send_text(R"({"t":"look","look":[7,7,7]})"));
        }
    }
    const auto got = settle(peers_of(room));
    ASSERT_TRUE(got);
    for (int r = 0; r < 4; ++r) {
        SCOPED_TRACE("receiver " + std::to_string(r + 1));
        const auto in = sort_out((*got)[static_cast<std::size_t>(r)], "peer_look");
        EXPECT_EQ(in.frames.size(), 3u);
        for (int s = 1; s <= 4; ++s) {
            if (s != r + 1) {
                EXPECT_EQ(in.frames.at(s), start_of(s, COUNT)) << "from " << s;
            }
        }
        if (r != 0) {
            EXPECT_TRUE(in.saw_text);
            // The host's frames after the look change all come after the message about it.
            const auto& all = (*got)[static_cast<std::size_t>(r)];
            int host_after = 0;
            bool seen = false;
            for (const auto& m : all) {
                if (m.kind == Kind::TEXT)
                    seen = true;
                else if (seen && m.data[0] == 1)
                    ++host_after;
            }
            EXPECT_EQ(host_after, COUNT - COUNT / 2 - 1);
        }
    }
}

TEST_F(RelayLoops, LeavingWhileFramesAreOnTheirWay)
{
    struct Case {
        const char* name;
        int leaver;        // index in the room
        bool drop_socket;  // gone without a word instead of "leave"
    };
    const std::vector<Case> cases = {
        {"member_leaves", 2, false},
        {"member_socket_closes", 2, true},
        {"host_leaves", 0, false},
        {"host_socket_closes", 0, true},
    };
    constexpr int COUNT = 150;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto room = make_room(relay->url(), 4, std::string("loops-") + c.name);
        ASSERT_EQ(room.size(), 4u);
        const bool host = c.leaver == 0;
        const std::string gone = host ? "room_closed" : "peer_left";
        // Member 2 broadcasts; the leaver goes in the middle of it.
        burst(*room[1], 2, 0, COUNT / 2);
        if (c.drop_socket)
            room[static_cast<std::size_t>(c.leaver)].reset();
        else
            ASSERT_TRUE(room[static_cast<std::size_t>(c.leaver)]->ws().send_text(R"({"t":"leave"})"));
        burst(*room[1], 2, COUNT / 2, COUNT);
        // A closed socket reaches the relay on its own time: wait until everybody has heard of it.
        std::vector<std::vector<Message>> got(4);
        for (std::size_t i = 0; i < 4; ++i) {
            const std::string news = static_cast<int>(i) == c.leaver ? "left" : gone;
            while (room[i]) {
                auto m = room[i]->wait();
                ASSERT_TRUE(m) << "player " << i + 1 << " never heard " << news;
                const bool done = m->kind == Kind::TEXT && json::parse(m->text()).value("t", "") == news;
                got[i].push_back(std::move(*m));
                if (done)
                    break;
            }
        }
        const auto rest = settle(peers_of(room));
        ASSERT_TRUE(rest);
        for (std::size_t i = 0, k = 0; i < 4; ++i) {
            if (!room[i])
                continue;
            got[i].insert(got[i].end(), (*rest)[k].begin(), (*rest)[k].end());
            ++k;
        }
        for (int i = 0; i < 4; ++i) {
            if (!room[static_cast<std::size_t>(i)])
                continue;
            const auto& msgs = got[static_cast<std::size_t>(i)];
            if (i == 1 && !host)
                continue; // the sender gets only the news of the leaver
            SCOPED_TRACE("player " + std::to_string(i + 1));
            if (i == c.leaver) {
                // What reached the leaver is a start of the burst, and nothing follows its "left".
                auto in = sort_out(msgs, "left");
                EXPECT_TRUE(in.saw_text);
                EXPECT_EQ(in.frames_after_text, 0);
                const auto& f = in.frames[2];
                EXPECT_EQ(f, start_of(2, f.size()));
                continue;
            }
            auto in = sort_out(msgs, gone);
            EXPECT_TRUE(in.saw_text) << "no " << gone;
            if (host) {
                // The room is gone: the burst stops at "room_closed", and what came before is in order.
                EXPECT_EQ(in.frames_after_text, 0);
                if (i != 1) {
                    const auto& f = in.frames[2];
                    EXPECT_EQ(f, start_of(2, f.size()));
                }
            } else {
                EXPECT_EQ(in.frames.at(2), start_of(2, COUNT)) << "the others get the whole burst, in order";
            }
        }
    }
}

TEST_F(RelayLoops, HostLeavingRightAfterABroadcast)
{
    // The host's frames and its "leave" leave one loop in order: every member gets the whole burst,
    // then the room's end, then nothing of the room.
    auto room = make_room(relay->url(), 4, "loops-host-burst");
    ASSERT_EQ(room.size(), 4u);
    constexpr int COUNT = 150;
    burst(*room[0], 1, 0, COUNT);
    ASSERT_TRUE(room[0]->ws().send_text(R"({"t":"leave"})"));
    burst(*room[2], 3, 0, 50); // a member's broadcast that the closing cuts short
    const auto got = settle(peers_of(room));
    ASSERT_TRUE(got);
    for (std::size_t i = 1; i < 4; ++i) {
        SCOPED_TRACE("player " + std::to_string(i + 1));
        auto in = sort_out((*got)[i], "room_closed");
        EXPECT_TRUE(in.saw_text);
        EXPECT_EQ(in.frames_after_text, 0);
        EXPECT_EQ(in.frames[1], start_of(1, COUNT));
        if (i != 2) {
            EXPECT_EQ(in.frames[3], start_of(3, in.frames[3].size()));
        }
    }
}

} // namespace
} // namespace nettest
