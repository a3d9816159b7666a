/*
 * Checks that the help texts agree with the rest of the game: key names with the input map, page
 * sizes with fixed counts, creature rows with the boss calendar and the creature kinds. Windows
 * are added to the fixture's tree and driven by emitting button signals and sending Esc, with
 * short runs of frames between steps so that closing and focus changes can take effect. The input
 * map and the touch flag are global state, so the tests that change them put back the space
 * binding and the flag at their end.
 */
#include <gtest/gtest.h>

#include "engine/input/input_event.h"
#include "engine/input/input_map.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/tab_container.h"
#include "game/core/boss_calendar.h"
#include "game/creatures/bear.h"
#include "game/creatures/creature_kind.h"
#include "game/creatures/enemy.h"
#include "game/ui/controls_info.h"
#include "game/ui/how_to_play_panel.h"
#include "game/scenes/main_menu.h"
#include "game/ui/pause_menu.h"
#include "game/ui/settings_panel.h"
#include "game/core/touch_mode.h"
#include "engine/ui/label.h"
#include "menu_fixture.h"

using namespace game;

class HelpTest : public game_test::MenuFixture {
public:
};

TEST_F(HelpTest, KeyTableFollowsTheInputMap) {
    struct Case {
        const char* pattern;
        const char* text;
    };
    // The same action can read differently by its place: {jump} gives "Пробел" when it opens the
    // text but "пробел" after "Shift + ". A slash inside the braces, as in {ping/}, yields both
    // bindings joined by " / ".
    const Case cases[] = {
        {"{move_up} {move_left} {move_down} {move_right}", "W A S D"},
        {"{sprint} + {jump}", "Shift + пробел"},
        {"{jump}", "Пробел"},
        {"Зажать {attack}", "Зажать ЛКМ"},
        {"{attack} / {cancel}", "ЛКМ / ПКМ"},
        {"{ping/}", "СКМ / Q"},
        {"{phrases}, затем 1–5", "T, затем 1–5"},
        {"{pause}", "Esc"},
    };
    for (const Case& c : cases) EXPECT_EQ(ControlsInfo::key_text(c.pattern), c.text) << c.pattern;
    // A rebinding shows at once.
    eng::InputMap& map = eng::InputMap::get();
    // The old event has to go first, because the expected text is J alone and not J beside the
    // space bar.
    map.action_erase_events("jump");
    map.action_add_event("jump", eng::InputEventKey(eng::Key::J, true));
    EXPECT_EQ(ControlsInfo::key_text("{sprint} + {jump}"), "Shift + J");
    EXPECT_EQ(ControlsInfo::key_text("{jump}"), "J");
    map.action_erase_events("jump");
    map.action_add_event("jump", eng::InputEventKey(eng::Key::SPACE, true));
}

TEST_F(HelpTest, KeyChipsShareOneWidth) {
    // A long key ("3 точных подряд") once made its chip wider than the rest and pushed its description
    // out of the column.
    for (bool compact : {true, false}) {
        auto* box = tree->get_root()->add<eng::VBoxContainer>();
        ControlsInfo::fill(box, compact);
        // A negative width means that no chip has been measured yet; the first row sets the value
        // that later rows must match.
        float first = -1.0f;
        int rows = 0;
        for (int i = 0; i < box->get_child_count(); ++i) {
            auto* row = dynamic_cast<eng::HBoxContainer*>(box->get_child(i));
            if (!row) continue;
            auto* chip = static_cast<eng::Control*>(row->get_child(0));
            const float w = chip->get_combined_minimum_size().x;
            if (first < 0.0f) first = w;
            EXPECT_FLOAT_EQ(w, first) << static_cast<eng::Label*>(chip->get_child(0))->get_text() << " compact " << compact;
            ++rows;
        }
        // Without this count the width check would pass on an empty box, since the loop would
        // compare nothing.
        EXPECT_GT(rows, 20);
        // The deletion is queued, so a short run follows to let the tree carry it out before the
        // next box is added.
        box->queue_free();
        run(0.02);
    }
}

TEST_F(HelpTest, PagesHoldTheirRows) {
    auto* help = tree->get_root()->add<HowToPlayPanel>();
    ASSERT_EQ(help->tabs()->get_tab_count(), 8);
    // Expected rows by tab index. Adding or removing a help row means changing its number here;
    // the assertion on eight tabs above keeps the index within this array.
    const int want[8] = {7, 14, 3, 7, 8, 10, 3, 8};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(help->tabs()->get_tab_title(i), HowToPlayPanel::TABS[i]);
        EXPECT_EQ(help->rows_on(i), want[i]) << i;
    }
    EXPECT_TRUE(help->ok_button()->has_focus());
}

TEST_F(HelpTest, EscClosesHelpThenThePauseMenu) {
    auto* pm = tree->get_root()->add<PauseMenu>();
    pm->toggle();
    pm->button("Как играть")->pressed.emit();
    ASSERT_TRUE(pm->has_sub_panel());
    press_esc();
    // Gives the closed sub-panel time to leave the tree, so that the second Esc reaches the pause
    // menu itself.
    run(0.05);
    EXPECT_FALSE(pm->has_sub_panel());
    EXPECT_TRUE(pm->is_open());
    press_esc();
    EXPECT_FALSE(pm->is_open());
}

TEST_F(HelpTest, ClosingReturnsTheFocusToItsButton) {
    auto menu_owned = std::make_unique<MainMenu>();
    // Ownership moves to the tree below, so this plain pointer is kept for reaching the menu
    // afterwards.
    MainMenu* menu = menu_owned.get();
    tree->change_scene_to(std::move(menu_owned));
    // Applies the requested scene at once; the loop uses the menu's buttons without running a
    // frame first.
    tree->_apply_scene_change();
    for (const char* label : {"Как играть", "Настройки"}) {
        menu->button(label)->pressed.emit();
        run(0.05);
        EXPECT_FALSE(menu->button(label)->has_focus()) << "the window has it";
        press_esc();
        run(0.05);
        EXPECT_TRUE(menu->button(label)->has_focus()) << label;
    }
    press_esc();  // nothing open: Esc does nothing on the title screen
    EXPECT_EQ(game_scenes, 0);
    EXPECT_FALSE(menu->busy());
}

namespace {

// Collects label texts depth first, a parent before its children, appending to what the list
// already holds. Visibility is not looked at, so labels on hidden pages count too.
void label_texts(const eng::Node* n, std::vector<std::string>& out) {
    if (const auto* l = dynamic_cast<const eng::Label*>(n)) out.push_back(l->get_text());
    for (const auto& c : n->children()) label_texts(c.get(), out);
}

}  // namespace

// Touch devices drop the mouse buttons from the input map; the key tables of the help and the
// settings dialog still read as on a desktop.
TEST_F(HelpTest, TouchDevicesShowTheSameKeyTable) {
    // Set before the panels are built, so that their tables are filled in touch mode.
    TouchMode::enabled = true;
    TouchMode::setup_input();
    EXPECT_EQ(ControlsInfo::key_text("Зажать {attack}"), "Зажать ЛКМ");
    EXPECT_EQ(ControlsInfo::key_text("{ping/}"), "СКМ / Q");
    EXPECT_EQ(ControlsInfo::key_text("{cancel}"), "ПКМ");
    auto* help = tree->get_root()->add<HowToPlayPanel>();
    auto* dialog = tree->get_root()->add<SettingsPanel>();
    for (const eng::Node* window : {static_cast<const eng::Node*>(help), static_cast<const eng::Node*>(dialog)}) {
        std::vector<std::string> texts;
        label_texts(window, texts);
        EXPECT_NE(std::find(texts.begin(), texts.end(), "ЛКМ"), texts.end());
        // The search compares whole strings: a label that is only a dash fails here, while a dash
        // inside a longer sentence does not.
        EXPECT_EQ(std::find(texts.begin(), texts.end(), "—"), texts.end());
    }
    TouchMode::enabled = false;
}

// The help names the bosses and their first nights as the game does.
TEST_F(HelpTest, BossesByTheGamesNamesAndNights) {
    // Returns a pointer into the ENEMIES table itself, or null when no row has exactly this name.
    auto row = [](const std::string& name) -> const HowToPlayPanel::Creature* {
        for (const auto& c : HowToPlayPanel::ENEMIES)
            if (c.name == name) return &c;
        return nullptr;
    };
    const auto* king = row("Краб-Король");
    const auto* mole = row("Великий Кротокраб");
    ASSERT_NE(king, nullptr);
    ASSERT_NE(mole, nullptr);
    EXPECT_NE(row("Паучиха-матка"), nullptr);
    EXPECT_NE(row(Bear::NAME), nullptr) << "the night bear by the name its banners and the aim show";
    EXPECT_EQ(king->when, "босс: 5-я, 10-я, 15-я ночь…");
    EXPECT_EQ(mole->when, "босс: 8-я, 13-я, 18-я ночь…");
    for (int day : {5, 10, 15}) EXPECT_TRUE(KingCrabNights::is_boss_night(day));
    for (int day : {8, 13, 18}) EXPECT_TRUE(GreatMoleNights::is_boss_night(day));
    // Each negative check takes a night that belongs to the other boss, so mixing up the two
    // calendars would show.
    EXPECT_FALSE(KingCrabNights::is_boss_night(8));
    EXPECT_FALSE(GreatMoleNights::is_boss_night(10));
}

// Every kind of the night's plan has its row under the name a player meets it by (the aim, the kill
// list) and says from which night it comes, as the plan brings it: the mole crab was listed by another
// name, and the shadow and the golem by no night at all.
TEST_F(HelpTest, NightKindsByTheirNamesAndFirstNights) {
    int kinds = 0;
    for (const CreatureKind& k : CreatureKind::all()) {
        // A kind with no count function has no nightly number to ask for and is left out of the
        // tally below.
        if (!k.count) continue;
        int first = 0;
        // The increment happens inside the condition, so nights are asked from 1 upward. For a
        // kind that first comes on night 4, counts for 1 to 3 are zero or less, count(4) is
        // positive, and the loop stops with first at 4. The limit of 100 ends the search for a
        // kind that never comes, and the assertion below then fails.
        while (first < 100 && k.count(++first) <= 0) {}
        ASSERT_LT(first, 100) << k.word;
        auto e = k.make(eng::Vec3(0.0f));
        // The creature is set up for its first night before its display name is compared with the
        // table.
        e->setup(first);
        const HowToPlayPanel::Creature* row = nullptr;
        for (const auto& c : HowToPlayPanel::ENEMIES)
            if (c.name == e->display_name) row = &c;
        ASSERT_NE(row, nullptr) << k.word << " as " << e->display_name;
        EXPECT_EQ(row->when, "с " + std::to_string(first) + "-й ночи") << k.word;
        ++kinds;
    }
    // Guards against kinds dropping out of the loop unnoticed; a new kind with a count function
    // needs this number raised as well as a row in the help.
    EXPECT_EQ(kinds, 9) << "crabs, shadows, moles, fireflies, bombers, spiders, boars, bats and golems";
}
