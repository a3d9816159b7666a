/*
 * Checks the seeded generator in two ways: pinned totals over long runs catch a change to any draw
 * they include, while looser checks cover bounds, seeds, normal values and shuffling. The tests
 * build their own generators from fixed seeds, so none depends on another and a failure repeats on
 * the next run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/core/rng.h"

using eng::Rng;

// Pinned outputs: any change of algorithm or mapping splits peers, so it must show here.
TEST(CoreRng, PinnedSequence) {
    Rng r(12345);
    uint64_t sum = 0;
    // Multiplying by 31 before adding makes the total depend on the order of the draws too;
    // unsigned overflow wraps by definition.
    for (int i = 0; i < 1000; ++i) sum = sum * 31 + r.randi();
    Rng a(12345);
    uint32_t first = a.randi();
    EXPECT_EQ(first, 2476761756u);
    EXPECT_EQ(sum, 12020548219427640882ull);
}

TEST(CoreRng, MappingsPinned) {
    Rng r(7);
    double fsum = 0;
    int64_t isum = 0;
    for (int i = 0; i < 1000; ++i) {
        fsum += r.randf();
        isum += r.randi_range(-5, 17);
    }
    // Cutting the scaled sum to a whole number pins about six decimals: a sum near 506.789, so a
    // mean near 0.507.
    EXPECT_EQ(static_cast<int64_t>(fsum * 1e6), 506789499);
    EXPECT_EQ(isum, 5640);
}

TEST(CoreRng, RangesHoldTheirBounds) {
    Rng r(99);
    bool lo = false, hi = false;
    for (int i = 0; i < 20000; ++i) {
        float f = r.randf();
        ASSERT_GE(f, 0.0f);
        ASSERT_LT(f, 1.0f);
        int64_t v = r.randi_range(3, 9);
        ASSERT_GE(v, 3);
        ASSERT_LE(v, 9);
        lo |= v == 3;
        hi |= v == 9;
        float g = r.randf_range(-2.0f, 2.0f);
        ASSERT_GE(g, -2.0f);
        ASSERT_LT(g, 2.0f);
    }
    EXPECT_TRUE(lo && hi);
    EXPECT_EQ(r.randi_range(4, 4), 4);
    // Bounds given the wrong way round must still yield a value between them.
    int64_t sw = r.randi_range(10, 2);
    EXPECT_TRUE(sw >= 2 && sw <= 10);
}

TEST(CoreRng, SameSeedSameStreamAndDrawCount) {
    Rng a(42), b(42), c(43);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(a.randi(), b.randi());
    EXPECT_EQ(a.draws(), 100u);
    bool differs = false;
    Rng a2(42);
    for (int i = 0; i < 10; ++i) differs |= a2.randi() != c.randi();
    EXPECT_TRUE(differs);
}

TEST(CoreRng, NormalHasRoughMoments) {
    Rng r(5);
    double s = 0, s2 = 0;
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        double v = r.randfn(1.0f, 2.0f);
        ASSERT_TRUE(std::isfinite(v));
        s += v;
        s2 += v * v;
    }
    double mean = s / n, var = s2 / n - mean * mean;
    EXPECT_NEAR(mean, 1.0, 0.06);
    EXPECT_NEAR(var, 4.0, 0.2);
}

TEST(CoreRng, ShuffleIsAPermutationAndPinned) {
    Rng r(3);
    std::vector<int> v{0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    r.shuffle(v);
    std::vector<int> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 10; ++i) EXPECT_EQ(sorted[i], i);
    int code = 0;
    for (int x : v) code = code * 10 + x;
    // The code has nine digits because the shuffled list starts with 0: 0, 4, 2, 5, 6, 7, 3, 1, 9,
    // 8.
    EXPECT_EQ(code, 425673198);
}
