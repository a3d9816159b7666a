/*
 * Drives the one shared AudioServer by hand: a test sets up players, mixes a fixed number of
 * stereo frames and checks the samples, so frame counts stand for time at 48 kHz. Most tests mix
 * directly through pull(), while the stall tests go through a virtual device, where update()
 * supplies the sound and device_pull() plays it. The server outlives each test, so the fixtures
 * put its buses, rate and device back in order. Players live in the fixture's SceneTree, and one
 * passed to queue_free() is gone after the next step_frame().
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cmath>
#include <functional>
#include <thread>

#include "audio_test_util.h"
#include "engine/audio/audio_generator.h"
#include "engine/audio/audio_player.h"
#include "engine/audio/audio_player_3d.h"
#include "engine/audio/audio_ring.h"
#include "engine/audio/audio_server.h"
#include "engine/scene/scene_tree.h"

using namespace eng;
using namespace audio_test;

namespace {

// Gives each test default buses, a 48 kHz mix and its own scene tree. The rate can't be changed
// while a device is open, so a test that opens one must close it again or the next SetUp fails.
class Audio : public ::testing::Test {
protected:
    void SetUp() override {
        AudioServer::get().reset_buses();
        ASSERT_TRUE(AudioServer::get().set_mix_rate(48000));
    }
    void TearDown() override { AudioServer::get().reset_buses(); }
    SceneTree tree;
};

// Samples are interleaved left, right, and `from` counts frames, not samples: channel 1 from frame
// 512 starts at index 1025. Tests use `from` to skip the part where a gain or a cut sound is still
// gliding.
float peak(const std::vector<float>& s, int channel, size_t from = 0) {
    float p = 0.0f;
    for (size_t i = from * 2 + static_cast<size_t>(channel); i < s.size(); i += 2) p = std::max(p, std::fabs(s[i]));
    return p;
}

}  // namespace

TEST_F(Audio, ClipConversionLimitsAndTruncates) {
    // Full scale is 32000, not 32767, and the fraction is dropped towards zero: 0.99999 * 32000 =
    // 31999.68 gives 31999, and -0.32 gives 0. Input beyond 1 is limited first.
    struct Case { float in; int16_t out; } cases[] = {{1.3f, 32000}, {-1.3f, -32000}, {0.99999f, 31999}, {-0.00001f, 0}, {0.5f, 16000}};
    for (auto c : cases) EXPECT_EQ(AudioClip::to_sample(c.in), c.out) << c.in;
    AudioClip clip(std::vector<int16_t>(100, 1));
    // A refused loop must leave the clip as it was: an end before the start or past the 100
    // samples returns false and sets nothing. With no end given, the loop runs to the clip's
    // length.
    EXPECT_FALSE(clip.set_loop(50, 40));
    EXPECT_FALSE(clip.set_loop(0, 101));
    EXPECT_FALSE(clip.has_loop());
    EXPECT_TRUE(clip.set_loop(30));
    EXPECT_EQ(clip.loop_end(), 100);
}

TEST_F(Audio, PitchScalesDurationAndFrequency) {
    struct Case { float pitch; double seconds; double hz; } cases[] = {{1.0f, 0.5, 440.0}, {2.0f, 0.25, 880.0}, {0.5f, 1.0, 220.0}};
    auto clip = sine_clip(440.0, 0.5);
    for (auto c : cases) {
        auto* p = tree.get_root()->add<AudioPlayer>();
        p->set_stream(clip);
        p->set_pitch_scale(c.pitch);
        int finished = 0;
        p->finished.connect([&] { ++finished; });
        p->play();
        std::vector<float> all;
        int frames = 0;
        // The limit of four seconds keeps a player that never finishes from hanging the test.
        while (p->is_playing() && frames < 48000 * 4) {
            auto block = pull(480);
            all.insert(all.end(), block.begin(), block.end());
            frames += 480;
        }
        EXPECT_EQ(finished, 1);
        // The clip ends within the last block.
        EXPECT_NEAR(frames / 48000.0, c.seconds, 0.011) << c.pitch;
        int crossings = 0;
        // The last ten frames are left out so that the clip's end can't add a crossing.
        size_t active = static_cast<size_t>(c.seconds * 48000.0) - 10;
        // A sine changes sign twice a cycle, so half the crossings over the time is the frequency.
        // At pitch 1, about 440 crossings in half a second give 440 / 2 / 0.5 = 440 Hz.
        for (size_t i = 1; i < active; ++i) crossings += (all[2 * (i - 1)] < 0.0f) != (all[2 * i] < 0.0f);
        double hz = crossings / 2.0 / (active / 48000.0);
        EXPECT_NEAR(hz, c.hz, c.hz * 0.01) << c.pitch;
        // The player must be gone before the next case, since every voice in the tree goes into
        // the same mix.
        p->queue_free();
        tree.step_frame(0.0);
    }
}

TEST_F(Audio, BusLevelsAndMute) {
    auto clip = flat_clip(1.0, 0.4f);  // +6 dB of it stays under the master's limiter
    auto* p = tree.get_root()->add<AudioPlayer>();
    p->set_stream(clip);
    p->set_bus("SFX");
    p->play();
    // Later levels are compared with this one rather than with 0.4, because a clip's sample comes
    // back as 12800 / 32768, about 0.39.
    float base = peak(pull(1024), 0, 512);
    ASSERT_GT(base, 0.35f);
    // A level in dB becomes a factor of 10^(dB / 20), so -6 dB is 0.5012 and +6 dB is 1.9953. SFX
    // sends to Master, so either bus scales this player; the Music case shows that a bus off its
    // path does not.
    struct Case { const char* bus; float db; bool mute; float ratio; } cases[] = {
        {"SFX", -6.0f, false, 0.5012f}, {"Master", -6.0f, false, 0.5012f}, {"SFX", 0.0f, true, 0.0f},
        {"Master", 0.0f, true, 0.0f}, {"Music", -20.0f, false, 1.0f}, {"SFX", 6.0f, false, 1.9953f}};
    auto& s = AudioServer::get();
    for (auto c : cases) {
        s.reset_buses();
        EXPECT_TRUE(s.set_bus_volume_db(c.bus, c.db));
        EXPECT_TRUE(s.set_bus_mute(c.bus, c.mute));
        p->play();
        pull(512);  // gain glide
        auto out = pull(1024);
        EXPECT_NEAR(peak(out, 0) / base, c.ratio, 0.01) << c.bus << " " << c.db;
        EXPECT_NEAR(peak(out, 1) / base, c.ratio, 0.01) << c.bus << " " << c.db;
    }
    // The player's own level multiplies in.
    s.reset_buses();
    p->set_volume_db(-6.0f);
    p->play();
    EXPECT_NEAR(peak(pull(1024), 0, 512) / base, 0.5012f, 0.01);
}

// Ten loud voices at once sum past full scale: the master holds the mix under it, loud still, and a
// quiet sound after them comes back untouched once the limiter has let go.
TEST_F(Audio, ManyLoudVoicesStayUnderFullScale) {
    std::vector<AudioPlayer*> loud;
    for (int i = 0; i < 10; ++i) {
        auto* p = tree.get_root()->add<AudioPlayer>();
        // The different pitches keep the voices from staying in step. Their peaks could add up to
        // nearly 9 times full scale, far more than the limiter may let through.
        p->set_stream(sine_clip(200.0 + 37.0 * i, 0.5, 0.9f));
        p->play();
        loud.push_back(p);
    }
    auto out = pull(24000);
    EXPECT_LE(std::max(peak(out, 0), peak(out, 1)), 0.95f);
    // Only the second half is checked for loudness, after the limiter has had a quarter of a
    // second to settle; the upper bound above holds from the first frame.
    EXPECT_GT(peak(out, 0, 12000), 0.9f);
    for (AudioPlayer* p : loud) p->stop();
    pull(48000);
    auto* quiet = tree.get_root()->add<AudioPlayer>();
    quiet->set_stream(flat_clip(0.5, 0.3f));
    quiet->play();
    auto after = pull(4800);
    // 0.3 is stored as 9600 and read back over 32768, about 0.293. The comparison starts at sample
    // 0, so it also shows that a fresh sound begins at full level, with no fade in.
    const float level = AudioClip::to_sample(0.3f) / 32768.0f;
    for (size_t i = 0; i < after.size(); ++i) ASSERT_FLOAT_EQ(after[i], level) << i;
}

// Cutting a sound short never clicks: what was heard fades out over a few milliseconds, whatever cut it.
TEST_F(Audio, SoundsCutShortFadeOut) {
    // Silent for its first 10 ms, then at half scale: a restart lands in the silence.
    std::vector<float> shape(11025, 0.5f);
    // The clip runs at 22050 Hz, so these 220 samples last about 479 mixed frames. The 400 frames
    // pulled after a restart therefore stay inside the silence, and what is heard there is only
    // the fading old sound.
    std::fill(shape.begin(), shape.begin() + 220, 0.0f);
    auto clip = AudioClip::from_floats(shape);
    struct Case {
        const char* name;
        std::function<void(AudioPlayer*)> cut;
    };
    // After each cut the player itself adds nothing audible: it is stopped, in its silent start,
    // on a silent clip or destroyed. All that remains is the fade, which the server must finish
    // even when the player no longer exists.
    const Case cases[] = {{"stop", [](AudioPlayer* p) { p->stop(); }},
                          {"restart", [](AudioPlayer* p) { p->play(); }},
                          {"another stream", [&](AudioPlayer* p) { p->set_stream(flat_clip(0.5, 0.0f)); }},
                          {"freed", [&](AudioPlayer* p) {
                               p->queue_free();
                               tree.step_frame(0.0);
                           }}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* p = tree.get_root()->add<AudioPlayer>();
        p->set_stream(clip);
        // Starting at 0.2 s lands in the loud part, so there is something to cut.
        p->play(0.2f);
        float before = pull(1024).back();
        ASSERT_GT(before, 0.45f);
        c.cut(p);
        auto after = pull(400);
        // The first step is measured against the last sample heard before the cut, where a click
        // would sit. Dropping from 0.49 with steps below 0.01 takes at least 49 frames, about 1
        // ms.
        float step = std::fabs(after[0] - before);
        for (size_t i = 2; i < after.size(); i += 2) step = std::max(step, std::fabs(after[i] - after[i - 2]));
        EXPECT_LT(step, 0.01f);
        EXPECT_NEAR(after[2 * 300], 0.0f, 1e-4f) << "silent within 6 ms";
        EXPECT_EQ(AudioServer::get().tails_fading(), 0);
        // In the freed case step_frame() has already destroyed the node, so p must not be touched
        // again.
        if (std::string(c.name) != "freed") p->queue_free();
        tree.step_frame(0.0);
    }
}

TEST_F(Audio, BusTableByNameAndIndex) {
    auto& s = AudioServer::get();
    // After a reset the table holds Master at index 0, SFX and Music. Unknown names and indices
    // out of range are refused, not created.
    EXPECT_EQ(s.get_bus_count(), 3);
    EXPECT_EQ(s.get_bus_index("Master"), 0);
    EXPECT_EQ(s.get_bus_send(s.get_bus_index("SFX")), "Master");
    EXPECT_EQ(s.get_bus_index("Nope"), -1);
    EXPECT_FALSE(s.set_bus_volume_db("Nope", -3.0f));
    EXPECT_FALSE(s.set_bus_volume_db(7, -3.0f));
    int voice = s.add_bus("Voice", "SFX");
    EXPECT_EQ(voice, 3);
    // Adding a name that exists returns its index instead of making a second bus.
    EXPECT_EQ(s.add_bus("Voice"), 3);
    EXPECT_TRUE(s.set_bus_volume_db(voice, -3.0f));
    EXPECT_FLOAT_EQ(s.get_bus_volume_db("Voice"), -3.0f);
    EXPECT_FALSE(s.set_bus_send(s.get_bus_index("SFX"), "Voice"));  // a cycle
    EXPECT_FALSE(s.set_bus_send(0, "SFX"));                          // Master sends nowhere
}

TEST_F(Audio, PositionalFallOffAndPan) {
    auto clip = flat_clip(2.0, 0.5f);
    auto* flat = tree.get_root()->add<AudioPlayer>();
    flat->set_stream(clip);
    flat->play();
    float base = peak(pull(1024), 0, 512);
    // Stopped so that it doesn't add to the positional player measured against it.
    flat->stop();
    auto* p = tree.get_root()->add<AudioPlayer3D>();
    p->set_stream(clip);
    p->set_unit_size(6.0f);
    p->set_max_distance(60.0f);
    // Gain is full up to the unit size of 6, then unit size over distance: 6 / 12 = 0.5 and 6 / 24
    // = 0.25. Past the maximum distance of 60 it is cut to zero, though at 59 it is still 6 / 59,
    // about 0.1.
    struct Case { float dist; float gain; } cases[] = {{0.0f, 1.0f}, {3.0f, 1.0f}, {6.0f, 1.0f}, {12.0f, 0.5f}, {24.0f, 0.25f}, {59.0f, 6.0f / 59.0f}, {61.0f, 0.0f}};
    for (auto c : cases) {
        p->set_position(Vec3(0, 0, -c.dist));  // straight ahead: both ears alike
        p->play();
        auto out = pull(1024);  // from 512 on: the sound the restart cut short has faded
        EXPECT_NEAR(peak(out, 0, 512) / base, c.gain, 0.01) << c.dist;
        EXPECT_NEAR(peak(out, 1, 512) / base, c.gain, 0.01) << c.dist;
    }
    // To the right of the listener; turning the listener round swaps the ears.
    p->set_position(Vec3(6, 0, 0));
    p->play();
    auto right = pull(1024);
    EXPECT_GT(peak(right, 1, 512), 2.0f * peak(right, 0, 512));
    // Half a turn about Y leaves the source at world +X on the listener's left. The distance is
    // unchanged, so only the pan can account for the swapped levels.
    AudioServer::get().set_listener(Transform3D(Basis::from_euler(Vec3(0, PI, 0)), Vec3(0)));
    p->play();
    auto turned = pull(1024);
    EXPECT_GT(peak(turned, 0, 512), 2.0f * peak(turned, 1, 512));
}

TEST_F(Audio, LoopPlaysOnOneShotFinishesOnce) {
    // 0.1 s of 440 Hz is 44 whole cycles, so the clip's end meets its start at the same phase.
    auto loop = sine_clip(440.0, 0.1);
    ASSERT_TRUE(std::const_pointer_cast<AudioClip>(loop)->set_loop(0));
    auto* a = tree.get_root()->add<AudioPlayer>();
    a->set_stream(loop);
    auto* b = tree.get_root()->add<AudioPlayer>();
    b->set_stream(sine_clip(440.0, 0.1));
    int fa = 0, fb = 0;
    a->finished.connect([&] { ++fa; });
    b->finished.connect([&] { ++fb; });
    a->play();
    b->play();
    std::vector<float> out;
    for (int i = 0; i < 100; ++i) out = pull(480);  // 1 s, ten loops
    EXPECT_TRUE(a->is_playing());
    EXPECT_FALSE(b->is_playing());
    EXPECT_EQ(fa, 0);
    EXPECT_EQ(fb, 1);
    EXPECT_GT(peak(out, 0), 0.4f);
    // A 440 Hz sine loops seamlessly over 0.1 s: no step larger than the sine's own slope.
    float max_step = 0.0f;
    for (int i = 0; i < 20; ++i) {
        auto blk = pull(480);
        for (size_t j = 2; j < blk.size(); j += 2) max_step = std::max(max_step, std::fabs(blk[j] - blk[j - 2]));
    }
    // The steepest step of this sine is about 0.0288 a frame, and the allowance of five percent
    // makes the limit about 0.0302.
    EXPECT_LT(max_step, 0.5f * 2.0f * PI * 440.0f / 48000.0f * 1.05f);
}

TEST_F(Audio, GeneratorReportsFreeFramesAndPlaysWhatWasPushed) {
    auto gen = std::make_shared<AudioGenerator>(22050.0f, 0.4f);
    // Capacity is rate times length: 22050 * 0.4 = 8820 frames. Pushing 2205 leaves 6615 free, so
    // the block of 8000 below is refused whole and the free count stays put.
    EXPECT_EQ(gen->capacity(), 8820);
    EXPECT_EQ(gen->frames_available(), 8820);
    std::vector<Vec2> block(2205, Vec2(0.25f, -0.5f));
    EXPECT_TRUE(gen->push_buffer(block));
    EXPECT_EQ(gen->frames_available(), 8820 - 2205);
    EXPECT_FALSE(gen->push_buffer(std::vector<Vec2>(8000, Vec2(1.0f))));  // all or nothing
    EXPECT_EQ(gen->frames_available(), 8820 - 2205);

    auto* p = tree.get_root()->add<AudioPlayer>();
    p->set_generator(gen);
    p->set_bus("Music");
    p->play();
    ASSERT_EQ(p->get_stream_playback(), gen.get());
    auto out = pull(2400);  // 0.05 s: 1102.5 source frames
    EXPECT_NEAR(gen->frames_available(), 8820 - 2205 + 1102, 2);
    // Generator frames are floats and reach the mix at exactly the pushed values, unlike clips,
    // which pass through 16-bit samples. The first eight output frames are not checked.
    for (size_t i = 8; i < out.size() / 2; ++i) {
        ASSERT_FLOAT_EQ(out[2 * i], 0.25f) << i;
        ASSERT_FLOAT_EQ(out[2 * i + 1], -0.5f) << i;
    }
    pull(48000 / 10);  // past the pushed 0.1 s: silence, counted
    auto dry = pull(480);
    EXPECT_EQ(peak(dry, 0), 0.0f);
    EXPECT_GT(gen->underruns(), 0u);
    EXPECT_EQ(gen->frames_available(), 8820);
    // Running dry doesn't end a generator's player as the end of a clip would; it stays playing,
    // ready for more frames.
    EXPECT_TRUE(p->is_playing());
}

TEST_F(Audio, PauseHoldsPlayersOfPausableNodes) {
    auto clip = flat_clip(1.0);
    auto* always = tree.get_root()->add<Node>();
    always->set_process_mode(ProcessMode::ALWAYS);
    // Each pull of 4800 frames is 0.1 s. The held players stay at 0.1 through the pause and then
    // go on from there to 0.2, while those under the ALWAYS node are at 0.2 already.
    AudioPlayback* held[] = {tree.get_root()->add<AudioPlayer3D>(), tree.get_root()->add<AudioPlayer>()};
    AudioPlayback* going[] = {always->add<AudioPlayer3D>(), always->add<AudioPlayer>()};  // inherit ALWAYS
    for (auto* p : {held[0], held[1], going[0], going[1]}) {
        p->set_stream(clip);
        p->play();
    }
    pull(4800);
    tree.set_pause(true);
    pull(4800);
    for (auto* p : held) EXPECT_NEAR(p->get_playback_position(), 0.1, 0.001);
    for (auto* p : going) EXPECT_NEAR(p->get_playback_position(), 0.2, 0.001);
    tree.set_pause(false);
    pull(4800);
    for (auto* p : held) EXPECT_NEAR(p->get_playback_position(), 0.2, 0.001);
}

// Pausing and going on glide like any cut: no step at either end.
TEST_F(Audio, PauseAndResumeGlide) {
    auto* p = tree.get_root()->add<AudioPlayer>();
    p->set_stream(flat_clip(1.0, 0.5f));
    p->play();
    const float level = pull(1024).back();
    ASSERT_GT(level, 0.45f);
    struct Case {
        bool pause;
        float settles_at;
    };
    // The cases depend on their order, since the second resumes what the first paused. Each starts
    // from where the one before settled: full level, then silence.
    for (const Case c : {Case{true, 0.0f}, Case{false, level}}) {
        SCOPED_TRACE(c.pause ? "pause" : "going on");
        tree.set_pause(c.pause);
        auto out = pull(400);
        float step = std::fabs(out[0] - (c.pause ? level : 0.0f));
        for (size_t i = 2; i < out.size(); i += 2) step = std::max(step, std::fabs(out[i] - out[i - 2]));
        EXPECT_LT(step, 0.01f);
        EXPECT_NEAR(out[2 * 300], c.settles_at, 1e-4f);
    }
}

TEST_F(Audio, PlayersRegisterWhileInTree) {
    auto& s = AudioServer::get();
    int before = s.voice_count();
    auto node = std::make_unique<AudioPlayer>();
    AudioPlayer* raw = node.get();
    raw->set_stream(flat_clip(0.5));
    raw->play();
    // Being in the tree is what registers a voice; play() on a loose node does not. Removing the
    // node takes the voice out again, and so does freeing it.
    EXPECT_EQ(s.voice_count(), before);
    tree.get_root()->add_child(std::move(node));
    EXPECT_EQ(s.voice_count(), before + 1);
    auto back = tree.get_root()->remove_child(raw);
    EXPECT_EQ(s.voice_count(), before);
    tree.get_root()->add_child(std::move(back));
    raw->queue_free();
    tree.step_frame(0.0);
    EXPECT_EQ(s.voice_count(), before);
    pull(256);  // nothing dangles
}

TEST_F(Audio, HeadlessUpdateAdvancesVoices) {
    auto* p = tree.get_root()->add<AudioPlayer>();
    p->set_stream(flat_clip(0.1));
    int done = 0;
    p->finished.connect([&] { ++done; });
    p->play();
    // With no device open, update() still moves the voices on by the time it is given. Ten frames
    // of 1/60 s are 0.167 s, past the end of the 0.1 s clip.
    for (int i = 0; i < 10; ++i) AudioServer::get().update(1.0 / 60.0);
    EXPECT_EQ(done, 1);
}

// The game's frames and a sound device draining the ring in periods, both driven by the test.
class StallTest : public Audio {
protected:
    static constexpr int RATE = 48000, PERIOD = 512;
    // The base goes first because it sets the mix rate, which an open device would block; TearDown
    // closes the device first for the same reason. The underrun counter isn't reset, so tests look
    // at its growth from here.
    void SetUp() override {
        Audio::SetUp();
        ASSERT_TRUE(AudioServer::get().open_virtual_device(RATE, PERIOD));
        underruns_before = AudioServer::get().underrun_frames();
    }
    void TearDown() override {
        AudioServer::get().close_device();
        Audio::TearDown();
    }
    // The device plays `seconds` of sound, a period at a time.
    void device(double seconds) {
        // A frame of 1/60 s is 800 sound frames, pulled as 512 and then 288.
        for (int left = static_cast<int>(seconds * RATE); left > 0; left -= PERIOD) {
            float buf[2 * PERIOD];
            int k = std::min(left, PERIOD);
            AudioServer::get().device_pull(buf, k);
            heard.insert(heard.end(), buf, buf + 2 * k);
        }
    }
    // One game frame of `seconds`: the mixer runs, then the device plays for as long.
    void frame(double seconds, const std::function<void()>& during = nullptr) {
        // Runs before update() so that a play() or a generator refill takes part in this same
        // frame's mix.
        if (during) during();
        AudioServer::get().update(seconds);
        device(seconds);
    }
    // Left channel only. The start is at least frame 1, as each sample is compared with the one a
    // frame earlier.
    float max_step(size_t from_frame) const {
        float m = 0.0f;
        for (size_t i = std::max<size_t>(from_frame, 1) * 2; i < heard.size(); i += 2)
            m = std::max(m, std::fabs(heard[i] - heard[i - 2]));
        return m;
    }
    std::vector<float> heard;
    uint64_t underruns_before = 0;
};

TEST_F(StallTest, SoundGoesOnThroughAQuarterSecondFrame) {
    // A 440 Hz sine at 0.5: the largest step between two samples is its slope.
    const float slope = 0.5f * 2.0f * PI * 440.0f / RATE;
    struct Case {
        const char* name;
        bool generator;
    };
    const Case cases[] = {{"looping clip", false}, {"generator kept full by its owner", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        AudioServer::get().close_device();  // an empty ring: nothing of the case before
        ASSERT_TRUE(AudioServer::get().open_virtual_device(RATE, PERIOD));
        auto* p = tree.get_root()->add<AudioPlayer>();
        std::shared_ptr<AudioGenerator> gen;
        double phase = 0.0;
        // The block is exactly the free space, because a push that doesn't fit is refused whole.
        // The phase carries over from block to block, so any jump in the output comes from the
        // mixing and not from the source.
        auto feed = [&] {  // what the owner does each frame: top the generator up
            std::vector<Vec2> block(static_cast<size_t>(gen->frames_available()));
            for (auto& f : block) {
                float v = 0.5f * static_cast<float>(std::sin(phase));
                f = Vec2(v, v);
                phase += 2.0 * PI * 440.0 / 22050.0;
            }
            gen->push_buffer(block);
        };
        if (c.generator) {
            gen = std::make_shared<AudioGenerator>(22050.0f, 0.4f);
            p->set_generator(gen);
            feed();
        } else {
            auto loop = sine_clip(440.0, 0.1);
            ASSERT_TRUE(std::const_pointer_cast<AudioClip>(loop)->set_loop(0));
            p->set_stream(loop);
        }
        p->play();
        auto each = [&] {
            if (gen) feed();
        };
        for (int i = 0; i < 30; ++i) frame(1.0 / 60.0, each);
        const size_t before_stall = heard.size() / 2;
        // No update() runs here, so all of this sound must already be waiting for the device.
        device(0.25);  // the main thread is busy for a quarter of a second
        for (int i = 0; i < 30; ++i) frame(1.0 / 60.0, each);
        EXPECT_EQ(AudioServer::get().underrun_frames() - underruns_before, 0u);
        EXPECT_GT(peak(heard, 0, before_stall), 0.45f);
        // Continuous: no gap and no jump where the reserve began or where the mix took over again.
        EXPECT_LT(max_step(100), slope * 1.1f);
        p->queue_free();
        tree.step_frame(0.0);
    }
}

TEST_F(StallTest, NewSoundsStillStartWithinTheLivePart) {
    for (int i = 0; i < 10; ++i) frame(1.0 / 60.0);
    device(0.25);
    for (int i = 0; i < 10; ++i) frame(1.0 / 60.0);
    auto* p = tree.get_root()->add<AudioPlayer>();
    p->set_stream(flat_clip(0.1));
    int finished = 0;
    p->finished.connect([&] { ++finished; });
    const size_t asked = heard.size() / 2;
    frame(1.0 / 60.0, [&] { p->play(); });
    // The mixer has worked ahead past the end of this 0.1 s clip, but `finished` must wait until
    // the live mix gets there.
    EXPECT_EQ(finished, 0) << "its end lies in the reserve, not yet played for real";
    for (int i = 0; i < 30; ++i) frame(1.0 / 60.0);
    size_t onset = asked;
    while (onset < heard.size() / 2 && std::fabs(heard[2 * onset]) < 0.25f) ++onset;
    // The sound may start at most 2400 + 512 frames after it was asked for, about 61 ms, even
    // though far more than that is held ready against stalls.
    EXPECT_LE(onset - asked, static_cast<size_t>(RATE / 20 + PERIOD));
    EXPECT_EQ(finished, 1);
}

// A stall longer than the reserve runs the ring dry: the output glides down to silence and back up
// instead of dropping and jumping back.
TEST_F(StallTest, ARunDryGlidesOutAndIn) {
    auto loop = flat_clip(0.1, 0.5f);
    ASSERT_TRUE(std::const_pointer_cast<AudioClip>(loop)->set_loop(0));
    auto* p = tree.get_root()->add<AudioPlayer>();
    p->set_stream(loop);
    p->play();
    for (int i = 0; i < 30; ++i) frame(1.0 / 60.0);
    const size_t stall = heard.size() / 2;
    // Long enough to empty the reserve: the quarter second above passes without an underrun, while
    // here the output must be silent half a second in.
    device(0.6);
    for (int i = 0; i < 30; ++i) frame(1.0 / 60.0);
    EXPECT_GT(AudioServer::get().underrun_frames() - underruns_before, 0u);
    EXPECT_LT(max_step(10), 0.05f);
    EXPECT_LT(std::fabs(heard[2 * (stall + RATE / 2)]), 1e-4f) << "silent while dry";
    EXPECT_GT(heard.back(), 0.45f) << "back at full level";
}

TEST(AudioRingTest, StreamsAcrossThreadsInOrder) {
    // Blocks of 100 written and up to 64 read don't divide 256 evenly, so blocks get split at the
    // ring's end. The right channel carries the negated count, which would show swapped channels,
    // and counts up to 200000 are exact in a float.
    AudioRing ring(256);
    constexpr int TOTAL = 200000;
    std::atomic<bool> ok{true};
    std::thread consumer([&] {
        float buf[2 * 64];
        int next = 0;
        while (next < TOTAL) {
            size_t n = ring.read(buf, 64);
            for (size_t i = 0; i < n; ++i, ++next)
                if (buf[2 * i] != static_cast<float>(next) || buf[2 * i + 1] != -static_cast<float>(next)) ok = false;
        }
    });
    int sent = 0;
    float block[2 * 100];
    while (sent < TOTAL) {
        int n = std::min(100, TOTAL - sent);
        for (int i = 0; i < n; ++i) {
            block[2 * i] = static_cast<float>(sent + i);
            block[2 * i + 1] = -static_cast<float>(sent + i);
        }
        // write() may take fewer frames than offered. Only those count as sent, and the next block
        // is rebuilt from there, so nothing is skipped or repeated.
        sent += static_cast<int>(ring.write(block, static_cast<size_t>(n)));
    }
    consumer.join();
    EXPECT_TRUE(ok);
}

TEST(AudioDevice, FallsBackToDummyDriver) {
    auto& s = AudioServer::get();
    ::setenv("SDL_AUDIODRIVER", "no_such_driver", 1);  // a machine whose configured output is missing
    ASSERT_TRUE(s.open_device());
    EXPECT_EQ(s.driver_name(), "dummy");
    EXPECT_TRUE(s.has_device());
    EXPECT_GT(s.get_mix_rate(), 0);
    // The rate is fixed while a device is open.
    EXPECT_FALSE(s.set_mix_rate(22050));
    s.update(1.0 / 60.0);
    EXPECT_GT(s.frames_mixed(), 0u);
    s.close_device();
    EXPECT_FALSE(s.has_device());
}
