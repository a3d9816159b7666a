#pragma once
// A TCP proxy that holds every chunk it forwards for a fixed delay with jitter, in both directions,
// keeping the byte order as TCP does (a chunk never overtakes the one before it). It stands between a
// game client and the relay so a networked run can be played and tested as players meet it: tens to
// hundreds of milliseconds away, never all at once as on loopback.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tidefall_tools {

class DelayProxy {
public:
    struct Options {
        std::string to_host = "127.0.0.1";  // where the relay listens (an IPv4 address)
        std::uint16_t to_port = 0;
        std::uint16_t listen_port = 0;  // 0: any free loopback port
        double delay_ms = 150.0;        // one way
        double jitter_ms = 40.0;        // each chunk's delay is drawn evenly within delay ± jitter
        std::uint64_t seed = 1;
    };

    explicit DelayProxy(Options o);
    ~DelayProxy();
    DelayProxy(const DelayProxy&) = delete;
    DelayProxy& operator=(const DelayProxy&) = delete;

    // Listens on 127.0.0.1; false when the port cannot be had.
    bool start();
    void stop();
    std::uint16_t port() const { return _port; }
    std::string url() const { return "ws://127.0.0.1:" + std::to_string(_port) + "/"; }

    // What went through, for a test's or a tester's figures.
    int connections() const { return _connections.load(); }
    double longest_hold_ms() const;

    struct Link;

private:
    void _accept_loop();
    void _reap();

    Options _o;
    int _listen_fd = -1;
    int _wake[2] = {-1, -1};
    std::uint16_t _port = 0;
    std::thread _acceptor;
    std::atomic<bool> _stopping{false};
    std::atomic<int> _connections{0};
    mutable std::mutex _lock;  // guards _links
    std::vector<std::unique_ptr<Link>> _links;
};

}  // namespace tidefall_tools
