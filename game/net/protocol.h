#pragma once
// The wire contract between the game, its peers and the relay: protocol version, every message
// word and the limits of their arguments. The relay includes this file too, so the two sides
// cannot drift apart. Nothing else writes a message word as a literal.
#include <cstddef>
#include <cstdint>

namespace game::proto {

// A room only lists and admits games that speak the same version of this contract.
inline constexpr const char* VERSION = "0.31.1";

// ---- Relay limits (RELAY.md) ----
inline constexpr double IDLE_TIMEOUT_S = 15.0;
inline constexpr double PING_PERIOD_S = 2.0;
inline constexpr std::size_t MAX_FRAME_BYTES = 4u * 1024 * 1024;
inline constexpr int RATE_MAX_FRAMES = 400;          // per connection and second
inline constexpr std::size_t RATE_MAX_BYTES = 2u * 1024 * 1024;
inline constexpr int MAX_MEMBERS = 4;                 // a room, host included
inline constexpr std::size_t NICK_MAX_CHARS = 20;
inline constexpr std::size_t NAME_MAX_CHARS = 32;
inline constexpr std::size_t VER_MAX_CHARS = 32;
inline constexpr std::size_t STATE_MAX_CHARS = 16;
inline constexpr std::size_t ROOM_ID_CHARS = 6;       // a-z0-9
inline constexpr std::size_t LOOK_MAX_VALUES = 3;
inline constexpr std::size_t MAX_ROOMS_LISTED = 2000;
inline constexpr std::size_t ERROR_MAX_CHARS = 200;
// A reader this far behind is dropped rather than let its queue eat the server's memory.
inline constexpr std::size_t OUT_QUEUE_MAX_BYTES = 32u * 1024 * 1024;
inline constexpr std::size_t OUT_QUEUE_MAX_FRAMES = 32768;

// Peer ids: the relay numbers members from 1 (the host) upward, lowest free first.
inline constexpr int HOST_PEER = 1;
inline constexpr int MAX_PEER_ID = 1000;

} // namespace game::proto
