// The night's dark edges: laid on by the view's environment as the picture reaches the window, they give
// the picture the overlay's blended rectangle gives, at the run's render scale (shots under
// build/render_shots/).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "engine/render/camera3d.h"
#include "engine/render/renderer.h"
#include "engine/render/world_environment.h"
#include "game/core/capabilities.h"
#include "game/core/game_state.h"
#include "game/ui/hud.h"
#include "render/game/canvas_fixture.h"
#include "render/game/night_clock.h"

using namespace eng;

namespace {

class NightShadeTest : public render_test::CanvasFixture {
protected:
    void SetUp() override {
        CanvasFixture::SetUp();
        if (skipped()) return;
        ASSERT_TRUE(renderer.init(shader_dir(), {shader_dir("game")}));
        RenderSettings rs = renderer.get_settings();
        rs.render_scale = 0.75f;
        rs.fxaa = rs.taa = false;
        rs.glow = false;
        renderer.set_settings(rs);
        auto* we = tree->get_root()->add<WorldEnvironment>();
        we->environment->background = Background::COLOR;
        we->environment->background_color = Color(0.45f, 0.55f, 0.5f);
        we->environment->tonemap_mode = ToneMapper::LINEAR;
        env = we->environment;
        tree->get_root()->add<Camera3D>()->make_current();
        gs->set_cycle(tree->get_root()->add<render_test::NightClock>());
        gs->phase = game::GameState::NIGHT;
        hud = tree->get_root()->add<game::Hud>();
        frames(420);  // past the opening banner and the controls' hint: only the shade changes between frames
    }
    void TearDown() override {
        game::Hud::fold_vignette = true;
        game::Hud::shadow_dark = 0.0;
        if (has_gl) renderer.shutdown();
        CanvasFixture::TearDown();
    }
    // One frame on a held clock: the overlay's moon and pulses stand where they stood for the other picture.
    Image draw(const std::string& name) {
        tree->step_frame(1.0 / 30.0);
        renderer.render_frame(*tree, {W, H});
        canvas.draw(*tree, {W, H});
        glFinish();
        Image out;
        out.create(W, H, Image::Format::RGBA8);
        out.data() = render_test::read_pixels(W, H);
        out.save_png(render_test::shot_path(name));
        return out;
    }
    Renderer renderer;
    EnvironmentRef env;
    game::Hud* hud = nullptr;
};

}  // namespace

TEST_F(NightShadeTest, TheEnvironmentsShadeIsTheOverlaysRectangle) {
    const struct {
        const char* name;
        double shadow_dark;  // a shadow blow deepens and widens the shade
        double hp;           // low health brings the hurt's red edge: the rectangle draws both
        bool folded;
    } rows[] = {{"night", 0.0, 100.0, true}, {"shadow_blow", 0.4, 100.0, true}, {"hurt", 0.0, 12.0, false}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        gs->hp = r.hp;
        game::Hud::fold_vignette = true;
        frames(30);
        game::Hud::shadow_dark = r.shadow_dark;  // it fades by the frame: the same start for both pictures
        const Image laid = draw(std::string("night_shade_") + r.name);
        EXPECT_EQ(hud->vignette_folded(), r.folded);
        EXPECT_EQ(env->vignette.amount > 0.0f, r.folded) << "the environment shades only when the rectangle does not";
        game::Hud::fold_vignette = false;
        game::Hud::shadow_dark = r.shadow_dark;
        const Image drawn = draw(std::string("night_shade_") + r.name + "_rect");
        EXPECT_FALSE(hud->vignette_folded());
        EXPECT_EQ(env->vignette.amount, 0.0f);
        const render_test::Difference d = render_test::difference(laid, drawn);
        EXPECT_LE(d.worst, 2) << "within the rounding of one 8-bit blend";
        EXPECT_LT(d.mean, 0.5);
        // The shade is there: the left edge's middle is darker than the picture's middle.
        const Color edge = render_test::mean(laid, 2, H / 2 - 20, 10, 40),
                    mid = render_test::mean(laid, W / 2 + 20, H / 2 - 60, 40, 40);
        EXPECT_LT(edge.g, mid.g - 0.12f);
    }
}
