/*
 * Checks the tide schedule as plain arithmetic through static Flood calls, with no scene or node.
 * One night's rise feeds the sum over finished nights, and the level at a given moment adds the
 * risen part of the current night to that sum. Inputs outside the run are clamped.
 */
#include "game/world/flood.h"

#include <gtest/gtest.h>

using game::Flood;

TEST(FloodSchedule, NightlyRises) {
    EXPECT_EQ(Flood::rise_of(0), 0.0);
    EXPECT_EQ(Flood::rise_of(-3), 0.0);
    EXPECT_EQ(Flood::level_after(0), 0.0);
    const double first[] = {0.324, 0.3064, 0.2955, 0.2772, 0.3323};
    for (int n = 1; n <= 5; ++n) EXPECT_NEAR(Flood::rise_of(n), first[n - 1], 5e-5) << "night " << n;
    EXPECT_NEAR(Flood::level_after(5), 1.5355, 5e-4);
    EXPECT_NEAR(Flood::level_after(15), 4.547, 5e-4);
    EXPECT_NEAR(Flood::level_after(20), 6.119, 5e-4);
    for (int n = 1; n < 60; ++n) {
        EXPECT_GE(Flood::rise_of(n), Flood::RISE_MIN);
        EXPECT_LT(Flood::rise_of(n), Flood::RISE_MAX);
    }
}

TEST(FloodSchedule, LevelThroughTheRun) {
    constexpr int DAY = 0, EVENING = 1, NIGHT = 2, DAWN = 3;
    // Within a night the rise eases in and out as 3p² - 2p³: at p = 0.25 that is 0.1875 - 0.03125
    // = 0.15625. Progress outside 0 to 1 is clamped, so 7.0 counts as a full night.
    const double r1 = Flood::rise_of(1), r2 = Flood::rise_of(2);
    struct Row {
        int day, phase;
        double progress, level;
    } rows[] = {
        {1, DAY, 0.0, 0.0},          {1, DAY, 1.0, 0.0},           {1, EVENING, 0.7, 0.0},
        {1, NIGHT, 0.0, 0.0},        {1, NIGHT, 0.5, r1 * 0.5},    {1, NIGHT, 1.0, r1},
        {1, NIGHT, 7.0, r1},         {1, NIGHT, -2.0, 0.0},        {1, DAWN, 0.3, r1},
        {2, DAY, 0.5, r1},           {2, NIGHT, 0.25, r1 + r2 * 0.15625},
        {2, DAWN, 0.0, r1 + r2},     {0, DAY, 0.0, 0.0},
    };
    for (const Row& r : rows)
        EXPECT_NEAR(Flood::level_at(r.day, r.phase, r.progress), r.level, 1e-12)
            << "day " << r.day << " phase " << r.phase << " progress " << r.progress;
    EXPECT_NEAR(Flood::level_at(1, NIGHT, 0.5), 0.162, 5e-5);
}

// The level is a running sum taken in night order, and no count of nights reaches past what a run can.
TEST(FloodSchedule, LevelIsARunningSumBoundedByTheRun) {
    double sum = 0.0;
    for (int64_t n = 1; n <= Flood::MAX_NIGHTS; ++n) {
        sum += Flood::rise_of(n);
        if (n % 97 == 0 || n == Flood::MAX_NIGHTS) {
            // Exact equality holds only if the rises are added in the same order, since
            // floating-point sums depend on it.
            ASSERT_EQ(Flood::level_after(n), sum) << n;
        }
    }
    EXPECT_EQ(Flood::level_after(100000), sum);
    // The day is capped at MAX_NIGHTS too, so a huge day gives the level of the last night.
    EXPECT_EQ(Flood::level_at(100000, 2, 0.5), Flood::level_at(Flood::MAX_NIGHTS, 2, 0.5));
    EXPECT_EQ(Flood::level_after(-5), 0.0);
}
