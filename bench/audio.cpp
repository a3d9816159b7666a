// Mixer throughput: 32 clip voices (mixed pitches, half of them positional) and a stereo
// generator, mixed at 48 kHz. Reported as multiples of real time; and what one 60 Hz frame of the
// device path costs with the stall reserve mixed again each frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "engine/audio/audio_player.h"
#include "engine/audio/audio_player_3d.h"
#include "engine/audio/audio_server.h"
#include "engine/scene/scene_tree.h"

using namespace eng;

// Runs `step` once an iteration with the 32 voices and the generator playing; `step` mixes one frame.
template <class Step>
static void with_voices(benchmark::State& state, Step step) {
    auto& server = AudioServer::get();
    server.reset_buses();
    server.set_mix_rate(48000);
    SceneTree tree;
    std::vector<float> noise(22050 * 2);
    uint32_t x = 1;
    for (auto& s : noise) {
        x = x * 1664525u + 1013904223u;
        s = static_cast<float>(x >> 8) / 16777216.0f - 0.5f;
    }
    auto clip = AudioClip::from_floats(noise);
    std::const_pointer_cast<AudioClip>(clip)->set_loop(0);
    for (int i = 0; i < 32; ++i) {
        AudioPlayback* p;
        if (i % 2) {
            auto* p3 = tree.get_root()->add<AudioPlayer3D>();
            p3->set_position(Vec3(std::sin(i) * 10.0f, 0.0f, std::cos(i) * 10.0f));
            p3->set_unit_size(6.0f);
            p3->set_max_distance(60.0f);
            p = p3;
        } else {
            p = tree.get_root()->add<AudioPlayer>();
        }
        p->set_stream(clip);
        p->set_bus(i % 3 ? "SFX" : "Master");
        p->set_pitch_scale(0.8f + 0.0125f * i);
        p->play(0.01f * i);
    }
    auto gen = std::make_shared<AudioGenerator>(22050.0f, 0.4f);
    auto* gp = tree.get_root()->add<AudioPlayer>();
    gp->set_generator(gen);
    gp->set_bus("Music");
    gp->play();
    std::vector<Vec2> feed;
    const int block = 800;  // a 60 Hz frame at 48 kHz
    std::vector<float> out(block * 2);
    int64_t frames = 0;
    for (auto _ : state) {
        feed.assign(static_cast<size_t>(gen->frames_available()), Vec2(0.1f, -0.1f));
        gen->push_buffer(feed);
        step(out, block);
        benchmark::DoNotOptimize(out.data());
        frames += block;
    }
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(frames) / 48000.0, benchmark::Counter::kIsRate);
}

static void BM_Mix32VoicesAndGenerator(benchmark::State& state) {
    with_voices(state, [](std::vector<float>& out, int block) { AudioServer::get().mix_into(out.data(), block); });
}
BENCHMARK(BM_Mix32VoicesAndGenerator);

// update() and the device taking the frame's worth: the live part topped up, the reserve mixed again.
static void BM_DeviceFrameWithStallReserve(benchmark::State& state) {
    auto& server = AudioServer::get();
    server.open_virtual_device(48000, 512);
    with_voices(state, [&server](std::vector<float>& out, int block) {
        server.update(1.0 / 60.0);
        server.device_pull(out.data(), block);
    });
    server.close_device();
}
BENCHMARK(BM_DeviceFrameWithStallReserve)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
