/*
 * Moves a stub voyage by hand and checks when the sea's effects appear, where they lie and when
 * they end. make() gives the stub a ship node and hands the voyage to SeaFx; sail() then moves the
 * ship and steps the tree, so effects age by simulated seconds. Spawn counts and places are
 * checked against ranges, not exact values.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "game/voyage/kraken_shadow.h"
#include "game/voyage/sea_fx.h"
#include "game/voyage/sea_voyage_stub.h"
#include "game/world/world_fixture.h"

using game::SeaFx;
using eng::Vec3;

namespace {

class SeaFxTest : public game_test::WorldFixture {
public:
    SeaFx* make() {
        voyage.ship = add_node<eng::Node3D>();
        auto* fx = add_node<SeaFx>();
        fx->setup(&voyage);
        return fx;
    }
    // The ship sails along +z at its speed for `seconds`.
    void sail(double seconds, double step = 0.1) {
        // The 1e-9 margin keeps the rounding of summed steps from adding one more: sail(1.9) makes
        // 19 steps.
        for (double s = 0.0; s < seconds - 1e-9; s += step) {
            voyage.at.z += static_cast<float>(voyage.spd * step);
            tree->step_frame(step);
        }
    }
    game_test::StubVoyage voyage;
};

TEST_F(SeaFxTest, CalmSeaBringsDolphinsAndWreckageAhead) {
    SeaFx* fx = make();
    voyage.spd = 0.0;
    sail(1.9);
    EXPECT_EQ(fx->debris_count(), 0);
    // Now 2.1 s in, just past the first cluster's time of 2 s.
    sail(0.2);
    const int first = fx->debris_count();
    EXPECT_GE(first, 3);
    EXPECT_LE(first, 6);
    for (int i = 0; i < first; ++i) {
        const Vec3 p = fx->debris_pos(i);
        // The cluster's centre lies 60 to 80 m ahead and 6 to 15 m to one side; 4 m is the spread
        // of its pieces.
        EXPECT_GE(p.z, 60.0f - 4.0f);
        EXPECT_LE(p.z, 80.0f + 4.0f);
        EXPECT_GE(std::fabs(p.x), 6.0f - 4.0f);
        EXPECT_LE(std::fabs(p.x), 15.0f + 4.0f);
    }
    EXPECT_EQ(fx->dolphins(), 0);
    sail(3.0);  // the first dolphin at 5 s
    EXPECT_EQ(fx->dolphins(), 1);
    // 6.8 s in all, past the leap's end at 5 + 1.6 = 6.6 s.
    sail(1.7);
    EXPECT_EQ(fx->dolphins(), 0) << "a leap lasts 1.6 s";
    // Over a minute: one dolphin every 6 to 11 s, one cluster every 11 to 17 s.
    int leaps = 0, was = 0;
    // A leap counts where the number of dolphins rises; steps of 0.1 s cannot miss one of 1.6 s.
    for (int i = 0; i < 600; ++i) {
        sail(0.1);
        if (fx->dolphins() > was) ++leaps;
        was = fx->dolphins();
    }
    EXPECT_GE(leaps, 5);
    EXPECT_LE(leaps, 11);
    // Even with gaps of 17 s, three clusters of at least three pieces come within the minute.
    EXPECT_GE(fx->debris_count(), first + 3 * 3);
}

TEST_F(SeaFxTest, GullsLeaveForGoodAndCalmStopsNewLife) {
    SeaFx* fx = make();
    sail(1.0);
    EXPECT_TRUE(fx->gulls_visible());
    const Vec3 g = fx->gull(0)->get_global_position() - voyage.at;
    EXPECT_GT(g.y, 8.9f);
    EXPECT_LT(std::hypot(g.x, g.z - 2.0f), 16.1f) << "circling near the ship";
    fx->stop_gulls();
    // A second call must change nothing.
    fx->stop_gulls();
    fx->calm = false;
    sail(4.0);
    EXPECT_FALSE(fx->gulls_visible());
    const int wreck = fx->debris_count();
    sail(60.0);
    EXPECT_FALSE(fx->gulls_visible());
    EXPECT_EQ(fx->dolphins(), 0);
    EXPECT_LE(fx->debris_count(), wreck) << "no new wreckage while not calm";
}

TEST_F(SeaFxTest, SuckDebrisTakesEachPieceOnce) {
    SeaFx* fx = make();
    EXPECT_EQ(fx->suck_debris(45.0f), 0);
    voyage.spd = 0.0;
    sail(2.1);
    const int n = fx->debris_count();
    ASSERT_GT(n, 0);
    EXPECT_EQ(fx->suck_debris(45.0f), 0) << "the cluster lies 60 m ahead";
    // The ship jumps into the middle of the cluster's 60 to 80 m range, which brings all its
    // pieces within 45 m.
    voyage.at.z = 70.0f;
    EXPECT_EQ(fx->suck_debris(45.0f), n);
    EXPECT_EQ(fx->suck_debris(45.0f), 0) << "sinking pieces are not taken again";
    sail(4.0);
    EXPECT_EQ(fx->sinking_count(), 0);
    EXPECT_EQ(fx->debris_count(), 0) << "gone within 2 + 1.6 s";
}

TEST_F(SeaFxTest, AShipAtRestGathersNoMoreThanTheCap) {
    SeaFx* fx = make();
    voyage.spd = 0.0;
    sail(900.0, 0.5);
    EXPECT_LE(fx->debris_count(), SeaFx::DEBRIS_CAP);
    // A cluster has up to six pieces, so the count may stay that far below the cap.
    EXPECT_GE(fx->debris_count(), SeaFx::DEBRIS_CAP - 6);
}

TEST_F(SeaFxTest, ShadowFollowsTheShipAndOneOffsEnd) {
    SeaFx* fx = make();
    voyage.spd = 5.0;
    game::KrakenShadow* s = fx->shadow_pass(Vec3(-16, 0, -2), Vec3(16, 0, 4), 4.0f, eng::Vec2(9, 15), true);
    // The handle turns false once the shadow is freed; the raw pointer must not be used after
    // that.
    eng::Handle<game::KrakenShadow> h(s);
    sail(2.0);
    ASSERT_TRUE(h);
    // Half way: the middle of its path, in the ship's frame, 10 m further on.
    const Vec3 p = s->get_global_position();
    EXPECT_NEAR(p.x, 0.0f, 0.3f);
    EXPECT_NEAR(p.z - voyage.at.z, 1.0f, 0.3f);
    EXPECT_NEAR(s->alpha, 1.0f, 1e-3f);
    EXPECT_FLOAT_EQ(s->eye, 0.9f);
    fx->splash(Vec3(0.0f), 26, true);
    fx->ring(Vec3(3, 0, 3), 3.6f, 0.9f);
    fx->bubbles(Vec3(8, 0, 14), 3.0f);
    fx->fish_scatter(Vec3(-9, 0, 16));
    fx->distant_tentacle(Vec3(-52, 0, 70), 11.0f);
    fx->whirlpool(Vec3(0, 0, 20));
    sail(2.1);
    EXPECT_FALSE(h) << "a 4-s pass is over";
    sail(6.0);
    EXPECT_EQ(fx->jobs(), 0) << "every effect ended";
}

}  // namespace
