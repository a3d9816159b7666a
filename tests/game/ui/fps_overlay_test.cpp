#include <gtest/gtest.h>

#include "../core/core_fixture.h"
#include "engine/ui/label.h"
#include "game/ui/fps_overlay.h"

using namespace game;

using FpsOverlayTest = game_test::CoreFixture;

TEST_F(FpsOverlayTest, FollowsTheSettingAndCountsRealSeconds) {
    auto* o = tree->get_root()->add<FpsOverlay>();
    o->_process(0.0);
    EXPECT_FALSE(o->is_visible());
    settings->set_v("show_fps", true);
    for (int i = 0; i <= 20; ++i) {
        o->_process(0.05);
        clock.advance(0.05);
    }
    EXPECT_TRUE(o->is_visible());
    EXPECT_EQ(o->label()->get_text(), "FPS: 20");
    settings->set_v("show_fps", false);
    o->_process(0.05);
    EXPECT_FALSE(o->is_visible());
}

TEST(FpsOverlayText, NamesTheRefreshRateWhenKnown) {
    EXPECT_EQ(FpsOverlay::fps_text(58, 0.0), "FPS: 58");
    EXPECT_EQ(FpsOverlay::fps_text(59, 60.2), "FPS: 59  ·  экран 60 Гц");
}
