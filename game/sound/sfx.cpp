/*
 * Plays clips from the synthesised bank and renders the ambience sample by sample. Entering the
 * tree creates the players, takes or builds the clips and starts the generator; until then a play
 * request finds no clip. On each process step the generator's free space is filled with one
 * rendered block. Changing the mode moves only target levels, which the renderer approaches
 * gradually. The sample clock _t times chords, plucks and crickets, while pitch variation, plucks
 * and surf noise share the global random source.
 */
#include "game/sound/sfx.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_player_3d.h"
#include "engine/core/rng.h"
#include "game/core/run_links.h"

namespace game {


namespace {
inline double sin_cycles(double c) { return SoundBank::sin_cycles(c); }
inline double sin_rad(double x) { return SoundBank::sin_rad(x); }
// x modulo m for x >= 0, without fmod's cost.
inline double mod_pos(double x, double m) { return x - m * static_cast<double>(static_cast<int64_t>(x / m)); }
// Eases from 0 to 1 with zero slope at both ends: smooth(0.78, 1.0, 0.89) has u = 0.5 and gives
// 0.5. When a equals b an early return comes before the division.
inline double smooth(double a, double b, double x) {
    if (x <= a) return 0.0;
    if (x >= b) return 1.0;
    double u = (x - a) / (b - a);
    return u * u * (3.0 - 2.0 * u);
}
inline float noise() { return eng::Rng::global().randf() * 2.0f - 1.0f; }
}  // namespace

Sfx::Sfx() : eng::Node("Sfx") {}

Sfx::~Sfx() = default;

void Sfx::_enter_tree() {
    // Entering a tree again must not add a second pool or rebuild the bank, so the flag is never
    // cleared.
    if (_started) return;
    _started = true;
    set_process_mode(eng::ProcessMode::ALWAYS);
    for (int i = 0; i < POOL_SIZE; ++i) {
        auto* p = add<eng::AudioPlayer>("Pool" + std::to_string(i));
        p->set_bus("SFX");
        _pool[static_cast<size_t>(i)] = p;
    }
    _build_sounds();
    _generator = std::make_shared<eng::AudioGenerator>(static_cast<float>(RATE), 0.4f);
    _amb_player = add<eng::AudioPlayer>("Ambience");
    _amb_player->set_generator(_generator);
    _amb_player->set_bus("Music");
    _amb_player->play();
    _pb = _amb_player->get_stream_playback();
}

std::future<std::pair<SoundBank::Clips, uint64_t>>& Sfx::_prebuilt() {
    static std::future<std::pair<SoundBank::Clips, uint64_t>> f;
    return f;
}

void Sfx::start_build() {
    if (_prebuilt().valid()) return;
    // The capture copies the global source on the calling thread, before the worker starts, so the
    // two never share a generator. The final state travels back with the clips.
    _prebuilt() = std::async(std::launch::async, [rng = eng::Rng::global()]() mutable {
        SoundBank::Clips clips = SoundBank::build(rng);
        return std::make_pair(std::move(clips), rng.get_state());
    });
}

void Sfx::_build_sounds() {
    if (_prebuilt().valid()) {
        // get() waits for the worker if it is still running and leaves the future invalid, so a
        // later Sfx builds its own bank.
        auto [clips, state] = _prebuilt().get();
        _sounds = std::move(clips);
        eng::Rng::global().set_state(state);
        return;
    }
    _sounds = SoundBank::build(eng::Rng::global());
}

std::shared_ptr<const eng::AudioClip> Sfx::get_stream(const std::string& sound_name) const {
    auto it = _sounds.find(sound_name);
    return it == _sounds.end() ? nullptr : it->second;
}

void Sfx::play(const std::string& sound_name, float volume_db, float pitch_rand, float pitch) {
    auto clip = get_stream(sound_name);
    if (!clip) return;
    eng::AudioPlayer* p = _pool[static_cast<size_t>(_pool_i)];
    // After slot 9 comes 0, so an eleventh sound takes over the first one's player even if it is
    // still sounding. An unknown name has returned already and uses no slot.
    _pool_i = (_pool_i + 1) % POOL_SIZE;
    if (!p) return;
    float u = eng::Rng::global().randf_range(-pitch_rand, pitch_rand);
    float rate = pitch * (1.0f + u);
    p->set_stream(clip);
    p->set_volume_db(volume_db);
    // With pitch 1 and pitch_rand 0.08 the rate lies between 0.92 and 1.08. Zero, negative,
    // infinite or NaN results become 0.01.
    p->set_pitch_scale(std::isfinite(rate) && rate > 0.01f ? rate : 0.01f);
    p->play();
}

void Sfx::play_at(const std::string& sound_name, const eng::Vec3& pos, float volume_db, float pitch_rand) {
    auto clip = get_stream(sound_name);
    eng::Node* world = run_world();
    if (!clip || !world || !world->is_inside_tree()) return;
    auto* p = world->add<eng::AudioPlayer3D>();
    p->set_stream(clip);
    // A looping clip would hold its player for ever: here it plays through once.
    p->set_play_once(true);
    p->set_bus("SFX");
    p->set_volume_db(volume_db);
    p->set_unit_size(6.0f);
    p->set_max_distance(60.0f);
    float u = eng::Rng::global().randf_range(-pitch_rand, pitch_rand);
    float rate = 1.0f + u;
    p->set_pitch_scale(std::isfinite(rate) && rate > 0.01f ? rate : 0.01f);
    p->set_global_position(pos);
    p->finished.connect(p, [p] { p->queue_free(); });
    p->play();
}

void Sfx::set_ambience(const std::string& mode) {
    if (mode == "menu") {
        _pad_target = 0.55, _wave_target = 0.5, _cr_target = 0.0;
    } else if (mode == "game") {
        _pad_target = 0.22, _wave_target = 0.75, _cr_target = 0.0;
    } else if (mode == "night") {
        _pad_target = 0.08, _wave_target = 0.6, _cr_target = 0.55;
    } else {
        _pad_target = 0.0, _wave_target = 0.0, _cr_target = 0.0;
    }
}

void Sfx::_process(double) {
    if (!_pb) return;
    int n = _pb->frames_available();
    if (n <= 0) return;
    render_ambience(n, _block);
    _pb->push_buffer(_block);
    // Checked once per block after rendering, so a new pluck is first heard in the next block.
    if (_t > _next_pluck) _choose_pluck();
}

void Sfx::_choose_pluck() {
    eng::Rng& rng = eng::Rng::global();
    _next_pluck = _t + rng.randf_range(0.9f, 2.4f);
    int c = static_cast<int>(static_cast<int64_t>(_t / CHORD_LEN) % 4);
    double note = CHORDS[c][rng.randi_range(0, 2)];
    _pluck_f = note * (rng.randf() < 0.7f ? 2.0 : 4.0);
    _pluck_t0 = _t;
}

eng::Vec2 Sfx::crickets(double t) {
    // Each chirp swells in and out over 4 ms: gated hard, it began and ended mid-trill with a tick.
    auto chirp = [](double x, double len) { return smooth(0.0, 0.004, x) * (1.0 - smooth(len - 0.004, len, x)); };
    double a = 0.0, b = 0.0;
    if (double x = mod_pos(t, 0.83); x < 0.17) {
        // Cubing the 27 Hz trill narrows its pulses: a height of 0.5 falls to 0.125 while the peak
        // stays 1.
        double g = 0.5 + 0.5 * sin_cycles(27.0 * t);
        a = sin_cycles(4300.0 * t) * g * g * g * 0.045 * chirp(x, 0.17);
    }
    if (double x = mod_pos(t + 0.31, 1.17); x < 0.22) {
        double g = 0.5 + 0.5 * sin_cycles(33.0 * t);
        b = sin_cycles(3700.0 * t) * g * g * g * 0.035 * chirp(x, 0.22);
    }
    return {static_cast<float>(a), static_cast<float>(b)};
}

void Sfx::render_ambience(int frames, std::vector<eng::Vec2>& out) {
    out.resize(static_cast<size_t>(frames > 0 ? frames : 0));
    for (int i = 0; i < frames; ++i) {
        _t += 1.0 / RATE;
        const double t = _t;
        // Each sample closes a fixed fraction of the gap: after 1 / 0.00008 = 12500 samples, about
        // 0.57 s, some 37% of it is left. Crickets need 20000 samples, about 0.9 s.
        _pad_vol += (_pad_target - _pad_vol) * 0.00008;
        _wave_vol += (_wave_target - _wave_vol) * 0.00008;
        _cr_vol += (_cr_target - _cr_vol) * 0.00005;
        double l = 0.0, r = 0.0;

        if (_wave_vol > 0.001) {
            // A leaky sum of noise makes the surf's rumble. A steady input of 1 would settle at
            // 0.03 / 0.004 = 7.5, hence the clamp.
            _brown_l = std::clamp(_brown_l * 0.996 + 0.03 * noise(), -1.0, 1.0);
            _brown_r = std::clamp(_brown_r * 0.996 + 0.03 * noise(), -1.0, 1.0);
            _lp_l += (_brown_l - _lp_l) * 0.18;
            _lp_r += (_brown_r - _lp_r) * 0.18;
            double sl = 0.5 + 0.5 * sin_rad(0.42 * t + 2.0 * sin_rad(0.11 * t));
            double sr = 0.5 + 0.5 * sin_rad(0.37 * t + 1.7 + 2.0 * sin_rad(0.09 * t));
            l += _lp_l * (0.25 + 0.9 * sl * sl) * _wave_vol * 1.6;
            r += _lp_r * (0.25 + 0.9 * sr * sr) * _wave_vol * 1.6;
        }

        if (_pad_vol > 0.001) {
            int64_t c = static_cast<int64_t>(t / CHORD_LEN);
            double p = (t - CHORD_LEN * static_cast<double>(c)) / CHORD_LEN;
            const double* cur = CHORDS[c % 4];
            const double* nxt = CHORDS[(c + 1) % 4];
            // At t = 20 s, c = 2 and p = 0.857, so wn is about 0.28. Phases come from absolute
            // time, so a chord's tones continue without a jump when it changes from next to
            // current.
            double wn = smooth(0.78, 1.0, p), wc = 1.0 - wn;
            double pad = 0.0;
            for (int k = 0; k < 3; ++k) {
                pad += sin_cycles(cur[k] * t) * wc;
                if (wn > 0.0) pad += sin_cycles(nxt[k] * t) * wn;
            }
            pad += 0.8 * (sin_cycles(0.5 * cur[0] * t) * wc + (wn > 0.0 ? sin_cycles(0.5 * nxt[0] * t) * wn : 0.0));
            pad *= 0.045 * (0.85 + 0.15 * sin_rad(1.3 * t));
            // _pluck_t0 starts at -10, so s is already past 2.5 and no pluck sounds before the
            // first one is chosen.
            double s = t - _pluck_t0;
            double pl = s < 2.5 ? 0.1 * sin_cycles(_pluck_f * s) * std::exp(-2.8 * s) : 0.0;
            l += (pad + 0.8 * pl) * _pad_vol;
            r += (pad + 1.2 * pl) * _pad_vol;
        }

        if (_cr_vol > 0.001) {
            const eng::Vec2 c = crickets(t);
            l += (c.x + 0.35 * c.y) * _cr_vol;
            r += (0.35 * c.x + c.y) * _cr_vol;
        }
        out[static_cast<size_t>(i)] = eng::Vec2(static_cast<float>(l), static_cast<float>(r));
    }
}

}  // namespace game
