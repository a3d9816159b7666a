#pragma once
// Net: the one connection to the relay server, its rooms and members, and the game messages between
// members. Outside a networked game it is a single-player authority: to_host runs the handler at once.
// Everything happens in _process and the calls below; no threads.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/rng.h"
#include "engine/core/signal.h"
#include "engine/core/variant.h"
#include "engine/scene/node.h"

#include "game/core/message_fields.h"
#include "game/core/net_link.h"

namespace eng {
class WebSocketClient;
}

namespace game {

class GameState;
class Message;

class Net : public eng::Node, public NetLink {
public:
    enum class St { OFFLINE, CONNECTING, ONLINE };

    // Colour and hat index (-1 not chosen), role index into ROLES (0 no role).
    struct Look {
        int color = -1;
        int hat = -1;
        int role = 0;
        eng::Array to_array() const { return {color, hat, role}; }
        bool operator==(const Look&) const = default;
    };
    struct Member {
        std::string nick;
        std::vector<int> look;  // as the relay gave it: up to three numbers, empty when none
    };
    struct Room {
        std::string id, name, host, state = "lobby";
        int players = 0, max = 0, day = 0;
    };

    // A handler reads its checked arguments by name and answers false when it refused the message
    // (it names nothing here, the request is no longer valid): counted in `dropped`.
    using Handler = std::function<bool(const Message& m)>;
    // A handler that takes every message of its type as it came (tests, relays of words).
    using RawHandler = std::function<void(int sender, const eng::Array& args)>;
    // Stands in for the relay when set: game messages go to it instead of the socket (0 every other
    // member, n member n, -n all but n), whether or not a connection is open.
    using Transport = std::function<void(int target, const std::string& type, const eng::Array& args)>;
    // Likewise for control texts (JSON objects).
    using ControlTransport = std::function<void(const std::string& json)>;

    static constexpr int MAX_PLAYERS = 4;
    static constexpr const char* DEFAULT_SERVER = "ws://127.0.0.1:7777";
    static constexpr double CONNECT_TIMEOUT = 8.0;
    static constexpr double PING_EVERY = 2.0;
    static constexpr double LIST_EVERY = 1.5;
    static constexpr double RECONNECT_DELAY = 2.0;
    // Seconds without a word from the relay (its pongs come every PING_EVERY) before the link shows as
    // failing, and before it is given up; a closed connection ends at once.
    static constexpr double SILENCE_WARN = 3.0;
    static constexpr double SILENCE_LOST = 30.0;  // a lobby that watches rooms reconnects after a loss
    static constexpr std::size_t BUFFER_BYTES = 4u * 1024 * 1024;
    static constexpr std::size_t MAX_QUEUED = 8192;

    Net();
    ~Net() override;
    static Net* get() { return dynamic_cast<Net*>(NetLink::get()); }

    St status = St::OFFLINE;
    bool in_room = false;
    std::string room_id, room_name, room_state;
    std::map<int, Member> peers;  // every member, this peer included
    int64_t world_seed = 0;       // 0 .. 4294967295, drawn by the host
    int ping_ms = -1;
    std::vector<Room> rooms;

    eng::Signal<> status_changed;
    eng::Signal<const std::vector<Room>&> rooms_updated;
    eng::Signal<> lobby_changed;
    eng::Signal<std::string> error_msg;
    eng::Signal<std::string> room_closed;
    eng::Signal<int> peer_joined;
    eng::Signal<int> peer_left;
    eng::Signal<int64_t> game_started;
    eng::Signal<int> look_changed;

    // Identity and looks.
    // 0 for none, the own id for the local player, the owner for another member's body, else 0.
    static int peer_of(const eng::Node* node);
    static std::string server_url();
    static std::string nick();
    // A member's name as shown: DEFAULT_NICK for one who gave none.
    static std::string shown_nick(const std::string& nick);
    static Look my_look();
    void set_look(int color, int hat, int role = -1);
    Look look_of(int peer) const;
    std::string role_of(int peer) const;

    // Connection and rooms.
    void connect_server();
    void watch_rooms(bool on);
    void create_room(const std::string& title);
    void join_room(const std::string& id);
    void leave_room();
    void kick(int peer);
    void set_room_state(const std::string& state, int day = 0);
    void start_game();

    int player_count() const override { return active ? std::max<int>(1, static_cast<int>(peers.size())) : 1; }

    // What the run's rules ask of the network.
    void request_turret_upgrade(int level_seen, const std::string& spec, const Cost& paid) override;
    void request_rug() override;
    void announce_rug(int by) override;
    void announce_turret_level() override;

    // Game messages. One handler per type; a later registration replaces it.
    void on(const std::string& type, Handler handler);
    void on(const std::string& type, RawHandler handler);
    void off(const std::string& type) { _handlers.erase(type); }
    void clear_handlers() {
        _handlers.clear();
        request_gate = nullptr;
    }
    // Asked before every request's handler, while set (the replication sets it): false refuses the
    // request, counted in `dropped`. Dropped with the handlers.
    std::function<bool(const std::string& type, const Message& m)> request_gate;
    bool has_handler(const std::string& type) const { return _handlers.count(type) != 0; }
    // The senders (NetLink): one that breaks its row is counted in `unsent`, `unsent_why`.
    using NetLink::send;
    using NetLink::to_all;
    using NetLink::to_host;
    void to_host(const std::string& type, const Fields& fields) override;
    void to_all(const std::string& type, const Fields& fields) override;
    void send(int target, const std::string& type, const Fields& fields) override;
    int unsent = 0;          // messages this peer built against their row this session
    std::string unsent_why;  // the last one: its word and what broke
    // The values as given, unchecked: what a faulty or hostile member sends (tests).
    void send_unchecked(int target, const std::string& type, const eng::Array& args = {});
    // An arriving game message, checked against its row of the message table first: a type without
    // a row, arguments out of bounds, a host-only message from another member or on the host, a
    // request arriving on a client, or a client's own request from the host is dropped and counted
    // in `dropped`, as is one its handler refuses. False when no handler ran.
    bool receive(int sender, const std::string& type, const eng::Array& args);
    bool admits(int sender, const std::string& type, const eng::Array& args) const;
    // A price as the host computes it for that member (its role's discount): what a refused request
    // that names no payment gives back.
    Cost price_for(int peer, const std::function<Cost(const GameState&)>& price) const;
    // What a refused request gives back: what it says it paid, unchanged (resources are the member's
    // own; the table has bounded each amount), or `price` when it says nothing. Prices move while a
    // request travels, so the host's price of the moment is not what the member spent.
    static Cost carried(const Message& m, const Cost& price);
    // Host: "refund" of that price to the member, with the reason; nothing when the price is empty.
    void refund(int peer, const Cost& price, const std::string& reason);
    int dropped = 0;  // messages refused by the table or a handler this session (tests, the FPS line)

    // What arrives from the relay: a control text and a binary game packet. Malformed ones are dropped.
    void handle_control(const std::string& text);
    void handle_packet(const std::uint8_t* data, std::size_t size);

    // While a networked run is being built its handlers do not exist yet: arriving game messages wait,
    // in the order they came, until the run has registered every handler and takes them. The wait is
    // bounded; a message past the bound is counted in `dropped` and the hold is spoilt, since a run
    // that missed one would silently differ from the others'.
    static constexpr std::size_t HOLD_MAX_MESSAGES = MAX_QUEUED;
    static constexpr std::size_t HOLD_MAX_BYTES = BUFFER_BYTES;
    std::size_t hold_max_messages = HOLD_MAX_MESSAGES;
    std::size_t hold_max_bytes = HOLD_MAX_BYTES;
    void hold_messages() { _holding = true; }  // keeps what an earlier call already holds
    bool holding() const { return _holding; }
    std::size_t held() const { return _held.size(); }
    // Ends the hold and hands every held message to its handler, in arrival order. False when the
    // hold overflowed: nothing is handed on then (what it held is counted in `dropped`).
    bool release_held();
    // Ends the hold and forgets what it held: the run it was for is not going to start.
    void drop_held();
    // The reason of the last room closing ("host_left", "kicked", "connection", ...).
    std::string closed_reason;

    void set_transport(Transport t) { _transport = std::move(t); }
    void set_control_transport(ControlTransport t) { _control_transport = std::move(t); }
    bool has_socket() const { return _ws != nullptr; }
    // Seconds since the relay last sent anything on an open connection (0 without one).
    double silence() const { return status == St::ONLINE ? _silence : 0.0; }
    // Why the last networked run ended, for the main menu to say; the menu clears it.
    std::string farewell;

    void _process(double delta) override;

private:
    // The wire's list of a message being sent, or false (counted) when it breaks its row.
    bool _compose(int target, const std::string& type, const Fields& fields, eng::Array& out);
    void _send_control(const eng::Dictionary& msg);
    void _send_now(const eng::Dictionary& msg);  // online only; never queued
    void _open(bool quiet);
    void _reset();
    void _leave_state();  // out of the room: flags, id and member table
    void _on_created(const eng::Dictionary& m);
    void _on_joined(const eng::Dictionary& m);
    void _on_peer_joined(const eng::Dictionary& m);
    void _on_peer_look(const eng::Dictionary& m);
    void _on_peer_left(const eng::Dictionary& m);
    void _on_closed(const std::string& reason);

    std::unique_ptr<eng::WebSocketClient> _ws;
    std::deque<std::string> _queue;  // control texts waiting for the connection
    std::unordered_map<std::string, Handler> _handlers;
    Transport _transport;
    ControlTransport _control_transport;
    double _ping_cd = 0.0;
    std::chrono::steady_clock::time_point _ping_sent{};  // on the wall clock
    double _list_cd = 0.0;
    bool _list_wanted = false;
    double _conn_timer = 0.0;
    double _silence = 0.0;
    struct Held {
        int sender;
        std::string type;
        eng::Array args;
    };
    bool _holding = false;
    bool _hold_spoilt = false;
    std::deque<Held> _held;
    std::size_t _held_bytes = 0;
    double _reconnect_cd = -1.0;  // < 0: no reconnect planned
    bool _quiet = false;          // an automatic reconnect: its failures are not told to the user
    eng::Rng _rng;
};

}  // namespace game
