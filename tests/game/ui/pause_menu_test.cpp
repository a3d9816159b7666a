/*
 * Covers the run summary, which is built as plain lines from the run state, and the rules for
 * opening and closing the pause menu. toggle() and Esc lead to the same menu, and what they do
 * depends on shared state: an open dialog, gs->menu_open, gs->game_over and whether the game is
 * networked. Alone, the menu pauses the tree; networked, it sets menu_open and lets the world run.
 */
#include <gtest/gtest.h>

#include "engine/input/input_event.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/gui.h"
#include "engine/ui/label.h"
#include "game/build/camp.h"
#include "game/core/game_state.h"
#include "game/core/records.h"
#include "game/ui/pause_menu.h"
#include "game/ui/settings_panel.h"
#include "menu_fixture.h"
#include "whole_items_check.h"

using namespace game;

class PauseMenuTest : public game_test::MenuFixture {
public:
    PauseMenu* menu() { return tree->get_root()->add<PauseMenu>(); }
};

TEST_F(PauseMenuTest, SummaryTextOfTheRun) {
    gs->day = 3;
    gs->phase = RunState::NIGHT;
    gs->wood = 14;
    gs->stone = 2;
    gs->coins = 9;
    gs->bandages = 2;
    gs->coat = true;
    gs->kills = 5;
    using L = PauseMenu::Line;
    std::vector<L> s = PauseMenu::summary(*gs);
    // The lines below are read by index, so the test stops if there are too few.
    ASSERT_GE(s.size(), 8u);
    EXPECT_EQ(s[0], (L{L::TITLE, "День 3 — ночь"})) << "no day clock: no time part";
    EXPECT_EQ(s[2], (L{L::TEXT, "Дерево 14   ·   Камень 2   ·   Песок 0   ·   Монеты 9"}));
    EXPECT_EQ(s[3].kind, L::WARM);
    EXPECT_NE(s[3].text.find(" (H)   ·   Шуба"), std::string::npos) << s[3].text;
    auto has = [&](const std::string& text) {
        for (const L& l : s)
            if (l.text.find(text) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(has("Лагерь —   ·   Турели: 0 × Арбалет I   ·   Факелы: 0")) << "no camp; the tier by its name";
    // The third night is still going on, so on day 3 only two nights count as survived.
    EXPECT_TRUE(has("Ночей пережито: 2   ·   Врагов: 5"));
    EXPECT_FALSE(has("Рекорд")) << "no counted run yet";
    Records::submit(eng::Dictionary{{"nights", 4}, {"kills", 30}});
    auto* camp = add_node<Camp>();
    // A whole number would not show the rounding: 41.2 must read as 42, not 41.
    camp->hp = 41.2;
    gs->set_camp(camp);
    s = PauseMenu::summary(*gs);
    bool record = false, wins = false, camp_line = false;
    for (const L& l : s) {
        record |= l.text == "Рекорд: 4 ноч., 30 врагов";
        wins |= l.text.find("Побед") != std::string::npos;
        // Searching backwards from position 0 makes this a test for the start of the line.
        camp_line |= l.text.rfind("Лагерь 42 / ", 0) == 0;
    }
    EXPECT_TRUE(record);
    EXPECT_FALSE(wins) << "runs but no win";
    EXPECT_TRUE(camp_line) << "hit points rounded up";
    gs->turret_level = 2;
    gs->turret_spec = "sniper";
    s = PauseMenu::summary(*gs);
    camp_line = false;
    for (const L& l : s) camp_line |= l.text.find("Турели: 0 × Арбалет III · Снайпер   ·   ") != std::string::npos;
    EXPECT_TRUE(camp_line) << "the specialised tier's name";
}

// A summary line too long for its column wraps between its items, never inside one: the turret tier
// keeps its numeral, each tool both its words.
TEST_F(PauseMenuTest, SummaryLinesWrapBetweenTheirItems) {
    // These items lengthen the summary, so that some of its lines no longer fit the column.
    gs->bandages = 2;
    gs->honey = 3;
    gs->hide = 1;
    gs->canvas = 2;
    PauseMenu* pm = menu();
    pm->toggle();
    for (int pass = 0; pass < 2; ++pass) eng::Gui::get().update(tree->get_root());
    int wrapped = 0;
    eng::VBoxContainer* box = pm->summary_box();
    for (int i = 0; i < box->get_child_count(); ++i)
        if (auto* l = dynamic_cast<eng::Label*>(box->get_child(i)); l && l->get_text().find("   ·   ") != std::string::npos)
            wrapped += game_test::expect_whole_items(*l, "   ·   ") > 1;
    EXPECT_GE(wrapped, 2) << "the column is narrow enough that long lines wrap";
}

TEST_F(PauseMenuTest, AlonePausesTheTreeNetworkedOnlyBlocksInput) {
    PauseMenu* pm = menu();
    pm->toggle();
    EXPECT_TRUE(pm->is_open());
    EXPECT_TRUE(tree->is_paused());
    EXPECT_FALSE(gs->menu_open);
    pm->toggle();
    EXPECT_FALSE(tree->is_paused());

    networked(2);
    pm->toggle();
    EXPECT_TRUE(pm->is_open());
    EXPECT_FALSE(tree->is_paused()) << "the world runs on";
    EXPECT_TRUE(gs->menu_open);
    pm->toggle();
    EXPECT_FALSE(gs->menu_open);
    // The flag now belongs to some other menu, so toggle() must refuse to open and not take it
    // over.
    gs->menu_open = true;  // another menu is open
    pm->toggle();
    EXPECT_FALSE(pm->is_open());
}

TEST_F(PauseMenuTest, EscClosesTheTopmostWindowOnly) {
    PauseMenu* pm = menu();
    press_esc();
    ASSERT_TRUE(pm->is_open());
    pm->button("Настройки")->pressed.emit();
    ASSERT_TRUE(pm->has_sub_panel());
    // Calling toggle() directly goes past the dialog's own handling of Esc, so this proves that
    // the menu itself refuses to close while a dialog is open.
    pm->toggle();
    EXPECT_TRUE(pm->is_open()) << "the open dialog keeps the menu";
    press_esc();
    // Gives the closed dialog a few frames to go before it is looked for.
    run(0.05);
    EXPECT_FALSE(pm->has_sub_panel()) << "Esc closed the dialog";
    EXPECT_TRUE(pm->is_open()) << "and nothing behind it";
    EXPECT_TRUE(tree->is_paused());
    press_esc();
    EXPECT_FALSE(pm->is_open());
    EXPECT_FALSE(tree->is_paused());
}

TEST_F(PauseMenuTest, PresetInTheDialogKeepsTheGuard) {
    PauseMenu* pm = menu();
    pm->toggle();
    pm->button("Настройки")->pressed.emit();
    auto* dlg = static_cast<SettingsPanel*>(pm->settings_panel());
    // A preset makes the dialog build its contents again. That must not count as closing it, or
    // the toggle below would close the menu behind it.
    dlg->preset_button(1)->pressed.emit();
    run(0.05);
    pm->toggle();
    EXPECT_TRUE(pm->is_open()) << "the rebuilt dialog still holds the pause action";
}

TEST_F(PauseMenuTest, NothingOnceTheRunIsOver) {
    PauseMenu* pm = menu();
    gs->game_over = true;
    press_esc();
    EXPECT_FALSE(pm->is_open());
}

TEST_F(PauseMenuTest, MainMenuLeavesTheRunUnpaused) {
    tree->register_scene("main_menu", [] { return std::make_unique<eng::Node>("main_menu"); });
    PauseMenu* pm = menu();
    pm->toggle();
    pm->button("Главное меню")->pressed.emit();
    // The pause must be gone before the scene change is applied, or the next scene would start
    // frozen.
    EXPECT_FALSE(tree->is_paused());
    tree->_apply_scene_change();
    EXPECT_EQ(tree->get_current_scene_name(), "main_menu");
}
