/*
 * Serves time from one process-wide replaceable source, falling back to microseconds on the steady
 * clock since g_start was set. ManualClock installs a lambda holding its own address, which its
 * destructor clears.
 */
#include "engine/core/clock.h"

#include <chrono>

namespace eng {

namespace {
std::function<uint64_t()>& source() {
    static std::function<uint64_t()> s;
    return s;
}
const auto g_start = std::chrono::steady_clock::now();
}  // namespace

uint64_t Clock::ticks_usec() {
    if (source()) return source()();
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - g_start).count());
}

uint64_t Clock::ticks_msec() { return ticks_usec() / 1000; }

void Clock::set_source(std::function<uint64_t()> usec_source) { source() = std::move(usec_source); }

ManualClock::ManualClock(uint64_t start_usec) : _now(start_usec) {
    Clock::set_source([this]() { return _now; });
}

ManualClock::~ManualClock() { Clock::set_source(nullptr); }

// Adding 0.5 rounds to the nearest microsecond: 0.0166667 s adds 16667, not 16666.
void ManualClock::advance(double seconds) { _now += static_cast<uint64_t>(seconds * 1'000'000.0 + 0.5); }

}  // namespace eng
