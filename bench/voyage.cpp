#include <benchmark/benchmark.h>

#include <vector>

#include "engine/render/mesh_instance3d.h"
#include "engine/scene/scene_tree.h"
#include "game/core/game_state.h"
#include "game/core/settings.h"
#include "game/visual/proc_tex.h"
#include "game/voyage/shipyard.h"

namespace {

// Mesh surfaces drawn under `n`: one draw call each (shadows aside).
int surfaces(eng::Node* n) {
    int count = 0;
    if (auto* mi = dynamic_cast<eng::MeshInstance3D*>(n); mi && mi->is_visible_in_tree() && mi->mesh)
        count += mi->mesh->get_surface_count();
    for (const auto& c : n->children()) count += surfaces(c.get());
    return count;
}

// The whole yard model with all six stages, built as a yard entering the scene builds it (the
// textures are cached once per run, before it).
void BM_ShipyardModelAllStages(benchmark::State& st) {
    eng::SceneTree tree;
    tree.add_singleton<game::Settings>();
    auto* gs = tree.add_singleton<game::GameState>();
    gs->reset();
    gs->ship_stage = game::Shipyard::STAGE_COUNT;
    auto* world = tree.get_root()->add<eng::Node3D>("World");
    gs->world = world;
    game::ProcTex::build_all();
    int drawn = 0;
    for (auto _ : st) {
        auto* y = world->add<game::Shipyard>();
        st.PauseTiming();
        drawn = surfaces(y);
        y->queue_free();
        tree.step_frame(0.0);
        st.ResumeTiming();
    }
    st.counters["surfaces"] = drawn;
}
BENCHMARK(BM_ShipyardModelAllStages)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
