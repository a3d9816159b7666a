// The trade screen drawn for real at 1280 × 720 and 1920 × 1080 over a plain world: the dimmed view,
// the title, the goods and the side column, the rumour under them, and the whole panel on screen.
#include <cmath>

#include "menu_render_fixture.h"

#include "engine/render/camera3d.h"
#include "engine/render/world_environment.h"
#include "engine/scene/node3d.h"
#include "engine/ui/button.h"
#include "game/trade/merchant.h"
#include "game/trade/trade_panel.h"
#include "game/core/game_state.h"

using namespace menu_render;

namespace {

bool accent_like(const Color& c) { return c.r > 0.85f && c.g > 0.6f && c.g < 0.9f && c.b > 0.3f && c.b < 0.6f; }
bool rumor_like(const Color& c) { return c.r > 0.75f && c.g > 0.7f && c.b > 0.55f && c.b < 0.78f && c.r > c.b + 0.1f; }

}  // namespace

TEST_F(MenuRenderTest, TradeScreenAtBothSizes) {
    auto* w = tree->get_root()->add<Node3D>("plain");
    auto* we = w->add<WorldEnvironment>();
    we->environment->background = Background::COLOR;
    we->environment->background_color = Color(0.45f, 0.6f, 0.4f);
    we->environment->tonemap_mode = ToneMapper::LINEAR;
    w->add<Camera3D>()->make_current();
    gs->world = w;
    auto* trader = tree->get_root()->add<game::Merchant>();
    trader->present = true;
    trader->visit = 3;
    trader->rumor_visit = 3;  // bought: its text shows under the columns
    trader->stock = game::Cost{{"bandage", 3}, {"powder", 0}, {"whet", 1}, {"canvas", 1}};
    gs->day = 3;
    gs->coins = 30;
    gs->wood = 30;
    gs->stone = 12;
    gs->honey = 2;
    gs->eggs = 3;
    gs->ship_powder = 1;
    gs->trade_order = game::Merchant::make_order(3);
    auto* panel = tree->get_root()->add<game::TradePanel>();
    for (IVec2 size : {IVec2(1280, 720), IVec2(1920, 1080)}) {
        Gui::get().set_window_size(size);
        panel->open();
        ASSERT_TRUE(panel->is_open());
        run(0.4);
        Image img = shot("trade_screen_" + std::to_string(size.x), size);
        const Color edge = mean(img, 2, size.y / 2, 8, 8);
        EXPECT_LT(edge.g, 0.4f) << "the world dimmed behind the screen";
        EXPECT_GT(count(img, size.x / 3, 0, size.x / 3, size.y / 8, accent_like), 150) << "the title «Лодка Савы»";
        EXPECT_GT(count(img, 0, 0, size.x / 2, size.y, accent_like), 400) << "goods' head lines";
        EXPECT_GT(count(img, 0, size.y / 2, size.x, size.y / 2, rumor_like), 200) << "the rumour's text";
        // Everything stays on screen: the panel's top and bottom rows keep to the view, a strip of dimmed
        // world beyond them (under the panel's soft shadow), far lighter than the panel's own dark fill.
        const Color top = mean(img, size.x / 2 - 20, 0, 40, 3), bottom = mean(img, size.x / 2 - 20, size.y - 3, 40, 3);
        const Color fill = mean(img, size.x / 2 - 20, size.y / 2, 40, 3);
        EXPECT_LT(fill.g, 0.12f) << "the panel's fill";
        EXPECT_GT(top.g, fill.g + 0.08f);
        EXPECT_GT(bottom.g, fill.g + 0.08f);
        panel->close();
    }
}
