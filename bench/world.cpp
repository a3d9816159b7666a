// The run's world: building the island with every tree, rock and crag, and with the spider highlands
// and the wildlife placed on it (one core), and drawing it
// from a player's height with the forest in view at 1024×600 under the low, medium and high presets.
// Counters: draw calls, shadow draws, triangles, visible objects and the CPU share of the frame.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/data_paths.h"
#include "engine/app/window.h"
#include "engine/io/files.h"
#include "engine/physics/physics_world.h"
#include "engine/render/camera3d.h"
#include "engine/render/image.h"
#include "engine/render/renderer.h"
#include "engine/scene/scene_tree.h"
#include "game/core/game_state.h"
#include "game/core/settings.h"
#include "game/creatures/spider_nests.h"
#include "game/creatures/wildlife.h"
#include "game/gather/forage_service.h"
#include "game/gather/tree3d.h"
#include "game/net/net.h"
#include "game/visual/proc_tex.h"
#include "game/scenes/game_scene.h"
#include "game/world/island3d.h"
#include "game/gather/world_population.h"

using namespace eng;

namespace {

const IVec2 SIZE(1024, 600);

std::string bench_dir() {
    static const std::string d = [] {
        auto p = std::filesystem::temp_directory_path() / "tidefall_bench_world";
        std::filesystem::remove_all(p);
        UserDir::set_override(p.string());
        return p.string();
    }();
    return d;
}

// The spider highlands and the wildlife as the run places them after the world: nests and lair, the
// den, caves built with their ore, herds, forage and colonies, and the trees of their zones cleared.
int64_t place_wild(Node3D* world, const game::Island3D& island) {
    int64_t zones = 0;
    const auto nests = world->add<game::SpiderNests>()->setup(island);
    game::WorldPopulation::clear_trees(world, nests);
    world->add<game::ForageService>();
    const auto wild = world->add<game::Wildlife>()->setup(island);
    game::WorldPopulation::clear_trees(world, wild);
    zones += static_cast<int64_t>(nests.size() + wild.size());
    return zones;
}

// Island, trees, rocks and crags as a run builds them, from successive seeds; with wild:1 also the
// spider highlands and the wildlife, and `wild_ms` the share of those alone.
void BM_WorldBuild(benchmark::State& st) {
    bench_dir();
    SceneTree tree;
    PhysicsWorld::of(&tree);
    tree.add_singleton<game::Settings>();
    game::ProcTex::build_all();
    game::Island3D::sea_normal_map(0);
    game::Island3D::sea_normal_map(1);
    const bool with_wild = st.range(0) != 0;
    uint64_t seed = 1;
    int64_t trees = 0, rocks = 0, caves = 0, zones = 0;
    double wild_ms = 0.0;
    for (auto _ : st) {
        auto* world = tree.get_root()->add<Node3D>("World");
        Rng rng(seed++);
        auto* island = world->add<game::Island3D>();
        island->generate(static_cast<int64_t>(rng.randi()));
        game::WorldPopulation::spawn_trees(world, *island, rng);
        game::WorldPopulation::spawn_rocks(world, *island, rng);
        if (with_wild) {
            const auto t0 = std::chrono::steady_clock::now();
            zones = place_wild(world, *island);
            wild_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        }
        PhysicsWorld::of(&tree)->flush();
        st.PauseTiming();
        trees = static_cast<int64_t>(tree.get_group_count("trees"));
        rocks = static_cast<int64_t>(tree.get_group_count("rocks"));
        if (const game::Wildlife* w = game::Wildlife::inst.get()) caves = static_cast<int64_t>(w->caves.size());
        tree.get_root()->remove_child(world);
        st.ResumeTiming();
    }
    st.counters["trees"] = static_cast<double>(trees);
    st.counters["rocks"] = static_cast<double>(rocks);
    if (with_wild) {
        st.counters["caves"] = static_cast<double>(caves);
        st.counters["zones"] = static_cast<double>(zones);
        st.counters["wild_ms"] = wild_ms / static_cast<double>(st.iterations());
    }
}
BENCHMARK(BM_WorldBuild)->ArgNames({"wild"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

struct Gl {
    Window window;
    Renderer renderer;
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

// A player's eye at the spawn point's edge of the forest, looking where the most trees stand.
void place_eye(SceneTree& tree, const game::Island3D& island, Camera3D& cam) {
    const Vec3 sp = island.spawn_point;
    float best = 0.0f;
    int best_n = -1;
    for (int i = 0; i < 16; ++i) {
        const float a = TAU * static_cast<float>(i) / 16.0f;
        const Vec3 dir(std::cos(a), 0.0f, std::sin(a));
        int n = 0;
        for (Node* node : tree.get_nodes_in_group("trees")) {
            const Vec3 off = static_cast<Node3D*>(node)->get_global_position() - sp;
            const float along = glm::dot(Vec3(off.x, 0.0f, off.z), dir);
            if (along > 5.0f && along < 80.0f && glm::length(Vec3(off.x, 0.0f, off.z) - dir * along) < along * 0.6f) ++n;
        }
        if (n > best_n) {
            best_n = n;
            best = a;
        }
    }
    const Vec3 eye = sp + Vec3(0.0f, 1.7f, 0.0f);
    cam.look_at_from_position(eye, eye + Vec3(std::cos(best), -0.05f, std::sin(best)));
}

void BM_WorldFrame(benchmark::State& st) {
    Gl& gl = Gl::get();
    if (!gl.ok) {
        st.SkipWithError("no GL context");
        return;
    }
    bench_dir();
    auto tree = std::make_unique<SceneTree>();
    auto* settings = tree->add_singleton<game::Settings>();
    tree->add_singleton<game::GameState>();
    tree->add_singleton<game::Net>();
    settings->apply_preset(static_cast<int>(st.range(0)));
    tree->change_scene_to(std::make_unique<game::GameScene>());
    tree->_apply_scene_change();
    auto* scene = static_cast<game::GameScene*>(tree->get_current_scene());
    auto* cam = scene->add<Camera3D>("Eye");
    cam->fov = 75.0f;
    cam->far = 900.0f;
    cam->make_current();
    place_eye(*tree, *scene->island, *cam);
    for (int i = 0; i < 3; ++i) {
        tree->step_frame(1.0 / 60.0);
        cam->make_current();
    }
    gl.renderer.set_settings(settings->render_settings());
    gl.renderer.render_frame(*tree, SIZE);  // uploads
    glFinish();
    double cpu = 0.0;
    int n = 0;
    for (auto _ : st) {
        tree->step_frame(1.0 / 60.0);
        cam->make_current();  // the player's own camera stands aside
        place_eye(*tree, *scene->island, *cam);
        gl.renderer.render_frame(*tree, SIZE);
        glFinish();
        const FrameStats& fs = gl.renderer.get_stats();
        cpu += fs.cull_ms + fs.submit_ms;
        ++n;
    }
    // TIDEFALL_BENCH_SHOTS=dir keeps the last frame of each preset to look at.
    if (const char* dir = std::getenv("TIDEFALL_BENCH_SHOTS")) {
        Image img;
        if (gl.renderer.capture(img)) img.save_png(std::string(dir) + "/world_frame_" + std::to_string(st.range(0)) + ".png");
    }
    const FrameStats& fs = gl.renderer.get_stats();
    st.counters["draw_calls"] = fs.draw_calls;
    st.counters["shadow_draws"] = fs.shadow_draw_calls;
    st.counters["triangles"] = static_cast<double>(fs.triangles);
    st.counters["visible"] = fs.objects_visible;
    st.counters["cpu_ms"] = n ? cpu / n : 0.0;
    st.counters["foliage_mats"] = static_cast<double>(game::Tree3D::foliage_cache_size());
}
BENCHMARK(BM_WorldFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
