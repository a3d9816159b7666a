#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/noise.h"
#include "engine/core/rng.h"

#include "engine/physics/physics_world.h"
#include "engine/scene/scene_tree.h"
#include "game/replication/remote_player.h"
#include "game/world/island3d.h"
#include "game/world/island_map.h"

namespace {

// The island's seeded generation: every layer, the pad, biomes, tide relief and the detail texture.
void BM_IslandGenerate(benchmark::State& st) {
    int64_t seed = 1;
    for (auto _ : st) {
        game::IslandMap m;
        m.generate(seed++);
        benchmark::DoNotOptimize(m.heights.data());
    }
}
BENCHMARK(BM_IslandGenerate)->Unit(benchmark::kMillisecond);

// The whole island node as a run builds it: generation, 100 chunk meshes with their collision bodies in
// the tree's collision world, the far floor and the sea planes (the sea's two fixed normal maps are
// built once per process, before timing).
void BM_Island3DGenerate(benchmark::State& st) {
    eng::SceneTree tree;
    eng::PhysicsWorld::of(&tree);
    game::Island3D::sea_normal_map(0);
    game::Island3D::sea_normal_map(1);
    int64_t seed = 1;
    for (auto _ : st) {
        auto* island = tree.get_root()->add<game::Island3D>();
        island->generate(seed++);
        eng::PhysicsWorld::of(&tree)->flush();
        st.PauseTiming();
        tree.get_root()->remove_child(island);
        st.ResumeTiming();
    }
}
BENCHMARK(BM_Island3DGenerate)->Unit(benchmark::kMillisecond);

// Once per process: the sea's two 512 x 512 ripple normal maps.
void BM_SeaNormalMapsOnce(benchmark::State& st) {
    for (auto _ : st) {
        eng::Noise n(900);
        n.set_frequency(0.02f);
        n.set_fractal_octaves(3);
        benchmark::DoNotOptimize(n.get_normal_map_rgb8(512, 512, 6.0f, true));
        n.set_seed(901);
        n.set_frequency(0.035f);
        benchmark::DoNotOptimize(n.get_normal_map_rgb8(512, 512, 6.0f, true));
    }
}
BENCHMARK(BM_SeaNormalMapsOnce)->Unit(benchmark::kMillisecond);

// Rebuilding one chunk after a dig: mesh and collision.
void BM_Island3DRebuildChunk(benchmark::State& st) {
    eng::SceneTree tree;
    auto* island = tree.get_root()->add<game::Island3D>();
    island->generate(1);
    int c = 0;
    for (auto _ : st) {
        island->rebuild_chunk(c % 10, (c / 10) % 10);
        ++c;
    }
}
BENCHMARK(BM_Island3DRebuildChunk)->Unit(benchmark::kMicrosecond);

// The vertex data of all 100 terrain chunks.
void BM_IslandChunkArrays(benchmark::State& st) {
    game::IslandMap m;
    m.generate(1);
    for (auto _ : st)
        for (int cj = 0; cj < game::IslandMap::CHUNKS; ++cj)
            for (int ci = 0; ci < game::IslandMap::CHUNKS; ++ci) benchmark::DoNotOptimize(m.chunk_arrays(ci, cj));
}
BENCHMARK(BM_IslandChunkArrays)->Unit(benchmark::kMillisecond);

// One shovel dig on the run's island: heights, slope relaxation, the hole's stamp, the touched chunks'
// meshes and collision rebuilt, the ground cover over it updated. Each dig lands on fresh ground.
void BM_IslandDig(benchmark::State& st) {
    eng::SceneTree tree;
    eng::PhysicsWorld::of(&tree);
    auto* island = tree.get_root()->add<game::Island3D>();
    island->generate(7);
    eng::Rng rng(3);
    island->build_details(rng);
    eng::PhysicsWorld::of(&tree)->flush();
    std::vector<eng::Vec3> spots;
    for (int n = 0; spots.size() < 2000 && n < 200000; ++n) {
        const eng::Vec3 p(rng.randf_range(-120.0f, 120.0f), 0.0f, rng.randf_range(-120.0f, 120.0f));
        if (island->dig_material(p) == "sand") spots.push_back(p);
    }
    size_t k = 0;
    for (auto _ : st) {
        island->dig(spots[k++ % spots.size()], 0.32f);
        eng::PhysicsWorld::of(&tree)->flush();
    }
}
BENCHMARK(BM_IslandDig)->Unit(benchmark::kMicrosecond);

// A deep blast: 3 m at once, so the relaxation widens a funnel over several chunks.
void BM_IslandBlast(benchmark::State& st) {
    eng::SceneTree tree;
    eng::PhysicsWorld::of(&tree);
    auto* island = tree.get_root()->add<game::Island3D>();
    island->generate(7);
    eng::PhysicsWorld::of(&tree)->flush();
    eng::Rng rng(4);
    for (auto _ : st) {
        island->dig(eng::Vec3(rng.randf_range(-100.0f, 100.0f), 0.0f, rng.randf_range(-100.0f, 100.0f)), 3.0f);
        eng::PhysicsWorld::of(&tree)->flush();
    }
}
BENCHMARK(BM_IslandBlast)->Unit(benchmark::kMicrosecond);

// Grass, reeds, pebbles and flowers for a whole island.
void BM_BuildDetails(benchmark::State& st) {
    eng::SceneTree tree;
    auto* island = tree.get_root()->add<game::Island3D>();
    island->generate(7);
    for (auto _ : st) {
        eng::Rng rng(9);
        st.PauseTiming();
        island->generate(7);
        st.ResumeTiming();
        island->build_details(rng);
    }
}
BENCHMARK(BM_BuildDetails)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_IslandQueries(benchmark::State& st) {
    game::IslandMap m;
    m.generate(1);
    float x = -140.0f;
    int acc = 0;
    for (auto _ : st) {
        const eng::Vec3 p(x, 0.0f, x * 0.7f);
        acc += static_cast<int>(m.height_at(p)) + m.biome_at(p) + static_cast<int>(m.dig_material(p).size());
        x = x > 140.0f ? -140.0f : x + 0.37f;
    }
    benchmark::DoNotOptimize(acc);
}
BENCHMARK(BM_IslandQueries);

// Three other players' figures walking and swinging: one frame of following, animation and posing
// every part into each figure's mesh (what the avatars cost the CPU each frame, drawing aside).
void BM_AvatarsFrame(benchmark::State& st) {
    eng::SceneTree tree;
    std::vector<game::RemotePlayer*> figures;
    for (int i = 0; i < 3; ++i) {
        auto rp = std::make_unique<game::RemotePlayer>();
        rp->setup(i + 2, "Игрок");
        figures.push_back(rp.get());
        tree.get_root()->add_child(std::move(rp));
    }
    double t = 0.0;
    int frame = 0;
    for (auto _ : st) {
        t += 1.0 / 60.0;
        for (size_t i = 0; i < figures.size(); ++i) {
            const float k = static_cast<float>(i);
            figures[i]->apply_state(eng::Vec3(3.0f * k + 4.0f * static_cast<float>(std::sin(t)), 0.0f, 5.0f * static_cast<float>(t)),
                                    0.3f, 0.1f, static_cast<int>(i), 100.0, false, 2);
            if (frame % 40 == 0) figures[i]->play_swing(i == 0);
        }
        ++frame;
        tree.step_frame(1.0 / 60.0);
    }
}
BENCHMARK(BM_AvatarsFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
