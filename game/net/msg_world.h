#pragma once
// The words and bounds of the messages of the day clock and digging.
// The run's own words and the limits all messages share are in protocol.h.
#include <cstddef>
#include <cstdint>

namespace game::proto::msg {

// "phase" [phase, day], host -> all: the host's clock entered a phase.
inline constexpr const char* PHASE = "phase";
// "clock" [phase, seconds into it, day], host -> all, once a second.
inline constexpr const char* CLOCK = "clock";
inline constexpr int PHASE_COUNT = 4;  // day, evening, night, dawn
// A day and night take 330 s: 1000 days are over 90 hours of play.
inline constexpr int MAX_DAY = 1000;
inline constexpr double MAX_PHASE_SECONDS = 180.0;  // the longest phase
// "dig" [point, depth], any -> all; "fill" [point, amount], any -> all.
inline constexpr const char* DIG = "dig";
inline constexpr const char* FILL = "fill";
inline constexpr double MAX_DIG_AMOUNT = 6.0;  // a blast digs deeper than a shovel, never past the dig limit
inline constexpr double MAX_FILL_AMOUNT = 4.0;

}  // namespace game::proto::msg
