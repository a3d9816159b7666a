/*
 * Checks the storm's effects twice over: first the static tables as plain functions of storm, time
 * and distance, then a live StormFx node read through its counters. The node is set up with a
 * pointer to the fixture's stub voyage, so a test writes storm or state there and steps the tree
 * to let the node react. The last test calls for a bolt directly and needs no storm.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/cpu_particles3d.h"
#include "game/sound/sfx.h"
#include "game/voyage/sea_voyage_stub.h"
#include "game/voyage/storm_fx.h"
#include "game/world/world_fixture.h"

using game::StormFx;
using eng::Vec3;

namespace {

class StormFxTest : public game_test::WorldFixture {
public:
    StormFx* make() {
        auto* s = add_node<StormFx>();
        s->setup(&voyage);
        return s;
    }
    game_test::StubVoyage voyage;
};

TEST(StormTables, FactorSwayAndThunder) {
    EXPECT_DOUBLE_EQ(StormFx::factor(0.0), 0.0);
    EXPECT_DOUBLE_EQ(StormFx::factor(0.35), 0.0);
    // Storm up to 0.35 counts as calm and the rest is stretched to 0..1: (0.55 - 0.35) / 0.65 =
    // 0.3077.
    EXPECT_NEAR(StormFx::factor(0.55), 0.3077, 1e-4);
    EXPECT_DOUBLE_EQ(StormFx::factor(1.0), 1.0);
    // Calm: no swell at all.
    for (double t : {0.0, 1.3, 17.0}) EXPECT_EQ(StormFx::sway_at(t, 0.0), Vec3(0.0f));
    // Full storm at t = 0: roll from the second term, pitch from the first, the heave's offset.
    const Vec3 s0 = StormFx::sway_at(0.0, 1.0);
    EXPECT_NEAR(s0.x, eng::deg_to_rad(1.2f * std::sin(1.0f)), 1e-5f);
    EXPECT_NEAR(s0.y, eng::deg_to_rad(3.6f * std::sin(0.5f)), 1e-5f);
    EXPECT_NEAR(s0.z, 0.03f * std::sin(2.0f) + 0.05f, 1e-5f);
    // Scaled by k squared.
    const Vec3 half = StormFx::sway_at(2.0, 0.5), full = StormFx::sway_at(2.0, 1.0);
    EXPECT_NEAR(half.x, full.x * 0.25f, 1e-6f);
    EXPECT_NEAR(half.z, full.z * 0.25f, 1e-6f);
    struct Row {
        double dist, delay;
        float db;
    };
    // The delay is the distance over 300, held within 0.15 to 1.2 s: 100 gives 1/3, while 10 and
    // 600 meet the bounds. The loudness rows fit 6 - dist / 40, held within -6 to 4.
    for (const Row& r : {Row{10.0, 0.15, 4.0f}, Row{100.0, 1.0 / 3.0, 3.5f}, Row{300.0, 1.0, -1.5f}, Row{600.0, 1.2, -6.0f}}) {
        EXPECT_NEAR(StormFx::thunder_delay(r.dist), r.delay, 1e-9) << r.dist;
        EXPECT_NEAR(StormFx::thunder_db(r.dist), r.db, 1e-5f) << r.dist;
    }
}

TEST_F(StormFxTest, RainAndItsSoundFollowTheStorm) {
    StormFx* s = make();
    tree->step_frame(0.1);
    EXPECT_FALSE(s->raining());
    EXPECT_FALSE(s->rain_sound_on());
    voyage.storm = 0.38;  // k about 0.046: the sound, no drops yet
    tree->step_frame(0.1);
    EXPECT_FALSE(s->raining());
    EXPECT_TRUE(s->rain_sound_on());
    voyage.storm = 0.55;
    tree->step_frame(0.1);
    EXPECT_TRUE(s->raining());
    // Loudness is 20 * log10(0.7 * k), which is why full storm below gives 20 * log10(0.7) = -3.1.
    EXPECT_NEAR(s->rain_db(), 20.0f * std::log10(0.7f * 0.30769f), 0.05f);
    EXPECT_NEAR(s->rain()->speed_scale, 0.7f + 0.5f * 0.30769f, 1e-3f);
    voyage.storm = 1.0;
    tree->step_frame(0.1);
    EXPECT_NEAR(s->rain_db(), -3.1f, 0.05f);
    EXPECT_EQ(s->rain()->amount, StormFx::RAIN);
    voyage.storm = 0.0;
    tree->step_frame(0.1);
    EXPECT_FALSE(s->raining());
    EXPECT_FALSE(s->rain_sound_on());
}

TEST_F(StormFxTest, LightningOnlyInTheFightsFullStorm) {
    StormFx* s = make();
    voyage.storm = 1.0;
    voyage.state = game::SeaVoyage::CRUISE;
    // Ten seconds outlast the 6 s countdown, so a clock that ran outside the fight would show
    // here.
    for (int i = 0; i < 100; ++i) tree->step_frame(0.1);
    EXPECT_EQ(s->bolts_alive(), 0);
    EXPECT_DOUBLE_EQ(s->bolt_cd(), 6.0) << "the countdown waits";
    voyage.state = game::SeaVoyage::FIGHT;
    voyage.storm = 0.8;  // k 0.69: still too calm
    for (int i = 0; i < 80; ++i) tree->step_frame(0.1);
    EXPECT_DOUBLE_EQ(s->bolt_cd(), 6.0);
    voyage.storm = 1.0;
    int strikes = 0;
    double was = s->bolt_cd();
    for (int i = 0; i < 600; ++i) {
        tree->step_frame(0.1);
        // The countdown falls between strikes, so a rise means a bolt has just struck and a new
        // wait was drawn.
        if (s->bolt_cd() > was + 1e-9) {
            ++strikes;
            EXPECT_GE(s->bolt_cd(), 5.0 - 0.1);
            EXPECT_LE(s->bolt_cd(), 11.0);
            EXPECT_GE(s->segments_of_last(), 9);
            EXPECT_LE(s->segments_of_last(), 15);
        }
        was = s->bolt_cd();
    }
    // The first strike comes after 6 s, the others 5 to 11 s apart: 54 / 11 and 54 / 5 give about
    // 5 to 11 in the minute, with one spare.
    EXPECT_GE(strikes, 5);
    EXPECT_LE(strikes, 12);
}

TEST_F(StormFxTest, OneBoltFlickersFlashesAndThunders) {
    StormFx* s = make();
    s->bolt(Vec3(30.0f, 0.0f, 0.0f));
    EXPECT_EQ(s->bolts_alive(), 1);
    EXPECT_DOUBLE_EQ(s->flash_k(), 1.0);
    EXPECT_EQ(s->thunder_pending(), 1);
    tree->step_frame(0.1);  // in the dark step
    tree->step_frame(0.1);
    EXPECT_EQ(s->thunder_pending(), 1) << "no camera: thunder after a third of a second";
    // Now 0.35 s in all, just past both the thunder's 0.333 s and the bolt's 0.32 s.
    tree->step_frame(0.15);
    EXPECT_EQ(s->thunder_pending(), 0);
    EXPECT_EQ(s->bolts_alive(), 0) << "gone 0.32 s after the strike";
    EXPECT_NEAR(s->flash_k(), 0.0, 1e-9);
}

}  // namespace
