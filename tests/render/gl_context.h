#pragma once
// One hidden window and 3D renderer for the whole test program (opening a context per test costs
// more than the tests). `ok` is false when the renderer did not start; the window may still be there.
#include "engine/app/window.h"
#include "engine/core/data_paths.h"
#include "engine/render/renderer.h"

namespace render_test {

struct GlContext {
    eng::Window window;
    eng::Renderer renderer;
    bool has_window = false;
    bool ok = false;
    static GlContext& get() {
        static GlContext* c = [] {
            auto* g = new GlContext();
            g->has_window = g->window.create("render test", eng::IVec2(640, 360), true);
#ifdef TIDEFALL_GAME_SHADERS
            g->ok = g->has_window && g->renderer.init(eng::shader_dir(), {eng::shader_dir("game")});
#else
            g->ok = g->has_window && g->renderer.init();
#endif
            return g;
        }();
        return *c;
    }
};

}  // namespace render_test
