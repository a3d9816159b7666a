#include <benchmark/benchmark.h>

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

// The vertex data of all 100 terrain chunks.
void BM_IslandChunkArrays(benchmark::State& st) {
    game::IslandMap m;
    m.generate(1);
    for (auto _ : st)
        for (int cj = 0; cj < game::IslandMap::CHUNKS; ++cj)
            for (int ci = 0; ci < game::IslandMap::CHUNKS; ++ci) benchmark::DoNotOptimize(m.chunk_arrays(ci, cj));
}
BENCHMARK(BM_IslandChunkArrays)->Unit(benchmark::kMillisecond);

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

}  // namespace

BENCHMARK_MAIN();
