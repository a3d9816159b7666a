// A steady frame draws without a heap allocation: the game's 3D frame at each preset, and an
// interface drawn again every frame, once everything has been seen once. Counted on this thread (the one
// that runs the game and issues the draws) by replacing the global operator new in this program; what
// the GL driver allocates inside its own calls is its business and is only reported.
#include <dlfcn.h>
#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <string>

#include "render/render_fixture.h"
#include "render/frame/started_run.h"
#include "engine/io/files.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_layer.h"
#include "engine/ui/canvas_renderer.h"
#include "engine/ui/color_rect.h"
#include "engine/ui/gui.h"
#include "engine/ui/label.h"
#include "engine/ui/progress_bar.h"
#include "game/core/game_state.h"
#include "game/core/settings.h"
#include "game/net/net.h"
#include "game/creatures/enemy_spawner.h"
#include "game/gather/log3d.h"
#include "game/player/player_fp.h"
#include "game/scenes/game_scene.h"
#include "game/visual/float_text_3d.h"
#include "engine/render/camera3d.h"

// AddressSanitizer brings its own operator new in every form; replacing some of them here mixes its
// allocations with our frees. Under it the count is not taken and the tests skip.
#if defined(__SANITIZE_ADDRESS__)
#define TIDEFALL_COUNT_ALLOCS 0
#else
#define TIDEFALL_COUNT_ALLOCS 1
#endif

namespace {
thread_local bool t_counting = false;
thread_local long t_allocs = 0, t_driver_allocs = 0;
[[maybe_unused]] thread_local int t_traced = 0;

// Made from inside the GL driver (its compiler building a variant of its own for a pipeline state
// it meets): the driver's, not ours, and counted apart.
[[maybe_unused]] bool from_driver(void* const* bt, int k) {
    for (int i = 0; i < k; ++i) {
        Dl_info info;
        if (dladdr(bt[i], &info) && info.dli_fname &&
            (std::strstr(info.dli_fname, "/dri/") || std::strstr(info.dli_fname, "libLLVM") ||
             std::strstr(info.dli_fname, "libGL")))
            return true;
    }
    return false;
}
}  // namespace

#if TIDEFALL_COUNT_ALLOCS
void* operator new(std::size_t n) {
    if (t_counting) {
        t_counting = false;
        void* bt[48];
        const int k = backtrace(bt, 48);
        if (from_driver(bt, k)) {
            ++t_driver_allocs;
        } else {
            ++t_allocs;
            // ALLOC_TRACE=N: the stacks of the first N of each frame, to find them.
            if (const char* trace = std::getenv("ALLOC_TRACE"); trace && t_traced < std::atoi(trace)) {
                ++t_traced;
                write(2, "----\n", 5);
                backtrace_symbols_fd(bt, k, 2);
            }
        }
        t_counting = true;
    }
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// g++ takes the replaced pair for a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
#endif

using namespace render_test;

namespace {

// A control painted by a function, redrawn when asked.
struct DrawnControl : eng::Control {
    std::function<void(eng::Control&)> painter;
    void _draw() override {
        if (painter) painter(*this);
    }
};

}  // namespace

// A run started as a player starts one (built a step a frame, its first picture prepared behind
// black), then watched for a while: the roaming bear, the wildlife, and crabs that climb out ahead
// after the start with a pickup and a damage number, so that parts which were under a pixel, behind
// the eye or not yet made come into the picture and into the shadows' reach during the counted frames.
TEST_F(RenderTest, SteadyGameFrameDrawsWithoutHeapAllocation) {
    if (!TIDEFALL_COUNT_ALLOCS) GTEST_SKIP() << "allocations are not counted under AddressSanitizer";
    const IVec2 size(640, 360);
    StartedRun run("tidefall_steady_frame");
    constexpr int SETTLE = 24, COUNTED = 90, CRABS_AT = 20;
    void* first[4];
    backtrace(first, 4);  // its first call loads a library
    for (int preset : {0, 1, 2}) {
        ASSERT_TRUE(run.start(tree, renderer(), preset, size)) << "preset " << preset;
        game::GameScene* scene = run.scene;
        auto frame = [&](bool count) { run.frame([&](bool drawing) { t_counting = drawing && count; }); };
        for (int i = 0; i < SETTLE; ++i) frame(false);
        game::PlayerFP* player = scene->player.get();
        const eng::Basis b = player->get_global_basis();
        const eng::Vec3 ahead = eng::safe_normalize(eng::Vec3(-b.z().x, 0.0f, -b.z().z), eng::Vec3(0.0f, 0.0f, -1.0f));
        const eng::Vec3 right(-ahead.z, 0.0f, ahead.x);
        std::string frames;
        long total = 0, driver = 0;
        for (int i = 0; i < COUNTED; ++i) {
            if (i == CRABS_AT) {
                const eng::Vec3 at = player->get_global_position() + ahead * 5.0f;
                for (int k = 0; k < 3; ++k)
                    scene->spawner->spawn_kind("crab", at + ahead * (2.0f + 1.5f * float(k)) + right * (2.5f * float(k - 1)));
                scene->world->add<game::Log3D>("silk")->set_global_position(at + right);
                game::FloatText3D::spawn(at + eng::Vec3(0.0f, 1.0f, 0.0f), "12");
            }
            t_allocs = t_driver_allocs = 0;
            t_traced = 0;
            frame(true);
            if (t_allocs) frames += " " + std::to_string(i) + ":" + std::to_string(t_allocs);
            total += t_allocs;
            driver += t_driver_allocs;
        }
        EXPECT_EQ(total, 0) << "preset " << preset << ", frame:allocations" << frames;
        if (driver) std::printf("preset %d: %ld allocations inside the GL driver\n", preset, driver);
        tree.reset();
    }
}

// The interface over it: a layer, a finished fade, labels, a button, a bar, and lines, circles
// and text that a control of its own paints again every frame.
TEST_F(RenderTest, SteadyInterfaceDrawsWithoutHeapAllocation) {
    if (!TIDEFALL_COUNT_ALLOCS) GTEST_SKIP() << "allocations are not counted under AddressSanitizer";
    const IVec2 size(640, 360);
    CanvasRenderer canvas;
    ASSERT_TRUE(canvas.init({eng::shader_dir(), eng::shader_dir("game")}));
    Gui::get().reset();
    auto* hud = tree->get_root()->add<CanvasLayer>(1);
    auto* fade = hud->add<ColorRect>(Color(0, 0, 0, 1));
    fade->set_anchors_and_offsets_preset(PRESET_FULL_RECT);
    fade->set_modulate(Color(1, 1, 1, 0));
    auto* label = hud->add<Label>("День 3 — ночь близко");
    label->set_position({20, 20});
    // Shadowed and outlined, as the game's labels are: shown from its kept picture.
    auto* banner = hud->add<Label>("Ночь 3");
    banner->set_position({300, 20});
    banner->add_theme_constant_override("outline_size", 6);
    banner->add_theme_color_override("font_shadow_color", Color(0, 0, 0, 0.45f));
    auto* button = hud->add<Button>("Играть");
    button->set_position({20, 50});
    button->set_size({160, 40});
    auto* bar = hud->add<ProgressBar>();
    bar->set_position({20, 100});
    bar->set_size({200, 20});
    bar->set_value(40.0);
    auto* painted = hud->add<DrawnControl>();
    painted->set_size({100, 100});
    static const std::string health = "Здоровье 100 / 100";
    painted->painter = [](Control& c) {
        c.draw_line({0, 0}, {90, 40}, Color(1, 1, 1, 1), 3.0f);
        c.draw_circle({50, 50}, 20.0f, Color(1, 0.5f, 0, 1));
        c.draw_arc({50, 50}, 30.0f, 0.0f, 2.0f, 16, Color(0, 1, 0, 1), 2.0f);
        c.draw_rect(Rect2(5, 5, 60, 30), Color(0, 0, 1, 1), false, 2.0f);
        c.draw_string(c.get_theme_font(), {4, 90}, health, 14, Color(1, 1, 1, 1));
    };
    // Alone, and as the window's frame draws it (built while the 3D frame is drawn).
    for (bool window : {false, true}) {
        auto frame = [&](bool count) {
            tree->step_frame(1.0 / 60.0);
            painted->queue_redraw();
            t_counting = count;
            Gui::get().set_fixed_resolution({0, 0}, true);
            if (window)
                canvas.draw_window(renderer(), *tree, size, size);
            else
                canvas.draw(*tree, size);
            t_counting = false;
        };
        for (int i = 0; i < 3; ++i) frame(false);
        t_allocs = 0;
        for (int i = 0; i < 3; ++i) frame(true);
        EXPECT_EQ(t_allocs, 0) << (window ? "with the 3D frame" : "alone");
    }
    // The banner, and the button, the bar and the painted control (redrawn alike every frame) from
    // pictures of all they draw.
    EXPECT_EQ(Gui::get().get_text_pictures().get_picture_count(), 4u);
    tree.reset();
    canvas.shutdown();
    Gui::get().reset();
}
