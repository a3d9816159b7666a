// The shipyard window drawn for real over a plain background: a dimmed backdrop, the title in the
// accent colour, the stage list and the need rows with their bars (shot under build/render_shots/).
#include "engine/render/image.h"
#include "game/core/game_state.h"
#include "game/ui/ship_panel.h"
#include "game/voyage/shipyard.h"
#include "render/game/canvas_fixture.h"

using eng::Color;

namespace {

class ShipPanelRenderTest : public render_test::CanvasFixture {
protected:
    void SetUp() override {
        CanvasFixture::SetUp();
        if (skipped()) return;
        world = tree->get_root()->add<eng::Node3D>();
        gs->world = world;
    }
    template <class F>
    int count(F test) const {
        int n = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) n += test(img.get_pixel(x, y)) ? 1 : 0;
        return n;
    }
    eng::Node3D* world = nullptr;
};

}  // namespace

TEST_F(ShipPanelRenderTest, HullStageHalfFilled) {
    auto* panel = tree->get_root()->add<game::ShipPanel>();
    gs->ship_stage = 1;
    gs->ship_dep = game::Cost{{"wood", 70}, {"stone", 12}}.to_variant().as_dict();
    world->add<game::Shipyard>();
    gs->add_resource("wood", 5);
    gs->add_resource("sand", 8);
    panel->toggle();
    frames(20);
    render("ship_panel_hull");
    // The backdrop dims the edges of the screen below the background's own colour (0.45, 0.55, 0.5).
    const Color edge = mean(4, 4, 20, 20);
    EXPECT_LT(edge.g, 0.45f);
    // The title "Верфь" and the current stage in the accent colour.
    const int accent = count([](const Color& c) { return c.r > 0.85f && c.g > 0.6f && c.g < 0.85f && c.b < 0.55f; });
    EXPECT_GT(accent, 300);
    // The finished keel and the covered wood row in green.
    const int green = count([](const Color& c) { return c.g > 0.8f && c.r < 0.7f && c.b < 0.7f && c.g > c.r + 0.2f; });
    EXPECT_GT(green, 150);
    // The red rows of what the player lacks (stone).
    const int red = count([](const Color& c) { return c.r > 0.85f && c.g < 0.7f && c.b < 0.6f && c.r > c.g + 0.3f; });
    EXPECT_GT(red, 100);
    // The bars: warm fill over the wood row's whole width.
    const int bar = count([](const Color& c) { return c.r > 0.85f && c.g > 0.65f && c.g < 0.8f && c.b > 0.3f && c.b < 0.48f; });
    EXPECT_GT(bar, 1000);
}
