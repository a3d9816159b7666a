#include "game/world/flood.h"

#include <algorithm>
#include <cmath>

namespace game {

namespace {
constexpr int PHASE_NIGHT = 2;
constexpr int PHASE_DAWN = 3;
}  // namespace

double Flood::rise_of(int64_t night) {
    if (night <= 0) return 0.0;
    // A fixed hash of the night number: the sine of a 64-bit real, so every peer gets the same rise.
    double v = std::sin(static_cast<double>(night) * 12.9898 + 78.233) * 43758.5453;
    double h = v - std::floor(v);
    if (h >= 1.0) h = 0.0;
    return RISE_MIN + (RISE_MAX - RISE_MIN) * h;
}

double Flood::level_after(int64_t nights) {
    double sum = 0.0;
    // Runs are a few dozen nights; the cap only guards against absurd input.
    nights = std::min<int64_t>(nights, 100000);
    for (int64_t n = 1; n <= nights; ++n) sum += rise_of(n);
    return sum;
}

double Flood::level_at(int64_t day, int phase, double progress) {
    int64_t done = phase == PHASE_DAWN ? day : day - 1;
    double level = level_after(std::max<int64_t>(done, 0));
    if (phase == PHASE_NIGHT) {
        double u = std::clamp(progress, 0.0, 1.0);
        level += rise_of(day) * (u * u * (3.0 - 2.0 * u));
    }
    return level;
}

}  // namespace game
