// Connection failures of the polled WebSocket client and hostile servers; the relay is tested in tests/net.
#include "engine/net/web_socket_client.h"
#include "engine/net/scripted_server.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace {

using eng::WebSocketClient;
using nettest::ScriptedServer;
using Clock = std::chrono::steady_clock;
using State = WebSocketClient::State;

// A loopback TCP socket bound to a free port; listening or not.
struct LocalSocket {
    explicit LocalSocket(bool listening)
    {
        fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        socklen_t len = sizeof(addr);
        // The bind asked for port 0, so the port the system chose has to be read back.
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        if (listening)
            listen(fd, 8); // accepts into the backlog, never answers the handshake
    }
    ~LocalSocket() { close(fd); }
    std::string url() const { return "ws://127.0.0.1:" + std::to_string(port) + "/"; }
    int fd = -1;
    int port = 0;
};

// Polls once a "frame" until `done` or a generous deadline (a guard against hanging, not a timing check).
bool poll_until(WebSocketClient& ws, const std::function<bool()>& done, double seconds = 10.0)
{
    // The steady clock keeps the deadline right even if the system time is changed during a run.
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < until) {
        // Polling comes before the test, so `done` sees the state this poll produced and is asked
        // at least once. A false result means the deadline passed.
        ws.poll();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

bool poll_until_closed(WebSocketClient& ws, double seconds)
{
    return poll_until(ws, [&ws] { return ws.state() == State::CLOSED; }, seconds);
}

// A name other than "localhost" that /etc/hosts gives a 127.x.x.x address, with that address.
std::pair<std::string, std::string> loopback_name()
{
    // A file that cannot be opened simply yields no lines, and the caller gets two empty strings.
    std::ifstream hosts("/etc/hosts");
    std::string line;
    while (std::getline(hosts, line)) {
        std::istringstream in(line.substr(0, line.find('#')));
        std::string addr, name;
        if (!(in >> addr) || addr.rfind("127.", 0) != 0)
            continue;
        while (in >> name)
            if (name != "localhost")
                return {name, addr};
    }
    return {};
}

TEST(WebSocketClient, UnusableUrlsFailAtOnce)
{
    // Unsupported schemes come first, then malformed hosts, then ports that are zero, too large by
    // one, empty or not a number, then broken brackets and a missing host. All of them have to be
    // refused by connect itself, without a poll.
    const char* urls[] = {"",
                          "http://127.0.0.1:7777/",
                          "wss://127.0.0.1:7777/",
                          "ws://bad host:7777/",
                          "ws://user@host:7777/",
                          "ws://[relay.example.org]:7777/",
                          "ws://127.0.0.1:0/",
                          "ws://127.0.0.1:65536/",
                          "ws://127.0.0.1:/",
                          "ws://127.0.0.1:77x7/",
                          "ws://[::1/",
                          "ws://[::1]x/",
                          "ws:///path"};
    for (const char* url : urls) {
        WebSocketClient ws;
        EXPECT_FALSE(ws.connect(url)) << url;
        EXPECT_EQ(ws.state(), WebSocketClient::State::CLOSED) << url;
        EXPECT_FALSE(ws.last_error().empty()) << url;
    }
}

TEST(WebSocketClient, RefusedConnectionEndsClosedWithAReason)
{
    int port = 0;
    {
        // The inner scope closes the socket before the port is used: the system has just handed
        // out a free port and now nobody listens on it, so connecting is refused.
        LocalSocket unused(false);
        port = unused.port;
    }
    WebSocketClient ws;
    // True means only that an attempt has started; the refusal arrives later, through poll.
    ASSERT_TRUE(ws.connect("ws://localhost:" + std::to_string(port) + "/x", 2.0));
    EXPECT_EQ(ws.state(), WebSocketClient::State::CONNECTING);
    EXPECT_TRUE(poll_until_closed(ws, 2.0));
    EXPECT_FALSE(ws.last_error().empty());
    EXPECT_FALSE(ws.send_text("{}"));
}

TEST(WebSocketClient, SilentServerTimesOut)
{
    LocalSocket silent(true);
    WebSocketClient ws;
    const auto start = Clock::now();
    // The backlog completes the TCP connection, so this timeout has to cover the WebSocket
    // handshake and not just the connect.
    ASSERT_TRUE(ws.connect(silent.url(), 0.2));
    EXPECT_FALSE(ws.connect(silent.url(), 0.2)) << "one attempt at a time";
    EXPECT_TRUE(poll_until_closed(ws, 2.0));
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_EQ(ws.last_error(), "timed out");
    // The lower bound sits just under the 0.2 s asked for, to show that the client really waited.
    // The upper one is loose enough for a busy machine.
    EXPECT_GE(took, 0.19);
    EXPECT_LT(took, 1.0);
    // A failed attempt leaves the client ready for the next one.
    ASSERT_TRUE(ws.connect(silent.url(), 0.1));
    EXPECT_TRUE(poll_until_closed(ws, 2.0));
}

TEST(WebSocketClient, CloseWhileConnectingDropsTheAttempt)
{
    LocalSocket silent(true);
    WebSocketClient ws;
    ASSERT_TRUE(ws.connect(silent.url(), 5.0));
    ws.poll();
    ws.close();
    EXPECT_EQ(ws.state(), WebSocketClient::State::CLOSED);
    // Closing on purpose is not a failure, so no reason is recorded.
    EXPECT_TRUE(ws.last_error().empty());
    ws.poll(); // the aborted handlers must not revive anything
    EXPECT_EQ(ws.state(), WebSocketClient::State::CLOSED);
    WebSocketClient::Message m;
    EXPECT_FALSE(ws.next(m));
}

TEST(WebSocketClient, HostNamesAreLookedUpWithoutBlockingAPoll)
{
    const auto [name, addr] = loopback_name();
    if (name.empty())
        GTEST_SKIP() << "no loopback name besides localhost in /etc/hosts";
    struct Case {
        std::string host;
        bool opens;
    };
    const Case cases[] = {
        {name, true},
        // Refused by the resolver itself (a label past 63 characters), so no query leaves the machine.
        {std::string(64, 'a') + ".invalid", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        ScriptedServer server(ScriptedServer::Script::SILENT, addr);
        WebSocketClient ws;
        // The overlong name passes too, since connect checks the form of the URL and leaves the
        // lookup to later polls. That is why the state is still CONNECTING on the next line, and
        // why failure shows up as "host not found" instead of a false return.
        ASSERT_TRUE(ws.connect("ws://" + c.host + ":" + std::to_string(server.port) + "/", 8.0));
        EXPECT_EQ(ws.state(), State::CONNECTING);
        ASSERT_TRUE(poll_until(ws, [&ws] { return ws.state() != State::CONNECTING; }));
        if (c.opens) {
            EXPECT_EQ(ws.state(), State::OPEN) << ws.last_error();
        } else {
            EXPECT_EQ(ws.state(), State::CLOSED);
            EXPECT_EQ(ws.last_error(), "host not found");
            EXPECT_TRUE(ws.connect("ws://127.0.0.1:" + std::to_string(server.port) + "/")) << "ready for the next";
        }
    }
}

TEST(WebSocketClient, APollTakesABoundedShareOfAFlood)
{
    struct Case {
        const char* name;
        WebSocketClient::Limits limits;
        int count;
        std::size_t size;
        std::size_t max_bytes_a_poll;    // taken in by one poll
        std::size_t max_messages_a_poll;
    };
    WebSocketClient::Limits bytes;
    bytes.max_poll_bytes = 1u << 20;
    bytes.max_inbox_bytes = 3u << 20;
    bytes.max_poll_seconds = 10.0;  // only the bytes bound
    WebSocketClient::Limits steps;
    steps.max_poll_seconds = 0.0;   // one step of work a poll
    // In the first case the byte limit adds up to 1.75 MiB, which has room for three whole 512 KiB
    // messages, hence 3. The flood is 12 MiB in total, four times the inbox cap, so the client has
    // to stop reading and resume for everything to arrive.
    const Case cases[] = {
        // The budget, the piece that crosses it, and the rest of a message begun in an earlier poll.
        {"byte budget and inbox cap", bytes, 24, 512u << 10, (1u << 20) + (256u << 10) + (512u << 10), 3},
        {"time budget", steps, 300, 1024, 1024, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(ScriptedServer::Script::FLOOD, "127.0.0.1", c.count, c.size);
        WebSocketClient ws(c.limits);
        ASSERT_TRUE(ws.connect("ws://127.0.0.1:" + std::to_string(server.port) + "/"));
        ASSERT_TRUE(poll_until(ws, [&ws] { return ws.state() != State::CONNECTING; }));
        int got = 0, polls = 0;
        std::size_t peak_inbox = 0, most_bytes = 0, most_messages = 0;
        bool intact = true;
        const auto until = Clock::now() + std::chrono::seconds(30);
        while (got < c.count && ws.state() == State::OPEN && Clock::now() < until) {
            // Taken right before the poll, with no call to next in between, so the differences
            // below are exactly what this one poll added.
            const std::size_t messages = ws.pending(), bytes = ws.pending_bytes();
            ws.poll();
            ++polls;
            most_bytes = std::max(most_bytes, ws.pending_bytes() - bytes);
            most_messages = std::max(most_messages, ws.pending() - messages);
            peak_inbox = std::max(peak_inbox, ws.pending_bytes());
            // Leaving the inbox alone for four polls lets it grow toward its cap, which a reader
            // that emptied it each time would not exercise.
            if (polls % 4 == 0) { // the game takes its messages every few frames only
                WebSocketClient::Message m;
                while (ws.next(m)) {
                    // The sender fills message i with i % 251, so checking against `got` catches a
                    // lost or swapped message as well as a damaged one. The values wrap once in
                    // the 300-message case, where message 251 is 0 again.
                    intact = intact && m.kind == WebSocketClient::Kind::BINARY && m.data.size() == c.size &&
                             m.data.front() == ScriptedServer::fill(got) && m.data.back() == ScriptedServer::fill(got);
                    ++got;
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ASSERT_EQ(got, c.count) << ws.last_error();
        EXPECT_LE(most_bytes, c.max_bytes_a_poll);
        EXPECT_LE(most_messages, c.max_messages_a_poll);
        EXPECT_TRUE(intact) << "every message whole and in order";
        // The inbox may pass its cap by what a single poll takes in: 3 MiB + 1.75 MiB in the first
        // case.
        EXPECT_LE(peak_inbox, c.limits.max_inbox_bytes + c.max_bytes_a_poll);
        // The work must really have been spread out: at least 24 / 3 = 8 polls in the first case
        // and 300 in the second.
        EXPECT_GE(polls, c.count / static_cast<int>(c.max_messages_a_poll));
    }
}

TEST(WebSocketClient, ADeadServerEndsTheConnection)
{
    struct Case {
        const char* name;
        ScriptedServer::Script script;
        WebSocketClient::Limits limits;
        bool closing_first;  // the close frame shows at once: sends stop before the socket is dropped
        const char* error;
    };
    WebSocketClient::Limits silent;
    silent.idle_timeout_s = 0.4;
    WebSocketClient::Limits holding;
    holding.close_timeout_s = 0.3;
    holding.idle_timeout_s = 600.0;  // only the close timeout can end it
    // A null error means that a reason must be given but its wording is left open.
    const Case cases[] = {
        {"silent without closing TCP", ScriptedServer::Script::SILENT, silent, false, nullptr},
        {"close, then holds the socket", ScriptedServer::Script::CLOSE_AND_HOLD, holding, true, "closed by the server"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer server(c.script);
        WebSocketClient ws(c.limits);
        ASSERT_TRUE(ws.connect("ws://127.0.0.1:" + std::to_string(server.port) + "/"));
        // Waits only for CONNECTING to end, without asking for OPEN: the close frame can follow so
        // closely on the handshake that the connection is already closing.
        ASSERT_TRUE(poll_until(ws, [&ws] { return ws.state() != State::CONNECTING; }));
        if (c.closing_first) {
            ASSERT_TRUE(poll_until(ws, [&ws] { return ws.state() != State::OPEN; }));
            EXPECT_FALSE(ws.send_text("{}")) << "nothing is sent into a closing connection";
        } else {
            // Sending succeeds although nobody will read it, so a successful send says nothing
            // about the server being alive.
            EXPECT_TRUE(ws.send_text("{}"));
        }
        ASSERT_TRUE(poll_until_closed(ws, 10.0)) << "still " << static_cast<int>(ws.state());
        if (c.error)
            EXPECT_EQ(ws.last_error(), c.error);
        else
            EXPECT_FALSE(ws.last_error().empty());
        EXPECT_FALSE(ws.send_text("{}"));
        WebSocketClient::Message m;
        // The greeting arrived before the timeout, and the client is CLOSED by now, so this reads
        // from the inbox of a finished connection.
        if (c.script == ScriptedServer::Script::SILENT) {
            ASSERT_TRUE(ws.next(m)) << "what came before stays readable";
            EXPECT_EQ(m.text(), "hi");
        }
    }
}

} // namespace
