/*
 * Checks the shop on a live scene tree, from two sides. ShopMenu::info() builds a card's title,
 * price, buttons and refusal from the game state alone, so those tests set fields and compare the
 * returned Info. The others add a ShopMenu to the root, open it with toggle() and press buttons by
 * emitting their signals, or send Tab and Esc through the input system. They then read the labels,
 * the wallet in the game state, the Camp, or the BuildMode that placement cards hand over to.
 */
#include <gtest/gtest.h>

#include "../ui/menu_fixture.h"
#include "engine/ui/box_container.h"
#include "engine/ui/button.h"
#include "engine/ui/gui.h"
#include "engine/ui/label.h"
#include "game/build/build_mode.h"
#include "game/build/camp.h"
#include "game/core/game_state.h"
#include "game/trade/shop_menu.h"
#include "game/trade/trade_kit.h"

using namespace game;
using game_test::FakeTurret;

class ShopTest : public game_test::MenuFixture {
public:
    // Each call adds another menu under the root, so a test calls it once and keeps the pointer.
    ShopMenu* shop() { return tree->get_root()->add<ShopMenu>(); }
    // info() is given only the game state, so the camp must be registered there for the walls,
    // repair and hide cards to find it.
    Camp* camp() {
        auto* c = add_node<Camp>();
        gs->set_camp(c);
        return c;
    }
    // Purchases are checked against this round number: 485 coins left means that 15 were spent.
    void rich() { gs->coins = gs->wood = gs->stone = gs->sand = 500; }
    // Sends the press and then the release, so the key is not left held when the same test presses
    // it again.
    void key(eng::Key k) {
        eng::InputEventKey down(k, true);
        eng::Input::get().parse_input_event(down, tree.get());
        eng::InputEventKey up(k, false);
        eng::Input::get().parse_input_event(up, tree.get());
    }
};

TEST_F(ShopTest, CostLineCapitalisesEveryCyrillicWord) {
    gs->ore = 3;
    EXPECT_EQ(trade_kit::cost_line(*gs, "ore", 5), "Железная Руда: 3 / 5");
    // "ё" is the awkward letter: its code point lies outside the а-я range and its capital is not
    // at the same distance as the others'. The lone "и" shows that one-letter words are raised
    // too.
    EXPECT_EQ(trade_kit::cap_words("ёж и яма"), "Ёж И Яма");
}

TEST_F(ShopTest, TurretCardAtTheLimitStillListsItsCost) {
    // Fills the field exactly to the limit, which the description below shows as "10 / 10".
    for (int i = 0; i < GameState::MAX_TURRETS; ++i) add_node<FakeTurret>("turrets");
    ShopMenu::Info i = ShopMenu::info(*gs, "turret");
    EXPECT_FALSE(i.ok);
    EXPECT_EQ(i.why, "Больше не поставить");
    // The price follows the number standing: here it is 92 coins, while in the wallet test, with
    // no turret placed, 12 coins are enough. The card is refused but keeps its price.
    EXPECT_EQ(i.cost.get("coins"), 92);
    EXPECT_EQ(i.desc, "Сама стреляет по врагам. Арбалет I: урон 2, дальность 15 м.  Стоит: 10 / 10");
}

TEST_F(ShopTest, TurretUpgradeCardByLevel) {
    // `level` is what the player already has and the card offers the next step: level 0 sells II,
    // level 1 asks for a choice between two paths and so needs a second button, level 2 has
    // nothing left to sell and names the chosen path.
    struct Case {
        int level;
        const char* spec;
        const char* name;
        const char* desc_part;
        bool ok, two_buttons;
    } cases[] = {
        {0, "", "Улучшить: Арбалет II", "урон 3.5, перезарядка 1.25 с, дальность 17 м.", true, false},
        {1, "", "Арбалет III: выбери путь", "Снайпер — Дальность ×1,5", true, true},
        {2, "shotgun", "Арбалет III · Картечь", "урон 3.3, перезарядка 0.95 с, дальность 11 м.", false, false},
        {2, "sniper", "Арбалет III · Снайпер", "урон 5.5, перезарядка 1.14 с, дальность 28 м.", false, false},
    };
    for (const Case& c : cases) {
        gs->turret_level = c.level;
        gs->turret_spec = c.spec;
        ShopMenu::Info i = ShopMenu::info(*gs, "turret_up");
        EXPECT_EQ(i.name, c.name);
        EXPECT_NE(i.desc.find(c.desc_part), std::string::npos) << i.desc;
        EXPECT_EQ(i.ok, c.ok) << c.name;
        EXPECT_EQ(i.btn2.has_value(), c.two_buttons) << c.name;
        // A finished upgrade carries no price at all, unlike the turret card at its limit.
        EXPECT_EQ(i.cost.empty(), !c.ok) << c.name;
    }
}

TEST_F(ShopTest, CampCards) {
    EXPECT_FALSE(ShopMenu::info(*gs, "walls").ok) << "no camp: nothing to build";
    EXPECT_TRUE(ShopMenu::info(*gs, "walls").cost.empty());
    EXPECT_EQ(ShopMenu::info(*gs, "repair").desc, "+40% прочности.  Сейчас: —");
    Camp* c = camp();
    // Each title is read before the upgrade it sells, so a camp without upgrades reads 1 and after
    // one upgrade reads 2. After the second upgrade the title loses its number.
    for (const char* title : {"Кладка лагеря 1", "Кладка лагеря 2"}) {
        EXPECT_EQ(ShopMenu::info(*gs, "walls").name, title);
        c->upgrade_walls();
    }
    ShopMenu::Info done = ShopMenu::info(*gs, "walls");
    EXPECT_EQ(done.name, "Кладка лагеря");
    EXPECT_FALSE(done.ok);
    EXPECT_EQ(done.why, "Готово");

    c->max_hp = 400.0;
    // Strength is shown rounded up, so 350.2 reads 351. By the same rounding 399.6 would read "400
    // / 400", and the card below does treat that camp as intact.
    c->hp = 350.2;
    EXPECT_EQ(ShopMenu::info(*gs, "repair").desc, "+40% прочности.  Сейчас: 351 / 400");
    EXPECT_TRUE(ShopMenu::info(*gs, "repair").ok);
    c->hp = 399.6;
    EXPECT_FALSE(ShopMenu::info(*gs, "repair").ok);
    EXPECT_EQ(ShopMenu::info(*gs, "repair").why, "Лагерь цел");
}

TEST_F(ShopTest, HideCardStates) {
    ShopMenu::Info none = ShopMenu::info(*gs, "hide");
    EXPECT_EQ(none.why, "Нет шкуры");
    EXPECT_NE(none.desc.find("\nШкура падает с Хозяина бора."), std::string::npos);
    EXPECT_NE(none.desc.find("лагерь +100 прочности"), std::string::npos);
    // The two uses of a hide are refused separately, each on its own button: the coat because it
    // is already made, the rug because there is no camp to lay it in.
    gs->hide = 2;
    gs->coat = true;
    ShopMenu::Info two = ShopMenu::info(*gs, "hide");
    EXPECT_EQ(two.name, "Медвежья шкура ×2");
    EXPECT_EQ(two.btn, "Шуба есть");
    EXPECT_EQ(two.btn2.value_or(""), "Нет лагеря");
    camp();
    ShopMenu* s = shop();
    s->toggle();
    EXPECT_TRUE(s->card("hide").btn->is_disabled()) << "the coat is made";
    EXPECT_FALSE(s->card("hide").btn2->is_disabled()) << "the rug can be laid";
    EXPECT_EQ(s->card("hide").btn2->get_text(), "Ковёр");
    // With the coat made and the rug laid, the text reports both as done even though no hide is
    // held, instead of telling where to get one.
    gs->hide = 0;
    gs->camp_rug = true;
    EXPECT_EQ(ShopMenu::info(*gs, "hide").desc, "Шуба сшита, ковёр постелен.");
}

// The kinds' cards and the shop's own stand in one order, four to a row.
TEST_F(ShopTest, CardsStandInTheirSlots) {
    const std::vector<std::string> ids = {"turret", "torch", "turret_up", "walls", "repair", "camp_move", "shipyard", "hide"};
    EXPECT_EQ(ShopMenu::order(), ids);
    ShopMenu* s = shop();
    // The grid is reached as the parent of one card. The equal count shows that it holds the cards
    // and nothing else, so child i can be compared with id i.
    const eng::Node* grid = s->card("turret").card->get_parent();
    ASSERT_EQ(grid->get_child_count(), static_cast<int>(ids.size()));
    for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(grid->get_child(static_cast<int>(i))->get_name(), ids[i]);
}

TEST_F(ShopTest, RefreshShowsWalletCostColoursAndButtons) {
    ShopMenu* s = shop();
    // One stone short of a turret, which takes 4, while coins and wood already suffice. A single
    // stone added later therefore flips the card.
    gs->coins = 12;
    gs->wood = 6;
    gs->stone = 3;
    s->toggle();
    EXPECT_EQ(s->wallet()->get_text(), "Монеты: 12   •   Дерево: 6   •   Камень: 3   •   Песок: 0");
    const ShopMenu::Card& t = s->card("turret");
    ASSERT_EQ(t.cost->get_child_count(), 3);
    auto* stone = dynamic_cast<eng::Label*>(t.cost->get_child(2));
    EXPECT_EQ(stone->get_text(), "Камень: 3 / 4");
    EXPECT_EQ(stone->get_theme_color("font_color"), trade_kit::SHORT);
    EXPECT_TRUE(t.btn->is_disabled());
    EXPECT_TRUE(s->card("torch").btn->has_focus()) << "the keyboard starts on the first card it can buy";
    // The torch has the focus as a card that can be bought, yet this still answers false; it turns
    // true once the turret becomes affordable.
    EXPECT_FALSE(s->can_buy_something());
    gs->add_resource("stone", 1);  // refreshes the open shop
    EXPECT_FALSE(t.btn->is_disabled());
    // The label is looked up again instead of reusing `stone`, so the check holds whether the
    // refresh recolours the row or rebuilds it.
    EXPECT_EQ(dynamic_cast<eng::Label*>(t.cost->get_child(2))->get_theme_color("font_color"), trade_kit::ENOUGH);
    EXPECT_TRUE(s->can_buy_something());
}

TEST_F(ShopTest, WallsAndRepairAlone) {
    ShopMenu* s = shop();
    Camp* c = camp();
    double seen_max = 0.0;
    // The second value of the signal is the maximum, which has to be announced when walls are
    // bought or the bar would keep the old scale.
    gs->camp_hp_changed.connect(s, [&](double, double m) { seen_max = m; });
    rich();
    s->toggle();
    s->card("walls").btn->pressed.emit();
    EXPECT_EQ(c->level, 1);
    EXPECT_EQ(gs->coins, 485);
    EXPECT_DOUBLE_EQ(seen_max, 550.0) << "the camp bar hears of the new maximum";
    // The card already offers the next level. A no-break space ties the number to the word before
    // it, so the two cannot be parted by a line wrap.
    EXPECT_EQ(s->card("walls").name->get_text(), "Кладка лагеря\u00A02");

    // Forty percent more would carry 500 past 550, so this repair has to stop at the maximum. It
    // costs 6 coins, 485 to 479.
    c->hp = 500.0;
    s->card("repair").btn->pressed.emit();
    EXPECT_DOUBLE_EQ(c->hp, 550.0) << "capped at the maximum";
    EXPECT_EQ(gs->coins, 479);

    c->take_damage(10000.0, eng::Vec3(0.0f));
    ASSERT_FALSE(c->is_alive());
    // Emitting the signal reaches the handler directly, so the purchase itself must refuse here,
    // whatever the button looks like.
    s->card("repair").btn->pressed.emit();
    EXPECT_EQ(gs->coins, 479) << "a destroyed camp is not repaired and costs nothing";
}

TEST_F(ShopTest, CardTitlesNeverEndOnALoneShortWord) {
    // "Кладка лагеря 1" wrapped with its level alone on the second line.
    camp();
    // Two hides put "×2" at the end of that title, another short tail that could be left alone on
    // a line.
    gs->hide = 2;
    ShopMenu* s = shop();
    s->toggle();
    for (const eng::IVec2& size : {eng::IVec2(1280, 720), eng::IVec2(1920, 1080), eng::IVec2(900, 1400)}) {
        eng::Gui::get().set_window_size(size);
        // Lines are broken during layout, so the new window size shows in get_lines() only after
        // this update.
        eng::Gui::get().update(tree->get_root());
        for (const std::string& id : ShopMenu::order()) {
            const eng::Label* l = s->card(id).name;
            const eng::TextLine& last = l->get_lines().back();
            // A title on one line is skipped, since its last line is the whole title.
            if (l->get_line_count() > 1) {
                EXPECT_GT(last.end - last.begin, 3u) << l->get_text() << " at " << size.x << "x" << size.y;
            }
        }
    }
    // Runs at the last size, 900 by 1400. If the walls title did not wrap there, the loop could
    // pass without having checked a single wrapped title.
    EXPECT_GT(s->card("walls").name->get_line_count(), 1) << "the case stands";
}

TEST_F(ShopTest, PlacementCardHandsOverWithoutPaying) {
    ShopMenu* s = shop();
    auto* bm = add_node<BuildMode>();
    s->build = bm;
    rich();
    s->toggle();
    // A placement card only closes the shop and starts BuildMode with its kind; the coins stay at
    // 500 because pressing the card is not yet a purchase.
    s->card("turret").btn->pressed.emit();
    EXPECT_FALSE(s->is_open());
    EXPECT_EQ(bm->kind(), "turret");
    EXPECT_EQ(gs->coins, 500);
    bm->cancel();
}

// The shipyard's card sells a placement only while a shipyard can be put up.
TEST_F(ShopTest, ShipyardCardFollowsTheFactory) {
    ShopMenu* s = shop();
    auto* bm = add_node<BuildMode>();
    s->build = bm;
    rich();
    // The expected result is asked of BuildMode itself, so the test holds whether or not a
    // shipyard can be made. In both cases nothing is paid.
    const bool can = BuildMode::makes("shipyard");
    EXPECT_EQ(ShopMenu::info(*gs, "shipyard").ok, can);
    s->toggle();
    s->card("shipyard").btn->pressed.emit();
    EXPECT_EQ(bm->active(), can);
    EXPECT_EQ(gs->wood, 500);
    EXPECT_EQ(gs->stone, 500);
    bm->cancel();
}

TEST_F(ShopTest, InputTable) {
    ShopMenu* s = shop();
    auto* bm = add_node<BuildMode>();
    s->build = bm;
    bm->start("turret");
    key(eng::Key::TAB);
    EXPECT_TRUE(s->is_open()) << "Tab while placing opens the shop";
    EXPECT_FALSE(bm->active()) << "and cancels the placement";
    EXPECT_TRUE(gs->is_paused());
    press_esc();
    EXPECT_FALSE(s->is_open()) << "Esc closes the shop";
    EXPECT_FALSE(gs->is_paused()) << "and opens no pause menu";

    // With a card's button focused, Tab still closes the shop (the interface would move the focus).
    eng::Gui::get().install_input_hook();
    key(eng::Key::TAB);
    ASSERT_TRUE(s->is_open());
    s->card("torch").btn->grab_focus();
    key(eng::Key::TAB);
    EXPECT_FALSE(s->is_open()) << "Tab closes the shop it opened";

    // The shop is closed at this point, so staying closed means Tab was refused. The flag is
    // cleared before the menu pause is set, which shows that each of them blocks the shop by
    // itself.
    gs->game_over = true;
    key(eng::Key::TAB);
    EXPECT_FALSE(s->is_open()) << "after the run ended";
    gs->game_over = false;
    gs->set_menu_paused(true);
    key(eng::Key::TAB);
    EXPECT_FALSE(s->is_open()) << "while another menu is open";
}
