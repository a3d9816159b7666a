// The game's frame at each quality preset, 1024×600 offscreen (Mesa), with the full ground cover:
// the run's scene as it starts (island, sea, camp, day cycle), seen at eye height from the camp
// across the meadow. The real frame adds the interface at the preset's own ground cover; the night
// adds the cap of crabs and ten turrets; the title is the main menu with its live backdrop. Wall time
// of one frame, in the game loop's order: culling and drawing, the next frame's step while the drawing
// threads finish, and glFinish;
// CPU time of one frame over every thread of the process (Mesa's rasteriser threads included), which
// stays meaningful on a loaded machine; peak resident memory of the process so far.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <memory>
#include <vector>

#include "engine/app/window.h"
#include "engine/io/files.h"
#include "engine/render/image.h"
#include "engine/render/camera3d.h"
#include "engine/render/cpu_particles3d.h"
#include "engine/render/directional_light3d.h"
#include "engine/render/world_environment.h"
#include "engine/render/renderer.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_renderer.h"
#include "engine/ui/gui.h"
#include "game/build/turret.h"
#include "game/creatures/enemy_spawner.h"
#include "game/world/biome_fx.h"
#include "game/world/day_cycle.h"
#include "game/scenes/main_menu.h"
#include "game/core/game_state.h"
#include "game/core/settings.h"
#include "game/net/net.h"
#include "game/replication/remote_player.h"
#include "game/scenes/game_scene.h"
#include "game/player/player_fp.h"
#include "game/ui/kraken_briefing.h"
#include "game/voyage/ink_fx.h"
#include "game/voyage/kraken.h"
#include "game/voyage/kraken_cast.h"
#include "game/voyage/voyage.h"
#include "game/world/flood.h"
#include "game/world/island3d.h"
#include "game/world/island_map.h"
#include "night_kinds.h"
#include "wild_near.h"

namespace {

const eng::IVec2 SIZE(1024, 600);
// Frames drawn before the timed ones: a second of looking, as a player's frames come after many
// (what keeps still by then has its shadows kept).
constexpr int WARM_FRAMES = 60;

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
    eng::CanvasRenderer canvas;
    bool ok = false;
    static Gl& get() {
        static Gl* g = [] {
            auto* x = new Gl();
            x->ok = x->window.create("bench", SIZE, true) && x->renderer.init(eng::shader_dir(), {eng::shader_dir("game")}) &&
                    x->canvas.init({eng::shader_dir(), eng::shader_dir("game")});
            // TEXT_PICTURES=0: layered text blended layer by layer every frame, to compare.
            const char* pictures = std::getenv("TEXT_PICTURES");
            x->canvas.set_text_pictures(!pictures || std::string(pictures) != "0");
            return x;
        }();
        return *g;
    }
    // One frame as the game's window draws it: the 3D view, then the interface over it.
    void draw(eng::SceneTree& tree, bool ui) {
        if (ui)
            canvas.draw_window(renderer, tree, SIZE, SIZE);
        else
            renderer.render_frame(tree, SIZE);
    }
};

// Settings reset to a preset, in the bench's own user folder (of this process: runs side by side must
// not reset each other's settings or remove them mid-run).
struct BenchUser {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("tidefall_bench_frame_" + std::to_string(::getpid()));
    BenchUser() { eng::UserDir::set_override(dir.string()); }
    ~BenchUser() {
        eng::UserDir::set_override("");
        std::filesystem::remove_all(dir);
    }
};

// Process and calling-thread CPU, wall time and the renderer's counters over the timed frames.
struct FrameMeter {
    double total = 0.0, step = 0.0, cull = 0.0, submit = 0.0, cpu0 = process_cpu_ms();
    int n = 0, shadow_redraws = 0;
    void report(benchmark::State& state, const eng::Renderer& r) const {
        const double cpu = process_cpu_ms() - cpu0;
        const eng::FrameStats& st = r.get_stats();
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
        // Cascades whose still casters were drawn again, per frame (the rest copied their kept depth).
        state.counters["shadow_redraws"] = double(shadow_redraws) / n;
        // Cells of the cheaper sky's grid left out behind the ground (of 576), in the last frame.
        state.counters["sky_cells_out"] = st.sky_cells_left_out;
    }
};

// FRAME_SHOT=file.png: the benchmark's view, to look at and to compare between builds (the shaders'
// clock held still, so that waves and sway do not differ).
// `eye`: made current after each step (the player's camera takes over as the run's fade ends).
void warm_up(Gl& gl, eng::SceneTree& tree, bool ui, int frames, const std::function<void()>& before_step,
             eng::Camera3D* eye) {
    const char* shot = std::getenv("FRAME_SHOT");
    if (shot) gl.renderer.set_fixed_time(1.0);
    for (int i = 0; i < frames; ++i) {
        if (before_step) before_step();
        tree.step_frame(1.0 / 60.0);
        if (eye) eye->make_current();
        gl.draw(tree, ui);
    }
    glFinish();
    if (shot) {
        eng::Image img;
        if (gl.renderer.capture(img)) img.save_png(shot);
        gl.renderer.set_fixed_time(-1.0);
    }
}

void timed_frames(benchmark::State& state, Gl& gl, eng::SceneTree& tree, bool ui, FrameMeter& m,
                  const std::function<void()>& before_step, eng::Camera3D* eye) {
    auto step = [&] {
        if (before_step) before_step();
        tree.step_frame(1.0 / 60.0);
        if (eye) eye->make_current();
    };
    // In the game's order: each frame's draws handed to the drawing threads, the next frame's step
    // while they finish them, then the wait the swap makes.
    step();
    m.cpu0 = process_cpu_ms();
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        gl.draw(tree, ui);
        gl.renderer.flush();
        const double s0 = thread_cpu_ms();
        step();
        m.step += thread_cpu_ms() - s0;
        gl.renderer.prepare_frame(tree, SIZE);
        glFinish();
        m.total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        m.cull += gl.renderer.get_stats().cull_ms;
        m.submit += gl.renderer.get_stats().submit_ms;
        m.shadow_redraws += gl.renderer.get_stats().shadow_static_redraws;
        ++m.n;
    }
}

// The interface alone: each frame's 3D view drawn and finished first, then the interface over it timed
// (its CPU over every thread, its wall time, and the calling thread's).
void interface_frames(benchmark::State& state, Gl& gl, eng::SceneTree& tree, const std::function<void()>& before_step,
                      eng::Camera3D* eye) {
    double cpu = 0.0, wall = 0.0, own = 0.0;
    int n = 0;
    for (auto _ : state) {
        if (before_step) before_step();
        tree.step_frame(1.0 / 60.0);
        if (eye) eye->make_current();
        gl.renderer.render_frame(tree, SIZE);
        glFinish();
        const double c0 = process_cpu_ms(), s0 = thread_cpu_ms();
        const auto t0 = std::chrono::steady_clock::now();
        const eng::RenderSettings& rs = gl.renderer.get_settings();
        eng::Gui::get().set_fixed_resolution(rs.resolution, !rs.stretch);
        gl.canvas.draw(tree, SIZE);
        glFinish();
        wall += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        cpu += process_cpu_ms() - c0;
        own += thread_cpu_ms() - s0;
        ++n;
    }
    const eng::CanvasFrame& f = gl.canvas.get_last_frame();
    state.counters["ui_cpu_ms"] = cpu / n;
    state.counters["ui_ms"] = wall / n;
    state.counters["ui_thread_ms"] = own / n;
    state.counters["ui_draws"] = gl.canvas.get_draw_calls();
    state.counters["ui_triangles"] = static_cast<double>(f.indices.size() / 3);
    state.counters["text_pictures"] = static_cast<double>(eng::Gui::get().get_text_pictures().get_picture_count());
}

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

// The game's singletons, the settings reaching the renderer, at a preset.
game::Settings* bench_singletons(eng::SceneTree& tree, Gl& gl, int preset) {
    auto* settings = tree.add_singleton<game::Settings>();
    tree.add_singleton<game::GameState>();
    tree.add_singleton<game::Net>();
    settings->set_engine(std::make_unique<ToRenderer>(&gl.renderer));
    settings->apply_preset(preset);
    return settings;
}

Gl* bench_gl(benchmark::State& state) {
    Gl& gl = Gl::get();
    if (gl.ok) return &gl;
    state.SkipWithError("no GL context");
    return nullptr;
}

// The run's scene on a fixed island: the seed of a shared room, hosted here.
game::GameScene* hosted_run(eng::SceneTree& tree) {
    auto* net = game::Net::get();
    net->in_room = net->is_host = true;
    net->world_seed = 7;
    tree.change_scene_to(std::make_unique<game::GameScene>());
    tree._apply_scene_change();
    return dynamic_cast<game::GameScene*>(tree.get_current_scene());
}

struct Case {
    int preset = 1;
    int grass = 2;  // -1: the preset's own
    int avatars = 0;
    bool ui = false;
    bool night = false;  // the cap of 22 crabs and ten turrets, at night
    double scale = 0.0;  // a render scale other than the preset's
    bool mixed = false;  // the night's 22 of every kind, not crabs alone
    bool wild = false;   // by day, the island's animals all out ahead of the eye
    const char* boss = nullptr;  // a boss night: the boss ahead, its escort the rest of the 22
    const char* escort = "crab";
    bool ui_apart = false;       // time the interface alone, drawn over the finished 3D frame
    bool turrets_ahead = false;  // the night's turrets round the camp in front of the eye, not behind it
};

void frame_view(benchmark::State& state, const Case& c) {
    Gl* glp = bench_gl(state);
    if (!glp) return;
    Gl& gl = *glp;
    BenchUser user;
    {
        eng::SceneTree tree;
        auto* settings = bench_singletons(tree, gl, c.preset);
        auto* gs = game::GameState::get();
        if (c.grass >= 0) settings->set_v("grass", c.grass);  // 2: the full ground cover
        if (c.scale > 0.0) settings->set_v("render_scale", c.scale);
        game::GameScene* scene = hosted_run(tree);
        game::Island3D* island = scene->island;
        eng::Vec3 eye = island->spawn_point + eng::Vec3(0.0f, 0.0f, 2.6f);
        eye.y = island->height_at(eye) + 1.6f;
        const eng::Vec3 inland = eng::safe_normalize(eng::Vec3(-eye.x, 0.0f, -eye.z), eng::Vec3(1, 0, 0));
        const eng::Vec3 side(-inland.z, 0.0f, inland.x);
        auto* cam = scene->add<eng::Camera3D>("BenchEye");
        cam->fov = 80.0f;
        cam->far = 900.0f;
        cam->make_current();
        cam->look_at_from_position(eye, eye + inland * 30.0f - eng::Vec3(0.0f, 3.0f, 0.0f));
        Walkers walk{{}, eye, inland, side, island};
        for (int i = 0; i < c.avatars; ++i) {
            auto rp = std::make_unique<game::RemotePlayer>();
            rp->setup(i + 2, "Игрок");
            walk.figures.push_back(rp.get());
            scene->world->add_child(std::move(rp));
        }
        if (c.night) {
            if (game::DayCycle* dc = scene->cycle()) {
                dc->phase = gs->phase = game::GameState::NIGHT;
                dc->t = 30.0;
            }
            // Turrets in an arc behind the eye, crabs spread over the meadow ahead, out of their reach;
            // or the turrets spread over the view 5 to 12 m ahead, as a player in the camp sees them.
            for (int i = 0; i < 10; ++i) {
                const float k = static_cast<float>(i);
                const float a = c.turrets_ahead ? -0.6f + 1.2f * k / 9.0f : eng::TAU * (0.25f + 0.5f * k / 9.0f);
                const float d = c.turrets_ahead ? 5.0f + 3.5f * static_cast<float>(i % 3) : 6.0f;
                eng::Vec3 p = eye + (inland * std::cos(a) + side * std::sin(a)) * d;
                p.y = island->height_at(p);
                auto* t = scene->world->add<game::Turret>();
                t->add_to_group("turrets");
                t->set_position(p);
            }
            for (int i = 0; i < 22; ++i) {
                const float k = static_cast<float>(i);
                eng::Vec3 p = eye + inland * (16.0f + 1.1f * k) + side * (7.0f * std::sin(k * 2.3f));
                p.y = island->height_at(p);
                const char* kind = c.mixed ? bench::mixed_night()[static_cast<size_t>(i)] : c.escort;
                if (c.boss && i == 0) {
                    kind = c.boss;
                    p = eye + inland * 12.0f;
                    p.y = island->height_at(p);
                }
                game::EnemySpawner::inst->spawn_kind(kind, p);
            }
        }
        if (c.wild) bench::wild_near(*game::EnemySpawner::inst, *scene->world, *island, eye, inland, side);
        // Nobody falls in a benchmark: the strikes land, the run goes on.
        auto before = [&] {
            walk.step();
            gs->hp = 100.0;
            gs->game_over = false;
        };
        // The run's fade from black is over before the timed frames.
        if (c.ui)
            for (double t = 0.0; t < game::GameScene::FADE_IN + 0.1; t += 1.0 / 60.0) {
                before();
                tree.step_frame(1.0 / 60.0);
            }
        warm_up(gl, tree, c.ui, WARM_FRAMES, before, cam);
        if (c.ui_apart) {
            interface_frames(state, gl, tree, before, cam);
            return;
        }
        FrameMeter m;
        timed_frames(state, gl, tree, c.ui, m, before, cam);
        m.report(state, gl.renderer);
        state.counters["grass_mult"] = settings->grass_mult();
        state.counters["creatures"] = static_cast<double>(tree.get_nodes_in_group("enemies").size());
    }
}
void BM_GameFrame(benchmark::State& state) {
    frame_view(state, {static_cast<int>(state.range(0)), static_cast<int>(state.range(1))});
}
BENCHMARK(BM_GameFrame)
    ->ArgNames({"preset", "grass"})
    ->ArgsProduct({{0, 1, 2}, {0, 2}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// The high preset's view with other players' figures walking across it: what they add to the frame
// (their parts, names, bars and shadows).
void BM_GameFrameAvatars(benchmark::State& state) { frame_view(state, {2, 0, static_cast<int>(state.range(0))}); }
BENCHMARK(BM_GameFrameAvatars)->ArgNames({"avatars"})->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(20);

// The frame a player meets: the preset's own ground cover, with the run's interface over it.
void BM_RealFrame(benchmark::State& state) { frame_view(state, {static_cast<int>(state.range(0)), -1, 0, true}); }
BENCHMARK(BM_RealFrame)->ArgNames({"preset"})->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(20);

// The real frame's interface alone, over its finished 3D view, at each preset.
void BM_RealInterface(benchmark::State& state) {
    Case c{static_cast<int>(state.range(0)), -1, 0, true};
    c.ui_apart = true;
    frame_view(state, c);
}
BENCHMARK(BM_RealInterface)->ArgNames({"preset"})->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(40);

// The medium preset drawn at the full render scale: its pixels' cost, the same shaders.
void BM_RealFrameFullScale(benchmark::State& state) { frame_view(state, {1, -1, 0, true, false, 1.0}); }
BENCHMARK(BM_RealFrameFullScale)->Unit(benchmark::kMillisecond)->Iterations(20);

// The heaviest night: 22 crabs coming over the meadow and ten turrets round the eye, interface included.
void BM_NightFrame(benchmark::State& state) {
    frame_view(state, {static_cast<int>(state.range(0)), -1, 0, true, true});
}
BENCHMARK(BM_NightFrame)->ArgNames({"preset"})->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(20);

// The same night seen from the camp with its ten turrets ahead, 5 to 12 m off across the view.
void BM_NightTurretsFrame(benchmark::State& state) {
    Case c{static_cast<int>(state.range(0)), -1, 0, true, true};
    c.turrets_ahead = true;
    frame_view(state, c);
}
BENCHMARK(BM_NightTurretsFrame)->ArgNames({"preset"})->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(20);

// A boss night at medium: the king crab (0) with 21 crabs, or the great mole (1) with 21 moles,
// coming over the meadow, ten turrets round the eye, interface included.
void BM_BossNightFrame(benchmark::State& state) {
    Case c{1, -1, 0, true, true};
    const bool mole = state.range(0) == 1;
    c.boss = mole ? "bigmole" : "king";
    c.escort = mole ? "mole" : "crab";
    frame_view(state, c);
}
BENCHMARK(BM_BossNightFrame)->ArgNames({"boss"})->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(20);

// The heaviest night as the late nights bring it: the 22 of mixed kinds (crabs, shadows, moles,
// fireflies, bombers, golems) at their work, at the medium preset.
void BM_MixedNightFrame(benchmark::State& state) { frame_view(state, {1, -1, 0, true, true, 0.0, true}); }
BENCHMARK(BM_MixedNightFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

// The medium preset's frame a player meets by day with the island's animals all out ahead: a herd of
// boars, the den bear, a cave's roosting bats and three gull colonies (against BM_RealFrame/preset:1).
void BM_WildFrame(benchmark::State& state) { frame_view(state, {1, -1, 0, true, false, 0.0, false, true}); }
BENCHMARK(BM_WildFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

// By day deep in the highland, facing along the player's way, with the highland's mist drifting round
// the eye (mist 1) or hidden (mist 0): what the mist adds to a medium frame.
void BM_HighlandFrame(benchmark::State& state) {
    Gl* glp = bench_gl(state);
    if (!glp) return;
    Gl& gl = *glp;
    BenchUser user;
    {
        eng::SceneTree tree;
        auto* settings = bench_singletons(tree, gl, 1);
        auto* gs = game::GameState::get();
        game::GameScene* scene = hosted_run(tree);
        scene->dev_biome(game::IslandMap::HIGH);
        eng::Node3D* me = gs->player_node();
        game::BiomeFx* fx = nullptr;
        for (const auto& c : scene->world->children())
            if (auto* b = dynamic_cast<game::BiomeFx*>(c.get())) fx = b;
        if (!me || !fx || !fx->mist()) {
            state.SkipWithError("no highland player or mist");
            return;
        }
        const eng::Vec3 eye = me->get_global_position() + eng::Vec3(0.0f, 1.6f, 0.0f);
        const eng::Vec3 ahead = me->get_global_transform().basis.z() * -1.0f;
        auto* cam = scene->add<eng::Camera3D>("BenchEye");
        cam->fov = 80.0f;
        cam->far = 900.0f;
        cam->make_current();
        cam->look_at_from_position(eye, eye + eng::safe_normalize(eng::Vec3(ahead.x, 0.0f, ahead.z)) * 30.0f);
        auto before = [&] {
            gs->hp = 100.0;
            gs->game_over = false;
        };
        // The mood rises and the mist starts (with its pre-run) before the timed frames.
        for (int i = 0; i < 180; ++i) {
            before();
            tree.step_frame(1.0 / 60.0);
        }
        if (state.range(0) == 0) fx->mist()->hide();
        warm_up(gl, tree, false, 3, before, cam);
        FrameMeter m;
        timed_frames(state, gl, tree, false, m, before, cam);
        m.report(state, gl.renderer);
        state.counters["mood_high"] = game::DayCycle::mood_high;
        state.counters["mist_on"] = fx->mist()->is_emitting() && fx->mist()->is_visible();
        state.counters["particles"] = settings->particle_mult();
    }
}
BENCHMARK(BM_HighlandFrame)->ArgNames({"mist"})->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(20);

// The sea fight at its heaviest, through the eyes of the player on deck, interface included: the
// monster up beside the ship with its eye, ten tentacles round the hull (four grabs on the rails,
// four slams, two seizers), ink on the screen, the full storm and three other players on deck.
void BM_FightFrame(benchmark::State& state) {
    Gl* glp = bench_gl(state);
    if (!glp) return;
    Gl& gl = *glp;
    BenchUser user;
    {
        eng::SceneTree tree;
        bench_singletons(tree, gl, static_cast<int>(state.range(0)));
        auto* gs = game::GameState::get();
        game::GameScene* scene = hosted_run(tree);
        game::Voyage* v = nullptr;
        std::vector<game::RemotePlayer*> crew;
        game::Kraken* monster = nullptr;
        auto before = [&] {
            gs->hp = 100.0;
            gs->game_over = false;
            if (monster) monster->hold_up_for_test(game::Kraken::UP_TIME);  // up for the whole run
            for (size_t i = 0; i < crew.size() && v; ++i) {
                const float k = static_cast<float>(i);
                const eng::Vec3 p = v->deck_point(k == 1.0f ? -0.5f : 0.5f, -0.45f + 0.3f * k);
                crew[i]->apply_state(p, v->heading() + 1.2f * k, 0.0f, static_cast<int>(i % 3), 100.0, false, 1);
            }
        };
        auto steps = [&](double seconds) {
            for (double t = 0.0; t < seconds; t += 1.0 / 60.0) {
                before();
                tree.step_frame(1.0 / 60.0);
            }
        };
        steps(game::GameScene::FADE_IN + 0.1);
        if (!scene->dev_launch() || !(v = game::Voyage::inst.get())) {
            state.SkipWithError("the ship was not launched");
            return;
        }
        steps(game::Voyage::LAUNCH_TIME + 0.5);
        if (!v->cast || !v->ship) {
            state.SkipWithError("the ship is not afloat");
            return;
        }
        // The captain's memo, read until it may be closed, and closed.
        if (auto* memo = dynamic_cast<game::KrakenBriefing*>(v->briefing.get())) {
            for (double t = 0.0; t < 10.0 && !memo->can_close(); t += 0.1) steps(0.1);
            memo->close();
            steps(1.0);
        }
        for (int i = 0; i < 3; ++i) {
            auto rp = std::make_unique<game::RemotePlayer>();
            rp->setup(i + 2, "Игрок");
            crew.push_back(rp.get());
            scene->world->add_child(std::move(rp));
        }
        v->apply_fight();
        v->set_storm_now(1.0);
        game::FightCast* cast = v->cast;
        const eng::Transform3D xf = v->flat_xf();
        const float sea = static_cast<float>(game::Flood::cur);
        const float sw = game::Voyage::SHIP_W, sl = game::Voyage::SHIP_L;
        const eng::Vec3 at = xf.xform(eng::Vec3(sw + 2.4f, 0.0f, 0.6f));
        const float face = std::atan2(v->pos.x - at.x, v->pos.z - at.z);
        cast->spawn_monster(eng::Vec3(at.x, sea - 6.0f, at.z), at, face);
        cast->surface(eng::Vec3(at.x, sea - 0.6f, at.z), face,
                      game::Kraken::floor_for(cast->monster_hp(), cast->monster_max_hp()), false);
        if (auto* kc = dynamic_cast<game::KrakenCast*>(cast)) monster = kc->monster();
        const char* kinds[10] = {"grab", "tentacle", "grab", "seize", "tentacle",
                                 "grab", "tentacle", "grab", "seize", "tentacle"};
        for (int i = 0; i < 10; ++i) {
            const int side = i < 5 ? -1 : 1;
            const float t = -0.7f + 0.36f * static_cast<float>(i % 5) + (side > 0 ? 0.1f : 0.0f);
            const bool grab = std::string(kinds[i]) == "grab";
            eng::Vec3 p =
                xf.xform(eng::Vec3(static_cast<float>(side) * (v->half_w(t) + (grab ? 1.0f : 1.3f)), 0.0f, t * sl * 0.5f));
            p.y = sea;
            const eng::Vec3 d = grab ? xf.basis * eng::Vec3(static_cast<float>(-side), 0.0f, 0.0f) : v->pos - p;
            cast->spawn_tentacle(kinds[i], p, std::atan2(d.x, d.z), side, false);
        }
        // The monster risen and the tentacles at their work; the player looking at the monster.
        steps(game::Kraken::RISE_TIME + 0.6);
        game::PlayerFP* pl = scene->player.get();
        if (pl) {
            const eng::Vec3 off = cast->monster_pos() - pl->get_global_position();
            pl->set_rotation(eng::Vec3(0.0f, std::atan2(-off.x, -off.z), 0.0f));
        }
        v->apply_ink(xf.xform(eng::Vec3(sw + 2.0f, 0.0f, 0.0f)));
        steps(0.3);
        warm_up(gl, tree, true, WARM_FRAMES, before, nullptr);
        FrameMeter m;
        timed_frames(state, gl, tree, true, m, before, nullptr);
        m.report(state, gl.renderer);
        state.counters["tentacles"] = static_cast<double>(cast->tentacle_positions().size());
        state.counters["monster_mode"] = monster ? static_cast<double>(monster->mode) : -1.0;
        state.counters["ink"] = v->ink.get() ? v->ink->level() : 0.0;
        state.counters["storm"] = v->storm_k();
    }
}
BENCHMARK(BM_FightFrame)->ArgNames({"preset"})->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(20);

// The floor of a frame: the run's sky, sun, fog, glow and tone mapping over no world and no
// interface, at a preset. What every frame pays before anything is in view.
void BM_FloorFrame(benchmark::State& state) {
    Gl* glp = bench_gl(state);
    if (!glp) return;
    Gl& gl = *glp;
    BenchUser user;
    {
        eng::SceneTree tree;
        auto* settings = bench_singletons(tree, gl, static_cast<int>(state.range(0)));
        auto root = std::make_unique<eng::Node3D>();
        auto* we = root->add<eng::WorldEnvironment>("Environment");
        game::GameScene::apply_look(*we->environment);
        const eng::RenderSettings rs = settings->render_settings();
        we->environment->glow_enabled = rs.glow;
        we->environment->ssao_enabled = rs.ssao;
        we->environment->fog_enabled = rs.fog;
        auto* sun = root->add<eng::DirectionalLight3D>("Sun");
        game::GameScene::setup_sun(*sun);
        sun->shadow_enabled = rs.shadows > 0;
        auto* cam = root->add<eng::Camera3D>("Eye");
        cam->fov = 80.0f;
        cam->far = 900.0f;
        tree.change_scene_to(std::move(root));
        tree._apply_scene_change();
        cam->make_current();
        cam->look_at_from_position(eng::Vec3(0.0f, 2.0f, 0.0f), eng::Vec3(30.0f, 0.5f, 0.0f));
        warm_up(gl, tree, false, 3, nullptr, cam);
        FrameMeter m;
        timed_frames(state, gl, tree, false, m, nullptr, cam);
        m.report(state, gl.renderer);
    }
}
BENCHMARK(BM_FloorFrame)->ArgNames({"preset"})->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(40);

// The title screen with its live island backdrop, once the cover has lifted.
void BM_TitleFrame(benchmark::State& state) {
    Gl* glp = bench_gl(state);
    if (!glp) return;
    Gl& gl = *glp;
    BenchUser user;
    {
        eng::SceneTree tree;
        auto* settings = bench_singletons(tree, gl, static_cast<int>(state.range(0)));
        settings->set_v("menu_3d", true);
        eng::Gui::get().set_window_size(SIZE);
        tree.change_scene_to(std::make_unique<game::MainMenu>());
        tree._apply_scene_change();
        warm_up(gl, tree, true, 120, nullptr, nullptr);
        // Frames that drew the backdrop and frames that showed it as drawn, apart.
        double drawn_cpu = 0.0, kept_cpu = 0.0, drawn_wall = 0.0, kept_wall = 0.0;
        int drawn = 0, kept = 0;
        FrameMeter m;
        m.cpu0 = process_cpu_ms();
        tree.step_frame(1.0 / 60.0);
        for (auto _ : state) {
            const double c0 = process_cpu_ms();
            const auto t0 = std::chrono::steady_clock::now();
            gl.draw(tree, true);
            gl.renderer.flush();
            tree.step_frame(1.0 / 60.0);  // the next frame's, as the game's loop runs it
            gl.renderer.prepare_frame(tree, SIZE);
            glFinish();
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            const double cpu = process_cpu_ms() - c0;
            const bool drew = gl.renderer.get_stats().draw_calls > 0;
            (drew ? drawn_cpu : kept_cpu) += cpu;
            (drew ? drawn_wall : kept_wall) += ms;
            ++(drew ? drawn : kept);
            m.total += ms;
            ++m.n;
        }
        m.report(state, gl.renderer);
        state.counters["drawn_frames"] = drawn;
        state.counters["drawn_cpu_ms"] = drawn ? drawn_cpu / drawn : 0.0;
        state.counters["drawn_frame_ms"] = drawn ? drawn_wall / drawn : 0.0;
        state.counters["kept_cpu_ms"] = kept ? kept_cpu / kept : 0.0;
        state.counters["kept_frame_ms"] = kept ? kept_wall / kept : 0.0;
    }
}
BENCHMARK(BM_TitleFrame)->ArgNames({"preset"})->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->Iterations(20);

// The lobby's room list over the drawn title (the live backdrop's cost apart), 1.5 s of frames per
// list as the relay sends them. arg 0: the relay's full list of 2,000 rooms; arg 1: a hostile relay
// sending in turn texts as large as the connection takes (2 M deep; 4 MiB of small objects) and a
// list just under the size a client still parses.
// Each text's counter is the longest frame that took it.
std::string lobby_list(int rooms, int round, std::size_t junk_bytes = 0) {
    std::string s = "{\"t\":\"rooms\",\"rooms\":[";
    for (int i = 0; i < rooms; ++i) {
        if (i) s += ',';
        s += "{\"id\":\"r" + std::to_string(i) + "\",\"name\":\"Остров " + std::to_string(i) + "\",\"host\":\"Игрок\",";
        s += "\"state\":\"lobby\",\"players\":" + std::to_string(1 + (i + round) % 4) + ",\"max\":4,\"day\":0}";
    }
    // Small objects that are no rooms: the most a parser makes of a text's bytes.
    while (s.size() + 16 < junk_bytes) s += s.back() == '[' ? "{\"x\":[0,0]}" : ",{\"x\":[0,0]}";
    return s + "]}";
}

void BM_LobbyFrame(benchmark::State& state) {
    Gl* glp = bench_gl(state);
    if (!glp) return;
    Gl& gl = *glp;
    BenchUser user;
    const bool hostile = state.range(0) == 1;
    std::vector<std::string> texts;
    if (hostile) {
        const std::size_t most = game::Net::BUFFER_BYTES - 64;  // what the connection still takes
        texts.push_back(std::string(most / 2, '[') + std::string(most / 2, ']'));
        texts.push_back(lobby_list(0, 0, most));
        texts.push_back(lobby_list(0, 0, (1u << 20) - 64));
    } else {
        for (int r = 0; r < 3; ++r) texts.push_back(lobby_list(2000, r));
    }
    {
        eng::SceneTree tree;
        auto* settings = bench_singletons(tree, gl, 1);
        settings->set_v("menu_3d", false);
        eng::Gui::get().set_window_size(SIZE);
        auto menu_owned = std::make_unique<game::MainMenu>();
        game::MainMenu* menu = menu_owned.get();
        tree.change_scene_to(std::move(menu_owned));
        tree._apply_scene_change();
        warm_up(gl, tree, true, 60, nullptr, nullptr);
        if (eng::Button* b = menu->button("Мультиплеер")) b->pressed.emit();
        game::Net* net = game::Net::get();
        int frame = 0;
        std::size_t next = 0;
        auto feed = [&] {
            const bool now = frame++ % 90 == 0;
            if (now) net->handle_control(texts[next++ % texts.size()]);
            return now;
        };
        warm_up(
            gl, tree, true, 90, [&] { feed(); }, nullptr);
        // The frames that took a text, by text, and the others.
        std::vector<double> took(texts.size(), 0.0);
        double others = 0.0;
        int n_others = 0;
        FrameMeter m;
        m.cpu0 = process_cpu_ms();
        for (auto _ : state) {
            const auto t0 = std::chrono::steady_clock::now();
            const std::size_t which = next % texts.size();
            const bool fed = feed();
            tree.step_frame(1.0 / 60.0);
            gl.draw(tree, true);
            glFinish();
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            if (fed) {
                took[which] = std::max(took[which], ms);
            } else {
                others += ms;
                ++n_others;
            }
            m.total += ms;
            ++m.n;
        }
        m.report(state, gl.renderer);
        const char* names[3] = {"deep", "huge", "largest"};
        for (std::size_t i = 0; i < took.size(); ++i)
            state.counters[hostile ? std::string(names[i]) + "_frame_ms" : "list" + std::to_string(i) + "_frame_ms"] = took[i];
        state.counters["other_frame_ms"] = n_others ? others / n_others : 0.0;
        state.counters["rooms_listed"] = static_cast<double>(net->rooms.size());
    }
}
BENCHMARK(BM_LobbyFrame)->ArgNames({"hostile"})->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(270);

}  // namespace

BENCHMARK_MAIN();
