/*
 * Converts colours between packed RGBA bytes, hue-saturation-value and float channels.
 */
#include "engine/core/color.h"

#include <algorithm>
#include <cmath>

namespace eng {

Color Color::hex(uint32_t rgba) {
    return from_rgba8((rgba >> 24) & 0xff, (rgba >> 16) & 0xff, (rgba >> 8) & 0xff, rgba & 0xff);
}

Color Color::from_hsv(float h, float s, float v, float a) {
    // Hue counts in turns and wraps, so 1.25 and -0.75 both become 0.25.
    h = h - std::floor(h);
    float c = v * s;
    float hp = h * 6.0f;
    float x = c * (1.0f - std::fabs(std::fmod(hp, 2.0f) - 1.0f));
    float r = 0, g = 0, b = 0;
    // A tiny negative hue can round up to exactly 1, making hp 6; the modulo sends that to case 0.
    switch (static_cast<int>(hp) % 6) {
        case 0: r = c; g = x; break;
        case 1: r = x; g = c; break;
        case 2: g = c; b = x; break;
        case 3: g = x; b = c; break;
        case 4: r = x; b = c; break;
        default: r = c; b = x; break;
    }
    float m = v - c;
    return {r + m, g + m, b + m, a};
}

uint32_t Color::to_rgba32() const {
    auto q = [](float f) { return static_cast<uint32_t>(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f)); };
    return (q(r) << 24) | (q(g) << 16) | (q(b) << 8) | q(a);
}

}  // namespace eng
