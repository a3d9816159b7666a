#include <benchmark/benchmark.h>

#include "engine/input/input.h"
#include "engine/physics/physics_world.h"
#include "engine/scene/scene_tree.h"
#include "game/core/game_state.h"
#include "game/core/settings.h"
#include "game/player/player_fp.h"
#include "game/world/island3d.h"

namespace {

// One player's fixed step and frame update on the generated island, walking forward and looking
// about, with the aim ray cast against the terrain each frame.
void BM_PlayerTickAndFrame(benchmark::State& st) {
    eng::SceneTree tree;
    eng::Input::get().reset();
    eng::Input::get().attach(&tree);
    tree.add_singleton<game::Settings>();
    auto* gs = tree.add_singleton<game::GameState>();
    gs->reset();
    auto* world = tree.get_root()->add<eng::Node3D>("World");
    gs->world = world;
    auto* island = world->add<game::Island3D>();
    island->generate(7);
    gs->set_island(island);
    auto* player = world->add<game::PlayerFP>();
    eng::Vec3 p = island->spawn_point + eng::Vec3(0.0f, 0.0f, 2.6f);
    p.y = island->height_at(p) + 0.2f;
    player->set_global_position(p);
    gs->set_player(player);
    gs->tool = 1;  // the shovel also asks the island what lies under the crosshair
    eng::PhysicsWorld::of(&tree)->flush();
    eng::Input::get().action_press("move_up");
    const double dt = 1.0 / 60.0;
    int i = 0;
    for (auto _ : st) {
        player->look(eng::Vec2((i % 120) < 60 ? 3.0f : -3.0f, (i % 90) < 45 ? 1.0f : -1.0f));
        player->_physics_process(dt);
        player->_process(dt);
        ++i;
    }
    eng::Input::get().reset();
}
BENCHMARK(BM_PlayerTickAndFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
