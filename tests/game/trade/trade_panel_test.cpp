// The trade screen over a moored trader, headless: what its columns list and how its buttons and keys act.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/text.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "game/visual/ui_theme.h"
#include "game/core/game_state.h"
#include "trader_fixture.h"

using namespace game;
using Row = TradePanel::Row;

namespace {

// Rows and buttons are found by the start of their text, because the tail changes with stock,
// holdings and the reason for a refusal. Tests read columns from the static view(), which needs no
// open panel, or press the live panel's buttons.
class TradePanelTest : public game_test::TraderFixture {
public:
    // The rows of a column whose text starts with `prefix`.
    static std::vector<Row> starting(const std::vector<Row>& col, const std::string& prefix) {
        // rfind() with position 0 can match only at the very beginning, which makes it a "starts
        // with" test. The column's order is kept.
        std::vector<Row> out;
        for (const Row& r : col)
            if (r.text.rfind(prefix, 0) == 0) out.push_back(r);
        return out;
    }
    // Gives the first match in the panel's order, or null when there is none. Callers search again
    // after each press rather than keep the pointer, as the text may have changed by then.
    eng::Button* button(const std::string& prefix) const {
        for (eng::Button* b : panel->buttons())
            if (b->get_text().rfind(prefix, 0) == 0) return b;
        return nullptr;
    }
};

}  // namespace

TEST_F(TradePanelTest, SoldOutGoodStaysListedDimmedAndDisabled) {
    moored();
    // Replaces the whole stock. A good with a zero entry stays listed as sold out, while a good
    // with no entry is not listed at all.
    trader->stock = Cost{{"bandage", 0}, {"powder", 1}};
    gs->coins = 50;
    const TradePanel::View v = TradePanel::view(*trader, *gs);
    const auto heads = starting(v.goods, "Бинт  •");
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(heads[0].text, "Бинт  •  8 мон.  •  осталось 0  (у тебя 0)");
    EXPECT_EQ(heads[0].color, UITheme::DIM);
    const auto buy = starting(v.goods, "Купить");
    // The buy rows follow the order of the stock, so row 0 belongs to the bandage and row 1 to the
    // powder.
    ASSERT_EQ(buy.size(), 2u) << "bandage and powder; the others are not stocked";
    EXPECT_EQ(buy[0].text, "Купить  —  Раскупили");
    EXPECT_TRUE(buy[0].disabled);
    EXPECT_EQ(buy[1].text, "Купить");
    EXPECT_FALSE(buy[1].disabled);
    EXPECT_EQ(starting(v.goods, "Слухи  •  3 мон.").size(), 1u) << "the rumour is always offered";
}

TEST_F(TradePanelTest, SellingListAndInfoLine) {
    moored();
    gs->coins = 7;
    // Builds the view anew on each call, so it sees the state as it is then. The text filter keeps
    // the sales and drops other buttons of the same column.
    auto sells = [this] {
        std::vector<std::string> out;
        for (const Row& r : TradePanel::view(*trader, *gs).side)
            if (r.kind == Row::BUTTON && r.text.find("мон.  (у тебя") != std::string::npos) out.push_back(r.text);
        return out;
    };
    // The three basic resources are offered even with none held, each with its refusal. Honey
    // joins the list only once there is some.
    EXPECT_EQ(sells(), (std::vector<std::string>{"дерево 10 → 3 мон.  (у тебя 0)  —  Нужно 10",
                                                 "камень 10 → 4 мон.  (у тебя 0)  —  Нужно 10",
                                                 "песок 10 → 3 мон.  (у тебя 0)  —  Нужно 10"}));
    gs->honey = 2;
    EXPECT_EQ(sells().back(), "мёд 1 → 4 мон.  (у тебя 2)");
    // The seconds left depend on the clock as moored() leaves it. Stepping frames before this line
    // would change the text.
    EXPECT_EQ(TradePanel::info_text(*trader, *gs), "Монеты: 7   •   у Савы на твои ресурсы: 26 мон.   •   отчалит через 85 с");
    // The two additions come from different causes: cargo in the hold adds the second line, a
    // networked run the third.
    gs->ship_powder = 2;
    networked(2);
    EXPECT_EQ(TradePanel::info_text(*trader, *gs),
              "Монеты: 7   •   у Савы на твои ресурсы: 26 мон.   •   отчалит через 85 с\n"
              "В трюме корабля: порох 2 / 3, доски 0 / 3\nТовар общий на всех — цены в сети выше");
}

TEST_F(TradePanelTest, ButtonsTradeAndTheRumourShowsOnceBought) {
    moored();
    // Enough for both purchases: the bandage takes 8 and leaves 12, the rumour takes 3 and leaves
    // 9.
    gs->coins = 20;
    trader->stock = Cost{{"bandage", 3}};
    panel->open();
    ASSERT_TRUE(panel->is_open());
    EXPECT_FALSE(panel->rumor_label()->is_visible());
    button("Купить")->pressed.emit();
    EXPECT_EQ(gs->coins, 12);
    EXPECT_EQ(gs->bandages, 1);
    EXPECT_EQ(panel->shown().goods[1].text, "Бинт  •  8 мон.  •  осталось 2  (у тебя 1)") << "refreshed after the press";
    button("Послушать")->pressed.emit();
    EXPECT_EQ(gs->coins, 9);
    EXPECT_TRUE(panel->rumor_label()->is_visible());
    EXPECT_EQ(panel->rumor_label()->get_text().rfind("Сава говорит:\n«", 0), 0u);
    // "Послушать" is also the beginning of this longer text, so the full wording is needed to tell
    // that the button has changed.
    ASSERT_NE(button("Послушать ещё раз"), nullptr);
    EXPECT_FALSE(button("Послушать ещё раз")->is_disabled());
    EXPECT_EQ(starting(panel->shown().goods, "Слухи  •  куплено").size(), 1u);
    button("Послушать ещё раз")->pressed.emit();
    EXPECT_EQ(gs->coins, 9) << "listening again is free";
    // Resources that change while open are shown by the end of the frame.
    gs->add_resource("wood", 10);
    tree->step_frame(1.0 / 60.0);
    EXPECT_NE(button("дерево 10"), nullptr);
    // Ten wood is exactly one sale, so the refusal "Нужно 10" is gone from the end of the text.
    EXPECT_EQ(button("дерево 10")->get_text(), "дерево 10 → 3 мон.  (у тебя 10)");
}

TEST_F(TradePanelTest, OrderText) {
    moored();
    Cost need;
    // The order is kept as a dictionary in the game state, so its "need" entry is converted to a
    // Cost and the test works with whichever resource comes first.
    Cost::from_variant(gs->trade_order.get("need", eng::Dictionary{}), need);
    const auto& [k0, n0] = need.items()[0];
    // Five more than asked. With an order for 4 at least 9 would be held, and the row must still
    // read "4 / 4".
    gs->add_resource(k0, n0 + 5);
    const auto texts = starting(TradePanel::view(*trader, *gs).side, "Привези: ");
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].text.find(eng::format("%s %d / %d", GameState::display_name(k0).c_str(), n0, n0)), std::string::npos)
        << "held is shown no higher than needed";
    EXPECT_NE(texts[0].text.find("\nЖдёт и в следующий приезд."), std::string::npos);
    // The closing line depends on the visit counter: with 1 stored, the promise to wait for the
    // next arrival gives way to the last-day warning.
    gs->trade_order.set("visit", 1);
    EXPECT_NE(starting(TradePanel::view(*trader, *gs).side, "Привези: ")[0].text.find("\nПоследний срок — сегодня!"),
              std::string::npos);
    gs->trade_order.set("done", true);
    EXPECT_EQ(starting(TradePanel::view(*trader, *gs).side, "Заказ сдан — спасибо!").size(), 1u);
}

TEST_F(TradePanelTest, EscapeAndRightButtonClose) {
    moored();
    for (bool esc : {true, false}) {
        panel->open();
        ASSERT_TRUE(panel->is_open());
        if (esc) {
            key(eng::Key::ESCAPE);
        } else {
            // Only the press is sent, without a release, so the screen has to close on the press
            // itself.
            eng::InputEventMouseButton down(eng::MouseButton::RIGHT, true, eng::Vec2(10.0f));
            eng::Input::get().parse_input_event(down, tree.get());
        }
        EXPECT_FALSE(panel->is_open()) << (esc ? "Esc" : "right button");
        EXPECT_FALSE(tree->is_paused());
    }
    // The run ends while open: the screen closes by itself.
    panel->open();
    gs->game_over = true;
    // Nobody presses anything here; a frame has to run for the panel to notice that the run is
    // over.
    tree->step_frame(1.0 / 60.0);
    EXPECT_FALSE(panel->is_open());
}

// A press must not move the other buttons from under the pointer: the rumour bought grew the panel,
// which the screen then scaled down to fit, so every button moved by tens of pixels.
TEST_F(TradePanelTest, BuyingTheRumourMovesNoButton) {
    moored();
    gs->coins = 20;
    // Ten of each makes every basic sale possible from the start, so no refusal text is there to
    // change.
    gs->wood = gs->stone = gs->sand = 10;
    panel->open();
    for (int i = 0; i < 20; ++i) tree->step_frame(1.0 / 60.0);  // past the opening's swell
    auto rects = [this] {
        for (int pass = 0; pass < 2; ++pass) eng::Gui::get().update(tree->get_root());  // laid out as drawing does
        std::vector<std::pair<std::string, eng::Rect2>> out;
        // The rumour button is left out because its own text changes when it is pressed. The
        // remaining entries carry their text so that the comparison can tell they are the same
        // buttons.
        for (eng::Button* b : panel->buttons())
            if (b->get_text().rfind("Послушать", 0) != 0) out.emplace_back(b->get_text(), b->get_global_rect());
        return out;
    };
    const auto before = rects();
    ASSERT_GE(before.size(), 3u);
    button("Послушать")->pressed.emit();
    tree->step_frame(1.0 / 60.0);
    ASSERT_TRUE(panel->rumor_label()->is_visible());
    const auto after = rects();
    // The lists are compared index by index, so a different count has to stop the test here.
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].first, before[i].first);
        EXPECT_NEAR(after[i].second.position.x, before[i].second.position.x, 0.5f) << before[i].first;
        EXPECT_NEAR(after[i].second.position.y, before[i].second.position.y, 0.5f) << before[i].first;
        // Position and height must hold to within half a pixel; width is not compared.
        EXPECT_NEAR(after[i].second.size.y, before[i].second.size.y, 0.5f) << before[i].first;
    }
}

// The first barrel bought added the ship's hold to the info line and pushed the columns down;
// selling put the problem beside each sale ("Нужно 10", "У Савы кончились монеты") and dropped a
// resource sold out from the list: the right column widened or shortened, and the buttons moved
// from under the pointer.
TEST_F(TradePanelTest, BuyingAndSellingMoveNoButton) {
    moored();
    // The amounts are chosen to end differently: wood falls to 2, too little for another sale,
    // honey falls to nothing, and stone still has 10 after three sales.
    gs->wood = 12;
    gs->stone = gs->sand = 40;
    gs->honey = 1;
    gs->coins = 30;
    trader->stock = Cost{{"powder", 3}};
    panel->open();
    tree->step_frame(1.0 / 60.0);
    for (int i = 0; i < 20; ++i) tree->step_frame(1.0 / 60.0);  // past the opening's swell
    auto rects = [this] {
        for (int pass = 0; pass < 2; ++pass) eng::Gui::get().update(tree->get_root());  // laid out as drawing does
        std::vector<eng::Rect2> out;
        for (eng::Button* b : panel->buttons()) out.push_back(b->get_global_rect());
        // The close button goes last, so the highest index in a failure message means that one.
        out.push_back(panel->close_button()->get_global_rect());
        return out;
    };
    const auto before = rects();
    // Counting from a purse of 26 coins, wood, honey and three lots of stone take 3 + 4 + 12 = 19,
    // and two lots of sand bring it to 25. The single coin left buys nothing more, so the later
    // sand presses meet a refusal, and the layout must survive that as well.
    for (const char* sale : {"Купить", "дерево 10", "мёд 1", "камень 10", "камень 10", "камень 10", "песок 10", "песок 10",
                             "песок 10", "песок 10"}) {
        // The short prefix still finds the button after a refusal has been added to its text. A
        // missing button means that a resource dropped out of the list while the panel was open.
        ASSERT_NE(button(sale), nullptr) << sale;
        button(sale)->pressed.emit();
        tree->step_frame(1.0 / 60.0);
        const auto after = rects();
        ASSERT_EQ(after.size(), before.size()) << "after " << sale;
        for (size_t i = 0; i < before.size(); ++i) {
            EXPECT_NEAR(after[i].position.x, before[i].position.x, 0.5f) << "after " << sale << ", button " << i;
            EXPECT_NEAR(after[i].position.y, before[i].position.y, 0.5f) << "after " << sale << ", button " << i;
            EXPECT_NEAR(after[i].size.y, before[i].size.y, 0.5f) << "after " << sale << ", button " << i;
        }
    }
    // Enough stone for another sale is left, so the empty purse is the only obstacle.
    EXPECT_EQ(button("камень 10")->get_text(), "камень 10 → 4 мон.  (у тебя 10)  —  У Савы кончились монеты")
        << "the purse is spent: every sale reads its problem";
    // Both obstacles apply to wood, 2 held and no money for it; the shortage of goods is the one
    // named.
    EXPECT_EQ(button("дерево 10")->get_text(), "дерево 10 → 3 мон.  (у тебя 2)  —  Нужно 10");
    EXPECT_EQ(button("мёд 1")->get_text(), "мёд 1 → 4 мон.  (у тебя 0)  —  Нужно 1") << "sold out, still listed while open";
}
