#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "protocol/relay_protocol.h"
#include <vector>

#include <nlohmann/json.hpp>

namespace relay {

using ConnId = std::uint64_t;

// Where the hub's answers go; the server owns the sockets.
class HubOutput {
public:
    virtual ~HubOutput() = default;
    // Each receiver gets what is sent to it in the order of these calls: routing relies on it.
    virtual void send_text(ConnId to, std::shared_ptr<const std::string> text) = 0;
    virtual void send_binary(ConnId to, std::shared_ptr<const std::string> frame) = 0;
};

// Rooms and members, control messages and packet routing; knows nothing of sockets. Safe to call from
// every event loop at once: packets route under a shared lock, everything that changes rooms under an
// exclusive one.
class RoomHub {
public:
    RoomHub(HubOutput& out, std::uint64_t seed);

    void on_text(ConnId from, std::string_view text);
    void on_binary(ConnId from, const void* data, std::size_t size);
    void on_close(ConnId from);

private:
    using Clock = std::chrono::steady_clock;
    struct Member {
        ConnId conn = 0;
        int peer = 0;
        std::string nick;
        nlohmann::json look;
    };
    struct Room {
        std::uint64_t seq = 0; // creation order, the order of the room list
        std::string id, name, ver, state = game::proto::ctl::STATE_LOBBY;
        std::int64_t day = 0;
        int max = 4;
        std::vector<Member> members; // ordered by peer id
    };
    struct Seat {
        Room* room = nullptr;
        int peer = 0;
    };

    void handle(ConnId from, const std::string& t, const nlohmann::json& msg);
    bool list_allowed(ConnId from);
    void do_list(ConnId from, const nlohmann::json& msg);
    void do_create(ConnId from, const nlohmann::json& msg);
    void do_join(ConnId from, const nlohmann::json& msg);
    void do_kick(ConnId from, const Seat& seat, const nlohmann::json& msg);
    void do_room_state(ConnId from, const Seat& seat, const nlohmann::json& msg);
    void do_look(const Seat& seat, const nlohmann::json& msg);

    // Takes `from` out of its room; the others are told, an empty or hostless room goes away.
    void leave(ConnId from);
    void send(ConnId to, const nlohmann::json& msg);
    // The room list changed: cached answers are stale.
    void touched() { _list_cache.clear(); }
    void send_error(ConnId to, const char* text);
    void send_others(const Room& room, int except_peer, const nlohmann::json& msg);
    std::string new_room_id();
    void remove_room(const Room& room);

    struct ListTokens {
        double tokens = 0;
        Clock::time_point at;
    };

    HubOutput& _out;
    std::shared_mutex _mu;
    std::uint64_t _rng;
    std::map<std::uint64_t, std::unique_ptr<Room>> _rooms;
    std::unordered_map<std::string, Room*> _by_id;
    std::uint64_t _next_seq = 1;
    std::unordered_map<ConnId, Seat> _seats;
    std::unordered_map<std::string, std::shared_ptr<const std::string>> _list_cache; // by version
    std::unordered_map<ConnId, ListTokens> _list_tokens;
};

} // namespace relay
