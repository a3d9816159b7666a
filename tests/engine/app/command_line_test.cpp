/*
 * Checks how eng::parse_command_line turns arguments into AppOptions and reports bad ones, and
 * that a headless App runs exactly the frames asked for. The parser tests look only at the
 * returned flag, the options and the error text; the last test goes through init and run.
 */
#include <gtest/gtest.h>

#include "engine/app/app.h"

using eng::AppOptions;

TEST(AppCommandLine, ParsesEveryOption) {
    AppOptions o;
    std::string err;
    ASSERT_TRUE(eng::parse_command_line({"--headless", "--scene", "game", "--seed", "-42", "--frames", "600", "--seconds",
                                         "2.5", "--screenshot", "a.png", "--user-dir", "/tmp/u", "--touch", "--size",
                                         "640x360", "--extra"},
                                        o, err))
        << err;
    EXPECT_TRUE(o.headless);
    EXPECT_EQ(o.scene, "game");
    EXPECT_TRUE(o.has_seed);
    EXPECT_EQ(o.seed, -42);
    EXPECT_EQ(o.frames, 600);
    EXPECT_DOUBLE_EQ(o.seconds, 2.5);
    EXPECT_EQ(o.screenshot, "a.png");
    EXPECT_EQ(o.user_dir, "/tmp/u");
    EXPECT_TRUE(o.touch);
    EXPECT_EQ(o.size, eng::IVec2(640, 360));
    // An option the parser does not know is no error here: it is passed on in rest.
    EXPECT_EQ(o.rest, std::vector<std::string>{"--extra"});
}

TEST(AppCommandLine, RejectsMalformedValues) {
    // Missing values, wrong types and out-of-range numbers each have a case; 10x10 has the right
    // form and is still refused.
    const std::vector<std::vector<std::string>> bad = {
        {"--frames"}, {"--frames", "ten"}, {"--frames", "-1"}, {"--seconds", "nan"}, {"--seed", "1.5"},
        {"--size", "640"}, {"--size", "10x10"}, {"--size", "axb"}, {"--scene"},
    };
    for (auto& args : bad) {
        AppOptions o;
        std::string err;
        EXPECT_FALSE(eng::parse_command_line(args, o, err)) << args[0];
        EXPECT_FALSE(err.empty());
    }
}

TEST(AppHeadless, RunsTheRequestedFramesOnFixedSteps) {
    AppOptions o;
    o.headless = true;
    o.frames = 120;
    eng::App app(o);
    ASSERT_TRUE(app.init());
    struct Counter : eng::Node {
        int ticks = 0;
        void _physics_process(double) override { ++ticks; }
    };
    auto* c = app.tree().get_root()->add<Counter>();
    EXPECT_EQ(app.run(), 0);
    EXPECT_EQ(app.frame_count(), 120u);
    // The totals match: 120 frames give 120 physics steps.
    EXPECT_EQ(c->ticks, 120);
}
