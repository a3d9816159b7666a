#pragma once
// Screens of the game's interface drawn for real over a plain background, with the game's shaders: the
// game's fixture (singletons, user folder) with a hidden window of its own and the canvas renderer,
// frames on a hand-driven clock, and the drawn picture read back (saved under build/render_shots/).
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/game_fixture.h"
#include "render/render_fixture.h"
#include "engine/app/window.h"
#include "engine/core/data_paths.h"
#include "engine/render/image.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/canvas_renderer.h"
#include "engine/ui/gui.h"

namespace render_test {

class CanvasFixture : public game_test::GameFixture {
public:
    CanvasFixture() : GameFixture({.gl = true}) {}

protected:
    void SetUp() override {
        GameFixture::SetUp();
        if (skipped()) return;
        ASSERT_TRUE(canvas.init({eng::shader_dir(), eng::shader_dir("game")}));
        Gui::get().reset();
        Gui::get().set_fixed_resolution({0, 0}, true);
    }
    void TearDown() override {
        GameFixture::TearDown();
        if (has_gl) canvas.shutdown();
        Gui::get().reset();
    }
    bool open_gl() override { return window.create("canvas", {W, H}, true); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            clock.advance(1.0 / 30.0);
            tree->step_frame(1.0 / 30.0);
        }
    }
    void render(const std::string& name) {
        glViewport(0, 0, W, H);
        glClearColor(0.45f, 0.55f, 0.5f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        canvas.draw(*tree, {W, H});
        glFinish();
        img.create(W, H, Image::Format::RGBA8);
        img.data() = render_test::read_pixels(W, H);
        img.save_png(shot_path(name));
    }
    Color mean(int x0, int y0, int w, int h) const { return render_test::mean(img, x0, y0, w, h); }

    static constexpr int W = 1280, H = 720;
    Window window;
    CanvasRenderer canvas;
    Image img;
};

}  // namespace render_test
