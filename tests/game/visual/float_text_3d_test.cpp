// Floating world text: size by emphasis, rise, fade, one free after its life, and pause.
#include <gtest/gtest.h>

#include "engine/scene/node3d.h"
#include "engine/scene/scene_tree.h"
#include "game/visual/float_text_3d.h"
#include "game/core/game_state.h"

using eng::Color;
using eng::Vec3;
using game::FloatText3D;

namespace {

// Uses a bare scene tree with only the game state and a world. The world stands at x = 10, so a
// text placed by local instead of global coordinates would show up 10 m off.
class FloatText3DTest : public ::testing::Test {
protected:
    void SetUp() override {
        gs = tree.add_singleton<game::GameState>();
        world = tree.get_root()->add<eng::Node3D>("world");
        world->set_position(Vec3(10, 0, 0));
        gs->world = eng::Handle<eng::Node3D>(world);
    }
    void run(double seconds) {
        // Steps whole frames of 1/60 s. The small margin keeps rounding in the sum from adding one
        // frame too many.
        for (double t = 0.0; t < seconds - 1e-9; t += 1.0 / 60.0) tree.step_frame(1.0 / 60.0);
    }

    eng::SceneTree tree;
    game::GameState* gs = nullptr;
    eng::Node3D* world = nullptr;
};

TEST_F(FloatText3DTest, SizeAndRiseFollowEmphasis) {
    struct Row {
        float emphasis;
        int font, outline;
        float rise;
    } rows[] = {{1.0f, 64, 14, 0.8f}, {1.5f, 96, 21, 1.2f}, {0.5f, 32, 7, 0.4f}};
    for (const Row& r : rows) {
        FloatText3D* t = FloatText3D::spawn(Vec3(12, 3, -1), "+1 монета", Color(1, 0.8f, 0.2f), r.emphasis);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->get_parent(), world);
        EXPECT_EQ(t->get_text(), "+1 монета");
        EXPECT_EQ(t->get_font_size(), r.font);
        EXPECT_EQ(t->get_outline_size(), r.outline);
        EXPECT_EQ(t->billboard, eng::BillboardMode::ENABLED);
        EXPECT_TRUE(t->no_depth_test);
        EXPECT_NEAR(t->outline_modulate.a, 0.85f, 1e-6);
        EXPECT_NEAR(t->modulate.g, 0.8f, 1e-6);
        Vec3 start = t->get_global_position();
        EXPECT_NEAR(start.x, 12.0f, 1e-5);
        EXPECT_NEAR(start.y, 3.0f, 1e-5);
        // The text frees itself, which would leave the plain pointer dangling. The handle turns
        // null instead, so it is checked before each use of the pointer.
        eng::Handle<FloatText3D> h(t);
        run(0.5);
        ASSERT_NE(h.get(), nullptr);
        EXPECT_GT(t->get_global_position().y, 3.0f + r.rise * 0.8f);  // cubic ease-out: most of the way
        EXPECT_FLOAT_EQ(t->modulate.a, 1.0f);                          // not fading yet
        run(0.3);
        ASSERT_NE(h.get(), nullptr);
        EXPECT_GT(t->modulate.a, 0.2f);
        EXPECT_LT(t->modulate.a, 0.8f);
        // The outline starts at 0.85 and not 1, so it is divided by that to show that both fade in
        // step.
        EXPECT_NEAR(t->outline_modulate.a / 0.85f, t->modulate.a, 1e-4);
        EXPECT_NEAR(t->get_global_position().x, 12.0f, 1e-5);
        run(0.15);
        ASSERT_NE(h.get(), nullptr);
        EXPECT_NEAR(t->get_global_position().y, 3.0f + r.rise, 0.01f);
        // The runs add up to 0.5 + 0.3 + 0.15 + 0.1 = 1.05 s, just past the one-second life.
        run(0.1);
        EXPECT_EQ(h.get(), nullptr) << "gone after its second";
    }
    EXPECT_EQ(world->get_child_count(), 0);
}

// Counts departures from the tree, then runs another second to catch a late second one.
TEST_F(FloatText3DTest, FreedExactlyOnce) {
    FloatText3D* t = FloatText3D::spawn(Vec3(0, 1, 0), "-12");
    ASSERT_NE(t, nullptr);
    int exits = 0;
    t->tree_exiting.connect([&exits] { ++exits; });
    run(1.2);
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(world->get_child_count(), 0);
    run(1.0);
    EXPECT_EQ(exits, 1);
}

// With no world set, spawn makes nothing and returns null, so its result has to be checked before
// use.
TEST_F(FloatText3DTest, NothingOutsideARun) {
    gs->world = eng::Handle<eng::Node3D>();
    EXPECT_EQ(FloatText3D::spawn(Vec3(0.0f), "x"), nullptr);
    EXPECT_EQ(world->get_child_count(), 0);
}

TEST_F(FloatText3DTest, WaitsWhilePausedAndDiesWithTheWorld) {
    FloatText3D* t = FloatText3D::spawn(Vec3(10, 0, 0), "Бинты +50", Color(0.5f, 1, 0.5f));
    ASSERT_NE(t, nullptr);
    eng::Handle<FloatText3D> h(t);
    tree.set_pause(true);
    // Three seconds is three times the text's life, so surviving them at its starting height shows
    // that neither its age nor its rise advances during a pause.
    run(3.0);
    ASSERT_NE(h.get(), nullptr);
    EXPECT_NEAR(t->get_global_position().y, 0.0f, 1e-5);
    tree.set_pause(false);
    run(0.5);
    ASSERT_NE(h.get(), nullptr);
    EXPECT_GT(t->get_global_position().y, 0.5f);
    // The text is a child of the world, so freeing the world takes it along.
    world->queue_free();  // the run ends before the text does
    run(1.0);
    EXPECT_EQ(h.get(), nullptr);
}

}  // namespace
