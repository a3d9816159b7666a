/*
 * Holds a colour as four float channels, opaque white by default, with the arithmetic to blend,
 * scale and pack it. Channels are not clamped by these operators, so sums and products may leave 0
 * to 1 until to_rgba32 clamps them.
 */
#pragma once
#include <cstdint>
#include <string>

namespace eng {

struct Color {
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;

    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}
    static Color from_rgba8(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
        return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
    }
    static Color hex(uint32_t rgba);  // 0xRRGGBBAA
    static Color from_hsv(float h, float s, float v, float a = 1.0f);

    Color lerp(const Color& to, float t) const {
        return {r + (to.r - r) * t, g + (to.g - g) * t, b + (to.b - b) * t, a + (to.a - a) * t};
    }
    // Moves each colour channel the given share of the way to 1 and keeps alpha: 0.5 lightened by
    // 0.5 gives 0.75.
    Color lightened(float amount) const {
        return {r + (1.0f - r) * amount, g + (1.0f - g) * amount, b + (1.0f - b) * amount, a};
    }
    Color darkened(float amount) const { return {r * (1.0f - amount), g * (1.0f - amount), b * (1.0f - amount), a}; }
    Color with_alpha(float na) const { return {r, g, b, na}; }
    // The weights sum to 1, so white gives 1; channels are used as stored, with no gamma
    // conversion.
    float luminance() const { return 0.2126f * r + 0.7152f * g + 0.0722f * b; }
    uint32_t to_rgba32() const;
    Color operator*(const Color& o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
    // Scales alpha as well, unlike darkened.
    Color operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
    Color operator+(const Color& o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
    Color operator-(const Color& o) const { return {r - o.r, g - o.g, b - o.b, a - o.a}; }
    bool operator==(const Color& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
    bool operator!=(const Color& o) const { return !(*this == o); }
};

}  // namespace eng
