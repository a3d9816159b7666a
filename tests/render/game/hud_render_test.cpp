// The in-game overlay drawn for real over a plain background: by day at full health, and at night with
// low health, where the vignette's shader darkens and reddens the edges.
#include <gtest/gtest.h>
#include <epoxy/gl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "build_dir.h"
#include "render/render_fixture.h"
#include "engine/app/window.h"
#include "engine/core/clock.h"
#include "engine/core/data_paths.h"
#include "engine/io/files.h"
#include "engine/render/image.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/canvas_renderer.h"
#include "engine/ui/gui.h"
#include "game/build/camp.h"
#include "game/core/capabilities.h"
#include "game/core/game_state.h"
#include "game/core/settings.h"
#include "game/ui/hud.h"

using namespace eng;

namespace {

class NightClock : public Node, public game::DayClock {
public:
    double time_left() const override { return 60.0; }
    double progress() const override { return 0.5; }
};

class HudRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!window.create("hud", {W, H}, true)) GTEST_SKIP() << "no GL context";
        ASSERT_TRUE(canvas.init({eng::shader_dir(), eng::shader_dir("game")}));
        Gui::get().reset();
        Gui::get().set_fixed_resolution({0, 0}, true);
        dir = std::filesystem::temp_directory_path() / ("tidefall_hud_render_" + std::to_string(::getpid()));
        UserDir::set_override(dir.string());
        tree.add_singleton<game::Settings>();
        gs = tree.add_singleton<game::GameState>();
        gs->reset();
        auto* camp = tree.get_root()->add<game::Camp>();
        gs->camp = camp;
        hud = tree.get_root()->add<game::Hud>();
    }
    void TearDown() override {
        canvas.shutdown();
        Gui::get().reset();
        UserDir::set_override("");
        std::filesystem::remove_all(dir);
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            clock.advance(1.0 / 30.0);
            tree.step_frame(1.0 / 30.0);
        }
    }
    void render(const std::string& name) {
        glViewport(0, 0, W, H);
        glClearColor(0.45f, 0.55f, 0.5f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        canvas.draw(tree, {W, H});
        glFinish();
        std::vector<uint8_t> raw(size_t(W) * H * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
        img.create(W, H, Image::Format::RGBA8);
        for (int y = 0; y < H; ++y)  // GL rows go bottom-up
            for (int x = 0; x < W; ++x) {
                const uint8_t* p = &raw[(size_t(H - 1 - y) * W + size_t(x)) * 4];
                img.set_pixel(x, y, Color(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, 1.0f));
            }
        std::filesystem::path out = std::filesystem::path(build_dir()) / "render_shots";
        std::filesystem::create_directories(out);
        img.save_png((out / (name + ".png")).string());
    }
    Color mean(int x0, int y0, int w, int h) const { return render_test::mean(img, x0, y0, w, h); }

    static constexpr int W = 1280, H = 720;
    ManualClock clock{10'000'000};
    Window window;
    CanvasRenderer canvas;
    SceneTree tree;
    Image img;
    std::filesystem::path dir;
    game::GameState* gs = nullptr;
    game::Hud* hud = nullptr;
};

}  // namespace

TEST_F(HudRenderTest, DayAtFullHealth) {
    gs->add_resource("wood", 12);
    frames(20);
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
    // By day the middle and the corners keep the background.
    Color centre = mean(W / 2 - 200, H / 2 - 150, 60, 60), corner = mean(4, H / 2 - 20, 12, 40);
    EXPECT_NEAR(corner.r, centre.r, 0.03f);
    EXPECT_NEAR(corner.b, centre.b, 0.03f);
}

TEST_F(HudRenderTest, NightWithLowHealth) {
    auto* night = tree.get_root()->add<NightClock>();
    gs->cycle = night;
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
