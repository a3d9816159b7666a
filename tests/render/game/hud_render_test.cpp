// The in-game overlay drawn for real over a plain background: by day at full health, and at night with
// low health, where the vignette's shader darkens and reddens the edges.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "render/game/canvas_fixture.h"
#include "render/game/night_clock.h"
#include "engine/render/image.h"
#include "engine/scene/scene_tree.h"
#include "game/build/camp.h"
#include "game/core/capabilities.h"
#include "game/core/game_state.h"
#include "game/core/settings.h"
#include "game/ui/hud.h"
#include "game/core/touch_mode.h"
#include "game/creatures/king_crab.h"
#include "game/voyage/kraken.h"
#include "game/ui/touch_controls.h"

using namespace eng;

namespace {

class FightVoyage : public Node, public game::VoyageInfo {
public:
    game::VoyageView voyage_view() const override {
        return {.state = game::VoyageView::FIGHT, .ship = true, .ship_hp = 180.0, .ship_max_hp = 300.0,
                .progress = 0.4, .remaining = 840.0, .powder = 2, .hud_hint = "Пушка: зарядов 2  •  E — выстрел"};
    }
};

class MooredTrader : public Node, public game::TraderInfo {
public:
    game::TraderView trader_view() const override { return {true, Vec3(30.0f, 0.0f, 0.0f), ""}; }
};

class HudRenderTest : public render_test::CanvasFixture {
protected:
    void SetUp() override {
        CanvasFixture::SetUp();
        if (skipped()) return;
        auto* camp = tree->get_root()->add<game::Camp>();
        gs->set_camp(camp);
        player = tree->get_root()->add<Node3D>();
        player->set_position({0.0f, 0.0f, 40.0f});  // the camp 40 m ahead
        gs->set_player(player, nullptr);
        hud = tree->get_root()->add<game::Hud>();
    }

    game::Hud* hud = nullptr;
    Node3D* player = nullptr;
};

}  // namespace

TEST_F(HudRenderTest, DayAtFullHealth) {
    gs->add_resource("wood", 12);
    gs->set_merchant(tree->get_root()->add<MooredTrader>());
    frames(20);  // before the opening banner shows
    render("hud_day");
    // The health bar (bottom-left, 22 from the edges, fill from x = 62): green when whole.
    Color bar = mean(80, H - 22 - 34 + 10, 150, 6);
    EXPECT_GT(bar.g, bar.r + 0.1f) << "a green health bar";
    // The camp bar above it: fire orange.
    Color camp = mean(80, H - 60 - 30 + 11, 150, 6);
    EXPECT_GT(camp.r, camp.b + 0.25f) << "an orange camp bar";
    // The wood chip's log icon at the top left: brown, not the background.
    Color log = mean(26, 26, 20, 14);
    EXPECT_GT(log.r, log.b + 0.1f);
    // The camp compass at the top centre (warm white arrow on a dark disc) and the trader's, golden,
    // 210 to the right.
    Color arrow = mean(W / 2 - 2, 26, 4, 10), trader = mean(W / 2 + 210 - 2, 30, 4, 10);
    EXPECT_GT(arrow.r + arrow.g + arrow.b, 2.2f) << "a light arrow to the camp";
    EXPECT_GT(trader.r, trader.b + 0.25f) << "a golden arrow to the trader";
    // By day the middle and the corners keep the background.
    Color centre = mean(W / 2 - 200, H / 2 - 150, 60, 60), corner = mean(4, H / 2 - 20, 12, 40);
    EXPECT_NEAR(corner.r, centre.r, 0.03f);
    EXPECT_NEAR(corner.b, centre.b, 0.03f);
}

TEST_F(HudRenderTest, NightWithLowHealth) {
    auto* night = tree->get_root()->add<render_test::NightClock>();
    gs->set_cycle(night);
    gs->phase = game::GameState::NIGHT;
    gs->hp = 12.0;
    frames(40);
    render("hud_night_low_health");
    // The health bar shows a short red fill and the empty dark track after it.
    Color fill = mean(64, H - 22 - 34 + 12, 12, 4);
    EXPECT_GT(fill.r, fill.g + 0.2f) << "a red fill at low health";
    Color empty = mean(200, H - 22 - 34 + 12, 40, 4);
    EXPECT_LT(empty.r + empty.g + empty.b, 0.6f) << "the empty part of the bar is dark";
    // The vignette: the left edge is darker than the middle and leans red (hurt) against the
    // background's own balance; the middle stays clear.
    Color centre = mean(W / 2 + 20, H / 2 - 60, 40, 40), edge = mean(2, H / 2 - 20, 10, 40);
    EXPECT_LT(edge.g, centre.g - 0.12f);
    EXPECT_GT(edge.r / edge.g, 0.45f / 0.55f + 0.04f);
    EXPECT_NEAR(centre.g, 0.55f, 0.03f);
}

TEST_F(HudRenderTest, AtSeaInTheFight) {
    gs->set_voyage(tree->get_root()->add<FightVoyage>());
    frames(50);
    render("hud_at_sea");
    // The voyage bar (top 50, 520 wide): blue fill over the first 40 %, dark after it (beside the texts).
    Color done = mean(W / 2 - 95, 56, 30, 12), ahead = mean(W / 2 - 40, 56, 100, 12);
    EXPECT_GT(done.b, done.r + 0.25f) << "a blue voyage fill";
    EXPECT_LT(ahead.r + ahead.g + ahead.b, 0.6f) << "the way ahead is empty";
    // The lighthouse 10 past the bar's end.
    Color tower = mean(W / 2 + 260 + 8, 50, 4, 8);
    EXPECT_GT(tower.r + tower.g + tower.b, 2.5f);
    // The ship bar (top 126, 420 wide) at 60 %: an amber fill.
    Color hull = mean(W / 2 - 110, 132, 130, 16);
    EXPECT_GT(hull.r, hull.b + 0.3f) << "an amber ship fill";
    // The camp compass stood aside: its arrow left of the bar, background where it stood.
    Color aside = mean(W / 2 - 386 - 2, 26, 4, 10), was = mean(W / 2 - 10, 20, 20, 10);
    EXPECT_GT(aside.r + aside.g + aside.b, 2.2f) << "the camp arrow beside the voyage bar";
    EXPECT_NEAR(was.g, 0.55f, 0.03f) << "nothing left at the compass's own place";
}

// The king crab on the boss bar (top centre, 86 down, 560 wide): full and red as it comes; after a heavy
// blow while dazed, its status after its name and a fill that slid down to 40 %, its pale trail behind.
TEST_F(HudRenderTest, KingOnTheBossBar) {
    auto* king = tree->get_root()->add<game::KingCrab>();
    king->setup(5);
    frames(10);
    render("hud_boss_king");
    // Sampled between the name and the value, where the bar shows through.
    const int y = 86 + 4 + 10, left = W / 2 - 280;
    Color mid = mean(left + 300, y, 40, 6);
    EXPECT_GT(mid.r, mid.g + 0.3f) << "a red fill past the middle";
    king->hp = king->max_hp * 0.4;
    king->mode = game::KingCrab::DAZED;
    frames(30);
    render("hud_boss_king_open");
    EXPECT_EQ(king->boss_status(), "ОТКРЫТ!");
    Color trail = mean(left + 300, y, 40, 6), beyond = mean(left + 432, y, 16, 6);
    EXPECT_LT(trail.r, trail.g + 0.15f) << "the pale trail where the fill was";
    EXPECT_GT(trail.r + trail.g + trail.b, 1.2f);
    EXPECT_LT(beyond.r + beyond.g + beyond.b, 0.6f) << "dark past the trail";
}

// The sea monster's long status in its ascent fits beside its hit points on the 560-wide boss bar:
// along the text's row the label's pale letters stop short of the value's, with bar between them.
TEST_F(HudRenderTest, TheMonstersLongStatusStopsShortOfItsHitPoints) {
    auto* k = tree->get_root()->add<game::Kraken>();
    k->setup(1);
    k->hp = k->max_hp / 3.0;
    const int left = W / 2 - 280, right = W / 2 + 280, y0 = 86 + 4 + 6, y1 = 86 + 4 + 22;
    auto letters = [&](int x) {
        for (int y = y0; y < y1; ++y)
            if (render_test::brightness(img.get_pixel(x, y)) > 0.85f) return true;
        return false;
    };
    // Where the value's letters begin, from a short status far from them.
    k->mode = game::Kraken::RISE;
    frames(10);
    render("hud_boss_kraken_rise");
    int value_left = right - 8;
    while (value_left > left && !letters(value_left)) --value_left;
    for (int gap = 0; value_left > left && gap < 12; --value_left) gap = letters(value_left) ? 0 : gap + 1;
    value_left += 12;
    ASSERT_GT(value_left, right - 140);

    k->mode = game::Kraken::ASCENT;
    k->hold_up_for_test(27.0);
    frames(10);
    render("hud_boss_kraken_ascent");
    ASSERT_EQ(k->boss_status(), "лезь по щупальцу — глаз закрыт  •  27 с");
    int free = 0, label = 0;
    for (int x = value_left - 8; x < value_left; ++x) free += !letters(x);
    for (int x = left + 300; x < value_left - 8; ++x) label += letters(x);
    EXPECT_EQ(free, 8) << "no letter of the label over or against the value";
    EXPECT_GT(label, 20) << "the label runs on toward the value";
}

// On a touch screen the right column of buttons stands clear of the day, phase and tide lines: inside
// every button's disc there is none of the day line's gold nor the lines' black outline, while the day
// line still shows beside them.
TEST_F(HudRenderTest, TouchButtonsLeaveTheDayAndTideLinesClear) {
    game::TouchMode::enabled = true;
    tree->get_root()->add<game::TouchControls>();
    gs->set_cycle(tree->get_root()->add<render_test::NightClock>());
    hud->sea_view = [] {
        game::SeaView v;
        v.exists = true;
        v.hud_text = "Прилив +0.00 м  •  суши 100%  •  ночью ≈ +32 см";
        return v;
    };
    frames(20);
    render("hud_touch");
    game::TouchMode::enabled = false;
    auto gold = [](const Color& c) { return c.r > 0.8f && c.g > 0.55f && c.g < 0.9f && c.b < 0.55f; };
    auto black = [](const Color& c) { return c.r + c.g + c.b < 0.12f; };  // the lines' own outline, not the buttons' lighter one
    int day_gold = 0;
    for (int y = 20; y < 60; ++y)
        for (int x = W - 300; x < W; ++x) day_gold += gold(img.get_pixel(x, y)) ? 1 : 0;
    EXPECT_GT(day_gold, 50) << "the day line shows";
    const auto buttons = game::TouchControls::layout(float(W), float(H));
    ASSERT_GE(buttons.size(), 3u);
    for (const auto& b : buttons) {
        if (b.centre.y > H / 2) continue;  // the column at the top right
        int golds = 0, blacks = 0;
        const int r = int(b.radius);
        for (int y = int(b.centre.y) - r; y <= int(b.centre.y) + r; ++y)
            for (int x = int(b.centre.x) - r; x <= int(b.centre.x) + r; ++x) {
                if (x < 0 || x >= W || y < 0 || y >= H) continue;
                if (glm::length(Vec2(float(x), float(y)) - b.centre) > b.radius) continue;
                const Color c = img.get_pixel(x, y);
                golds += gold(c) ? 1 : 0;
                blacks += black(c) ? 1 : 0;
            }
        EXPECT_EQ(golds + blacks, 0) << b.id << ": the overlay's lines under the button (" << golds << " gold, " << blacks
                                     << " outline)";
    }
}
