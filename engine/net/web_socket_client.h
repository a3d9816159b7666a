#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace eng {

// A WebSocket connection driven from the frame loop: nothing blocks. Call poll() once a frame; it runs
// what the network has ready, within a time and byte budget (the rest waits for the next frame): sends
// queued since the last poll go out, received messages wait in a queue for next(). Destroying the client
// drops the connection without a closing handshake.
// Host names are looked up by getaddrinfo on a short-lived thread of their own (one per attempt, detached,
// sharing only its result): the system resolver blocks, and Asio's async_resolve would keep a thread for
// the client's whole life. Numeric hosts and "localhost" skip it.
// A server that stops answering (no data, not even a pong to our ping, for idle_timeout_s) or that sends
// a close and then never drops the connection ends in CLOSED with a reason, like a lost connection.
class WebSocketClient {
public:
    enum class State { CLOSED, CONNECTING, OPEN, CLOSING };
    enum class Kind { TEXT, BINARY };

    struct Message {
        Kind kind = Kind::TEXT;
        std::vector<std::uint8_t> data;
        std::string_view text() const { return {reinterpret_cast<const char*>(data.data()), data.size()}; }
    };

    struct Limits {
        std::size_t max_message_bytes = 4u * 1024 * 1024; // larger incoming messages close the connection
        std::size_t out_buffer_bytes = 4u * 1024 * 1024;  // bytes allowed to wait unsent, also the largest send
        std::size_t max_queued = 8192;                    // messages waiting each way
        std::size_t max_inbox_bytes = 16u * 1024 * 1024;  // received bytes waiting for next(); reading pauses beyond
        std::size_t max_poll_bytes = 8u * 1024 * 1024;    // bytes one poll() takes in
        double max_poll_seconds = 0.004;                  // work of one poll(); 0: one step a poll
        double idle_timeout_s = 10.0;                     // silent this long (a ping goes out halfway): dead
        double close_timeout_s = 2.0;                     // a closing handshake that takes longer is dropped
    };

    WebSocketClient();
    explicit WebSocketClient(const Limits& limits);
    ~WebSocketClient();
    WebSocketClient(const WebSocketClient&) = delete;
    WebSocketClient& operator=(const WebSocketClient&) = delete;

    // Starts connecting to ws://host[:port][/path]. False (state stays CLOSED, last_error says why) when
    // the URL is unusable or a connection exists. A host that does not resolve ends the attempt in CLOSED;
    // it fails with "timed out" when not open after timeout_s seconds (the look-up included).
    bool connect(std::string_view url, double timeout_s = 8.0);
    void poll();
    State state() const;

    // Queue one message; false when not OPEN, too large or the queue is full.
    bool send_text(std::string_view text);
    bool send_binary(std::span<const std::uint8_t> bytes);

    // Takes the oldest received message; messages received before a close stay available.
    bool next(Message& out);
    std::size_t pending() const;
    std::size_t pending_bytes() const;
    // Messages accepted by send_* that have not fully left yet; poll() moves them out.
    std::size_t queued() const;

    // Starts the closing handshake (CLOSING, then CLOSED); an attempt still connecting is dropped at once.
    void close();
    // Why the last attempt failed or the connection ended; empty after a close we asked for.
    const std::string& last_error() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

} // namespace eng
