#pragma once
// The rising sea. The schedule is class-level: the level at any moment follows from the clock alone,
// so every peer computes the same water without messages.
#include <cstdint>

namespace game {

class Flood {
public:
    static constexpr double RISE_MIN = 0.25;  // smallest rise of one night, metres
    static constexpr double RISE_MAX = 0.35;  // largest rise of one night
    static constexpr int THIRD_NIGHT = 15;    // the island's upper third is shaped to this night's total
    static constexpr int SUMMIT_NIGHT = 20;   // the island's top 1 % is shaped to this night's total
    static constexpr double SUMMIT_ABOVE = 0.55;

    // Rise of one night; 0 for nights before the first.
    static double rise_of(int64_t night);
    // Sum of rise_of(1 .. nights); 0 for no nights.
    static double level_after(int64_t nights);
    // Scheduled level at a moment of the run: day from 1, phase 0 .. 3 (day, evening, night, dawn),
    // progress of the phase 0 ... 1. The water moves only at night, along an S-curve.
    static double level_at(int64_t day, int phase, double progress);
};

}  // namespace game
