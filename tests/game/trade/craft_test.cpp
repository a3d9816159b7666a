/*
 * Drives the craft menu through its cards and through key events, and reads the results back from
 * the label texts, the button states and the game state. The menu fixture supplies the tree and
 * the game state, and each test adds one menu to the root and keeps the pointer. Card tests open
 * the menu with toggle, while the input test goes through the C and Esc keys, so it also covers
 * the rules on when the screen may open.
 */
#include <gtest/gtest.h>

#include "../ui/menu_fixture.h"
#include "../ui/whole_items_check.h"
#include "engine/ui/gui.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "game/build/build_mode.h"
#include "game/core/game_state.h"
#include "game/trade/craft_menu.h"
#include "game/trade/trade_kit.h"

using namespace game;

class CraftTest : public game_test::MenuFixture {
public:
    // Every call adds another menu to the root, so a test calls this once and keeps the result.
    CraftMenu* menu() { return tree->get_root()->add<CraftMenu>(); }
    // Sends the press and then the release, so that the next call counts as a new press and not as
    // a key still held.
    void key_c() {
        eng::InputEventKey down(eng::Key::C, true);
        eng::Input::get().parse_input_event(down, tree.get());
        eng::InputEventKey up(eng::Key::C, false);
        eng::Input::get().parse_input_event(up, tree.get());
    }
};

TEST_F(CraftTest, FactorLinesOfEveryTier) {
    const std::pair<const char*, std::array<const char*, 4>> cases[] = {
        {"axe",
         {"Урон по дереву: 1.0  •  Скорость: 100%", "Урон по дереву: 2.0  •  Скорость: 115%",
          "Урон по дереву: 4.0  •  Скорость: 130%", "Урон по дереву: 7.0  •  Скорость: 150%"}},
        {"shovel",
         {"Песок: ×1.0  •  Камень: ×0.34  •  Скорость: 100%", "Песок: ×1.0  •  Камень: ×0.5  •  Скорость: 120%",
          "Песок: ×2.0  •  Камень: ×1.0  •  Скорость: 135%", "Песок: ×3.0  •  Камень: ×2.0  •  Скорость: 155%"}},
        {"pick",
         {"По валунам: 1.0  •  Камень в яме: ×0.5  •  Урон по врагам: 0.8 (по голему ×2)  •  Скорость: 100%",
          "По валунам: 2.0  •  Камень в яме: ×1.0  •  Урон по врагам: 1.4 (по голему ×2)  •  Скорость: 115%",
          "По валунам: 3.5  •  Камень в яме: ×2.0  •  Урон по врагам: 2.5 (по голему ×2)  •  Скорость: 130%",
          "По валунам: 6.0  •  Камень в яме: ×3.0  •  Урон по врагам: 4.0 (по голему ×2)  •  Скорость: 150%"}},
    };
    // The index is the tool's tier: entry 0 is the starting tool and entry 3 the last one.
    for (const auto& [tool, lines] : cases)
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(CraftMenu::factors(tool, gs->tiers_of(tool)[i]), lines[i]) << tool << i;
}

TEST_F(CraftTest, CardStatesFollowTheResources) {
    CraftMenu* m = menu();
    m->toggle();
    // The reference is kept across the upgrade below, which shows that the same card is refreshed
    // in place.
    const CraftMenu::Card& axe = m->card("axe");
    EXPECT_EQ(axe.name->get_text(), "Деревянный топор");
    EXPECT_EQ(axe.next->get_text(), "→ Каменный топор");
    ASSERT_EQ(axe.cost->get_child_count(), 2);
    EXPECT_EQ(dynamic_cast<eng::Label*>(axe.cost->get_child(0))->get_text(), "Дерево: 0 / 10");
    EXPECT_TRUE(axe.btn->is_disabled());

    gs->add_resource("wood", 10);
    gs->add_resource("stone", 6);  // exactly enough: every line green, the button on
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(dynamic_cast<eng::Label*>(axe.cost->get_child(i))->get_theme_color("font_color"), trade_kit::ENOUGH);
    EXPECT_FALSE(axe.btn->is_disabled());
    // Emitting the signal runs the purchase without a mouse click, so the enabled button is
    // checked separately above.
    m->card("axe").btn->pressed.emit();
    EXPECT_EQ(gs->level_of("axe"), 1);
    EXPECT_EQ(axe.name->get_text(), "Каменный топор");
    EXPECT_EQ(axe.cost->get_child_count(), 4) << "the next row of the table";
    EXPECT_TRUE(axe.btn->is_disabled());

    // The level is written straight into the field, so the signal is sent by hand to make the
    // cards refresh. Level 3 is the last of four tiers.
    gs->pick_level = 3;
    gs->resources_changed.emit("pick", 0);
    const CraftMenu::Card& pick = m->card("pick");
    EXPECT_EQ(pick.next->get_text(), "Максимальный уровень");
    EXPECT_EQ(pick.next_factors->get_text(), "");
    EXPECT_EQ(pick.cost->get_child_count(), 0);
    EXPECT_TRUE(pick.btn->is_disabled());
    EXPECT_EQ(pick.btn->get_text(), "Готово");
}

// The factor lines wrap between their items: "Камень в яме: ×0.5" and "Скорость: 115%" stay whole.
TEST_F(CraftTest, FactorLinesWrapBetweenTheirItems) {
    CraftMenu* m = menu();
    m->toggle();
    // The labels can only wrap once the layout has given them a width, so the gui is updated
    // before they are read.
    for (int pass = 0; pass < 2; ++pass) eng::Gui::get().update(tree->get_root());
    // Counts the labels that came out on more than one line. If none wrapped, the check for whole
    // items would pass without proving anything, so at least three of the six must.
    int wrapped = 0;
    for (const char* tool : {"axe", "shovel", "pick"})
        for (const eng::Label* l : {m->card(tool).factors, m->card(tool).next_factors})
            wrapped += game_test::expect_whole_items(*l, "  •  ") > 1;
    EXPECT_GE(wrapped, 3) << "the cards are narrow enough that the factor lines wrap";
}

TEST_F(CraftTest, InputTable) {
    CraftMenu* m = menu();
    auto* bm = add_node<BuildMode>();
    m->build = bm;
    // A placement is running when C is pressed, to show that the two modes do not stay active
    // together.
    bm->start("torch");
    key_c();
    EXPECT_TRUE(m->is_open());
    EXPECT_FALSE(bm->active()) << "opening ends a placement";
    EXPECT_TRUE(gs->is_paused());
    gs->game_over = true;
    key_c();
    EXPECT_FALSE(m->is_open()) << "an open screen closes even after the run ended";
    key_c();
    EXPECT_FALSE(m->is_open()) << "but does not open then";
    gs->game_over = false;
    key_c();
    press_esc();
    EXPECT_FALSE(m->is_open()) << "Esc closes only this screen";
    EXPECT_FALSE(gs->is_paused());
    // The pause is set here without opening this menu, which stands for another screen holding it.
    gs->set_menu_paused(true);
    key_c();
    EXPECT_FALSE(m->is_open()) << "another menu is open";
}
