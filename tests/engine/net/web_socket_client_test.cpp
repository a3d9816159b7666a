// Connection failures of the polled WebSocket client; talking to a real server is tested in tests/net.
#include "engine/net/web_socket_client.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

using eng::WebSocketClient;
using Clock = std::chrono::steady_clock;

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

bool poll_until_closed(WebSocketClient& ws, double seconds)
{
    const auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < until) {
        ws.poll();
        if (ws.state() == WebSocketClient::State::CLOSED)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST(WebSocketClient, UnusableUrlsFailAtOnce)
{
    const char* urls[] = {"",
                          "http://127.0.0.1:7777/",
                          "wss://127.0.0.1:7777/",
                          "ws://relay.example.org:7777/",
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
        LocalSocket unused(false);
        port = unused.port;
    }
    WebSocketClient ws;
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
    ASSERT_TRUE(ws.connect(silent.url(), 0.2));
    EXPECT_FALSE(ws.connect(silent.url(), 0.2)) << "one attempt at a time";
    EXPECT_TRUE(poll_until_closed(ws, 2.0));
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_EQ(ws.last_error(), "timed out");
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
    EXPECT_TRUE(ws.last_error().empty());
    ws.poll(); // the aborted handlers must not revive anything
    EXPECT_EQ(ws.state(), WebSocketClient::State::CLOSED);
    WebSocketClient::Message m;
    EXPECT_FALSE(ws.next(m));
}

} // namespace
