/*
 * Checks that toggling "show_fps" shows and hides the layer at once, and that the label's figure
 * comes from the test clock.
 */
#include <gtest/gtest.h>

#include "core_fixture.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/label.h"

using namespace game;

using SettingsOverlayTest = game_test::CoreFixture;

TEST_F(SettingsOverlayTest, FrameRateOverlay) {
    Settings* s = settings;
    // The frame-rate overlay follows "show_fps" and counts frames in real seconds.
    ASSERT_NE(s->fps_layer(), nullptr);
    EXPECT_FALSE(s->fps_layer()->is_visible());
    s->set_v("show_fps", true);
    EXPECT_TRUE(s->fps_layer()->is_visible());
    // The 21st _process call is the first to see 20 × 0.05 = 1.0 s gone.
    for (int i = 0; i <= 20; ++i) {
        s->_process(0.05);
        clock.advance(0.05);
    }
    EXPECT_EQ(s->fps_label()->get_text(), "FPS: 20");
    s->set_v("show_fps", false);
    EXPECT_FALSE(s->fps_layer()->is_visible());
}
