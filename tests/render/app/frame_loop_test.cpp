// The windowed main loop as a player meets it: a frame's step may run while the software rasteriser
// finishes the frame before it, yet each step reads the input that came before it, `--frames N` draws
// N frames of N steps with the shot showing the last step's state, and a step that quits is drawn.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "engine/app/app.h"
#include "engine/input/input.h"
#include "engine/io/png.h"
#include "engine/render/renderer.h"
#include "engine/ui/color_rect.h"
#include "render/render_fixture.h"

using namespace eng;

namespace {

const Color ODD(1, 0, 0), EVEN(0, 0, 1);

// Paints the window by the parity of its steps and notes what each step found.
struct Stepper : Node {
    App* app = nullptr;
    ColorRect* rect = nullptr;
    int press_at = 0, quit_at = 0;
    int steps = 0, saw_press_at = 0;
    std::vector<uint64_t> drawn_before;  // frames drawn when each step ran
    void _process(double) override {
        ++steps;
        drawn_before.push_back(app->frame_count());
        if (!saw_press_at && Input::get().is_key_pressed(Key::K)) saw_press_at = steps;
        if (steps == press_at) {  // the key goes down while this frame is under way
            SDL_Event ev{};
            ev.type = SDL_KEYDOWN;
            ev.key.state = SDL_PRESSED;
            ev.key.keysym.sym = SDLK_k;
            ev.key.keysym.scancode = SDL_SCANCODE_K;
            SDL_PushEvent(&ev);
        }
        rect->set_color(steps % 2 ? ODD : EVEN);
        if (steps == quit_at) app->quit();
    }
};

}  // namespace

TEST(FrameLoop, EachStepReadsItsInputAndEveryStepIsDrawn) {
    struct Case {
        const char* name;
        int frames, quit_at;
    } cases[] = {{"seven frames asked", 7, 0}, {"eight frames asked", 8, 0}, {"a step quits", -1, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppOptions o;
        o.size = IVec2(96, 64);
        o.has_size = true;
        o.frames = c.frames;
        if (c.frames > 0) o.screenshot = render_test::shot_path("frame_loop_last_step");
        App app(o);
        TIDEFALL_SKIP_WITHOUT_GL(app.init());
        Input::get().release_all();  // the case before left its key down
        auto* s = app.tree().get_root()->add<Stepper>();
        s->app = &app;
        s->rect = app.tree().get_root()->add<ColorRect>(Color(0, 1, 0));
        s->rect->set_size({1280, 720});
        s->press_at = 3;
        s->quit_at = c.quit_at;
        ASSERT_EQ(app.run(), 0);

        const int steps = c.frames > 0 ? c.frames : c.quit_at;
        EXPECT_EQ(app.frame_count(), static_cast<uint64_t>(steps)) << "every step's frame is drawn";
        EXPECT_EQ(s->steps, steps) << "no step runs past the last frame";
        for (size_t i = 0; i < s->drawn_before.size(); ++i)
            EXPECT_EQ(s->drawn_before[i], i) << "step " << i + 1 << " follows the frame before it and precedes its own";
        EXPECT_EQ(s->saw_press_at, 4) << "a key pressed during a frame drives the next step";
        if (o.screenshot.empty()) continue;
        int w = 0, h = 0;
        std::vector<uint8_t> px;
        ASSERT_TRUE(read_png(o.screenshot, w, h, px));
        const uint8_t* mid = &px[(size_t(h / 2) * w + w / 2) * 4];
        const Color want = steps % 2 ? ODD : EVEN;
        EXPECT_EQ(mid[0], want.r * 255) << "the shot shows the last step's state";
        EXPECT_EQ(mid[2], want.b * 255);
    }
}
