#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/core/rng.h"
#include "engine/scene/node3d.h"
#include "engine/scene/scene_tree.h"
#include "game/build/camp.h"
#include "game/core/game_state.h"
#include "game/core/settings.h"
#include "game/creatures/crab_zombie.h"
#include "game/creatures/creature_kind.h"
#include "game/creatures/enemy.h"
#include "game/gather/rock3d.h"
#include "game/gather/tree3d.h"
#include "game/creatures/enemy_spawner.h"
#include "game/net/net.h"
#include "game/replication/net_game.h"
#include "game/net/net_wire.h"
#include "game/world/flood.h"
#include "game/world/island_map.h"
#include "night_kinds.h"
#include "wild_near.h"

namespace {

using eng::Vec3;

class BenchIsland : public eng::Node3D, public game::IslandMap {};

// The game's singletons, a generated island and the run's world node: every bench's stage here.
struct Stage {
    eng::SceneTree tree;
    game::GameState* gs = nullptr;
    BenchIsland* island = nullptr;
    eng::Node3D* world = nullptr;
    Stage() {
        tree.add_singleton<game::Settings>();
        gs = tree.add_singleton<game::GameState>();
        tree.add_singleton<game::Net>();
        gs->reset();
        game::Flood::cur = 0.0;
        island = tree.get_root()->add<BenchIsland>();
        island->generate(7);
        gs->set_island(island);
        world = tree.get_root()->add<eng::Node3D>();
        gs->world = world;
    }
};

// The heaviest night: the cap of 22 hostiles around the camp and a player, steering through a forest
// of 600 trees and 120 rocks. Timed: every creature's per-frame update of one frame; the rest of the
// frame (tweens of the strike cycle and of the abilities, the frame counter) runs untimed. `kinds`
// names the 22 by their kind words.
void heaviest_night(benchmark::State& st, const std::vector<const char*>& kinds) {
    Stage stage;
    eng::SceneTree& tree = stage.tree;
    game::GameState* gs = stage.gs;
    BenchIsland* island = stage.island;
    eng::Node3D* world = stage.world;
    gs->day = 8;
    const Vec3 spawn = island->spawn_point;
    auto ground = [&](float x, float z) { return Vec3(x, island->height_at(Vec3(x, 0.0f, z)), z); };

    auto* camp = world->add<game::Camp>();
    camp->set_global_position(spawn);
    gs->set_camp(camp);
    auto* player = world->add<eng::Node3D>();
    player->add_to_group("players");
    player->set_global_position(ground(spawn.x + 6.0f, spawn.z));
    gs->set_player(player, nullptr);

    eng::Rng rng(42);
    auto around = [&](float r0, float r1) {
        const float a = rng.randf() * 6.2831853f, r = rng.randf_range(r0, r1);
        return ground(spawn.x + std::cos(a) * r, spawn.z + std::sin(a) * r);
    };
    for (int i = 0; i < 600; ++i) {
        auto* t = world->add<game::Tree3D>();
        t->setup(game::Tree3D::Kind::PINE, rng);
        t->set_global_position(around(7.0f, 70.0f));
        t->set_process(false);
    }
    for (int i = 0; i < 120; ++i) {
        auto* r = world->add<game::Rock3D>();
        r->setup(1.0f, rng);
        r->set_global_position(around(7.0f, 70.0f));
        r->set_process(false);
    }
    // Blasts free bombers and kill others: the creatures are held weakly.
    std::vector<eng::Handle<game::Enemy>> all;
    for (const char* kind : kinds) {
        const Vec3 at = around(12.0f, 40.0f);
        std::unique_ptr<game::Enemy> c = game::CreatureKind::of(kind).make(at);
        c->setup(gs->day);
        c->set_position(at);
        c->set_process(false);  // driven below
        all.emplace_back(c.get());
        world->add_child(std::move(c));
    }
    const double dt = 1.0 / 60.0;
    for (auto _ : st) {
        for (auto& h : all)
            if (game::Enemy* e = h.get()) e->_process(dt);
        st.PauseTiming();
        // Nobody falls in a benchmark: the strikes land, the run goes on.
        gs->hp = 100.0;
        gs->game_over = false;
        tree.step_frame(dt);
        st.ResumeTiming();
    }
    int fighting = 0;
    for (auto& h : all)
        if (game::Enemy* e = h.get()) fighting += e->state != game::Enemy::RISING && e->is_alive();
    st.counters["fighting"] = fighting;
}

void BM_HeaviestNightCreatures(benchmark::State& st) { heaviest_night(st, std::vector<const char*>(22, "crab")); }
BENCHMARK(BM_HeaviestNightCreatures)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The same night with the kinds mixed and their abilities at work (fuses and blasts, blinks and
// burning, tunnelling, flight, slams and throws).
void BM_HeaviestNightMixedKinds(benchmark::State& st) { heaviest_night(st, bench::mixed_night()); }
BENCHMARK(BM_HeaviestNightMixedKinds)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The island's animals by day, all out before one player at once (a herd, the den bear, a cave's bats
// and three gull colonies), the player walking to and fro among them: the animals' and the colonies'
// per-frame updates of one frame, timed; the rest of the frame untimed.
void BM_WildlifeDay(benchmark::State& st) {
    Stage stage;
    eng::SceneTree& tree = stage.tree;
    game::GameState* gs = stage.gs;
    BenchIsland* island = stage.island;
    eng::Node3D* world = stage.world;
    auto* sp = tree.get_root()->add<game::EnemySpawner>();
    const Vec3 at = island->spawn_point;
    const Vec3 ahead = eng::safe_normalize(Vec3(-at.x, 0.0f, -at.z), Vec3(1, 0, 0)), side(-ahead.z, 0.0f, ahead.x);
    auto* player = world->add<eng::Node3D>();
    player->add_to_group("players");
    gs->set_player(player, nullptr);
    bench::WildNear wild = bench::wild_near(*sp, *world, *island, at, ahead, side);
    for (auto& h : wild.animals) h->set_process(false);  // driven below
    for (game::GullColony* c : wild.colonies) c->set_process(false);
    const double dt = 1.0 / 60.0;
    double t = 0.0;
    for (auto _ : st) {
        for (auto& h : wild.animals)
            if (game::Enemy* e = h.get()) e->_process(dt);
        for (game::GullColony* c : wild.colonies) c->_process(dt);
        st.PauseTiming();
        // Up to the herd and the colonies and back, now and then near enough to set them off.
        t += dt;
        Vec3 p = at + ahead * (10.0f + 6.0f * static_cast<float>(std::sin(t * 0.3))) +
                 side * (4.0f * static_cast<float>(std::cos(t * 0.2)));
        p.y = island->height_at(p);
        player->set_global_position(p);
        gs->hp = 100.0;
        gs->game_over = false;
        tree.step_frame(dt);
        st.ResumeTiming();
    }
    int out = 0;
    for (auto& h : wild.animals) out += h.get() && h->is_alive();
    st.counters["animals"] = out;
    st.counters["colonies"] = static_cast<double>(wild.colonies.size());
}
BENCHMARK(BM_WildlifeDay)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The host's creature snapshot in a four-player room at the scaled cap of 44 hostiles: building "en"
// and encoding it as the relay carries it. Reports the bytes each client receives per second from it.
void BM_HostCreatureSnapshot(benchmark::State& st) {
    eng::SceneTree tree;
    tree.add_singleton<game::Settings>();
    auto* gs = tree.add_singleton<game::GameState>();
    auto* net = tree.add_singleton<game::Net>();
    gs->reset();
    auto* island = tree.get_root()->add<BenchIsland>();
    island->generate(7);
    gs->set_island(island);
    auto* world = tree.get_root()->add<eng::Node3D>();
    gs->world = world;
    net->active = net->in_room = net->is_host = true;
    net->my_id = 1;
    for (int i = 1; i <= 4; ++i) net->peers[i] = {};
    size_t bytes = 0;
    net->set_transport([&bytes](int target, const std::string& type, const eng::Array& args) {
        bytes += game::NetWire::packet(target, type, args).size();
    });
    tree.get_root()->add<game::EnemySpawner>();
    auto* ng = tree.get_root()->add<game::NetGame>();
    eng::Rng rng(5);
    for (int i = 0; i < 44; ++i)
        game::EnemySpawner::inst->spawn_kind("crab", island->spawn_point + Vec3(rng.randf_range(-30.0f, 30.0f), 0.0f,
                                                                              rng.randf_range(-30.0f, 30.0f)));
    bytes = 0;
    for (auto _ : st) ng->send_enemies();
    st.counters["bytes_per_s_each_client"] =
        static_cast<double>(bytes) / static_cast<double>(st.iterations()) / game::NetGame::SEND_ENEMIES;
}
BENCHMARK(BM_HostCreatureSnapshot)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
