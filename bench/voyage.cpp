#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/render/mesh_instance3d.h"
#include "engine/scene/scene_tree.h"
#include "game/core/game_state.h"
#include "game/core/settings.h"
#include "game/visual/proc_tex.h"
#include "game/voyage/kraken.h"
#include "game/voyage/kraken_tentacle.h"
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

// A run's singletons and its world node, the textures cached once per run.
eng::Node3D* run_world(eng::SceneTree& tree) {
    tree.add_singleton<game::Settings>();
    auto* gs = tree.add_singleton<game::GameState>();
    gs->reset();
    auto* world = tree.get_root()->add<eng::Node3D>("World");
    gs->world = world;
    game::ProcTex::build_all();
    return world;
}

// The whole yard model with all six stages, built as a yard entering the scene builds it (the
// textures are cached once per run, before it).
void BM_ShipyardModelAllStages(benchmark::State& st) {
    eng::SceneTree tree;
    eng::Node3D* world = run_world(tree);
    game::GameState* gs = game::GameState::get();
    gs->ship_stage = game::Shipyard::STAGE_COUNT;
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

// One frame of the fight's ten tentacles (four grabs holding, six slamming) after they have risen:
// the pose machines, the body curves, the segments and the hit boxes.
void BM_TentaclesFrame(benchmark::State& st) {
    eng::SceneTree tree;
    eng::Node3D* world = run_world(tree);
    for (int i = 0; i < 10; ++i) {
        auto t = std::make_unique<game::KrakenTentacle>();
        t->grab = i < 4;
        t->setup(1);
        t->set_position(eng::Vec3(static_cast<float>(i % 5) * 2.0f, 0.0f, i < 5 ? -3.0f : 3.0f));
        t->set_rotation(eng::Vec3(0.0f, i < 5 ? 0.0f : 3.1415927f, 0.0f));
        world->add_child(std::move(t));
    }
    for (int i = 0; i < 120; ++i) tree.step_frame(1.0 / 60.0);
    for (auto _ : st) tree.step_frame(1.0 / 60.0);
    st.counters["surfaces"] = surfaces(world);
}
BENCHMARK(BM_TentaclesFrame)->Unit(benchmark::kMicrosecond);

// One frame of the monster's and the tentacles' update at the fight's heaviest, on this thread alone:
// the monster up with its eye, body and shadow, and ten tentacles round a hull 8 m long (four grabs
// holding, four slams, two seizers) with a player on deck for them to reach.
void BM_KrakenFightUpdate(benchmark::State& st) {
    eng::SceneTree tree;
    eng::Node3D* world = run_world(tree);
    game::GameState* gs = game::GameState::get();
    auto* deck = world->add<eng::Node3D>("Player");
    deck->add_to_group("players");
    deck->set_global_position(eng::Vec3(0.0f, 1.0f, 0.0f));
    gs->player = deck;
    auto k = std::make_unique<game::Kraken>();
    game::Kraken* monster = k.get();
    k->setup(1);
    k->set_position(eng::Vec3(4.0f, -6.0f, 0.6f));
    k->deep_pos = eng::Vec3(4.0f, 0.0f, 0.6f);
    world->add_child(std::move(k));
    monster->surface(eng::Vec3(4.0f, -0.6f, 0.6f), -1.5707964f, 0.0);
    for (int i = 0; i < 10; ++i) {
        const float side = i < 5 ? -1.0f : 1.0f;
        auto t = std::make_unique<game::KrakenTentacle>();
        t->grab = i % 5 == 0 || i % 5 == 2;
        t->seizer = i % 5 == 3;
        t->setup(1);
        t->set_position(eng::Vec3(side * 2.6f, 0.0f, -2.8f + 1.4f * static_cast<float>(i % 5)));
        t->set_rotation(eng::Vec3(0.0f, side * -1.5707964f, 0.0f));
        world->add_child(std::move(t));
    }
    auto step = [&] {
        monster->_up_left = game::Kraken::UP_TIME;  // up for the whole run
        gs->hp = 100.0;
        tree.step_frame(1.0 / 60.0);
    };
    for (int i = 0; i < 120; ++i) step();
    for (auto _ : st) step();
    st.counters["monster_mode"] = static_cast<double>(monster->mode);
    st.counters["tentacles"] = static_cast<double>(tree.get_nodes_in_group("tentacles").size());
    st.counters["surfaces"] = surfaces(world);
}
BENCHMARK(BM_KrakenFightUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
