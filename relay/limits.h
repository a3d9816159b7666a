#pragma once
#include <cstddef>

namespace relay {

// Limits every connection lives by; tests shorten the idle timeout from the command line.
inline constexpr double IDLE_TIMEOUT_S = 15.0;
inline constexpr std::size_t MAX_FRAME_BYTES = 4u * 1024 * 1024;
inline constexpr int RATE_MAX_FRAMES = 400;          // per connection and second
inline constexpr std::size_t RATE_MAX_BYTES = 2u * 1024 * 1024;
inline constexpr int MAX_MEMBERS = 4;
inline constexpr std::size_t NICK_MAX_CHARS = 20;
inline constexpr std::size_t NAME_MAX_CHARS = 32;
inline constexpr std::size_t VER_MAX_CHARS = 32;
inline constexpr std::size_t STATE_MAX_CHARS = 16;
inline constexpr std::size_t LOOK_MAX_VALUES = 3;
// A reader this far behind is dropped rather than let its queue eat the server's memory.
inline constexpr std::size_t OUT_QUEUE_MAX_BYTES = 32u * 1024 * 1024;
inline constexpr std::size_t OUT_QUEUE_MAX_FRAMES = 32768;

} // namespace relay
