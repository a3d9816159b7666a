#include "engine/core/noise.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {

// Skew and unskew of the 2D simplex lattice.
constexpr double F2 = 0.36602540378443864676;  // (sqrt(3) - 1) / 2
constexpr double G2 = 0.21132486540518711775;  // (3 - sqrt(3)) / 6
// Kernel radius squared: wider than classic simplex (0.5), so contributions overlap and the
// result is smooth; four or five lattice points reach any sample.
constexpr double R2 = 2.0 / 3.0;
// 1 / (largest possible sum of kernel weights times distance): keeps values within [-1, 1].
constexpr double NORMALIZE = 18.1223734037693;

// 32 unit gradients at 5.625 + 11.25k degrees, written out so no libm call decides them.
constexpr double A1 = 0.99518472667219693, B1 = 0.098017140329560604;
constexpr double A2 = 0.95694033573220882, B2 = 0.29028467725446233;
constexpr double A3 = 0.88192126434835505, B3 = 0.47139673682599764;
constexpr double A4 = 0.77301045336273699, B4 = 0.63439328416364549;
struct Grads {
    double g[64];
    constexpr Grads() : g() {
        const double oct[8][2] = {{A1, B1}, {A2, B2}, {A3, B3}, {A4, B4}, {B4, A4}, {B3, A3}, {B2, A2}, {B1, A1}};
        for (int q = 0; q < 4; ++q)  // quarter turns
            for (int k = 0; k < 8; ++k) {
                double x = oct[k][0], y = oct[k][1];
                for (int r = 0; r < q; ++r) {
                    double t = x;
                    x = -y;
                    y = t;
                }
                g[(q * 8 + k) * 2] = x;
                g[(q * 8 + k) * 2 + 1] = y;
            }
    }
};
constexpr Grads GRAD;

constexpr uint64_t PRIME_X = 0x5205402B9270C86Full, PRIME_Y = 0x598CD327003817B5ull;
constexpr uint64_t HASH_MUL = 0x53A3F72DEEC546F5ull;

// Two lattice contributions at once (plain IEEE lane arithmetic, the same on every machine).
// Branch-free: a lattice point out of reach has a = 0 and adds nothing. hx and hy are the lattice
// coordinates times their primes (wrapping, so i * P + P == (i + 1) * P).
typedef double v2d __attribute__((vector_size(16)));

inline const double* grad_of(uint64_t seed, uint64_t hx, uint64_t hy) {
    const uint64_t h = (seed ^ hx ^ hy) * HASH_MUL;
    return &GRAD.g[(h >> 59) * 2];
}

inline v2d contrib2(uint64_t seed, uint64_t hxa, uint64_t hya, uint64_t hxb, uint64_t hyb, v2d dx, v2d dy) {
    const v2d zero = {0.0, 0.0}, r2 = {R2, R2};
    v2d a = r2 - dx * dx - dy * dy;
    a = a > zero ? a : zero;
    a *= a;
    a *= a;
    const double* ga = grad_of(seed, hxa, hya);
    const double* gb = grad_of(seed, hxb, hyb);
    const v2d gx = {ga[0], gb[0]}, gy = {ga[1], gb[1]};
    return a * (gx * dx + gy * dy);
}

// floor without a libm call (baseline x86-64 has no rounding instruction).
inline int64_t floor_i64(double v) {
    int64_t t = static_cast<int64_t>(v);
    return v < static_cast<double>(t) ? t - 1 : t;
}

inline double smooth01(double t) { return t * t * (3.0 - 2.0 * t); }

inline uint64_t mix_seed(int64_t seed) { return static_cast<uint64_t>(seed) * 0x9E3779B97F4A7C15ull; }

// The base noise for an already mixed seed; inlined into the fractal loop.
inline double base_2d(uint64_t s, double x, double y) {
    const double sk = (x + y) * F2;
    const double xs = x + sk, ys = y + sk;
    if (!(std::fabs(xs) < 4.0e18 && std::fabs(ys) < 4.0e18)) return 0.0;
    const int64_t i = floor_i64(xs), j = floor_i64(ys);
    const double xi = xs - static_cast<double>(i), yi = ys - static_cast<double>(j);  // position in the skewed cell, 0 ... 1
    const double t = (xi + yi) * G2;
    const double x0 = xi - t, y0 = yi - t;  // offset from lattice point (i, j), unskewed

    const uint64_t px = static_cast<uint64_t>(i) * PRIME_X, py = static_cast<uint64_t>(j) * PRIME_Y;
    // The cell's four corners: (i, j) with (i + 1, j + 1), then (i + 1, j) with (i, j + 1).
    v2d acc = contrib2(s, px, py, px + PRIME_X, py + PRIME_Y, v2d{x0, x0 - 1.0 + 2.0 * G2},
                       v2d{y0, y0 - 1.0 + 2.0 * G2});
    acc += contrib2(s, px + PRIME_X, py, px, py + PRIME_Y, v2d{x0 - 1.0 + G2, x0 + G2}, v2d{y0 + G2, y0 - 1.0 + G2});
    // The two lattice points beyond the cell that can reach this half of it.
    if (xi > yi)
        acc += contrib2(s, px, py - PRIME_Y, px + 2 * PRIME_X, py + PRIME_Y, v2d{x0 - G2, x0 - 2.0 + 3.0 * G2},
                        v2d{y0 + 1.0 - G2, y0 - 1.0 + 3.0 * G2});
    else
        acc += contrib2(s, px - PRIME_X, py, px + PRIME_X, py + 2 * PRIME_Y, v2d{x0 + 1.0 - G2, x0 - 1.0 + 3.0 * G2},
                        v2d{y0 - G2, y0 - 2.0 + 3.0 * G2});
    double v = acc[0] + acc[1];
    v *= NORMALIZE;
    return v < -1.0 ? -1.0 : (v > 1.0 ? 1.0 : v);
}

}  // namespace

double Noise::simplex_smooth_2d(int64_t seed, double x, double y) { return base_2d(mix_seed(seed), x, y); }

float Noise::get_noise_2d(double x, double y) const {
    x = (x + static_cast<double>(_offset.x)) * static_cast<double>(_frequency);
    y = (y + static_cast<double>(_offset.y)) * static_cast<double>(_frequency);
    if (_fractal == FRACTAL_NONE) return static_cast<float>(base_2d(mix_seed(_seed), x, y));

    const double gain = _gain, lac = _lacunarity, weighted = _weighted;
    double amp = 1.0, sum = 0.0, total = 0.0;
    for (int o = 0; o < _octaves; ++o) {
        double n = base_2d(mix_seed(_seed + o), x, y);
        if (_fractal == FRACTAL_RIDGED) n = 1.0 - 2.0 * std::fabs(n);
        sum += n * amp;
        total += amp;
        if (weighted > 0.0) amp *= 1.0 + ((n + 1.0) * 0.5 - 1.0) * weighted;
        amp *= gain;
        x *= lac;
        y *= lac;
    }
    return total > 0.0 ? static_cast<float>(sum / total) : 0.0f;
}

float Noise::get_seamless_noise_2d(double x, double y, int width, int height) const {
    if (width <= 0 || height <= 0) return get_noise_2d(x, y);
    const double w = width, h = height;
    x -= std::floor(x / w) * w;
    y -= std::floor(y / h) * h;
    const double bx = w * SEAMLESS_SKIRT, by = h * SEAMLESS_SKIRT;
    const double wx = x > w - bx ? smooth01((x - (w - bx)) / bx) : 0.0;
    const double wy = y > h - by ? smooth01((y - (h - by)) / by) : 0.0;

    double v = (1.0 - wx) * (1.0 - wy) * get_noise_2d(x, y);
    if (wx > 0.0) v += wx * (1.0 - wy) * get_noise_2d(x - w, y);
    if (wy > 0.0) v += (1.0 - wx) * wy * get_noise_2d(x, y - h);
    if (wx > 0.0 && wy > 0.0) v += wx * wy * get_noise_2d(x - w, y - h);
    // Mixing unrelated samples lowers the contrast; restore it so the skirt does not look washed out.
    const double norm = std::sqrt(((1.0 - wx) * (1.0 - wx) + wx * wx) * ((1.0 - wy) * (1.0 - wy) + wy * wy));
    v /= norm;
    return static_cast<float>(std::clamp(v, -1.0, 1.0));
}

std::vector<float> Noise::get_image(int width, int height, bool seamless, bool normalize) const {
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384) return {};
    std::vector<float> img(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            img[static_cast<size_t>(y) * width + x] =
                seamless ? get_seamless_noise_2d(x, y, width, height) : get_noise_2d(x, y);
    if (normalize) {
        auto [lo, hi] = std::minmax_element(img.begin(), img.end());
        const float a = *lo, span = *hi - *lo;
        for (float& v : img) v = span > 0.0f ? (v - a) / span : 0.5f;
    }
    return img;
}

std::vector<uint8_t> Noise::to_grey8(const std::vector<float>& image) {
    std::vector<uint8_t> out(image.size());
    for (size_t k = 0; k < image.size(); ++k)
        out[k] = static_cast<uint8_t>(std::lround(std::clamp(image[k], 0.0f, 1.0f) * 255.0f));
    return out;
}

std::vector<uint8_t> Noise::get_image_grey8(int width, int height, bool seamless) const {
    return to_grey8(get_image(width, height, seamless, true));
}

std::vector<uint8_t> Noise::normal_map_from_height(const std::vector<float>& hmap, int width, int height,
                                                   float bump_strength, bool wrap) {
    if (width <= 0 || height <= 0 || hmap.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        return {};
    auto at = [&](int x, int y) {
        if (wrap) {
            x = (x % width + width) % width;
            y = (y % height + height) % height;
        } else {
            x = std::clamp(x, 0, width - 1);
            y = std::clamp(y, 0, height - 1);
        }
        return hmap[static_cast<size_t>(y) * width + x];
    };
    auto enc = [](double c) { return static_cast<uint8_t>(std::lround(std::clamp(c * 0.5 + 0.5, 0.0, 1.0) * 255.0)); };
    std::vector<uint8_t> out(hmap.size() * 3);
    const double k = 0.5 * static_cast<double>(bump_strength);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double nx = (static_cast<double>(at(x - 1, y)) - at(x + 1, y)) * k;
            double ny = (static_cast<double>(at(x, y - 1)) - at(x, y + 1)) * k;
            double inv = 1.0 / std::sqrt(nx * nx + ny * ny + 1.0);
            uint8_t* px = &out[(static_cast<size_t>(y) * width + x) * 3];
            px[0] = enc(nx * inv);
            px[1] = enc(ny * inv);
            px[2] = enc(inv);
        }
    return out;
}

std::vector<uint8_t> Noise::get_normal_map_rgb8(int width, int height, float bump_strength, bool seamless) const {
    return normal_map_from_height(get_image(width, height, seamless, true), width, height, bump_strength, seamless);
}

}  // namespace eng
