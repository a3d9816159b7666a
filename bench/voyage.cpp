#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/render/mesh_instance3d.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/subtree.h"
#include "game/core/game_state.h"
#include "game/core/settings.h"
#include "game/net/net.h"
#include "game/replication/net_game.h"
#include "game/replication/remote_player.h"
#include "game/scenes/game_scene.h"
#include "game/ui/kraken_briefing.h"
#include "game/visual/proc_tex.h"
#include "game/voyage/kraken.h"
#include "game/voyage/kraken_tentacle.h"
#include "game/voyage/shipyard.h"
#include "game/voyage/voyage.h"
#include "hosted_run.h"

namespace {

// Mesh surfaces drawn under `n`: one draw call each (shadows aside).
int surfaces(eng::Node* n) {
    int count = 0;
    eng::walk_subtree_of<eng::MeshInstance3D>(n, [&count](eng::MeshInstance3D* mi) {
        if (mi->is_visible_in_tree() && mi->mesh) count += mi->mesh->get_surface_count();
    });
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
    gs->set_player(deck, nullptr);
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
        monster->hold_up_for_test(game::Kraken::UP_TIME);  // up for the whole run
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

// The voyage's own update of one frame in the fight, hosted for a crew of four: the director's step
// with the first round's tentacles up, the steering, the ship's pose, carrying the local player and the
// three others' figures on deck, sliding, the hints and the pose stream. The rest of the run (the
// monster, tentacles, sea life, storm, island) steps outside the timing.
void BM_VoyageUpdateFourPlayers(benchmark::State& st) {
    eng::SceneTree tree;
    bench::hosted_singletons(tree, 4);
    game::GameState* gs = game::GameState::get();
    tree.change_scene_to(std::make_unique<game::GameScene>());
    tree._apply_scene_change();
    auto* scene = dynamic_cast<game::GameScene*>(tree.get_current_scene());
    game::NetGame* ng = game::NetGame::inst;
    if (!scene || !ng || ng->puppets.size() != 3) {
        st.SkipWithError("no hosted run for four");
        return;
    }
    ng->set_waiting(false);
    auto steps = [&](double seconds) {
        for (double t = 0.0; t < seconds; t += 1.0 / 60.0) {
            gs->hp = 100.0;
            gs->game_over = false;
            tree.step_frame(1.0 / 60.0);
        }
    };
    steps(game::GameScene::FADE_IN + 0.1);
    game::Voyage* v = scene->dev_launch() ? game::Voyage::inst.get() : nullptr;
    if (!v) {
        st.SkipWithError("the ship was not launched");
        return;
    }
    steps(game::Voyage::LAUNCH_TIME + 0.5);
    if (auto* memo = dynamic_cast<game::KrakenBriefing*>(v->briefing.get())) {
        for (double t = 0.0; t < 10.0 && !memo->can_close(); t += 0.1) steps(0.1);
        memo->close();
    }
    // The others stand on deck; the fight's first round comes up round the hull.
    int k = 0;
    for (auto& [peer, avatar] : ng->puppets) {
        const float f = static_cast<float>(k++);
        avatar.get()->apply_state(v->deck_point(f == 1.0f ? -0.5f : 0.5f, -0.45f + 0.3f * f), v->heading(), 0.0f, 0, 100.0, false,
                                  1);
    }
    // Closer to the harbour than the fight's start: the director begins it, and its first round
    // (the grabs and slams, with the extra slams of a crew of four) comes up round the hull.
    const eng::Vec3 hb = game::Voyage::harbor();
    v->pos = hb + eng::safe_normalize(v->pos - hb, eng::Vec3(0.0f, 0.0f, 1.0f)) * 175.0f;
    steps(12.0);
    if (v->state != game::SeaVoyage::FIGHT) {
        st.SkipWithError("the fight did not begin");
        return;
    }
    v->set_process(false);
    v->set_physics_process(false);
    const double dt = 1.0 / 60.0;
    for (auto _ : st) {
        v->_physics_process(dt);
        v->_process(dt);
        st.PauseTiming();
        gs->hp = 100.0;
        gs->game_over = false;
        tree.step_frame(dt);
        st.ResumeTiming();
    }
    st.counters["state"] = static_cast<double>(v->state);
    st.counters["tentacles"] = v->cast ? static_cast<double>(v->cast->tentacle_positions().size()) : -1.0;
    st.counters["carried"] = static_cast<double>(ng->puppets.size());
}
BENCHMARK(BM_VoyageUpdateFourPlayers)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
