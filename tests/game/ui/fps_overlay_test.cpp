/*
 * Drives the frame-rate overlay by calling _process() by hand, with a clock that the test advances
 * itself, and then reads the label. The expected text comes from fps_text(), to which a networked
 * run adds counts of dropped and unsent messages.
 */
#include <gtest/gtest.h>

#include "../core/core_fixture.h"
#include "engine/ui/label.h"
#include "game/ui/fps_overlay.h"
#include "game/core/game_state.h"
#include "game/net/net.h"

using namespace game;

using FpsOverlayTest = game_test::CoreFixture;

TEST_F(FpsOverlayTest, FollowsTheSettingAndCountsRealSeconds) {
    auto* o = tree->get_root()->add<FpsOverlay>();
    o->_process(0.0);
    EXPECT_FALSE(o->is_visible());
    settings->set_v("show_fps", true);
    // Twenty-one calls, because each comes before its clock step: the last one sees 20 steps of
    // 0.05 s, a full second, and the label reads 20.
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
    // The rate is rounded to whole hertz, 60.2 to 60; a rate of 0 counts as unknown and is left
    // out.
    EXPECT_EQ(FpsOverlay::fps_text(59, 60.2), "FPS: 59  ·  экран 60 Гц");
}

// A networked run adds the refused messages, arriving and unsent, each only once there are some.
TEST_F(FpsOverlayTest, NetworkedRunShowsDroppedAndUnsentMessages) {
    auto* o = tree->get_root()->add<FpsOverlay>();
    settings->set_v("show_fps", true);
    struct Case {
        bool active;
        int dropped, unsent;
        const char* tail;
    };
    const Case cases[] = {
        {true, 0, 0, ""},
        {true, 3, 0, "  ·  отброшено 3"},
        {true, 0, 2, "  ·  не отправлено 2"},
        {true, 3, 2, "  ·  отброшено 3  ·  не отправлено 2"},
        {false, 3, 2, ""},  // alone nothing travels
    };
    for (const Case& c : cases) {
        net->active = c.active;
        net->dropped = c.dropped;
        net->unsent = c.unsent;
        o->_process(0.05);  // within the first second: 0 frames counted
        // The screen's real refresh rate goes into the expected text, so the result does not
        // depend on the machine.
        EXPECT_EQ(o->label()->get_text(), FpsOverlay::fps_text(0, settings->engine().refresh_rate()) + c.tail);
    }
    net->unsent = 0;  // set by hand here, not sent against a row
}
