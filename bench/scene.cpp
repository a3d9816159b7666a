#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/scene/node3d.h"
#include "engine/scene/scene_tree.h"

using namespace eng;

namespace {

constexpr int CHUNKS = 100;
constexpr int PER_CHUNK = 999;  // with the chunks and the scene: 100,001 nodes

// A world the size the game reaches: chunks of props, every fifth one in a group (trees, rocks, ...).
std::unique_ptr<Node> make_world() {
    static const std::string GROUPS[] = {"trees", "rocks", "forage", "pickups"};
    auto scene = std::make_unique<Node3D>();
    int k = 0;
    for (int c = 0; c < CHUNKS; ++c) {
        auto* chunk = scene->add<Node3D>();
        for (int i = 0; i < PER_CHUNK; ++i, ++k) {
            auto* n = chunk->add<Node3D>();
            if (k % 5 == 0) n->add_to_group(GROUPS[(k / 5) % 4]);
        }
    }
    return scene;
}

// A frame in which no node has anything to do.
void BM_SceneIdleFrame(benchmark::State& st) {
    SceneTree tree;
    tree.change_scene_to(make_world());
    tree.step_frame(1.0 / 60.0);
    tree.step_frame(1.0 / 60.0);
    for (auto _ : st) tree.step_frame(1.0 / 60.0);
    st.counters["nodes"] = CHUNKS * (PER_CHUNK + 1) + 1;
}
BENCHMARK(BM_SceneIdleFrame)->Unit(benchmark::kMillisecond);

// Leaving the scene: every node exits its groups and is freed.
void BM_SceneLeave(benchmark::State& st) {
    SceneTree tree;
    for (auto _ : st) {
        st.PauseTiming();
        tree.change_scene_to(make_world());
        tree.end_frame();
        auto empty = std::make_unique<Node>();
        st.ResumeTiming();
        tree.change_scene_to(std::move(empty));
        tree.end_frame();
    }
}
BENCHMARK(BM_SceneLeave)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
