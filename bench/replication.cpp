// The host's replication in a four-player room on the heaviest night: 60 simulated seconds of the
// whole run (the game scene as a player reaches it), with the scaled cap of creatures, every turret
// and torch, and three members streaming their state. Timed: the host's replication each frame
// (NetGame's update and the handling of what the members sent); the rest of the frame runs untimed.
// Reported: the bytes each client receives per second as the relay carries them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>

#include "engine/core/rng.h"
#include "engine/io/files.h"
#include "engine/scene/node3d.h"
#include "engine/scene/scene_tree.h"
#include "game/build/build_mode.h"
#include "game/build/structure.h"
#include "game/core/game_state.h"
#include "game/core/settings.h"
#include "game/creatures/enemy_spawner.h"
#include "game/net/net.h"
#include "game/replication/net_game.h"
#include "game/net/net_wire.h"
#include "game/net/protocol.h"
#include "game/net/msg_creatures.h"
#include "game/world/day_cycle.h"
#include "game/scenes/game_scene.h"
#include "game/world/island3d.h"
#include "hosted_run.h"

namespace {

using eng::Vec3;
namespace msg = game::proto::msg;

constexpr int MEMBERS = 4;
constexpr double DT = 1.0 / 60.0;
constexpr int FRAMES = 60 * 60;  // 60 simulated seconds

void BM_HostReplicationFourPlayersHeaviestNight(benchmark::State& st) {
    const auto dir = std::filesystem::temp_directory_path() / "tidefall_bench_replication";
    eng::UserDir::set_override(dir.string());
    eng::SceneTree tree;
    game::Net* net = bench::hosted_singletons(tree, MEMBERS);
    game::GameState* gs = game::GameState::get();
    // What each client receives: the relay's frame for every message routed to it.
    std::map<int, size_t> received;
    std::map<std::string, size_t> by_type;
    net->set_transport([&received, &by_type](int target, const std::string& type, const eng::Array& args) {
        const size_t n = game::NetWire::packet(target, type, args).size();
        by_type[type] += n;
        for (int c = 2; c <= MEMBERS; ++c)
            if (target == 0 || target == c || (target < 0 && -target != c)) received[c] += n;
    });
    tree.change_scene_to(std::make_unique<game::GameScene>());
    tree._apply_scene_change();
    auto* scene = dynamic_cast<game::GameScene*>(tree.get_current_scene());
    game::NetGame* ng = game::NetGame::inst;
    if (!scene || !ng) {
        st.SkipWithError("no networked run");
        return;
    }
    // Everyone is on the island; NetGame is stepped by hand below to time it alone.
    for (int c = 2; c <= MEMBERS; ++c) net->receive(c, msg::LOADED, {});
    ng->_process(DT);
    ng->set_process(false);
    gs->day = 8;
    if (auto* dc = game::DayCycle::current()) dc->net_phase(game::RunState::NIGHT, gs->day);

    // Every turret and torch the limits allow, around the camp.
    game::Island3D* island = scene->island;
    const Vec3 camp = island->spawn_point;
    eng::Rng rng(11);
    auto around = [&](float r0, float r1) {
        const float a = rng.randf() * 6.2831853f, r = rng.randf_range(r0, r1);
        Vec3 p = camp + Vec3(std::cos(a) * r, 0.0f, std::sin(a) * r);
        p.y = island->height_at(p);
        return p;
    };
    for (int tries = 0; tries < 400 && gs->count_of("turrets") < game::GameState::MAX_TURRETS; ++tries)
        game::BuildMode::host_build(1 + tries % MEMBERS, "turret", around(6.0f, 26.0f), 0.0f);
    for (int tries = 0; tries < 400 && gs->count_of("torches") < game::GameState::MAX_TORCHES; ++tries)
        game::BuildMode::host_build(1 + tries % MEMBERS, "torch", around(6.0f, 30.0f), 0.0f);
    // The spawner's cap for four players on that night, all out at once.
    game::EnemySpawner* spawner = scene->spawner;
    const int cap = game::EnemySpawner::scaled(game::EnemySpawner::max_alive(gs->day), true, MEMBERS);
    for (int i = 0; i < cap; ++i) spawner->spawn_kind("crab", around(14.0f, 40.0f));

    received.clear();
    double member_cd = 0.0, alive = 0.0;
    int frames = 0;
    for (auto _ : st) {
        // The members' own streams arrive as the relay would hand them over.
        const auto t0 = std::chrono::steady_clock::now();
        member_cd -= DT;
        if (member_cd <= 0.0) {
            member_cd = game::NetGame::SEND_PLAYER;
            for (int c = 2; c <= MEMBERS; ++c)
                net->receive(c, msg::PLAYER, {camp + Vec3(static_cast<float>(c), 1.0f, 2.0f), 0.3, 0.0, 0, 80.0, false, 1});
        }
        ng->_process(DT);
        const auto t1 = std::chrono::steady_clock::now();
        st.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        // Nobody falls and nothing breaks in a benchmark: the strikes land, the night goes on at its
        // cap (the spawner refills what the turrets kill).
        gs->hp = 100.0;
        gs->dead = false;
        gs->game_over = false;
        for (eng::Node* n : tree.get_nodes_in_group("structures"))
            if (auto* s = dynamic_cast<game::Structure*>(n); s && s->is_alive()) s->hp = s->max_hp;
        tree.step_frame(DT);
        ++frames;
        alive += static_cast<double>(ng->creatures.enemies.size());
    }
    size_t total = 0, most = 0;
    for (const auto& [c, n] : received) {
        total += n;
        most = std::max(most, n);
    }
    const double seconds = frames * DT;
    st.counters["bytes_per_s_each_client"] = static_cast<double>(total) / (MEMBERS - 1) / seconds;
    st.counters["bytes_per_s_most"] = static_cast<double>(most) / seconds;
    st.counters["creatures_avg"] = alive / std::max(frames, 1);
    st.counters["en_bytes_per_s"] = static_cast<double>(by_type[msg::ENEMY_SNAPSHOT]) / seconds;
    st.counters["turrets"] = gs->count_of("turrets");
    st.counters["torches"] = gs->count_of("torches");
}
BENCHMARK(BM_HostReplicationFourPlayersHeaviestNight)->Unit(benchmark::kMicrosecond)->UseManualTime()->Iterations(FRAMES);

}  // namespace

BENCHMARK_MAIN();
