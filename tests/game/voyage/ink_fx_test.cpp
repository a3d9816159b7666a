/*
 * Checks the ink effect through its public state: the level on the player's screen, the blots
 * drawn for it and the clouds left in the sea. The fixture adds a new effect to the world and puts
 * the player near the origin, so spray positions read as distances. Tests then spray or splat,
 * step the clock and read the result, so the order of steps matters: level and clouds age together
 * but at different rates.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/voyage/ink_fx.h"
#include "game/voyage/sea_run_fixture.h"
#include "game/core/game_state.h"

using eng::Vec3;
using game::InkFx;

namespace {

class InkFxTest : public game_test::SeaRunFixture {
public:
    void SetUp() override {
        SeaRunFixture::SetUp();
        ink = world->add<InkFx>();
        player->set_global_position(Vec3(0.0f, 0.5f, 0.0f));
    }
    InkFx* ink = nullptr;
};

TEST_F(InkFxTest, ScreenInkedWithinReachOfTheSprayOnly) {
    // In full 3D this point is about 9.24 m away (8.9 across, 2.5 up), so it would miss if height
    // counted.
    ink->spray(Vec3(8.9f, 3.0f, 0.0f));
    EXPECT_DOUBLE_EQ(ink->level(), 1.0) << "8.9 m away (the height does not count)";
    EXPECT_EQ(ink->clouds().size(), 1u);
    // Longer than the 6 s fade yet shorter than a cloud's 11 s, so this first cloud is still there
    // for the count of three below.
    steps(7.0);
    ASSERT_DOUBLE_EQ(ink->level(), 0.0);
    ink->spray(Vec3(0.0f, 0.0f, 9.0f));
    EXPECT_DOUBLE_EQ(ink->level(), 0.0) << "9 m away";
    gs->dead = true;
    ink->spray(Vec3(1.0f, 0.0f, 0.0f));
    EXPECT_DOUBLE_EQ(ink->level(), 0.0) << "a downed player's screen stays clear";
    EXPECT_EQ(ink->clouds().size(), 3u) << "the clouds show all the same";
    gs->dead = false;
    EXPECT_EQ(InkFx::inst.get(), ink);
}

TEST_F(InkFxTest, LevelFadesInSixSecondsAndSplatsAdd) {
    ink->splat(1.0);
    steps(3.0, 0.05);
    EXPECT_NEAR(ink->level(), 0.5, 1e-6);
    ink->splat(1.0);
    EXPECT_DOUBLE_EQ(ink->level(), 1.0) << "a second splat tops it up, to no more than 1";
    // 5.9 s leaves 1 - 5.9 / 6, about 0.017; the next 0.2 s crosses zero.
    steps(5.9, 0.05);
    EXPECT_GT(ink->level(), 0.0);
    EXPECT_FALSE(ink->blots().empty());
    steps(0.2, 0.05);
    EXPECT_DOUBLE_EQ(ink->level(), 0.0) << "clear 6 s after the last splat";
    EXPECT_TRUE(ink->blots().empty()) << "the blots go with the ink";

    ink->splat(0.25);
    EXPECT_DOUBLE_EQ(ink->level(), 0.25);
    // Neither value is clamped: infinity treated as a large splat would give 1.
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        ink->splat(bad);
        EXPECT_DOUBLE_EQ(ink->level(), 0.25);
    }
    ink->splat(-4.0);
    EXPECT_DOUBLE_EQ(ink->level(), 0.0) << "never below 0";
}

TEST_F(InkFxTest, BlotsStayWithinTheirBounds) {
    // No time passes between splats, so the upper bound of 10 also shows that blots do not pile
    // up.
    for (int k = 0; k < 200; ++k) {
        ink->splat(1.0);
        const auto& blots = ink->blots();
        ASSERT_GE(blots.size(), 7u);
        ASSERT_LE(blots.size(), 10u);
        for (const InkFx::Blot& b : blots) {
            // On a ring around the middle: 0.32 ... 0.6 of (0.9, 0.8) screen shares.
            const float ex = (b.centre.x - 0.5f) / 0.9f, ey = (b.centre.y - 0.5f) / 0.8f;
            const float r = std::hypot(ex, ey);
            EXPECT_GE(r, 0.32f - 1e-4f);
            EXPECT_LE(r, 0.6f + 1e-4f);
            EXPECT_GE(b.size, 0.09f);
            EXPECT_LE(b.size, 0.17f);
            EXPECT_GE(b.drip, 0.6f);
            EXPECT_LE(b.drip, 1.2f);
            for (const InkFx::Drop& d : b.drops) {
                EXPECT_LE(std::fabs(d.offset.x), 0.9f + 1e-6f);
                EXPECT_LE(std::fabs(d.offset.y), 0.9f + 1e-6f);
                EXPECT_GE(d.radius, 0.25f);
                EXPECT_LE(d.radius, 0.55f);
                EXPECT_GE(d.run, 0.4f);
                EXPECT_LE(d.run, 1.4f);
            }
        }
    }
}

TEST_F(InkFxTest, CloudDarkensSpreadsRidesTheSeaAndGoes) {
    EXPECT_NEAR(InkFx::cloud_alpha(0.5), 0.82f, 1e-5f) << "fully dark after half a second";
    EXPECT_NEAR(InkFx::cloud_scale(4.0), 1.164f, 0.002f);
    EXPECT_NEAR(InkFx::cloud_alpha(7.0), 0.82f, 1e-5f) << "fading begins at 7 s";
    EXPECT_LT(InkFx::cloud_alpha(9.0), 0.82f);
    EXPECT_NEAR(InkFx::cloud_alpha(11.0), 0.0f, 1e-6f);
    // 20 m off, out of reach of the screen; only the cloud matters here.
    ink->spray(Vec3(20.0f, 0.0f, 0.0f));
    game::Flood::cur = 0.4;
    steps(1.0);
    ASSERT_EQ(ink->clouds().size(), 1u);
    // This reference must not be used after the steps below, which remove the cloud.
    const auto& c = ink->clouds().front();
    EXPECT_NEAR(c.root->get_global_position().y, 0.46f, 1e-4f) << "it rides the sea level";
    EXPECT_NEAR(c.mat->albedo_color.a, 0.82f, 1e-4f);
    steps(10.1);
    EXPECT_TRUE(ink->clouds().empty()) << "gone after 11 s";
}

}  // namespace
