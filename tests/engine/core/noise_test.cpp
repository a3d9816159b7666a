#include "engine/core/noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using eng::Noise;
using eng::Vec2;

namespace {

uint64_t fnv(uint64_t h, const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t k = 0; k < n; ++k) h = (h ^ p[k]) * 0x100000001B3ull;
    return h;
}

// Checksum of the float bits of a 64 x 64 grid of samples, spaced 1.37 apart around the origin.
uint64_t sample_sum(const Noise& n) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (int j = 0; j < 64; ++j)
        for (int i = 0; i < 64; ++i) {
            float v = n.get_noise_2d((i - 32) * 1.37, (j - 32) * 1.37);
            h = fnv(h, &v, sizeof v);
        }
    return h;
}

Noise make(Noise::FractalType f, int64_t seed, float freq, int oct, float gain) {
    Noise n(seed);
    n.set_fractal_type(f);
    n.set_frequency(freq);
    n.set_fractal_octaves(oct);
    n.set_fractal_gain(gain);
    return n;
}

}  // namespace

// Any change of the algorithm (lattice, hash, gradients, fractal sum) changes these and would split peers.
TEST(Noise, PinnedChecksums) {
    struct Case {
        Noise noise;
        uint64_t sum;
    } cases[] = {
        {make(Noise::FRACTAL_NONE, 0, 0.05f, 1, 0.5f), 3252794158870236786ull},
        {make(Noise::FRACTAL_FBM, 1234, 0.022f, 4, 0.4f), 13455897167310340846ull},
        {make(Noise::FRACTAL_RIDGED, 447, 0.09f, 3, 0.5f), 4775253770792612409ull},
        {make(Noise::FRACTAL_FBM, -77, 0.035f, 5, 0.5f), 13859598713287377327ull},
    };
    for (auto& c : cases) EXPECT_EQ(sample_sum(c.noise), c.sum) << "seed " << c.noise.get_seed();

    Noise n = make(Noise::FRACTAL_FBM, 5, 0.01f, 4, 0.5f);
    auto grey = n.get_image_grey8(64, 48, true);
    auto normal = n.get_normal_map_rgb8(64, 48, 6.0f, true);
    ASSERT_EQ(grey.size(), 64u * 48u);
    ASSERT_EQ(normal.size(), 64u * 48u * 3u);
    EXPECT_EQ(fnv(0xCBF29CE484222325ull, grey.data(), grey.size()), 8685994815020691369ull);
    EXPECT_EQ(fnv(0xCBF29CE484222325ull, normal.data(), normal.size()), 12037324122285202593ull);
}

// Images are built row by row; every pixel must still be exactly the sample the single-point functions give,
// for every fractal type, weighting, offset and an image narrower than its skirt.
TEST(Noise, ImagesMatchSingleSamplesBitForBit) {
    struct Case {
        Noise::FractalType f;
        float weighted;
        Vec2 offset;
        int w, h;
    } cases[] = {
        {Noise::FRACTAL_NONE, 0.0f, {0.0f, 0.0f}, 150, 9},
        {Noise::FRACTAL_FBM, 0.0f, {13.5f, -1000.25f}, 300, 7},
        {Noise::FRACTAL_RIDGED, 0.6f, {-7.0f, 2.5f}, 41, 33},
        {Noise::FRACTAL_FBM, 1.0f, {1.0e6f, 3.0f}, 5, 3},
    };
    for (const Case& c : cases) {
        Noise n = make(c.f, 31, 0.29f, 4, 0.45f);
        n.set_fractal_weighted_strength(c.weighted);
        n.set_offset(c.offset);
        for (bool seamless : {false, true}) {
            auto img = n.get_image(c.w, c.h, seamless, false);
            ASSERT_EQ(img.size(), size_t(c.w * c.h));
            size_t bad = 0;
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x) {
                    float want = seamless ? n.get_seamless_noise_2d(x, y, c.w, c.h) : n.get_noise_2d(x, y);
                    float got = img[size_t(y) * c.w + x];
                    bad += std::memcmp(&want, &got, sizeof want) != 0;
                }
            EXPECT_EQ(bad, 0u) << "fractal " << c.f << " seamless " << seamless;
        }
    }
}

TEST(Noise, RangeAndSpread) {
    for (auto f : {Noise::FRACTAL_NONE, Noise::FRACTAL_FBM, Noise::FRACTAL_RIDGED}) {
        Noise n = make(f, 42, 0.1f, 4, 0.5f);
        float lo = 2.0f, hi = -2.0f;
        double mean = 0.0;
        for (int j = 0; j < 300; ++j)
            for (int i = 0; i < 300; ++i) {
                float v = n.get_noise_2d(i * 0.731 - 100.0, j * 0.613 + 5000.0);
                lo = std::min(lo, v);
                hi = std::max(hi, v);
                mean += v;
            }
        mean /= 90000.0;
        EXPECT_GE(lo, -1.0f);
        EXPECT_LE(hi, 1.0f);
        EXPECT_GT(hi - lo, 1.0f) << "fractal " << f;
        if (f != Noise::FRACTAL_RIDGED) {
            EXPECT_NEAR(mean, 0.0, 0.1) << "fractal " << f;
        }
    }
    EXPECT_EQ(Noise::simplex_smooth_2d(1, NAN, 0.0), 0.0);
    EXPECT_EQ(Noise::simplex_smooth_2d(1, 1.0, INFINITY), 0.0);
}

TEST(Noise, SmoothAndSeeded) {
    Noise a = make(Noise::FRACTAL_NONE, 9, 1.0f, 1, 0.5f);
    // No lattice seams: a step of 1e-3 never jumps (the gradient of the kernel sum is bounded).
    float worst = 0.0f;
    for (int k = 0; k < 20000; ++k) {
        double x = k * 0.0123 - 50.0, y = k * 0.00731 + 3.0;
        worst = std::max(worst, std::fabs(a.get_noise_2d(x + 1e-3, y) - a.get_noise_2d(x, y)));
        worst = std::max(worst, std::fabs(a.get_noise_2d(x, y + 1e-3) - a.get_noise_2d(x, y)));
    }
    EXPECT_LT(worst, 0.01f);

    Noise b = make(Noise::FRACTAL_NONE, 10, 1.0f, 1, 0.5f);
    EXPECT_NE(sample_sum(a), sample_sum(b));
    // Offset shifts the field before the frequency scales it.
    Noise c = make(Noise::FRACTAL_NONE, 9, 0.5f, 1, 0.5f);
    c.set_offset({4.0f, -2.0f});
    Noise d = make(Noise::FRACTAL_NONE, 9, 0.5f, 1, 0.5f);
    EXPECT_FLOAT_EQ(c.get_noise_2d(1.0, 1.0), d.get_noise_2d(5.0, -1.0));
}

TEST(Noise, FractalOctavesUseSeedPlusIndex) {
    // Two octaves, gain 0.5: (n(seed) + 0.5 n(seed + 1) at double coordinates) / 1.5.
    Noise n = make(Noise::FRACTAL_FBM, 100, 0.1f, 2, 0.5f);
    double x = 3.3 * static_cast<double>(0.1f), y = -7.1 * static_cast<double>(0.1f);
    double want = (Noise::simplex_smooth_2d(100, x, y) + 0.5 * Noise::simplex_smooth_2d(101, 2 * x, 2 * y)) / 1.5;
    EXPECT_FLOAT_EQ(n.get_noise_2d(3.3, -7.1), static_cast<float>(want));
    n.set_fractal_type(Noise::FRACTAL_RIDGED);
    want = ((1 - 2 * std::fabs(Noise::simplex_smooth_2d(100, x, y))) +
            0.5 * (1 - 2 * std::fabs(Noise::simplex_smooth_2d(101, 2 * x, 2 * y)))) / 1.5;
    EXPECT_FLOAT_EQ(n.get_noise_2d(3.3, -7.1), static_cast<float>(want));
    // Weighted strength only changes sums of more than one octave.
    n.set_fractal_weighted_strength(1.0f);
    EXPECT_NE(n.get_noise_2d(3.3, -7.1), static_cast<float>(want));
}

TEST(Noise, SeamlessEdgesMatch) {
    Noise n = make(Noise::FRACTAL_FBM, 5, 0.05f, 3, 0.5f);
    const int W = 96, H = 64;
    // The seamless field is periodic.
    for (int k = 0; k < 200; ++k) {
        double x = k * 0.77, y = k * 0.31;
        EXPECT_NEAR(n.get_seamless_noise_2d(x, y, W, H), n.get_seamless_noise_2d(x + W, y - 2 * H, W, H), 1e-5);
    }
    // In the image, the step across the wrap is as small as steps inside it.
    auto img = n.get_image(W, H, true, true);
    ASSERT_EQ(img.size(), size_t(W * H));
    auto px = [&](int x, int y) { return img[y * W + x]; };
    double inner = 0.0, wrap_x = 0.0, wrap_y = 0.0;
    for (int y = 0; y < H; ++y) {
        wrap_x = std::max(wrap_x, double(std::fabs(px(W - 1, y) - px(0, y))));
        for (int x = 0; x + 1 < W; ++x) inner = std::max(inner, double(std::fabs(px(x + 1, y) - px(x, y))));
    }
    for (int x = 0; x < W; ++x) wrap_y = std::max(wrap_y, double(std::fabs(px(x, H - 1) - px(x, 0))));
    EXPECT_LE(wrap_x, inner * 1.05);
    EXPECT_LE(wrap_y, inner * 1.05);
    // A plain image does not wrap.
    auto plain = n.get_image(W, H, false, true);
    double plain_wrap = 0.0;
    for (int y = 0; y < H; ++y) plain_wrap = std::max(plain_wrap, double(std::fabs(plain[y * W + W - 1] - plain[y * W])));
    EXPECT_GT(plain_wrap, inner * 1.5);
}

TEST(Noise, NormalMaps) {
    // Flat ground points straight out of the texture.
    std::vector<float> flat(16, 0.3f);
    auto n = Noise::normal_map_from_height(flat, 4, 4, 8.0f);
    ASSERT_EQ(n.size(), 48u);
    for (size_t k = 0; k < 16; ++k) {
        EXPECT_EQ(n[k * 3 + 0], 128);
        EXPECT_EQ(n[k * 3 + 1], 128);
        EXPECT_EQ(n[k * 3 + 2], 255);
    }
    // A ramp rising along x tilts the normal towards -x, more with more bump.
    std::vector<float> ramp(16);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) ramp[y * 4 + x] = x * 0.1f;
    auto soft = Noise::normal_map_from_height(ramp, 4, 4, 2.0f, false);
    auto hard = Noise::normal_map_from_height(ramp, 4, 4, 10.0f, false);
    EXPECT_LT(soft[(1 * 4 + 1) * 3], 128);
    EXPECT_LT(hard[(1 * 4 + 1) * 3], soft[(1 * 4 + 1) * 3]);
    EXPECT_EQ(soft[(1 * 4 + 1) * 3 + 1], 128);
    // Bad sizes give nothing.
    EXPECT_TRUE(Noise::normal_map_from_height(ramp, 5, 4, 1.0f).empty());
    EXPECT_TRUE(Noise().get_image(0, 10).empty());
}
