#pragma once
#include "engine/net/web_socket_client.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nettest {

using Message = eng::WebSocketClient::Message;

// One player's connection as a test drives it: blocking waits on top of the polled client.
class TestPeer {
public:
    TestPeer() = default;
    explicit TestPeer(const eng::WebSocketClient::Limits& limits) : _ws(limits) {}

    bool connect(const std::string& url, double timeout_s = 3.0);
    // Both return once the message has left (or the connection failed).
    void send(const nlohmann::json& msg);
    void send_binary(const std::vector<std::uint8_t>& bytes);
    void flush(double timeout_s = 3.0);

    std::optional<Message> wait(double timeout_s = 3.0);
    // The next text message parsed; nullopt on timeout or when a binary frame comes first.
    std::optional<nlohmann::json> wait_json(double timeout_s = 3.0);
    // Pings the relay and returns what arrived before the pong; nullopt when the pong never came.
    std::optional<std::vector<Message>> barrier(double timeout_s = 3.0);
    bool wait_closed(double timeout_s = 3.0);

    eng::WebSocketClient& ws() { return _ws; }

private:
    eng::WebSocketClient _ws;
    std::int64_t _next_ping = 1;
};

std::vector<std::uint8_t> frame(std::int32_t target, const std::string& body);

// `members` connected players in one fresh room (the first is the host, peer 1), the join chatter
// already read; empty when something went wrong.
std::vector<std::unique_ptr<TestPeer>> make_room(const std::string& url, int members, const std::string& ver,
                                                 const eng::WebSocketClient::Limits& limits = {});

// Makes sure everything the peers sent has been handled by the relay, then returns what each received
// meanwhile; nullopt when one stopped answering.
std::optional<std::vector<std::vector<Message>>> settle(const std::vector<TestPeer*>& peers);

} // namespace nettest
