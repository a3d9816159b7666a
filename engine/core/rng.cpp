/*
 * Generates integers, floats, ranges and normal deviates, all drawn through randi(), which
 * advances the one state. Results therefore depend on the seed and on every earlier draw, so
 * adding a call shifts what follows.
 */
#include "engine/core/rng.h"

#include <chrono>
#include <cmath>

namespace eng {

// PCG32 (XSH RR), increment derived from the seed.
void Rng::seed(uint64_t s) {
    _seed = s;
    // The increment must be odd for the generator to reach its full period.
    _inc = (s << 1u) | 1u;
    _state = 0;
    _draws = 0;
    randi();
    _state += 0x853c49e6748fea9bULL ^ s;
    randi();
    // The two mixing draws above are not counted.
    _draws = 0;
}

uint32_t Rng::randi() {
    uint64_t old = _state;
    _state = old * 6364136223846793005ULL + _inc;
    uint32_t xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
    uint32_t rot = static_cast<uint32_t>(old >> 59u);
    ++_draws;
    // Rotates right by rot. The mask turns a left shift of 32 into 0 when rot is 0, as a 32-bit
    // shift by 32 is undefined.
    return (xorshifted >> rot) | (xorshifted << ((-rot) & 31u));
}

float Rng::randf() {
    // 24 high bits: exact in a float, strictly below 1.
    return static_cast<float>(randi() >> 8) * (1.0f / 16777216.0f);
}

double Rng::randd() {
    uint64_t hi = randi() >> 5;  // 27 bits
    uint64_t lo = randi() >> 6;  // 26 bits
    return static_cast<double>((hi << 26) | lo) * (1.0 / 9007199254740992.0);
}

float Rng::randf_range(float from, float to) { return from + (to - from) * randf(); }

int64_t Rng::randi_range(int64_t from, int64_t to) {
    if (from > to) std::swap(from, to);
    uint64_t span = static_cast<uint64_t>(to - from) + 1u;
    if (span == 0) return from + static_cast<int64_t>((static_cast<uint64_t>(randi()) << 32) | randi());
    if (span <= 0xffffffffULL) {
        // Lemire's multiply-shift with rejection: unbiased, one draw almost always.
        uint32_t s = static_cast<uint32_t>(span);
        uint64_t m = static_cast<uint64_t>(randi()) * s;
        uint32_t l = static_cast<uint32_t>(m);
        if (l < s) {
            // t is 2^32 mod s, the count of low words to reject: 4 for a span of 6. As t is below
            // s, the outer test skips this division for most draws when the span is small.
            uint32_t t = (0u - s) % s;
            while (l < t) {
                m = static_cast<uint64_t>(randi()) * s;
                l = static_cast<uint32_t>(m);
            }
        }
        // The high word is the result, in 0 to s - 1.
        return from + static_cast<int64_t>(m >> 32);
    }
    uint64_t v = ((static_cast<uint64_t>(randi()) << 32) | randi()) % span;
    return from + static_cast<int64_t>(v);
}

float Rng::randfn(float mean, float deviation) {
    // Box-Muller; 1 - u keeps the logarithm finite.
    double u1 = 1.0 - static_cast<double>(randf());
    double u2 = static_cast<double>(randf());
    double z = std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    // Each call uses two draws and keeps no second deviate.
    return mean + deviation * static_cast<float>(z);
}

Rng& Rng::global() {
    // Built on first use and seeded from the clock, so its sequence varies between runs.
    static Rng r(static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                 0x9E3779B97F4A7C15ULL);
    return r;
}

}  // namespace eng
