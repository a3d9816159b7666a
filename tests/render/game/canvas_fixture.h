#pragma once
// Screens of the game's interface drawn for real over a plain background, with the game's shaders: a
// hidden window, the canvas renderer, a fresh tree and user folder, frames on a hand-driven clock, and
// the drawn picture read back (saved under build/render_shots/).
#include <epoxy/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "render/render_fixture.h"
#include "engine/app/window.h"
#include "engine/core/clock.h"
#include "engine/core/data_paths.h"
#include "engine/io/files.h"
#include "engine/render/image.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/canvas_renderer.h"
#include "engine/ui/gui.h"

namespace render_test {

class CanvasFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (!window.create("canvas", {W, H}, true)) GTEST_SKIP() << "no GL context";
        ASSERT_TRUE(canvas.init({eng::shader_dir(), eng::shader_dir("game")}));
        Gui::get().reset();
        Gui::get().set_fixed_resolution({0, 0}, true);
        dir = std::filesystem::temp_directory_path() / ("tidefall_canvas_render_" + std::to_string(::getpid()));
        UserDir::set_override(dir.string());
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
        img.create(W, H, Image::Format::RGBA8);
        img.data() = render_test::read_pixels(W, H);
        img.save_png(shot_path(name));
    }
    Color mean(int x0, int y0, int w, int h) const { return render_test::mean(img, x0, y0, w, h); }

    static constexpr int W = 1280, H = 720;
    ManualClock clock{10'000'000};
    Window window;
    CanvasRenderer canvas;
    SceneTree tree;
    Image img;
    std::filesystem::path dir;
};

}  // namespace render_test
