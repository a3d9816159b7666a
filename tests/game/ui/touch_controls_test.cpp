#include <gtest/gtest.h>

#include "game/ui/touch_controls.h"
#include "menu_fixture.h"

using namespace game;

class TouchControlsTest : public game_test::MenuFixture {
public:
    void SetUp() override {
        MenuFixture::SetUp();
        TouchMode::enabled = true;
        player = add_node<game_test::FakePlayer>();
        gs->player = player;
        tc = tree->get_root()->add<TouchControls>();
    }
    eng::Input& in() { return eng::Input::get(); }
    game_test::FakePlayer* player = nullptr;
    TouchControls* tc = nullptr;
};

TEST_F(TouchControlsTest, NewerFingerTakesTheStickOver) {
    ASSERT_TRUE(tc->touch_down(0, {200, 500}));
    EXPECT_TRUE(tc->stick_on());
    tc->touch_move(0, {200, 500 - 95}, {0, -95});
    EXPECT_NEAR(tc->stick_vec().y, -1.0f, 1e-5);
    EXPECT_TRUE(in().is_action_pressed("move_up"));
    EXPECT_TRUE(tc->holds("sprint")) << "pushed to the rim straight ahead";
    // A second finger on the left re-bases the stick; the first no longer steers.
    tc->touch_down(1, {300, 600});
    EXPECT_EQ(tc->stick_base(), eng::Vec2(300, 600));
    EXPECT_FLOAT_EQ(glm::length(tc->stick_vec()), 0.0f);
    EXPECT_FALSE(tc->holds("sprint"));
    tc->touch_move(0, {100, 300}, {-100, -200});
    EXPECT_FLOAT_EQ(glm::length(tc->stick_vec()), 0.0f) << "the older finger stopped counting";
    tc->touch_up(0);
    EXPECT_TRUE(tc->stick_on()) << "lifting the old finger leaves the stick";
    tc->touch_move(1, {300 + 190, 600}, {190, 0});
    EXPECT_NEAR(tc->stick_vec().x, 1.0f, 1e-5);
    EXPECT_EQ(tc->stick_base(), eng::Vec2(395, 600)) << "the base follows a finger beyond the rim";
    EXPECT_NEAR(in().get_action_strength("move_right"), 1.0f, 1e-5);
    EXPECT_FALSE(tc->holds("sprint")) << "sideways never sprints";
    tc->touch_up(1);
    EXPECT_FALSE(tc->stick_on());
    EXPECT_FALSE(in().is_action_pressed("move_right"));
}

TEST_F(TouchControlsTest, LookDragTurnsBySensitivity) {
    settings->set_v("mouse_sens", 0.5);
    ASSERT_TRUE(tc->touch_down(3, {900, 300}));
    tc->touch_move(3, {910, 296}, {10, -4});
    EXPECT_NEAR(tc->last_look().x, 10 * 2.0f * 1.3f, 1e-4);
    EXPECT_NEAR(tc->last_look().y, -4 * 2.0f * 1.3f, 1e-4);
    EXPECT_FALSE(tc->stick_on());
    // A finger that landed on a button stays a button finger when it slides onto the look area.
    tc->touch_up(3);
    const eng::Vec2 view = eng::Gui::get().get_view_size();
    tc->touch_down(4, {view.x - 140, view.y - 140});
    EXPECT_TRUE(tc->holds("attack"));
    tc->touch_move(4, {900, 300}, {-200, -200});
    EXPECT_NEAR(tc->last_look().x, 10 * 2.0f * 1.3f, 1e-4) << "no look from a button finger";
    tc->touch_up(4);
    EXPECT_FALSE(tc->holds("attack"));
}

TEST_F(TouchControlsTest, ButtonsFollowTheState) {
    auto ids = [] {
        std::vector<std::string> v;
        for (const auto& b : TouchControls::layout(1280, 720)) v.push_back(b.id);
        return v;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(ids(), (V{"pause", "shop", "craft", "attack", "jump", "dash", "tool"}));
    gs->bandages = 2;
    EXPECT_EQ(TouchControls::layout(1280, 720).back().label, "Бинт ×2");
    gs->honey = 1;
    EXPECT_EQ(TouchControls::layout(1280, 720).back().label, "Лечение ×3");
    gs->building = true;
    EXPECT_EQ(ids(), (V{"pause", "shop", "craft", "attack", "cancel"}));
    EXPECT_EQ(TouchControls::layout(1280, 720)[3].label, "Поставить");
    gs->building = false;
    gs->dead = true;
    EXPECT_EQ(ids(), (V{"pause"})) << "a downed player keeps only the pause button";
    networked(2);
    EXPECT_EQ(ids(), (V{"pause", "ping", "phr"}));
}

TEST_F(TouchControlsTest, PauseReleasesEverythingAndLeavesTouchesToMenus) {
    const eng::Vec2 view = eng::Gui::get().get_view_size();
    tc->touch_down(0, {200, 500});
    tc->touch_move(0, {200, 420}, {0, -80});
    tc->touch_down(1, {view.x - 140, view.y - 140});
    ASSERT_TRUE(tc->holds("attack"));
    tree->set_pause(true);  // the pause menu opened
    tc->_process(0.016);
    EXPECT_FALSE(tc->holds("attack"));
    EXPECT_FALSE(tc->stick_on());
    EXPECT_FALSE(in().is_action_pressed("move_up"));
    EXPECT_EQ(tc->fingers(), 0u);
    EXPECT_FALSE(tc->touch_down(2, {600, 300})) << "menus take the taps";
    EXPECT_TRUE(tc->buttons().empty());
}
