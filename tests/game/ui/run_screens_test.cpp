#include <gtest/gtest.h>

#include "engine/ui/button.h"
#include "engine/ui/gui.h"
#include "game/ui/game_over.h"
#include "game/ui/pause_menu.h"
#include "game/scenes/game_scene.h"
#include "game/core/game_state.h"
#include "menu_fixture.h"

using namespace game;

using RunScreensTest = game_test::MenuFixture;

// The screens as a run has them: Esc pauses the game scene, dying brings the end of the run, and
// its menu button leads back to the title.
TEST_F(RunScreensTest, EscPausesARunAndDeathEndsIt) {
    tree->register_scene("main_menu", [] { return std::make_unique<eng::Node>("main_menu"); });
    GameScene* scene = enter(std::make_unique<GameScene>());
    run(0.1);
    auto* pm = dynamic_cast<PauseMenu*>(scene->find_child("PauseMenu", false));
    auto* go = dynamic_cast<GameOver*>(scene->find_child("GameOver", false));
    ASSERT_NE(pm, nullptr);
    ASSERT_NE(go, nullptr);
    press_esc();
    EXPECT_TRUE(pm->is_open());
    EXPECT_TRUE(tree->is_paused());
    press_esc();
    EXPECT_FALSE(pm->is_open());
    EXPECT_FALSE(tree->is_paused());
    EXPECT_EQ(eng::Gui::get().get_focus_owner(), nullptr) << "a closed menu keeps no focus to eat the game's keys";

    gs->lose("player");
    run(GameOver::DIED_DELAY + 0.2);
    ASSERT_TRUE(go->is_shown());
    press_esc();
    EXPECT_FALSE(pm->is_open()) << "the run is over: no pause menu";
    go->button("Главное меню")->pressed.emit();
    tree->_apply_scene_change();
    EXPECT_EQ(tree->get_current_scene_name(), "main_menu");
    EXPECT_FALSE(tree->is_paused());
}
