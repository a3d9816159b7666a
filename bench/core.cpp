/*
 * Measures the noise and random generators one call at a time, and the noise images one whole
 * picture at a time. Each benchmark builds its generator from a constant seed outside the timed
 * loop, so set-up is not counted. The per-call ones also report items per second.
 */
#include <benchmark/benchmark.h>

#include "engine/core/noise.h"
#include "engine/core/rng.h"

using eng::Noise;

namespace {

// One octave switches the fractal off altogether, giving the cost of bare noise to set against the
// layered kind.
Noise fbm(int octaves) {
    Noise n(1234);
    n.set_fractal_type(octaves == 1 ? Noise::FRACTAL_NONE : Noise::FRACTAL_FBM);
    n.set_frequency(0.022f);
    n.set_fractal_octaves(octaves);
    n.set_fractal_gain(0.4f);
    return n;
}

// One sample per iteration over a 201 x 201 walk (the island grid).
void BM_NoiseSample(benchmark::State& st) {
    Noise n = fbm(static_cast<int>(st.range(0)));
    int i = 0, j = 0;
    float acc = 0.0f;
    for (auto _ : st) {
        acc += n.get_noise_2d(i, j);
        // After i = 200 the walk returns to 0 and j moves on; after j = 200 it starts over, so the
        // points repeat every 201 * 201 = 40401 samples.
        if (++i > 200) {
            i = 0;
            j = j == 200 ? 0 : j + 1;
        }
    }
    // The sum is handed over as used, or the compiler could drop the sampling loop.
    benchmark::DoNotOptimize(acc);
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_NoiseSample)->Arg(1)->Arg(4);

void BM_NoiseRidged3(benchmark::State& st) {
    Noise n(447);
    n.set_fractal_type(Noise::FRACTAL_RIDGED);
    n.set_frequency(0.09f);
    n.set_fractal_octaves(3);
    double x = 0.0;
    float acc = 0.0f;
    // x grows without wrapping, so each sample falls on a new point: first (0, 0), then about
    // (0.731, 0.270).
    for (auto _ : st) {
        acc += n.get_noise_2d(x, x * 0.37);
        x += 0.731;
    }
    benchmark::DoNotOptimize(acc);
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_NoiseRidged3);

// The island's 512 x 512 seamless detail texture.
void BM_NoiseSeamlessImage512(benchmark::State& st) {
    Noise n(5);
    n.set_frequency(0.01f);
    n.set_fractal_octaves(4);
    // One iteration is a full image of 262144 pixels, so the time shown is per image.
    for (auto _ : st) benchmark::DoNotOptimize(n.get_image(512, 512, true, true));
}
BENCHMARK(BM_NoiseSeamlessImage512)->Unit(benchmark::kMillisecond);

void BM_NoiseNormalMap512(benchmark::State& st) {
    Noise n(900);
    n.set_frequency(0.02f);
    n.set_fractal_octaves(3);
    for (auto _ : st) benchmark::DoNotOptimize(n.get_normal_map_rgb8(512, 512, 6.0f, true));
}
BENCHMARK(BM_NoiseNormalMap512)->Unit(benchmark::kMillisecond);

void BM_RngRandi(benchmark::State& st) {
    eng::Rng rng(901);
    uint32_t acc = 0;
    for (auto _ : st) acc ^= rng.randi();
    benchmark::DoNotOptimize(acc);
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_RngRandi);

void BM_RngRandfRange(benchmark::State& st) {
    eng::Rng rng(901);
    float acc = 0.0f;
    for (auto _ : st) acc += rng.randf_range(-0.2f, 0.2f);
    benchmark::DoNotOptimize(acc);
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_RngRandfRange);

void BM_RngRandiRange(benchmark::State& st) {
    eng::Rng rng(7);
    // 64 bits wide, as draws of up to 359 could overflow a 32-bit sum after about 6 million
    // iterations.
    int64_t acc = 0;
    for (auto _ : st) acc += rng.randi_range(0, 359);
    benchmark::DoNotOptimize(acc);
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_RngRandiRange);

void BM_RngRandfn(benchmark::State& st) {
    eng::Rng rng(7);
    float acc = 0.0f;
    for (auto _ : st) acc += rng.randfn(0.0f, 1.0f);
    benchmark::DoNotOptimize(acc);
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_RngRandfn);

}  // namespace

BENCHMARK_MAIN();
