/*
 * Checks how many software raster threads are chosen for a core count, and that the environment
 * variable carrying that choice is filled in only when the user left it unset.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "engine/app/window.h"

namespace {

TEST(SoftwareRasterThreads, FollowsTheCoresUpToSix) {
    struct Case {
        unsigned cores;
        int threads;
    };
    // Fifteen cores still give 6 threads. A count of 0 is what hardware_concurrency() returns when
    // it can't tell, and it gets the full 6.
    for (const Case c : {Case{1, 1}, Case{4, 4}, Case{6, 6}, Case{15, 6}, Case{64, 6}, Case{0, 6}})
        EXPECT_EQ(eng::software_raster_threads(c.cores), c.threads) << c.cores << " cores";
}

// A value the user gave wins; only an unset variable gets ours.
TEST(SoftwareRasterThreads, KeepsTheUsersChoice) {
    const char* before = std::getenv("LP_NUM_THREADS");
    // Copied because the later setenv and unsetenv calls can invalidate the pointer that getenv
    // returned.
    const std::string kept = before ? before : "";

    setenv("LP_NUM_THREADS", "3", 1);
    eng::prefer_software_raster_threads();
    EXPECT_STREQ(std::getenv("LP_NUM_THREADS"), "3");

    unsetenv("LP_NUM_THREADS");
    eng::prefer_software_raster_threads();
    ASSERT_NE(std::getenv("LP_NUM_THREADS"), nullptr);
    EXPECT_EQ(std::getenv("LP_NUM_THREADS"), std::to_string(eng::software_raster_threads(std::thread::hardware_concurrency())));

    if (before)
        setenv("LP_NUM_THREADS", kept.c_str(), 1);
    else
        unsetenv("LP_NUM_THREADS");
}

}  // namespace
