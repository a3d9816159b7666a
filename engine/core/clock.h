#pragma once
#include <cstdint>
#include <functional>

namespace eng {

// The monotonic millisecond clock of the process. Tests replace its source.
class Clock {
public:
    static uint64_t ticks_msec();
    static uint64_t ticks_usec();
    static double seconds() { return ticks_usec() / 1'000'000.0; }
    // A replacement source in microseconds; an empty function restores the real clock.
    static void set_source(std::function<uint64_t()> usec_source);
};

// A clock that tests advance by hand; installed for its lifetime.
class ManualClock {
public:
    explicit ManualClock(uint64_t start_usec = 1'000'000);
    ~ManualClock();
    void advance(double seconds);
    void advance_usec(uint64_t us) { _now += us; }
    uint64_t now_usec() const { return _now; }

private:
    uint64_t _now;
};

}  // namespace eng
