#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/rng.h"
#include "engine/render/draw_collector.h"

using namespace eng;

// The counting order must be the comparison sort's, whatever the number of distinct keys.
TEST(DrawCollector, SortKeysOrdersAsSortingThePairs) {
    for (int kinds : {0, 1, 5, 64, 65, 3000}) {
        Rng rng(uint64_t(kinds) + 1);
        std::vector<std::pair<uint64_t, uint32_t>> keys;
        for (uint32_t i = 0; i < 4000; ++i)
            if (kinds > 0) keys.push_back({(uint64_t(rng.randi_range(0, kinds - 1)) * 0x9E3779B97F4A7C15ull) >> 3, i});
        auto want = keys;
        std::sort(want.begin(), want.end());
        DrawCollector::sort_keys(keys);
        EXPECT_EQ(keys, want) << kinds << " kinds";
    }
}
