#pragma once
// The relay's protocol, shared by the game's client and the relay server: the version a room
// admits, the relay's limits and its control words. The game's own message words and their bounds
// live in game/net/protocol.h and msg_*.h, which the relay never includes; the relay includes nothing
// of game/.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace game::proto {

// A room only lists and admits games that speak the same version of this contract.
inline constexpr const char* VERSION = "0.31.1";

// ---- The relay's limits ----
inline constexpr double IDLE_TIMEOUT_S = 15.0;
inline constexpr double PING_PERIOD_S = 2.0;
inline constexpr std::size_t MAX_FRAME_BYTES = 4u * 1024 * 1024;
inline constexpr int RATE_MAX_FRAMES = 400;  // per connection and second
inline constexpr std::size_t RATE_MAX_BYTES = 2u * 1024 * 1024;
// The byte allowance refills at RATE_MAX_BYTES a second but holds one frame at the cap, so a
// single frame of MAX_FRAME_BYTES passes the rate limit as it passes the size limit.
inline constexpr std::size_t RATE_BURST_BYTES = MAX_FRAME_BYTES;
static_assert(RATE_BURST_BYTES >= MAX_FRAME_BYTES && RATE_BURST_BYTES >= RATE_MAX_BYTES);
// "list" answers can be large: a connection gets a few at once, then one a second.
inline constexpr int LIST_BURST = 4;
inline constexpr double LIST_PER_S = 1.0;
// Control messages are small; larger or deeper ones are ignored before they are parsed.
inline constexpr std::size_t CONTROL_MAX_BYTES = 16u * 1024;
inline constexpr int CONTROL_MAX_DEPTH = 8;
// What a client takes from the relay: a full room list fits; a larger text is dropped unparsed.
inline constexpr std::size_t SERVER_TEXT_MAX_BYTES = 1024u * 1024;

// Nesting depth and number of values of a JSON text (a container or a comma begins one), counted
// without parsing it; false as soon as either passes its limit.
inline bool json_within(std::string_view text, int depth_limit, std::size_t value_limit) {
    int depth = 0;
    std::size_t values = 0;
    bool in_string = false, escaped = false;
    for (const char c : text) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > depth_limit || ++values > value_limit) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        } else if (c == ',' && ++values > value_limit) {
            return false;
        }
    }
    return true;
}
inline bool nesting_within(std::string_view text, int limit) { return json_within(text, limit, SIZE_MAX); }
inline constexpr int MAX_MEMBERS = 4;  // a room, host included
inline constexpr std::size_t NICK_MAX_CHARS = 20;
// The name of a member who gave none.
inline constexpr const char* DEFAULT_NICK = "Игрок";
inline constexpr std::size_t NAME_MAX_CHARS = 32;
inline constexpr std::size_t VER_MAX_CHARS = 32;
inline constexpr std::size_t STATE_MAX_CHARS = 16;
inline constexpr std::size_t ROOM_ID_CHARS = 6;  // a-z0-9
inline constexpr std::size_t LOOK_MAX_VALUES = 3;
inline constexpr std::size_t MAX_ROOMS_LISTED = 2000;
// Values in one text from the relay: a full room list has about nine a room. More is parsed for nothing.
inline constexpr std::size_t SERVER_TEXT_MAX_VALUES = 16 * MAX_ROOMS_LISTED;
inline constexpr std::size_t ERROR_MAX_CHARS = 200;
// A reader this far behind is dropped rather than let its queue eat the server's memory.
inline constexpr std::size_t OUT_QUEUE_MAX_BYTES = 32u * 1024 * 1024;
inline constexpr std::size_t OUT_QUEUE_MAX_FRAMES = 32768;
// All connections' send queues together; over it the slowest readers (largest queues) are dropped first.
inline constexpr std::size_t SEND_BUDGET_BYTES = 128u * 1024 * 1024;

// Peer ids: the relay numbers members from 1 (the host) upward, lowest free first.
inline constexpr int HOST_PEER = 1;
inline constexpr int MAX_PEER_ID = 1000;

// ---- Control messages (JSON, key "t") ----
namespace ctl {
inline constexpr const char* PING = "ping";
inline constexpr const char* PONG = "pong";
inline constexpr const char* LIST = "list";
inline constexpr const char* ROOMS = "rooms";
inline constexpr const char* CREATE = "create";
inline constexpr const char* CREATED = "created";
inline constexpr const char* JOIN = "join";
inline constexpr const char* JOINED = "joined";
inline constexpr const char* LEAVE = "leave";
inline constexpr const char* LEFT = "left";
inline constexpr const char* KICK = "kick";
inline constexpr const char* KICKED = "kicked";
inline constexpr const char* ROOM_STATE = "room_state";
inline constexpr const char* LOOK = "look";
inline constexpr const char* PEER_JOINED = "peer_joined";
inline constexpr const char* PEER_LEFT = "peer_left";
inline constexpr const char* PEER_LOOK = "peer_look";
inline constexpr const char* ROOM_CLOSED = "room_closed";
inline constexpr const char* ERROR = "error";
// Room states and close reasons.
inline constexpr const char* STATE_LOBBY = "lobby";
inline constexpr const char* STATE_PLAYING = "playing";
inline constexpr const char* REASON_HOST_LEFT = "host_left";
inline constexpr const char* REASON_KICKED = "kicked";
inline constexpr const char* REASON_CONNECTION = "connection";
}  // namespace ctl

}  // namespace game::proto
