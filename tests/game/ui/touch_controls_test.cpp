/*
 * Plays numbered fingers on the touch controls and checks what the game would see: input actions
 * held, the stick's vector, the look turn and the touches left to menus. A finger gets its role,
 * stick, look or button, where it lands and keeps it until it lifts. The set of buttons is a
 * static function of the screen size and the game's state, so tests change the state and ask again
 * without stepping a frame. Finger roles live in the controls instead, and have to be ended by a
 * lift or a pause.
 */
#include <gtest/gtest.h>

#include "engine/render/camera3d.h"
#include "engine/scene/node3d.h"
#include "game/replication/net_game.h"
#include "game/replication/remote_player.h"
#include "game/replication/team_play.h"
#include "game/ui/touch_controls.h"
#include "game/core/game_state.h"
#include "game/net/net.h"
#include "menu_fixture.h"

using namespace game;

namespace {
// A trader whose screen would open now.
class OpenTrader : public eng::Node, public TraderInfo {
public:
    TraderView trader_view() const override {
        TraderView v;
        v.present = v.can_open = true;
        return v;
    }
};
}  // namespace

// Touch mode is switched on and the player registered before the controls join the tree, so both
// are in place from their first frame.
class TouchControlsTest : public game_test::MenuFixture {
public:
    void SetUp() override {
        MenuFixture::SetUp();
        TouchMode::enabled = true;
        player = add_node<game_test::FakePlayer>();
        gs->set_player(player);
        tc = tree->get_root()->add<TouchControls>();
    }
    eng::Input& in() { return eng::Input::get(); }
    game_test::FakePlayer* player = nullptr;
    TouchControls* tc = nullptr;
};

TEST_F(TouchControlsTest, NewerFingerTakesTheStickOver) {
    ASSERT_TRUE(tc->touch_down(0, {200, 500}));
    EXPECT_TRUE(tc->stick_on());
    // 95 pixels is the stick's radius, so this push is at full strength. Up is negative y.
    tc->touch_move(0, {200, 500 - 95}, {0, -95});
    EXPECT_NEAR(tc->stick_vec().y, -1.0f, 1e-5);
    EXPECT_TRUE(in().is_action_pressed("move_up"));
    EXPECT_TRUE(tc->holds("sprint")) << "pushed to the rim straight ahead";
    // A second finger on the left re-bases the stick; the first no longer steers.
    tc->touch_down(1, {300, 600});
    EXPECT_EQ(tc->stick_base(), eng::Vec2(300, 600));
    EXPECT_FLOAT_EQ(glm::length(tc->stick_vec()), 0.0f);
    EXPECT_FALSE(tc->holds("sprint"));
    // Finger 0 is still down and moves far, but the stick answers only to the newest finger.
    tc->touch_move(0, {100, 300}, {-100, -200});
    EXPECT_FLOAT_EQ(glm::length(tc->stick_vec()), 0.0f) << "the older finger stopped counting";
    tc->touch_up(0);
    EXPECT_TRUE(tc->stick_on()) << "lifting the old finger leaves the stick";
    // The finger ends at x = 490, 190 from the base. The base is pulled along until it is one
    // radius behind, 490 - 95 = 395, so the vector is exactly 1 and turning back takes effect at
    // once.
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
    // The turn comes from the movement since the last event, not from the position: 10 and -4 give
    // 26 and -10.4 at this sensitivity.
    tc->touch_move(3, {910, 296}, {10, -4});
    EXPECT_NEAR(tc->last_look().x, 10 * 2.0f * 1.3f, 1e-4);
    EXPECT_NEAR(tc->last_look().y, -4 * 2.0f * 1.3f, 1e-4);
    EXPECT_FALSE(tc->stick_on());
    // A finger that landed on a button stays a button finger when it slides onto the look area.
    tc->touch_up(3);
    // The attack button is placed from the lower right corner, so its position is worked out from
    // the real view size.
    const eng::Vec2 view = eng::Gui::get().get_view_size();
    tc->touch_down(4, {view.x - 140, view.y - 140});
    EXPECT_TRUE(tc->holds("attack"));
    tc->touch_move(4, {900, 300}, {-200, -200});
    // The value is still the one from finger 3, which shows that the drag of 200 pixels never
    // reached the look.
    EXPECT_NEAR(tc->last_look().x, 10 * 2.0f * 1.3f, 1e-4) << "no look from a button finger";
    tc->touch_up(4);
    EXPECT_FALSE(tc->holds("attack"));
}

// The order of the ids is checked too, because the lines below find the attack button at index 3
// and the tool button at the end.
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
    // The count is the sum of both kinds, 2 bandages and 1 honey, and the label changes to a word
    // that covers them.
    EXPECT_EQ(TouchControls::layout(1280, 720).back().label, "Лечение ×3");
    gs->building = true;
    // While something is being placed, the cancel button replaces jump, dash and tool, and attack
    // becomes the button that places.
    EXPECT_EQ(ids(), (V{"pause", "shop", "craft", "attack", "cancel"}));
    EXPECT_EQ(TouchControls::layout(1280, 720)[3].label, "Поставить");
    gs->building = false;
    gs->dead = true;
    EXPECT_EQ(ids(), (V{"pause"})) << "a downed player keeps only the pause button";
    networked(2);
    // The two team buttons need a session but not a living player, so a downed one can still ping
    // and speak.
    EXPECT_EQ(ids(), (V{"pause", "ping", "phr"}));
}

TEST_F(TouchControlsTest, PauseReleasesEverythingAndLeavesTouchesToMenus) {
    const eng::Vec2 view = eng::Gui::get().get_view_size();
    tc->touch_down(0, {200, 500});
    tc->touch_move(0, {200, 420}, {0, -80});
    tc->touch_down(1, {view.x - 140, view.y - 140});
    ASSERT_TRUE(tc->holds("attack"));
    tree->set_pause(true);  // the pause menu opened
    // Called directly, because the release is done in the controls' own frame step and no frame is
    // run here. Without it the held actions would stay pressed under the menu.
    tc->_process(0.016);
    EXPECT_FALSE(tc->holds("attack"));
    EXPECT_FALSE(tc->stick_on());
    EXPECT_FALSE(in().is_action_pressed("move_up"));
    EXPECT_EQ(tc->fingers(), 0u);
    // A false result means the touch was not taken, so it is left for the menu.
    EXPECT_FALSE(tc->touch_down(2, {600, 300})) << "menus take the taps";
    EXPECT_TRUE(tc->buttons().empty());
}

// Walks one teammate through downed, standing and downed again, with a trader present for part of
// it, and checks which button owns the shared slot each time. The phrase picker follows in the
// same session.
TEST_F(TouchControlsTest, TeamButtonsAndThePhrasePicker) {
    networked(3);
    gs->world = add_node<eng::Node3D>();
    auto* ng = add_node<NetGame>();
    ng->make_avatar(2);
    auto* team = ng->add<TeamPlay>();
    team->setup(ng);
    ng->team = team;
    ng->set_waiting(false);
    std::vector<std::string> said;
    // Keeps only the phrase messages, so other traffic of the session doesn't disturb the counts
    // below.
    net->set_transport([&](int, const std::string& type, const eng::Array& a) {
        if (type == "say") said.push_back(a[0].to_string());
    });
    auto has = [](const std::string& id) {
        for (const auto& b : TouchControls::layout(1280, 720))
            if (b.id == id) return true;
        return false;
    };
    // A downed teammate within reach: "Поднять" holds the interact action while the finger stays.
    RemotePlayer* rp = ng->puppets.at(2).get();
    rp->apply_state(eng::Vec3(1.0f, 0.0f, 0.0f), 0.0f, 0.0f, 0, 0.0, true);
    rp->set_global_position(eng::Vec3(1.0f, 0.0f, 0.0f));
    ASSERT_TRUE(has("revive"));
    EXPECT_FALSE(has("give"));
    // The slot lies 330 in from the right and the bottom. The fixed 1280 × 720 has to match the
    // view that the controls lay out for, as it does the size passed to layout above.
    tc->touch_down(0, {1280 - 330, 720 - 330});
    EXPECT_TRUE(tc->holds("interact"));
    tc->touch_up(0);
    EXPECT_FALSE(tc->holds("interact"));
    // Standing up and in view: "Передать" instead.
    rp->apply_state(eng::Vec3(1.0f, 0.0f, 0.0f), 0.0f, 0.0f, 0, 100.0, false);
    auto* eye = add_node<eng::Camera3D>();
    // The camera looks along x through the spot where the teammate stands, since giving needs the
    // teammate in view and not just near.
    eye->look_at_from_position(eng::Vec3(-1.0f, 1.0f, 0.0f), eng::Vec3(1.0f, 1.0f, 0.0f));
    eye->make_current();
    // One frame lets the team code pick its focus before it is asked for.
    tree->step_frame(1.0 / 60.0);
    ASSERT_EQ(team->give_focus(), 2);
    EXPECT_FALSE(has("revive"));
    EXPECT_TRUE(has("give"));
    // The trader's button shares the slot with "Передать", which takes the touch; "Поднять" keeps it away.
    gs->set_merchant(add_node<OpenTrader>());
    EXPECT_TRUE(has("give"));
    EXPECT_TRUE(has("trader"));
    tc->touch_down(5, {1280 - 330, 720 - 330});
    // Both buttons are listed at this spot. The trader's would hold the interact action, so its
    // absence shows that giving took the touch.
    EXPECT_FALSE(tc->holds("interact"));
    tc->touch_up(5);
    team->close_give();  // the tap may have opened it
    rp->apply_state(eng::Vec3(1.0f, 0.0f, 0.0f), 0.0f, 0.0f, 0, 0.0, true);
    EXPECT_TRUE(has("revive"));
    EXPECT_FALSE(has("trader"));
    rp->apply_state(eng::Vec3(1.0f, 0.0f, 0.0f), 0.0f, 0.0f, 0, 100.0, false);
    gs->clear_merchant();
    // "Фразы" opens the picker; a touch on its second row says "Иду!" and closes it.
    tc->touch_down(1, {1280 - 48, TouchControls::COLUMN_TOP + 264});
    tc->touch_up(1);
    ASSERT_TRUE(tc->phrases_open());
    // Rows count from 0, so index 1 is the second. The message carries that index and not the
    // words, which is why "1" is expected in it.
    tc->touch_down(2, TouchControls::phrase_row(1, {1280, 720}).center());
    EXPECT_FALSE(tc->phrases_open());
    EXPECT_EQ(said, std::vector<std::string>{"1"});
    EXPECT_EQ(team->feed_lines().back(), "Ты: Иду!");
    // A touch beside the rows only closes it.
    tc->touch_down(3, {1280 - 48, TouchControls::COLUMN_TOP + 264});
    tc->touch_down(4, {20, 20});
    EXPECT_FALSE(tc->phrases_open());
    // Still the one phrase from before: closing the picker sends nothing.
    EXPECT_EQ(said.size(), 1u);
}
