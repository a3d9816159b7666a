#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace relay {

struct ServerOptions {
    std::string host = "127.0.0.1";
    std::uint16_t port = 7777;
    double idle_timeout_s = 15.0;
};

// The WebSocket side of the relay: accepts, reads, queues writes and enforces the limits, all on one thread.
class RelayServer {
public:
    explicit RelayServer(const ServerOptions& options);
    ~RelayServer();
    RelayServer(const RelayServer&) = delete;
    RelayServer& operator=(const RelayServer&) = delete;

    // Binds and listens; false with `error` filled when the address cannot be used.
    bool listen(std::string& error);
    std::uint16_t port() const;
    // Serves until SIGINT or SIGTERM.
    void run();

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace relay
