/*
 * Checks how many particles a burst gets at each quality setting, then spawns real bursts and
 * follows them from their colour to their removal. Bursts attach themselves to the current world,
 * so the tests find them among its children.
 */
#include "game/visual/burst.h"
#include "game/core/game_state.h"

#include <gtest/gtest.h>

#include "../gather/gather_fixture.h"

using namespace game;
using eng::Color;
using eng::Vec3;

namespace {
class BurstTest : public gather_test::GatherFixture {};
}  // namespace

// The count is scaled by quality and cut to a whole number, then raised to the least, and the
// extra is added unscaled. At quality 0, 7 gives 2.1, so 2, raised to 3; 8 gives 2.4, so 2, plus 3
// makes 5.
TEST_F(BurstTest, ChipsScaleWithParticleQualityAndFadeInTheirOwnColour) {
    struct Case {
        int quality;
        double full;
        int least, extra, count;
    } cases[] = {
        {2, 10, 1, 0, 10}, {1, 10, 1, 0, 6}, {0, 10, 1, 0, 3},  // 0.65 and 0.3 of it, whole part
        {0, 2, 1, 0, 1},                                        // never below the least
        {0, 7, 3, 0, 3}, {2, 7, 3, 0, 7},                       // splinters: at least three
        {0, 8, 0, 3, 5}, {2, 8, 0, 3, 11},                      // wood chips: three at any quality
    };
    for (const Case& c : cases) {
        settings->set_v("particles", c.quality);
        EXPECT_EQ(Burst::chip_count(c.full, c.least, c.extra), c.count) << c.quality << " " << c.full;
    }

    settings->set_v("particles", 2);
    const Color brown(0.5f, 0.3f, 0.2f);
    auto* faded = Burst::chips(Vec3(1, 2, 3), 10, brown, {.lifetime = 0.7f, .spread = 33.0f}, true);
    ASSERT_NE(faded, nullptr);
    EXPECT_EQ(faded->get_parent(), world);
    EXPECT_EQ(faded->amount, 10);
    EXPECT_FLOAT_EQ(faded->lifetime, 0.7f);
    EXPECT_FLOAT_EQ(faded->spread, 33.0f);
    // The colour as given at the start, fully faded at the end.
    const Color start = faded->color * faded->color_ramp.sample(0.0f), end = faded->color * faded->color_ramp.sample(1.0f);
    EXPECT_FLOAT_EQ(start.r, brown.r);
    EXPECT_FLOAT_EQ(start.g, brown.g);
    EXPECT_FLOAT_EQ(start.a, 1.0f);
    EXPECT_FLOAT_EQ(end.a, 0.0f);
    auto* plain = Burst::chips(Vec3(0.0f), 4, brown, {}, false);
    ASSERT_NE(plain, nullptr);
    // Without fading there is no ramp at all, and the colour stands alone.
    EXPECT_TRUE(plain->color_ramp.stops.empty());
    EXPECT_FLOAT_EQ(plain->color.b, brown.b);
    auto bursts = [this] {
        int n = 0;
        for (const auto& c : world->children()) n += dynamic_cast<eng::CpuParticles3D*>(c.get()) != nullptr;
        return n;
    };
    EXPECT_EQ(bursts(), 2);
    // Well past both lifetimes.
    run(4.1);  // each frees itself
    EXPECT_EQ(bursts(), 0);
}
