#pragma once
#include <future>
#include <utility>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_generator.h"
#include "engine/audio/audio_player.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/scene/node.h"
#include "game/core/services.h"
#include "game/sound/sound_bank.h"

namespace game {

// The game's one sound service: the synthesised bank, a rotating pool of flat players, positional
// one-shots in the world, and the real-time ambience (surf, chord pad with plucks, crickets) streamed
// into a generator on "Music". A singleton above the scenes; runs while paused.
class Sfx : public eng::Node, public SoundLink {
public:
    // Builds the bank on a worker thread from a copy of the global random source, so start-up can do
    // other work meanwhile; the next Sfx to enter a tree takes it and moves the source on exactly as if
    // it had built the bank itself. Until then nothing may draw on the global source.
    static void start_build();
    static constexpr double RATE = 22050.0;
    static constexpr double CHORD_LEN = 7.0;
    static constexpr int POOL_SIZE = 10;
    static constexpr double CHORDS[4][3] = {
        {220.0, 261.63, 329.63}, {174.61, 220.0, 261.63}, {261.63, 329.63, 392.0}, {196.0, 246.94, 293.66}};

    Sfx();
    ~Sfx() override;
    static Sfx* get() { return dynamic_cast<Sfx*>(SoundLink::get()); }

    // Flat, on the next pool player. Rate = pitch × (1 + u), u uniform in [-pitch_rand, pitch_rand].
    void play(const std::string& sound_name, float volume_db = 0.0f, float pitch_rand = 0.08f, float pitch = 1.0f);
    void play_sound(const std::string& sound_name, float volume_db, float pitch_rand) override {
        play(sound_name, volume_db, pitch_rand);
    }
    // Once from a world position, on a positional player made for the call under the run's world
    // node (`world` of GameState) and freed when it ends; nothing without a world.
    void play_at(const std::string& sound_name, const eng::Vec3& pos, float volume_db = 0.0f, float pitch_rand = 0.08f);
    // The clip itself, for callers' own players; null when the bank lacks the name.
    std::shared_ptr<const eng::AudioClip> get_stream(const std::string& sound_name) const;
    // "menu", "game", "night"; any other word fades the ambience out.
    void set_ambience(const std::string& mode);

    // The two crickets at ambience time t (A for the left, B for the right), before their level.
    static eng::Vec2 crickets(double t);
    // Renders `frames` stereo frames of ambience into `out`, advancing the clock and every layer.
    void render_ambience(int frames, std::vector<eng::Vec2>& out);

    // Read-outs for the debug overlay, tests and benchmarks.
    size_t sound_count() const { return _sounds.size(); }
    int pool_index() const { return _pool_i; }
    eng::AudioPlayer* pool_player(int i) const { return (i >= 0 && i < POOL_SIZE) ? _pool[static_cast<size_t>(i)] : nullptr; }
    eng::AudioPlayer* ambience_player() const { return _amb_player; }
    eng::AudioGenerator* ambience_playback() const { return _pb; }
    double ambience_time() const { return _t; }
    eng::Vec3 ambience_levels() const { return {static_cast<float>(_pad_vol), static_cast<float>(_wave_vol), static_cast<float>(_cr_vol)}; }
    eng::Vec3 ambience_targets() const { return {static_cast<float>(_pad_target), static_cast<float>(_wave_target), static_cast<float>(_cr_target)}; }
    double next_pluck_time() const { return _next_pluck; }

    void _enter_tree() override;
    void _process(double delta) override;

private:
    void _build_sounds();
    // A bank being built by start_build, with where it leaves the random source.
    static std::future<std::pair<SoundBank::Clips, uint64_t>>& _prebuilt();
    void _choose_pluck();

    SoundBank::Clips _sounds;
    std::array<eng::AudioPlayer*, POOL_SIZE> _pool{};
    int _pool_i = 0;
    eng::AudioPlayer* _amb_player = nullptr;
    eng::AudioGenerator* _pb = nullptr;
    double _t = 0.0;
    double _brown_l = 0.0, _brown_r = 0.0;
    double _lp_l = 0.0, _lp_r = 0.0;
    double _pad_vol = 0.0, _pad_target = 0.0;
    double _wave_vol = 0.0, _wave_target = 0.0;
    double _pluck_f = 0.0;
    double _pluck_t0 = -10.0;
    double _next_pluck = 1.0;
    double _cr_vol = 0.0, _cr_target = 0.0;

    std::shared_ptr<eng::AudioGenerator> _generator;
    std::vector<eng::Vec2> _block;
    bool _started = false;
};

}  // namespace game
