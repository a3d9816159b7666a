// The game's sound: synthesising the whole bank at start-up, and the real-time ambience.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/core/rng.h"
#include "engine/scene/scene_tree.h"
#include "game/sound/sfx.h"
#include "game/sound/sound_bank.h"

using namespace game;

static void BM_BuildBank(benchmark::State& state) {
    eng::Rng rng(1);
    for (auto _ : state) {
        auto clips = SoundBank::build(rng);
        benchmark::DoNotOptimize(clips);
    }
}
BENCHMARK(BM_BuildBank)->Unit(benchmark::kMillisecond);

// One clip at a time, to find the expensive recipes.
static void BM_Clip(benchmark::State& state) {
    eng::Rng rng(1);
    const std::string& name = SoundBank::names()[static_cast<size_t>(state.range(0))];
    for (auto _ : state) benchmark::DoNotOptimize(SoundBank::synthesise(name, rng));
    state.SetLabel(name);
}
BENCHMARK(BM_Clip)->DenseRange(0, 84)->Unit(benchmark::kMicrosecond);

// Every layer sounding ("night" after "menu" levels): the worst case per frame.
static void BM_Ambience(benchmark::State& state) {
    eng::SceneTree tree;
    Sfx* sfx = tree.add_singleton<Sfx>();
    std::vector<eng::Vec2> out;
    sfx->set_ambience("menu");
    sfx->render_ambience(22050 * 3, out);
    sfx->set_ambience("night");
    sfx->render_ambience(22050 * 3, out);
    int64_t frames = 0;
    for (auto _ : state) {
        sfx->render_ambience(368, out);  // one 60 Hz frame's block
        frames += 368;
    }
    state.counters["x_realtime"] = benchmark::Counter(static_cast<double>(frames) / 22050.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Ambience);

BENCHMARK_MAIN();
