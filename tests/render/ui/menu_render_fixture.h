#pragma once
// Screens drawn through the real GL path at 1280 × 720 and 1920 × 1080: one hidden window, the 3D
// renderer and the canvas; a fresh tree with the core singletons per test. Shots go to
// build/render_shots/.
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "tests/game_fixture.h"
#include "render/render_fixture.h"

#include "engine/core/data_paths.h"
#include "engine/app/window.h"
#include "engine/input/input.h"
#include "engine/render/image.h"
#include "engine/render/renderer.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/canvas_renderer.h"
#include "engine/ui/gui.h"
#include "engine/io/files.h"
#include "game/core/game_state.h"
#include "game/core/settings.h"
#include "game/core/touch_mode.h"
#include "game/net/net.h"

namespace menu_render {

using namespace eng;
using render_test::mean;
using render_test::shot_path;

struct Gl {
    Window window;
    Renderer renderer;
    CanvasRenderer canvas;
    bool ok = false, has_window = false;
    static Gl& get() {
        static Gl* g = [] {
            auto* x = new Gl();
            x->has_window = x->window.create("menu shots", IVec2(1920, 1080), true);
            x->ok = x->has_window && x->renderer.init(eng::shader_dir(), {eng::shader_dir("game")}) && x->canvas.init();
            return x;
        }();
        return *g;
    }
};

// Pixels in a rectangle whose colour passes `pred`.
template <class P>
int count(const Image& img, int x0, int y0, int w, int h, P pred) {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) n += pred(img.get_pixel(x, y)) ? 1 : 0;
    return n;
}

class MenuRenderTest : public game_test::GameFixture {
public:
    MenuRenderTest() : GameFixture({.gl = true}) {}

protected:
    void SetUp() override {
        GameFixture::SetUp();
        if (skipped()) return;
        ASSERT_TRUE(Gl::get().ok) << "the renderer did not start (shader errors on stderr)";
        Gui::get().reset();
        Input::get().reset();
        settings->set_v("menu_3d", false);
        RenderSettings rs = Gl::get().renderer.get_settings();
        rs.fxaa = false;
        rs.ssao = false;
        rs.render_scale = 1.0f;
        rs.resolution = IVec2(0);
        Gl::get().renderer.set_settings(rs);
    }
    void TearDown() override {
        GameFixture::TearDown();
        Gui::get().reset();
    }
    bool open_gl() override { return Gl::get().has_window; }
    void run(double seconds) {
        for (double t = 0.0; t < seconds; t += 1.0 / 30.0) tree->step_frame(1.0 / 30.0);
    }
    // One frame at that size, as the app steps and draws it: 3D, then the interface.
    void draw_frame(IVec2 size) {
        Gl& g = Gl::get();
        IVec2 have = g.window.drawable_size();
        if (size.x > have.x || size.y > have.y) g.window.set_size(glm::max(have, size));
        Gui::get().set_window_size(size);
        tree->step_frame(1.0 / 30.0);
        g.canvas.draw_window(g.renderer, *tree, size, size);
        glFinish();
    }
    // The screen at that size after one more frame.
    Image shot(const std::string& name, IVec2 size) {
        Gl& g = Gl::get();
        draw_frame(size);
        Image img;
        EXPECT_TRUE(g.renderer.capture(img));
        img.save_png(shot_path(name));
        return img;
    }
};

}  // namespace menu_render
