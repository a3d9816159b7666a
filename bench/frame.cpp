// The game's frame at each quality preset, 1024×600 offscreen (Mesa), with the full ground cover:
// the run's scene as it starts (island, sea, camp, day cycle), seen at eye height from the camp
// across the meadow. Wall time of one frame: the scene tree's step, culling, drawing and glFinish;
// CPU time of one frame over every thread of the process (Mesa's rasteriser threads included), which
// stays meaningful on a loaded machine; peak resident memory of the process so far.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <sys/resource.h>

#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/app/window.h"
#include "engine/io/files.h"
#include "engine/render/image.h"
#include "engine/render/camera3d.h"
#include "engine/render/renderer.h"
#include "engine/scene/scene_tree.h"
#include "game/core/game_state.h"
#include "game/core/settings.h"
#include "game/net/net.h"
#include "game/net/remote_player.h"
#include "game/world/game_scene.h"
#include "game/world/island3d.h"

namespace {

const eng::IVec2 SIZE(1024, 600);

// User plus system time of all the process's threads, in milliseconds.
double process_cpu_ms() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) * 1e-3; };
    return ms(ru.ru_utime) + ms(ru.ru_stime);
}

// CPU time of the calling thread, in milliseconds.
double thread_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) * 1e-6;
}

double peak_rss_mib() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

struct Gl {
    eng::Window window;
    eng::Renderer renderer;
    bool ok = false;
    static Gl& get() {
        static Gl* g = [] {
            auto* x = new Gl();
            x->ok = x->window.create("bench", SIZE, true) && x->renderer.init(eng::shader_dir(), {eng::shader_dir("game")});
            return x;
        }();
        return *g;
    }
};

// The settings reach this renderer as they would reach the window's.
struct ToRenderer : game::SettingsEngine {
    eng::Renderer* r;
    explicit ToRenderer(eng::Renderer* renderer) : r(renderer) {}
    void set_render_settings(const eng::RenderSettings& rs) override { r->set_settings(rs); }
};

// Other players' figures walking to and fro 4 to 9 m ahead of the eye, each frame a new state.
struct Walkers {
    std::vector<game::RemotePlayer*> figures;
    eng::Vec3 eye, ahead, side;
    const game::Island3D* island = nullptr;
    double t = 0.0;
    void step() {
        t += 1.0 / 60.0;
        for (size_t i = 0; i < figures.size(); ++i) {
            const float k = static_cast<float>(i);
            eng::Vec3 p = eye + ahead * (4.0f + 2.5f * k) + side * (2.0f * std::sin(static_cast<float>(t) * 0.8f + k));
            p.y = island->height_at(p);
            figures[i]->apply_state(p, static_cast<float>(t), 0.0f, static_cast<int>(i % 3), 100.0, false, 1);
        }
    }
};

void frame_view(benchmark::State& state, int preset, int grass, int avatars) {
    Gl& gl = Gl::get();
    if (!gl.ok) {
        state.SkipWithError("no GL context");
        return;
    }
    const auto dir = std::filesystem::temp_directory_path() / "tidefall_bench_frame";
    eng::UserDir::set_override(dir.string());
    {
        eng::SceneTree tree;
        auto* settings = tree.add_singleton<game::Settings>();
        tree.add_singleton<game::GameState>();
        auto* net = tree.add_singleton<game::Net>();
        settings->set_engine(std::make_unique<ToRenderer>(&gl.renderer));
        settings->apply_preset(preset);
        settings->set_v("grass", grass);  // 2: the full ground cover
        // A fixed island: the seed of a shared room, hosted here.
        net->in_room = net->is_host = true;
        net->world_seed = 7;
        tree.change_scene_to(std::make_unique<game::GameScene>());
        tree._apply_scene_change();
        auto* scene = dynamic_cast<game::GameScene*>(tree.get_current_scene());
        game::Island3D* island = scene->island;
        eng::Vec3 eye = island->spawn_point + eng::Vec3(0.0f, 0.0f, 2.6f);
        eye.y = island->height_at(eye) + 1.6f;
        const eng::Vec3 inland = eng::safe_normalize(eng::Vec3(-eye.x, 0.0f, -eye.z), eng::Vec3(1, 0, 0));
        auto* cam = scene->add<eng::Camera3D>("BenchEye");
        cam->fov = 80.0f;
        cam->far = 900.0f;
        cam->make_current();
        cam->look_at_from_position(eye, eye + inland * 30.0f - eng::Vec3(0.0f, 3.0f, 0.0f));
        // FRAME_SHOT=file.png: the benchmark's view, to look at and to compare between builds (the
        // shaders' clock held still, so that waves and sway do not differ).
        const char* shot = std::getenv("FRAME_SHOT");
        if (shot) gl.renderer.set_fixed_time(1.0);
        Walkers walk{{}, eye, inland, eng::Vec3(-inland.z, 0.0f, inland.x), island};
        for (int i = 0; i < avatars; ++i) {
            auto rp = std::make_unique<game::RemotePlayer>();
            rp->setup(i + 2, "Игрок");
            walk.figures.push_back(rp.get());
            scene->world->add_child(std::move(rp));
        }
        for (int i = 0; i < 3; ++i) {
            walk.step();
            tree.step_frame(1.0 / 60.0);
            gl.renderer.render_frame(tree, SIZE);
        }
        glFinish();
        if (shot) {
            eng::Image img;
            if (gl.renderer.capture(img)) img.save_png(shot);
            gl.renderer.set_fixed_time(-1.0);
        }
        double total = 0.0, step = 0.0, cull = 0.0, submit = 0.0;
        int n = 0;
        const double cpu0 = process_cpu_ms();
        for (auto _ : state) {
            const auto t0 = std::chrono::steady_clock::now();
            const double s0 = thread_cpu_ms();
            walk.step();
            tree.step_frame(1.0 / 60.0);
            step += thread_cpu_ms() - s0;
            gl.renderer.render_frame(tree, SIZE);
            glFinish();
            total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            cull += gl.renderer.get_stats().cull_ms;
            submit += gl.renderer.get_stats().submit_ms;
            ++n;
        }
        const double cpu = process_cpu_ms() - cpu0;
        const eng::FrameStats& st = gl.renderer.get_stats();
        state.counters["frame_ms"] = total / n;
        state.counters["cpu_ms"] = cpu / n;
        state.counters["peak_rss_mib"] = peak_rss_mib();
        // The calling thread's share (Mesa shades vertices and sets up triangles on it): the scene
        // tree's step, culling and sorting, and issuing the draws with the driver's work.
        state.counters["step_ms"] = step / n;
        state.counters["cull_ms"] = cull / n;
        state.counters["submit_ms"] = submit / n;
        state.counters["shadow_draws"] = st.shadow_draw_calls;
        state.counters["draw_calls"] = st.draw_calls;
        state.counters["triangles"] = static_cast<double>(st.triangles);
        state.counters["shadow_triangles"] = static_cast<double>(st.shadow_triangles);
        state.counters["grass_mult"] = settings->grass_mult();
    }
    eng::UserDir::set_override("");
    std::filesystem::remove_all(dir);
}
void BM_GameFrame(benchmark::State& state) { frame_view(state, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 0); }
BENCHMARK(BM_GameFrame)
    ->ArgNames({"preset", "grass"})
    ->ArgsProduct({{0, 1, 2}, {0, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// The high preset's view with other players' figures walking across it: what they add to the frame
// (their parts, names, bars and shadows).
void BM_GameFrameAvatars(benchmark::State& state) { frame_view(state, 2, 0, static_cast<int>(state.range(0))); }
BENCHMARK(BM_GameFrameAvatars)->ArgNames({"avatars"})->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
