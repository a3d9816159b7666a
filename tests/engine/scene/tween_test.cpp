/*
 * Checks the easing curves and drives tweens on a real scene tree with fixed steps of 1/60 s, so
 * every duration below converts to a frame count. Tweens come either from a node or from the tree,
 * and only step_frame moves them on. Callbacks record what ran in local variables that the tests
 * read between batches of frames.
 */
#include <gtest/gtest.h>

#include "engine/scene/node3d.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/tween.h"

using namespace eng;

TEST(Tween, EasingAtSamplePoints) {
    // Expected values follow the closed formulas. QUAD OUT_IN at 0.25 is halfway through its
    // first, easing-out half: 0.5 * 0.75 = 0.375.
    struct Case { Trans tr; Ease e; double t, want; } cases[] = {
        {Trans::LINEAR, Ease::IN, 0.25, 0.25},        {Trans::QUAD, Ease::IN, 0.5, 0.25},
        {Trans::QUAD, Ease::OUT, 0.5, 0.75},          {Trans::CUBIC, Ease::OUT, 0.5, 0.875},
        {Trans::CUBIC, Ease::IN_OUT, 0.25, 0.0625},   {Trans::QUART, Ease::IN, 0.5, 0.0625},
        {Trans::QUINT, Ease::IN, 0.5, 0.03125},       {Trans::SINE, Ease::IN, 0.5, 1.0 - std::cos(3.14159265358979 / 4)},
        {Trans::SINE, Ease::IN_OUT, 0.5, 0.5},        {Trans::EXPO, Ease::IN, 0.5, std::pow(2.0, -5.0) - 0.001},
        {Trans::CIRC, Ease::IN, 0.6, 0.2},            {Trans::BACK, Ease::IN, 0.5, 0.125 * (2.70158) - 0.25 * 1.70158},
        {Trans::BOUNCE, Ease::OUT, 0.5, 0.765625},    {Trans::QUAD, Ease::OUT_IN, 0.25, 0.375},
        {Trans::ELASTIC, Ease::OUT, 1.0, 1.0},        {Trans::ELASTIC, Ease::IN, 0.0, 0.0},
    };
    for (auto& c : cases) EXPECT_NEAR(ease_value(c.tr, c.e, c.t), c.want, 1e-6) << static_cast<int>(c.tr);
    // Back overshoots below zero on the way in.
    EXPECT_LT(ease_value(Trans::BACK, Ease::IN, 0.2), 0.0);
}

TEST(Tween, SequenceParallelCallbackAndLoops) {
    SceneTree tree;
    auto* n = tree.get_root()->add<Node3D>("n");
    std::vector<std::string> log;
    auto tw = n->create_tween();
    tw->tween_property(n, &Node3D::get_position, &Node3D::set_position, Vec3(1, 0, 0), 0.5);
    // Joins the step of the 0.5 s move instead of waiting for it, so "parallel" is already logged
    // at the halfway check.
    tw->parallel().tween_callback([&] { log.push_back("parallel"); });
    tw->tween_interval(0.25);
    tw->tween_callback([&] { log.push_back("after"); });
    tw->finished.connect([&] { log.push_back("finished"); });
    for (int i = 0; i < 15; ++i) tree.step_frame(1.0 / 60);  // 0.25 s
    EXPECT_NEAR(n->get_position().x, 0.5f, 1e-4f);
    EXPECT_EQ(log, std::vector<std::string>{"parallel"});
    // Move plus interval end at 0.75 s, frame 45; 55 frames have run by here, leaving room for
    // rounding.
    for (int i = 0; i < 40; ++i) tree.step_frame(1.0 / 60);
    EXPECT_FLOAT_EQ(n->get_position().x, 1.0f);
    EXPECT_EQ(log, (std::vector<std::string>{"parallel", "after", "finished"}));

    int loops = 0;
    auto lt = tree.create_tween();
    lt->set_loops(3);
    lt->tween_interval(0.1);
    lt->tween_callback([&] { ++loops; });
    // Three loops of 0.1 s need about 18 frames, so the rest of the 60 would expose a fourth.
    for (int i = 0; i < 60; ++i) tree.step_frame(1.0 / 60);
    EXPECT_EQ(loops, 3);
}

TEST(Tween, DelayRelativeFromAndKill) {
    SceneTree tree;
    auto* n = tree.get_root()->add<Node3D>("n");
    n->set_position({2, 0, 0});
    auto tw = n->create_tween();
    // Relative makes the target 2 + 1 = 3, and the delay holds x at 2 for the first 30 frames.
    tw->tween_property(n, &Node3D::get_position, &Node3D::set_position, Vec3(1, 0, 0), 0.5).as_relative().set_delay(0.5);
    for (int i = 0; i < 30; ++i) tree.step_frame(1.0 / 60);
    EXPECT_FLOAT_EQ(n->get_position().x, 2.0f);
    for (int i = 0; i < 31; ++i) tree.step_frame(1.0 / 60);
    EXPECT_FLOAT_EQ(n->get_position().x, 3.0f);

    float v = -1;
    auto k = n->create_tween();
    k->tween_method<float>([&](const float& x) { v = x; }, 0.0f, 1.0f, 1.0);
    tree.step_frame(1.0 / 60);
    k->kill();
    // The value would keep rising towards 1 over the next second, so equality later shows that no
    // call followed the kill.
    float at_kill = v;
    for (int i = 0; i < 60; ++i) tree.step_frame(1.0 / 60);
    EXPECT_EQ(v, at_kill);
    EXPECT_FALSE(k->is_valid());
}

TEST(Tween, BoundTweenDiesWithItsNode) {
    SceneTree tree;
    auto* n = tree.get_root()->add<Node3D>("n");
    int calls = 0;
    auto tw = n->create_tween();
    tw->tween_interval(0.1);
    tw->tween_callback([&] { ++calls; });
    // Freed before the first step; the callback was due after about 6 of the 20 frames.
    n->queue_free();
    for (int i = 0; i < 20; ++i) tree.step_frame(1.0 / 60);
    EXPECT_EQ(calls, 0);
}
