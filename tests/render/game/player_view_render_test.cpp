#include "render/game/game_render_fixture.h"

#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/input/input.h"
#include "engine/physics/shape3d.h"
#include "engine/physics/static_body3d.h"
#include "engine/io/files.h"
#include "game/core/game_state.h"
#include "game/core/settings.h"
#include "game/player/player_fp.h"

using namespace render_test;

namespace {

const Color BG(0.08f, 0.06f, 0.1f);

class ViewModelRender : public GameRenderTest {
protected:
    void SetUp() override {
        GameRenderTest::SetUp();
        if (skipped()) return;
        Input::get().reset();
        Input::get().attach(tree.get());
        add_flat_environment(BG, Color(0.35f, 0.35f, 0.35f));
        add_sun(Vec3(-40, -30, 0), 1.2f);
        player = root->add<game::PlayerFP>();
        gs->set_player(player);
        player->set_physics_process(false);  // stands still in the air
    }
    void TearDown() override {
        GameRenderTest::TearDown();
        Input::get().reset();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) tree->step_frame(1.0 / 60.0);
    }
    void hold(int tool, int level) {
        gs->axe_level = gs->shovel_level = gs->pick_level = level;
        gs->upgraded.emit("axe");
        player->switch_tool(tool);
        frames(30);
        ASSERT_EQ(gs->tool, tool);
    }
    // Pixels clearly off the background.
    static int model_pixels(const Image& img, int x0, int y0, int w, int h) {
        int n = 0;
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x) {
                const Color c = img.get_pixel(x, y);
                if (std::fabs(c.r - BG.r) + std::fabs(c.g - BG.g) + std::fabs(c.b - BG.b) > 0.15f) ++n;
            }
        return n;
    }
    // Cyan-tinted pixels: `strong` for the glowing crystal, else also the faint additive trail.
    static int cyan_pixels(const Image& img, bool strong = true) {
        const float db = strong ? 0.3f : 0.08f, dg = strong ? 0.2f : 0.05f;
        int n = 0;
        for (int y = 0; y < img.get_height(); ++y)
            for (int x = 0; x < img.get_width(); ++x) {
                const Color c = img.get_pixel(x, y);
                if (c.b > c.r + db && c.g > c.r + dg) ++n;
            }
        return n;
    }

    game::PlayerFP* player = nullptr;
};

}  // namespace

// Each tool in hand at rest: the model fills the lower right, the left half stays empty.
TEST_F(ViewModelRender, EachToolInHand) {
    const IVec2 size(640, 360);
    const char* names[3] = {"view_axe", "view_shovel", "view_pick"};
    int filled[3] = {0, 0, 0};
    for (int t : {1, 2, 0}) {
        hold(t, 0);
        Image img = render(names[t], size, 2);
        filled[t] = model_pixels(img, 320, 0, 320, 360);
        EXPECT_GT(filled[t], 4000) << names[t] << ": the hand and tool show on the right";
        EXPECT_LT(model_pixels(img, 0, 0, 240, 360), 50) << names[t] << ": nothing on the left";
    }
    EXPECT_NE(filled[0], filled[1]);
    EXPECT_NE(filled[1], filled[2]);
}

// Iron and crystal looks; the crystal head glows cyan.
TEST_F(ViewModelRender, TierLooks) {
    const IVec2 size(640, 360);
    hold(2, 2);
    Image iron = render("view_pick_iron", size, 2);
    hold(0, 3);
    Image crystal = render("view_axe_crystal", size, 2);
    EXPECT_GT(cyan_pixels(crystal), cyan_pixels(iron) + 200);
}

// A swing caught mid-strike with hit stop: the crystal axe draws its cyan trail.
TEST_F(ViewModelRender, SwingTrail) {
    const IVec2 size(640, 360);
    hold(0, 3);
    Image rest = render("view_axe_crystal_rest", size, 2);
    Input::get().set_mouse_mode(MouseMode::CAPTURED);
    player->set_physics_process(true);
    Input::get().action_press("attack");
    frames(2);
    Input::get().action_release("attack");
    int i = 0;
    for (; i < 120 && player->trail_samples() < 5; ++i) frames(1);
    ASSERT_GE(player->trail_samples(), 5) << "the trail shows during the strike";
    player->set_physics_process(false);
    tree->set_time_scale(0.0);  // freeze the pose; the trail keeps its real-time samples for a moment
    Image trail = render("view_trail", size, 1);
    EXPECT_GT(cyan_pixels(trail, false), cyan_pixels(rest, false) + 3000);
}

// Sprinting raises the off hand into the lower left.
TEST_F(ViewModelRender, OffHandWhileSprinting) {
    const IVec2 size(640, 360);
    player->set_physics_process(true);
    auto* floor = root->add<StaticBody3D>();
    floor->add_shape(Shape3D::box(Vec3(400.0f, 1.0f, 400.0f)));
    floor->set_position(Vec3(0.0f, -0.5f, 0.0f));
    Input::get().action_press("move_up");
    Input::get().action_press("sprint");
    frames(50);
    Image img = render("view_offhand_sprint", size, 1);
    EXPECT_TRUE(player->sprinting);
    EXPECT_GT(model_pixels(img, 0, 240, 320, 120), 800) << "the off hand shows on the left";
}
