#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace relay {

struct ServerOptions {
    std::string host = "127.0.0.1";
    std::uint16_t port = 7777;
    double idle_timeout_s = 15.0;
    int threads = 1;                     // event loops, one thread each
    std::size_t send_budget_bytes = 0;   // all send queues together; 0: the protocol's budget
    // Connections open at once from one address (each holds at most one room); 0: the relay's cap.
    int per_address = 0;
};

// The WebSocket side of the relay: accepts, reads, queues writes and enforces the limits. Each
// connection lives on one of the event loops; frames for a connection on another loop are handed
// to that loop, so a connection's socket and queue are only ever touched by its own thread.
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
