#include <gtest/gtest.h>

#include <cmath>

#include "sfx_fixture.h"

using namespace game;

namespace {

class Ambience : public SfxFixture {
protected:
    // Renders `seconds` of ambience (the ambience clock is its frame count).
    std::vector<eng::Vec2> run(double seconds) {
        sfx->render_ambience(static_cast<int>(seconds * Sfx::RATE + 0.5), block);
        return block;
    }
    std::vector<eng::Vec2> block;
};

}  // namespace

TEST_F(Ambience, SilentUntilAModeIsSet) {
    auto out = run(2.0);
    for (auto f : out) ASSERT_EQ(f, eng::Vec2(0.0f));
    EXPECT_NEAR(sfx->ambience_time(), 2.0, 1e-9);
}

TEST_F(Ambience, ModesSetTargetsAndLevelsGlide) {
    struct Case { const char* mode; float pad, wave, cr; } cases[] = {
        {"menu", 0.55f, 0.5f, 0.0f}, {"game", 0.22f, 0.75f, 0.0f}, {"night", 0.08f, 0.6f, 0.55f}, {"off", 0, 0, 0}, {"Menu", 0, 0, 0}};
    for (auto c : cases) {
        sfx->set_ambience(c.mode);
        EXPECT_EQ(sfx->ambience_targets(), eng::Vec3(c.pad, c.wave, c.cr)) << c.mode;
    }
    // From silence to "night": 95 % of the way after 1.70 s (pad, surf) and 2.72 s (crickets).
    sfx->set_ambience("night");
    run(1.70);
    eng::Vec3 l = sfx->ambience_levels();
    EXPECT_NEAR(l.x / 0.08f, 0.95f, 0.005f);
    EXPECT_NEAR(l.y / 0.6f, 0.95f, 0.005f);
    run(2.72 - 1.70);
    EXPECT_NEAR(sfx->ambience_levels().z / 0.55f, 0.95f, 0.005f);
    auto out = run(1.0);
    float peak = 0.0f;
    for (auto f : out) peak = std::max({peak, std::fabs(f.x), std::fabs(f.y)});
    EXPECT_GT(peak, 0.01f);
    EXPECT_LT(peak, 1.0f);
}

TEST_F(Ambience, OffFadesEveryLayerBelowTheThreshold) {
    sfx->set_ambience("menu");
    run(20.0);
    sfx->set_ambience("night");
    run(20.0);
    sfx->set_ambience("off");
    run(3.5);
    EXPECT_GT(sfx->ambience_levels().y, 0.001f);
    run(0.4);  // 3.9 s: surf and pad below 0.001
    EXPECT_LT(sfx->ambience_levels().x, 0.001f);
    EXPECT_LT(sfx->ambience_levels().y, 0.001f);
    EXPECT_GT(sfx->ambience_levels().z, 0.001f);
    run(2.0);  // 5.9 s: the crickets too
    EXPECT_LT(sfx->ambience_levels().z, 0.001f);
    for (auto f : run(0.5)) ASSERT_EQ(f, eng::Vec2(0.0f));
}

TEST_F(Ambience, GeneratorIsToppedUpEveryFrameAlsoWhilePaused) {
    eng::AudioGenerator* pb = sfx->ambience_playback();
    sfx->set_ambience("game");
    tree.step_frame(1.0 / 60);
    EXPECT_EQ(pb->frames_available(), 0);  // the first block fills the empty buffer
    EXPECT_NEAR(sfx->ambience_time(), 0.4, 1e-9);
    tree.set_pause(true);
    for (int i = 0; i < 60; ++i) {
        std::vector<float> out(800 * 2);
        eng::AudioServer::get().mix_into(out.data(), 800);  // the output drains about 367 frames
        EXPECT_GT(pb->frames_available(), 360);
        tree.step_frame(1.0 / 60);
        ASSERT_EQ(pb->frames_available(), 0) << i;
    }
    EXPECT_EQ(pb->underruns(), 0u);
    // Plucks are chosen once the clock passes 1 s.
    EXPECT_GT(sfx->next_pluck_time(), 1.0);
}

// A chirp gated hard starts and stops mid-trill with a tick: each one rises from silence and falls back.
TEST_F(Ambience, CricketChirpsSwellInAndOut) {
    const double dt = 1.0 / Sfx::RATE;
    struct Chirp {
        double every, offset, len;
        float eng::Vec2::*side;
    };
    for (const Chirp c : {Chirp{0.83, 0.0, 0.17, &eng::Vec2::x}, Chirp{1.17, 0.31, 0.22, &eng::Vec2::y}}) {
        float loudest = 0.0f;
        for (int k = 1; k <= 24; ++k) {
            const double start = c.every * k - c.offset;
            EXPECT_LT(std::fabs(Sfx::crickets(start + dt).*c.side), 2e-4f) << start;
            EXPECT_LT(std::fabs(Sfx::crickets(start + c.len - dt).*c.side), 2e-4f) << start;
            for (double t = start; t < start + c.len; t += dt) loudest = std::max(loudest, std::fabs(Sfx::crickets(t).*c.side));
        }
        EXPECT_GT(loudest, 0.03f) << "still heard";
    }
}
