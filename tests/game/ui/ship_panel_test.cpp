// The shipyard window over a headless yard: the offer one press would deposit, the texts and buttons
// as a function of the ship's state, the deposit and repair paths, the two-press launch and the keys.
#include <gtest/gtest.h>

#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "game/net/msg_voyage.h"
#include "game/net/sent.h"
#include "game/ui/ship_panel.h"
#include "game/voyage/shipyard.h"
#include "game/voyage/voyage.h"
#include "game/world/flood.h"
#include "game/core/game_state.h"
#include "game/net/net.h"
#include "menu_fixture.h"

using eng::Vec3;
using game::Cost;
using game::ShipPanel;
using game::Shipyard;

namespace {

class ShipPanelTest : public game_test::MenuFixture {
public:
    void SetUp() override {
        MenuFixture::SetUp();
        world = add_node<eng::Node3D>();
        gs->world = world;
        // The flood level is shared by the whole process, so it is set to 0 in case an earlier
        // test left another value.
        game::Flood::cur = 0.0;
        yard = world->add<Shipyard>();
        me = add_node<game_test::FakePlayer>();
        // 3 m to the side is inside the 3.65 m reach that the interact test measures, so the
        // window can be opened by key without moving the player.
        me->set_global_position(Vec3(3.0f, 0.0f, 0.0f));
        gs->set_player(me);
        panel = tree->get_root()->add<ShipPanel>();
    }
    // Goes through add_resource instead of writing the fields, because an open window has to hear
    // of the change and refresh. Amounts add to what is already held.
    void give(const Cost& c) {
        for (const auto& [k, n] : c) gs->add_resource(k, n);
    }
    void set_dep(const Cost& c) { gs->ship_dep = c.to_variant().as_dict(); }
    // One call is a whole press, down and up, so two calls in a row are two separate presses and
    // not one held key.
    void key_e() {
        eng::InputEventKey down(eng::Key::E, true);
        eng::Input::get().parse_input_event(down, tree.get());
        eng::InputEventKey up(eng::Key::E, false);
        eng::Input::get().parse_input_event(up, tree.get());
    }
    eng::Node3D* world = nullptr;
    Shipyard* yard = nullptr;
    game_test::FakePlayer* me = nullptr;
    ShipPanel* panel = nullptr;
};

// Each row gives the player count, the stage, what is already deposited and what is held, then the
// exact offer expected. The keel costs 30 wood and 10 stone alone; for two the price is ×1.5, so
// 45 of the 100 wood are offered, and all 3 stone, since 15 are asked.
TEST_F(ShipPanelTest, OfferTable) {
    struct Case {
        const char* what;
        int players, stage;
        Cost dep, held, offer;
    };
    // At stage 5 one canvas, 8 silk or 50 coins fill the same need, tried in that order, and only
    // one of them is taken. Seven silk are too few, so that row falls through to the coins. At
    // stage 1 a resin stands for 4 sand: 5 short takes 2 resin and no sand, while 6 short with a
    // single resin takes it for 4 and adds 2 sand.
    const Case cases[] = {
        {"two at the keel", 2, 0, {}, {{"wood", 100}, {"stone", 3}}, {{"wood", 45}, {"stone", 3}}},
        {"canvas before silk and coins",
         1,
         5,
         {},
         {{"canvas", 1}, {"silk", 8}, {"coins", 50}, {"wood", 20}},
         {{"canvas", 1}, {"wood", 10}}},
        {"silk before coins", 1, 5, {}, {{"silk", 9}, {"coins", 50}}, {{"silk", 8}}},
        {"seven silk: coins", 1, 5, {}, {{"silk", 7}, {"coins", 50}}, {{"coins", 50}}},
        {"5 sand short: resin only", 1, 1, {{"sand", 15}}, {{"resin", 3}, {"sand", 10}}, {{"resin", 2}}},
        {"6 sand short, one resin", 1, 1, {{"sand", 14}}, {{"resin", 1}, {"sand", 10}}, {{"resin", 1}, {"sand", 2}}},
        {"nothing useful", 1, 2, {}, {{"stone", 40}}, {}},
        {"ready: nothing", 1, 6, {}, {{"wood", 40}}, {}},
    };
    for (const Case& c : cases) {
        // Without the reset the stock given for one row would add to the next row's.
        gs->reset();
        if (c.players > 1)
            networked(c.players);
        else
            net->active = false;
        gs->ship_stage = c.stage;
        set_dep(c.dep);
        give(c.held);
        EXPECT_EQ(ShipPanel::offer(*gs), c.offer) << c.what;
    }
}

// Follows one stage through two deposits. The first takes the full 30 wood but only the 3 stone
// held, leaving the stage open; the second takes the 7 stone still missing out of 20, leaves 13
// and moves the ship to the next stage.
TEST_F(ShipPanelTest, DepositAloneUpdatesTheRows) {
    give({{"wood", 100}, {"stone", 3}});
    panel->toggle();
    ASSERT_TRUE(panel->is_open());
    EXPECT_EQ(panel->shown().title, "Этап 1 / 6: Киль");
    EXPECT_EQ(panel->shown().stages[0], "►  1. Киль");
    EXPECT_EQ(panel->shown().stages[1], "·  2. Корпус");
    EXPECT_EQ(panel->shown().hp_line, "Прочность верфи: 300 / 300  •  враги охотно её ломают — защищай");
    EXPECT_EQ(panel->deposit_button()->get_text(), "Вложить всё, что есть");
    panel->give_all();
    EXPECT_EQ(gs->wood, 70);
    EXPECT_EQ(gs->stone, 0);
    // The statistic counts units put in, whatever their kind: 30 wood and 3 stone make 33.
    EXPECT_DOUBLE_EQ(gs->stat("ship"), 33.0);
    const auto& rows = panel->shown().rows;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].text, "Дерево: 30 / 30   (у тебя 70)");
    EXPECT_EQ(rows[0].color, eng::Color(0.6f, 0.95f, 0.6f));
    EXPECT_DOUBLE_EQ(rows[0].fill, 1.0);
    EXPECT_EQ(rows[1].text, "Камень: 3 / 10   (у тебя 0)");
    EXPECT_EQ(rows[1].color, eng::Color(1.0f, 0.6f, 0.5f));
    EXPECT_NEAR(rows[1].fill, 0.3, 1e-9);
    // 70 wood are still held, but the wood row is full and no stone is left, so the offer is empty
    // and the button goes dead.
    EXPECT_TRUE(panel->deposit_button()->is_disabled());
    EXPECT_EQ(panel->deposit_button()->get_text(), "Нечего вложить");
    give({{"stone", 20}});  // the window refreshes on the change: the stage finishes
    panel->give_all();
    EXPECT_EQ(gs->ship_stage, 1);
    EXPECT_EQ(gs->stone, 13);
    EXPECT_EQ(panel->shown().stages[0], "✓  1. Киль");
    EXPECT_EQ(panel->shown().title, "Этап 2 / 6: Корпус");
}

// A client takes the price from its own stock and sends the offer, but leaves the stage alone. The
// 45 wood are gone at once, 100 down to 55, and the message carries the same amounts that were
// taken.
TEST_F(ShipPanelTest, ClientSendsItsOfferAndPaysAtOnce) {
    networked(2, true);
    std::vector<game_test::Sent> sent;
    game_test::record_sends(*net, sent);
    give({{"wood", 100}, {"stone", 3}});
    panel->toggle();
    EXPECT_NE(panel->shown().desc.find("Игроков: 2 — цена ×1,5 (трофеи как есть)."), std::string::npos);
    panel->give_all();
    EXPECT_EQ(gs->wood, 55);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, game::proto::msg::SHIP_GIVE);
    Cost c;
    ASSERT_TRUE(Cost::from_variant(sent[0].args[0], c));
    EXPECT_EQ(c, (Cost{{"wood", 45}, {"stone", 3}}));
    EXPECT_EQ(gs->ship_stage, 0) << "only the host changes the ship";
}

// A broken yard blocks deposits until it is repaired. The state is applied before the window
// opens: stage 1, nothing deposited, broken. For two players the repair costs 32 wood and 16
// stone, so 40 wood leave 8.
TEST_F(ShipPanelTest, BrokenYardShowsTheRepair) {
    networked(2);
    yard->apply_state(1, {}, true);
    panel->toggle();
    EXPECT_EQ(panel->shown().hp_line, "Верфь разбита — почини, чтобы строить дальше");
    EXPECT_TRUE(panel->deposit_button()->is_disabled());
    EXPECT_EQ(panel->deposit_button()->get_text(), "Сначала почини верфь");
    EXPECT_TRUE(panel->repair_button()->is_visible());
    EXPECT_EQ(panel->repair_button()->get_text(), "Починить верфь (дерево 32, камень 16)");
    EXPECT_TRUE(panel->repair_button()->is_disabled());
    give({{"wood", 40}, {"stone", 20}});
    // The window stays open while the stock arrives, so this also checks that the repair button
    // wakes without a reopening.
    EXPECT_FALSE(panel->repair_button()->is_disabled());
    panel->repair();
    EXPECT_FALSE(gs->ship_broken);
    EXPECT_EQ(gs->wood, 8);
    EXPECT_DOUBLE_EQ(gs->stat("repairs"), 1.0);
    EXPECT_FALSE(panel->repair_button()->is_visible());
}

TEST_F(ShipPanelTest, ReadyShipLaunchesOnTheSecondPress) {
    // Stages count from 0, so 6 means all six are finished and none is being built.
    gs->ship_stage = 6;
    panel->toggle();
    EXPECT_EQ(panel->shown().title, "Корабль готов!");
    EXPECT_FALSE(panel->deposit_button()->is_visible());
    EXPECT_TRUE(panel->sail_button()->is_visible());
    EXPECT_EQ(panel->sail_button()->get_text(), "Нельзя отплыть");  // no voyage
    EXPECT_TRUE(panel->sail_button()->is_disabled());
    // Closed and opened again around adding the voyage, so the button's text is checked on a fresh
    // opening.
    panel->toggle();
    auto* voyage = tree->get_root()->add<game::Voyage>();
    panel->toggle();
    EXPECT_EQ(panel->sail_button()->get_text(), "Отплыть!");
    panel->sail();
    EXPECT_TRUE(panel->armed());
    EXPECT_EQ(panel->sail_button()->get_text(), "Точно? Нажми ещё раз — отплываем!");
    panel->toggle();
    panel->toggle();  // reopening disarms
    EXPECT_FALSE(panel->armed());
    EXPECT_EQ(panel->sail_button()->get_text(), "Отплыть!");
    // After the disarming it takes two presses again: the first only arms, the second starts the
    // launch and closes the window.
    panel->sail();
    panel->sail();
    EXPECT_EQ(voyage->state, game::Voyage::LAUNCH);
    EXPECT_FALSE(panel->is_open());
    gs->won = true;
    // The view is a static function of the game state, so the won screen can be checked with the
    // window closed. The stage is still 6, and winning alone hides the sail button.
    EXPECT_EQ(ShipPanel::view(*gs, false).title, "Кракен повержен");
    EXPECT_FALSE(ShipPanel::view(*gs, false).sail_shown);
}

TEST_F(ShipPanelTest, CanvasAndResinHints) {
    gs->ship_stage = 5;
    give({{"silk", 3}});
    auto v = ShipPanel::view(*gs, false);
    ASSERT_EQ(v.rows.size(), 4u);
    EXPECT_EQ(v.rows[2].text, "Парусину можно купить у торговца Савы — она заменит монеты");
    EXPECT_EQ(v.rows[3].text, "Паучий шёлк: 3 / 8 — сошьёшь парусину (пауки и гнёзда нагорья, Паучиха-матка)");
    // A hint row carries a negative fill, which sets it apart from the need rows, whose fill is a
    // share from 0 to 1.
    EXPECT_LT(v.rows[3].fill, 0.0);
    gs->ship_stage = 1;
    give({{"resin", 2}});
    // The view is a snapshot, so it has to be taken again after the stage and the stock change.
    v = ShipPanel::view(*gs, false);
    ASSERT_EQ(v.rows.size(), 4u);
    EXPECT_EQ(v.rows[3].text, "Смола у тебя: 2 — каждая заменит 4 песка (конопатка)");
    // The multiplier is written with a decimal comma, and a whole number has no fraction at all.
    EXPECT_EQ(ShipPanel::mult_text(1.5), "1,5");
    EXPECT_EQ(ShipPanel::mult_text(2.0), "2");
}

// The deposit that finishes a stage brings the next stage's longer text and more need rows: the
// window grew, stayed centred, and the button moved from under the pointer.
TEST_F(ShipPanelTest, FinishingStagesMovesNoButton) {
    panel->toggle();
    run(0.4);  // past the opening's swell
    auto rects = [this] {
        for (int pass = 0; pass < 2; ++pass) eng::Gui::get().update(tree->get_root());  // laid out as drawing does
        std::vector<eng::Rect2> out;
        for (eng::Button* b : {panel->deposit_button(), panel->close_button()}) out.push_back(b->get_global_rect());
        return out;
    };
    const auto before = rects();
    // Stops one short of the last stage, because finishing that one makes the ship ready and hides
    // the deposit button whose place is being compared.
    for (int stage = 0; stage < Shipyard::STAGE_COUNT - 1; ++stage) {
        // Exactly the stage's price is given, so the deposit finishes it and leaves none of that
        // stock over.
        give(Shipyard::need(stage));
        panel->give_all();
        ASSERT_EQ(gs->ship_stage, stage + 1);
        give({{"wood", 1}});  // something to put in, so the button stays enabled
        run(1.0 / 60.0);
        const auto after = rects();
        // Each stage is compared with the first layout, not with the stage before, so small shifts
        // that add up would show too.
        for (size_t i = 0; i < before.size(); ++i) {
            EXPECT_NEAR(after[i].position.x, before[i].position.x, 0.5f) << "stage " << stage + 2 << " button " << i;
            EXPECT_NEAR(after[i].position.y, before[i].position.y, 0.5f) << "stage " << stage + 2 << " button " << i;
            EXPECT_NEAR(after[i].size.y, before[i].size.y, 0.5f) << "stage " << stage + 2 << " button " << i;
        }
    }
}

// Repaired, the button went and the close button rose into its place under the pointer.
TEST_F(ShipPanelTest, RepairMovesNoButton) {
    // Broken before the window opens, so the repair button has its room in the very first layout.
    yard->apply_state(1, {}, true);
    give({{"wood", 40}, {"stone", 20}});
    panel->toggle();
    run(0.4);
    auto close_at = [this] {
        for (int pass = 0; pass < 2; ++pass) eng::Gui::get().update(tree->get_root());
        return panel->close_button()->get_global_rect().position;
    };
    const eng::Vec2 before = close_at();
    panel->repair();
    ASSERT_FALSE(gs->ship_broken);
    run(1.0 / 60.0);
    // Within one opening the room of the hidden repair button is kept. Only closing and opening
    // again gives it up, and then the close button sits more than 20 pixels higher.
    EXPECT_NEAR(close_at().y, before.y, 0.5f);
    panel->toggle();
    panel->toggle();
    run(0.4);
    EXPECT_LT(close_at().y, before.y - 20.0f) << "a new opening leaves its room out";
}

// Checks that the interact key both opens and closes the window, and each condition that must keep
// it shut: a building being placed, a player out of reach, another menu open. Every blocked press
// is followed by undoing its condition, so the next check depends on one cause only.
TEST_F(ShipPanelTest, InteractOpensNearTheYardAndClosesIt) {
    key_e();
    EXPECT_TRUE(panel->is_open());
    key_e();
    EXPECT_FALSE(panel->is_open());
    gs->building = true;  // a placement takes the key
    key_e();
    EXPECT_FALSE(panel->is_open());
    gs->building = false;
    // The reach is not a circle: 6.1 m along z still counts, though 3.7 m along x is already too
    // far.
    me->set_global_position(Vec3(0.0f, 0.0f, 6.1f));  // still within 6.2 m along the yard
    EXPECT_EQ(ShipPanel::near_shipyard(), yard);
    me->set_global_position(Vec3(3.7f, 0.0f, 0.0f));  // past 3.65 m across
    EXPECT_FALSE(ShipPanel::near_shipyard());
    key_e();
    EXPECT_FALSE(panel->is_open());
    me->set_global_position(Vec3(3.0f, 0.0f, 0.0f));
    gs->menu_open = true;  // another window has marked a menu open
    key_e();
    EXPECT_FALSE(panel->is_open());
    gs->menu_open = false;
    key_e();
    ASSERT_TRUE(panel->is_open());
    press_esc();
    EXPECT_FALSE(panel->is_open());
}

}  // namespace
