#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/physics/physics_world.h"
#include "engine/scene/scene_tree.h"
#include "game/build/turret.h"
#include "game/core/capabilities.h"
#include "game/core/game_state.h"
#include "game/core/settings.h"

namespace {

// A creature that walks a circle around the camp and can be shot.
class Walker : public eng::Node3D, public game::TurretPrey, public game::Living {
public:
    float angle = 0.0f, r = 10.0f;
    double hp = 1e9;
    bool is_alive() const override { return true; }
    bool is_targetable() const override { return true; }
    void bolt_hit(double damage, const eng::Vec3&, const eng::Vec3&) override { hp -= damage; }
    void _process(double delta) override {
        angle += static_cast<float>(delta) * 0.3f;
        set_position(eng::Vec3(std::cos(angle) * r, 0.0f, std::sin(angle) * r));
    }
};

// Twelve turrets and forty creatures at night: a whole frame of the turrets, their bolts and the
// walkers (fixed steps included), as the run's tree steps it.
void BM_TwelveTurretsFortyCreatures(benchmark::State& st) {
    eng::SceneTree tree;
    tree.add_singleton<game::Settings>();
    auto* gs = tree.add_singleton<game::GameState>();
    gs->reset();
    gs->phase = game::GameState::NIGHT;
    auto* world = tree.get_root()->add<eng::Node3D>("World");
    gs->world = world;
    for (int i = 0; i < 12; ++i) {
        auto* t = world->add<game::Turret>();
        t->add_to_group("turrets");
        const float a = eng::TAU * static_cast<float>(i) / 12.0f;
        t->set_position(eng::Vec3(std::cos(a) * 6.0f, 0.0f, std::sin(a) * 6.0f));
    }
    for (int i = 0; i < 40; ++i) {
        auto* w = world->add<Walker>();
        w->add_to_group("enemies");
        w->angle = eng::TAU * static_cast<float>(i) / 40.0f;
        w->r = 8.0f + static_cast<float>(i % 5) * 4.0f;
    }
    eng::PhysicsWorld::of(&tree)->flush();
    for (int i = 0; i < 120; ++i) tree.step_frame(1.0 / 60.0);  // every turret has shot and reloads
    for (auto _ : st) tree.step_frame(1.0 / 60.0);
}
BENCHMARK(BM_TwelveTurretsFortyCreatures)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
