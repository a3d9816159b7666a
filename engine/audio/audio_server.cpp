#include "engine/audio/audio_server.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace eng {

namespace {
constexpr int RAMP_FRAMES = 256;  // gain changes glide over this many frames (no zipper clicks)
constexpr size_t RING_FRAMES = 32768;  // the live part and the stall reserve at up to 96 kHz

using v4f = float __attribute__((vector_size(16)));
using v4i = int32_t __attribute__((vector_size(16)));
using v4u = uint32_t __attribute__((vector_size(16)));

constexpr float SAMPLE_SCALE = 1.0f / 32768.0f;

// The master's peak limiter. A night's turrets and creatures at close range sum to twice full scale,
// which the device would clip hard; the gain drops at once to hold a peak at the ceiling and recovers
// over about 0.1 s. Below the ceiling the mix passes untouched.
constexpr float LIMIT_CEILING = 0.94f;  // -0.5 dBFS
constexpr double LIMIT_RELEASE = 0.1;   // seconds to fall by 1/e

void limit(float* l, float* r, size_t n, float& level, float release) {
    for (size_t i = 0; i < n; ++i) {
        float p = std::max(std::fabs(l[i]), std::fabs(r[i]));
        float held = level * release;
        level = p > held ? p : held;  // a NaN sample leaves the level as it was
        if (level > LIMIT_CEILING) {
            float g = LIMIT_CEILING / level;
            l[i] *= g;
            r[i] *= g;
        }
    }
}

// A sample and its successor as reals, the same values the clip's own scaling gives.
inline void sample_pair(const int16_t* q, float& a, float& d) {
    a = static_cast<float>(q[0]) * SAMPLE_SCALE;
    d = static_cast<float>(q[1]) * SAMPLE_SCALE - a;
}

// 23 bits of a 32.32 position's fraction, through a signed conversion (cheap, exact in a float).
inline int32_t frac23(uint64_t p) { return static_cast<int32_t>(static_cast<uint32_t>(p) >> 9); }
constexpr float FRAC23 = 1.0f / 8388608.0f;

// The hot loop: linear interpolation of a clip run added into the planar mix at constant gains.
// Four frames at a time: the fractions advance as 32-bit lanes (they wrap exactly like the
// position's fraction), and each frame reads its sample and the next.
void resample_add(const int16_t* smp, uint64_t p, uint64_t step, float* l, float* r, int count, float gl, float gr) {
    int i = 0;
    const v4f vgl = {gl, gl, gl, gl}, vgr = {gr, gr, gr, gr};
    const v4f scale = {SAMPLE_SCALE, SAMPLE_SCALE, SAMPLE_SCALE, SAMPLE_SCALE};
    const uint32_t s32 = static_cast<uint32_t>(step);
    v4u fr = {static_cast<uint32_t>(p), static_cast<uint32_t>(p) + s32, static_cast<uint32_t>(p) + 2 * s32,
              static_cast<uint32_t>(p) + 3 * s32};
    const v4u st4 = {4 * s32, 4 * s32, 4 * s32, 4 * s32};
    const v4u shift = {9, 9, 9, 9};
    for (; i + 4 <= count; i += 4) {
        uint64_t p1 = p + step, p2 = p1 + step, p3 = p2 + step;
        const int16_t *q0 = smp + (p >> 32), *q1 = smp + (p1 >> 32), *q2 = smp + (p2 >> 32), *q3 = smp + (p3 >> 32);
        p = p3 + step;
        v4i now = {q0[0], q1[0], q2[0], q3[0]}, next = {q0[1], q1[1], q2[1], q3[1]};
        v4f a = __builtin_convertvector(now, v4f) * scale;
        v4f d = __builtin_convertvector(next, v4f) * scale - a;
        v4f f = __builtin_convertvector(reinterpret_cast<v4i>(fr >> shift), v4f) * FRAC23;
        fr += st4;
        v4f s = a + d * f;
        v4f vl, vr;
        std::memcpy(&vl, l + i, sizeof vl);
        std::memcpy(&vr, r + i, sizeof vr);
        vl += s * vgl;
        vr += s * vgr;
        std::memcpy(l + i, &vl, sizeof vl);
        std::memcpy(r + i, &vr, sizeof vr);
    }
    for (; i < count; ++i, p += step) {
        float a, d;
        sample_pair(smp + (p >> 32), a, d);
        float s = a + d * (static_cast<float>(frac23(p)) * FRAC23);
        l[i] += s * gl;
        r[i] += s * gr;
    }
}

// The same while the gains glide (a few hundred frames after a change).
void resample_add_ramp(const int16_t* smp, uint64_t p, uint64_t step, float* l, float* r, int count, float& gl,
                       float& gr, float dl, float dr) {
    for (int i = 0; i < count; ++i, p += step) {
        float a, d;
        sample_pair(smp + (p >> 32), a, d);
        float s = a + d * (static_cast<float>(frac23(p)) * FRAC23);
        gl += dl;
        gr += dr;
        l[i] += s * gl;
        r[i] += s * gr;
    }
}
}  // namespace

AudioServer& AudioServer::get() {
    // Never destroyed: nodes may unregister from static destructors.
    static AudioServer* s = new AudioServer();
    return *s;
}

AudioServer::AudioServer() : _ring(RING_FRAMES) {
    reset_buses();
}

// ---- device ----------------------------------------------------------------------------------

void AudioServer::_callback(void* user, uint8_t* stream, int len) {
    static_cast<AudioServer*>(user)->device_pull(reinterpret_cast<float*>(stream),
                                                 len / static_cast<int>(2 * sizeof(float)));
}

void AudioServer::device_pull(float* out, int frames) {
    if (frames <= 0) return;
    size_t n = static_cast<size_t>(frames);
    size_t got = _ring.read(out, n);
    if (got < n) {
        std::memset(out + got * 2, 0, (n - got) * 2 * sizeof(float));
        _underruns.fetch_add(n - got, std::memory_order_relaxed);
    }
    _bridge(out, got, n);
}

// The ring ran dry (a frame longer than the stall reserve): the sound would drop to silence at once and
// jump back when frames come again, a click at each end. The output glides from where it was instead,
// by an offset that fades within a few milliseconds.
void AudioServer::_bridge(float* out, size_t got, size_t n) {
    if (!_dry && got == n && _carry[0] == 0.0f && _carry[1] == 0.0f) {
        _last[0] = out[2 * n - 2];
        _last[1] = out[2 * n - 1];
        return;
    }
    for (size_t c = 0; c < 2; ++c) {
        float carry = _carry[c], prev = _last[c];
        for (size_t i = 0; i < n; ++i) {
            float& y = out[2 * i + c];
            if (i == got || (i == 0 && _dry)) carry = prev * _glide - y;  // a missing frame is 0 here
            y += carry;
            carry *= _glide;
            prev = y;
        }
        _carry[c] = std::fabs(carry) < 1e-6f ? 0.0f : carry;
        _last[c] = prev;
    }
    _dry = got < n;
}

void AudioServer::_device_opened() {
    _ring.reset(RING_FRAMES);
    _committed = 0;
    _glide = std::exp(-1.0f / (0.0005f * static_cast<float>(_rate)));
    _carry[0] = _carry[1] = _last[0] = _last[1] = 0.0f;
    _dry = false;
}

bool AudioServer::open_virtual_device(int rate, int period_frames) {
    if (has_device() || rate < 8000 || rate > 192000 || period_frames <= 0) return false;
    _rate = rate;
    _device_opened();
    _device_samples = period_frames;
    _virtual = true;
    _driver = "virtual";
    return true;
}

bool AudioServer::open_device() {
    if (_device) return true;
    SDL_AudioSpec want{}, have{};
    want.freq = 48000;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 512;
    want.callback = &AudioServer::_callback;
    want.userdata = this;
    for (int attempt = 0; attempt < 2 && !_device; ++attempt) {
        if (attempt == 1) SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);  // over the environment too
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) continue;
        SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
        if (id == 0) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            continue;
        }
        _device = id;
        _rate = have.freq > 0 ? have.freq : 48000;
        _device_opened();
        _device_samples = have.samples;
        const char* drv = SDL_GetCurrentAudioDriver();
        _driver = drv ? drv : "";
    }
    if (!_device) return false;
    SDL_PauseAudioDevice(_device, 0);
    return true;
}

void AudioServer::close_device() {
    if (_virtual) {
        _virtual = false;
        _driver.clear();
        return;
    }
    if (!_device) return;
    SDL_CloseAudioDevice(_device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    _device = 0;
    _driver.clear();
}

bool AudioServer::set_mix_rate(int rate) {
    if (_device || rate < 8000 || rate > 192000) return false;
    _rate = rate;
    return true;
}

void AudioServer::update(double real_delta) {
    if (has_device()) {
        // The live part: three device periods, 50 ms, and one and a half of the frames we are getting.
        size_t live = std::max<size_t>(static_cast<size_t>(_device_samples) * 3, static_cast<size_t>(_rate / 20));
        if (real_delta > 0.0 && std::isfinite(real_delta))
            live = std::max(live, static_cast<size_t>(std::min(real_delta, 1.0) * 1.5 * _rate));
        const size_t reserve = static_cast<size_t>(STALL_COVER * _rate);
        live = std::min(live, _ring.capacity() / 2);
        // Take the reserve back, but for what the device has played or is playing of it: the voices
        // then move on over that part for real.
        const size_t kept = _ring.retract(std::max(_committed, _ring.read_index()));
        if (kept > _committed) _catch_up(kept - _committed);
        _committed = kept;
        const size_t r = _ring.read_index();
        if (_committed < r + live) _mix(static_cast<int>(r + live - _committed));
        const size_t end = std::min(r + live + reserve, r + _ring.capacity());
        if (_committed < end) _speculate(end - _committed);
        return;
    }
    if (!(real_delta > 0.0) || !std::isfinite(real_delta)) return;
    _pending = std::min(_pending + real_delta * _rate, static_cast<double>(_rate));  // at most 1 s per call
    int n = static_cast<int>(_pending);
    _pending -= n;
    while (n > 0) {
        int k = std::min(n, 4096);
        _block.resize(static_cast<size_t>(k) * 2);
        mix_into(_block.data(), k);
        n -= k;
    }
}

int AudioServer::_mix(int frames) {
    if (frames <= 0) return 0;
    int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(frames), _ring.frames_free()));
    if (n <= 0) return 0;
    _block.resize(static_cast<size_t>(n) * 2);
    mix_into(_block.data(), n);
    _ring.write(_block.data(), static_cast<size_t>(n));
    _committed += static_cast<size_t>(n);
    return n;
}

// The device played these frames out of the reserve: the voices move over them as it did, except those
// started since, which begin now instead of losing their start.
void AudioServer::_catch_up(size_t frames) {
    _catching_up = true;
    while (frames > 0) {
        int k = static_cast<int>(std::min<size_t>(frames, 4096));
        _block.resize(static_cast<size_t>(k) * 2);
        mix_into(_block.data(), k);
        frames -= static_cast<size_t>(k);
    }
    _catching_up = false;
}

// The reserve: the same mix from copies of the voices, so nothing of theirs moves and nobody is told.
void AudioServer::_speculate(size_t frames) {
    size_t n = std::min(frames, _ring.frames_free());
    if (n == 0) return;
    _copies.clear();
    for (AudioVoice* v : _voices)
        if (v->playing && !v->held) {
            _copies.push_back(*v);
            _copies.back().owner = nullptr;
        }
    _speculating = true;
    _bus_gains();
    _acc_l.assign(n, 0.0f);
    _acc_r.assign(n, 0.0f);
    for (AudioVoice& v : _copies) _mix_voice(v, static_cast<int>(n));
    for (size_t i = 0; i < _tails.size(); ++i) {
        _tail_copies[i].left = _tails[i].left;
        if (_tails[i].left > 0) _tail_copies[i].voice = _tails[i].voice;
    }
    _mix_tails(_tail_copies, static_cast<int>(n));
    _speculating = false;
    float level = _limit_level;  // the real mix goes on from the limiter's own state
    limit(_acc_l.data(), _acc_r.data(), n, level, _limit_release());
    _copies.clear();  // drops the copies' hold on clips and generators
    _block.resize(n * 2);
    for (size_t i = 0; i < n; ++i) {
        _block[2 * i] = _acc_l[i];
        _block[2 * i + 1] = _acc_r[i];
    }
    _ring.write(_block.data(), n);
}

void AudioServer::_finish(AudioVoice& v) {
    v.playing = false;
    if (!_speculating && v.owner) _finished.emplace_back(&v, v.reg_id);
}

// ---- buses -----------------------------------------------------------------------------------

void AudioServer::reset_buses() {
    _buses.clear();
    _buses.push_back({"Master", 0.0f, false, -1});
    _buses.push_back({"Music", 0.0f, false, 0});
    _buses.push_back({"SFX", 0.0f, false, 0});
    _listener = Transform3D();
    _limit_level = 0.0f;
    for (Tail& t : _tails) {
        t.left = 0;
        t.voice.clip.reset();
    }
}

int AudioServer::get_bus_index(const std::string& name) const {
    for (size_t i = 0; i < _buses.size(); ++i)
        if (_buses[i].name == name) return static_cast<int>(i);
    return -1;
}

std::string AudioServer::get_bus_name(int index) const {
    return (index >= 0 && index < get_bus_count()) ? _buses[static_cast<size_t>(index)].name : std::string();
}

int AudioServer::add_bus(const std::string& name, const std::string& send) {
    if (name.empty()) return -1;
    int at = get_bus_index(name);
    if (at >= 0) return at;
    _buses.push_back({name, 0.0f, false, 0});
    int idx = get_bus_count() - 1;
    set_bus_send(idx, send);
    return idx;
}

bool AudioServer::set_bus_volume_db(int index, float db) {
    if (index < 0 || index >= get_bus_count() || std::isnan(db)) return false;
    _buses[static_cast<size_t>(index)].volume_db = std::clamp(db, -80.0f, 24.0f);
    return true;
}

float AudioServer::get_bus_volume_db(int index) const {
    return (index >= 0 && index < get_bus_count()) ? _buses[static_cast<size_t>(index)].volume_db : 0.0f;
}

bool AudioServer::set_bus_mute(int index, bool mute) {
    if (index < 0 || index >= get_bus_count()) return false;
    _buses[static_cast<size_t>(index)].mute = mute;
    return true;
}

bool AudioServer::is_bus_mute(int index) const {
    return index >= 0 && index < get_bus_count() && _buses[static_cast<size_t>(index)].mute;
}

bool AudioServer::set_bus_send(int index, const std::string& send) {
    if (index <= 0 || index >= get_bus_count()) return false;  // Master sends nowhere
    int to = get_bus_index(send);
    if (to < 0) return false;
    for (int b = to, hops = 0; b >= 0 && hops <= get_bus_count(); b = _buses[static_cast<size_t>(b)].send, ++hops)
        if (b == index) return false;
    _buses[static_cast<size_t>(index)].send = to;
    return true;
}

std::string AudioServer::get_bus_send(int index) const {
    if (index < 0 || index >= get_bus_count()) return {};
    return get_bus_name(_buses[static_cast<size_t>(index)].send);
}

void AudioServer::_bus_gains() {
    _bus_gain.resize(_buses.size());
    for (size_t i = 0; i < _buses.size(); ++i) {
        float g = 1.0f;
        int b = static_cast<int>(i);
        for (int hops = 0; b >= 0 && hops <= get_bus_count(); ++hops) {
            const Bus& bus = _buses[static_cast<size_t>(b)];
            g *= bus.mute ? 0.0f : db_to_linear(bus.volume_db);
            b = bus.send;
        }
        _bus_gain[i] = g;
    }
}

float AudioServer::_limit_release() const { return static_cast<float>(std::exp(-1.0 / (LIMIT_RELEASE * _rate))); }

float AudioServer::db_to_linear(float db) { return db <= -80.0f ? 0.0f : std::pow(10.0f, db / 20.0f); }
float AudioServer::linear_to_db(float lin) { return lin <= 0.0001f ? -80.0f : 20.0f * std::log10(lin); }

// ---- voices ----------------------------------------------------------------------------------

void AudioServer::_register(AudioVoice* v) {
    if (!v || std::find(_voices.begin(), _voices.end(), v) != _voices.end()) return;
    v->reg_id = ++_next_reg;
    v->fresh = true;
    _voices.push_back(v);
}

void AudioServer::_unregister(AudioVoice* v) {
    auto it = std::find(_voices.begin(), _voices.end(), v);
    if (it != _voices.end()) _voices.erase(it);
    v->reg_id = 0;
}

void AudioServer::_release(const AudioVoice& v) {
    // Only what has been heard: a voice not mixed since its start, or held, is silent now. A generator's
    // frames belong to the voice that goes on playing it.
    if (!v.playing || v.fresh || v.held || !v.clip || v.generator || (v.gain_l == 0.0f && v.gain_r == 0.0f)) return;
    for (Tail& t : _tails)
        if (t.left == 0) {
            t.voice = v;
            t.voice.owner = nullptr;
            t.voice.reg_id = 0;
            t.left = RAMP_FRAMES;
            return;
        }
}

int AudioServer::tails_fading() const {
    return static_cast<int>(std::count_if(_tails.begin(), _tails.end(), [](const Tail& t) { return t.left > 0; }));
}

void AudioServer::_mix_tails(std::array<Tail, TAIL_SLOTS>& tails, int frames) {
    for (Tail& t : tails) {
        if (t.left == 0) continue;
        const int k = std::min(frames, t.left);
        _mix_clip(t.voice, k, 0.0f, 0.0f, t.left);  // the gains reach 0 as the tail runs out
        t.left = t.voice.playing ? t.left - k : 0;
        if (t.left == 0) t.voice.clip.reset();
    }
}

Vec2 AudioServer::positional_gains(const Vec3& pos, float unit_size, float max_distance) const {
    Vec3 d = pos - _listener.origin;
    float dist = glm::length(d);
    if (!std::isfinite(dist) || (max_distance > 0.0f && dist > max_distance)) return Vec2(0.0f);
    float unit = std::max(unit_size, 0.001f);
    float att = unit / std::max(dist, unit);
    float pan = 0.0f;
    if (dist > 1e-4f) {
        Vec3 local = glm::inverse(_listener.basis.m) * d;
        float len = glm::length(local);
        if (len > 1e-6f && std::isfinite(len)) pan = std::clamp(local.x / len, -1.0f, 1.0f);
    }
    // Balance law: unity in the middle, the far ear keeps a fifth when the sound is fully aside.
    float p = 0.8f * pan;
    return Vec2(att * (1.0f - std::max(p, 0.0f)), att * (1.0f - std::max(-p, 0.0f)));
}

// ---- mixing ----------------------------------------------------------------------------------

void AudioServer::mix_into(float* out, int frames) {
    if (!out || frames <= 0) return;
    _bus_gains();
    _acc_l.assign(static_cast<size_t>(frames), 0.0f);
    _acc_r.assign(static_cast<size_t>(frames), 0.0f);
    for (size_t i = 0; i < _voices.size(); ++i) _mix_voice(*_voices[i], frames);
    _mix_tails(_tails, frames);
    limit(_acc_l.data(), _acc_r.data(), static_cast<size_t>(frames), _limit_level, _limit_release());
    for (int i = 0; i < frames; ++i) {
        out[2 * i] = _acc_l[static_cast<size_t>(i)];
        out[2 * i + 1] = _acc_r[static_cast<size_t>(i)];
    }
    _frames_mixed += static_cast<uint64_t>(frames);
    if (_finished.empty()) return;
    auto done = std::move(_finished);
    _finished.clear();
    for (auto& [v, id] : done) {
        // A slot run before may have freed this voice.
        bool live = std::find(_voices.begin(), _voices.end(), v) != _voices.end() && v->reg_id == id;
        if (live && v->owner) v->owner->_voice_finished();
    }
}

void AudioServer::_mix_voice(AudioVoice& v, int frames) {
    if (!v.playing || (_catching_up && v.fresh)) return;
    if (v.owner) {
        const bool held = !v.owner->_voice_prepare(v);
        // A pause must not click either: what was sounding fades out, and on going on it rises from silence.
        if (held && !v.held) {
            _release(v);
        } else if (!held && v.held) {
            v.gain_l = v.gain_r = 0.0f;
        }
        v.held = held;
        if (held) return;
    }
    if (!v.playing) return;
    int bus = (v.bus >= 0 && v.bus < static_cast<int>(_bus_gain.size())) ? v.bus : 0;
    float vol = std::isfinite(v.volume) ? std::max(v.volume, 0.0f) : 0.0f;
    float g = _bus_gain[static_cast<size_t>(bus)] * vol;
    float gl = g, gr = g;
    if (v.positional) {
        Vec2 pg = positional_gains(v.world_position, v.unit_size, v.max_distance);
        gl *= pg.x;
        gr *= pg.y;
    }
    if (v.fresh) {
        v.gain_l = gl;
        v.gain_r = gr;
        v.fresh = false;
    }
    if (v.generator && _speculating)
        _mix_generator<true>(v, frames, gl, gr);
    else if (v.generator)
        _mix_generator<false>(v, frames, gl, gr);
    else
        _mix_clip(v, frames, gl, gr, RAMP_FRAMES);
}

void AudioServer::_mix_clip(AudioVoice& v, int frames, float tl, float tr, int ramp_frames) {
    const AudioClip* clip = v.clip.get();
    if (!clip || clip->length() == 0) {
        _finish(v);
        return;
    }
    const bool loop = clip->has_loop() && !v.once;
    const int64_t end = clip->has_loop() ? clip->loop_end() : clip->length();
    const int64_t span = loop ? clip->loop_end() - clip->loop_begin() : 0;
    float pitch = std::isfinite(v.pitch) ? std::clamp(v.pitch, 0.01f, 16.0f) : 1.0f;
    double stepd = static_cast<double>(pitch) * clip->mix_rate() / _rate;
    uint64_t step = std::max<uint64_t>(1, static_cast<uint64_t>(stepd * 4294967296.0));

    int ramp = std::max(ramp_frames, 1);
    float dl = (tl - v.gain_l) / ramp, dr = (tr - v.gain_r) / ramp;
    if (dl == 0.0f && dr == 0.0f) ramp = 0;
    int done = 0;
    while (done < frames) {
        if (v.pos_i >= end) {
            if (!loop) {
                _finish(v);
                return;
            }
            v.pos_i = clip->loop_begin() + (v.pos_i - clip->loop_begin()) % span;
        }
        // Frames until the run reaches the end (or loop end) of the clip.
        uint64_t avail = (static_cast<uint64_t>(end - v.pos_i) << 32) - v.pos_f;
        uint64_t fit = (avail + step - 1) / step;
        int cnt = static_cast<int>(std::min<uint64_t>(static_cast<uint64_t>(frames - done), fit));
        const int16_t* pairs = clip->mix_samples() + v.pos_i;
        int r = std::min(cnt, ramp);
        if (r > 0) {
            resample_add_ramp(pairs, v.pos_f, step, &_acc_l[done], &_acc_r[done], r, v.gain_l, v.gain_r, dl, dr);
            ramp -= r;
            if (ramp == 0) {
                v.gain_l = tl;
                v.gain_r = tr;
            }
        }
        resample_add(pairs, v.pos_f + static_cast<uint64_t>(r) * step, step, &_acc_l[done + r], &_acc_r[done + r],
                     cnt - r, v.gain_l, v.gain_r);
        uint64_t total = static_cast<uint64_t>(v.pos_f) + static_cast<uint64_t>(cnt) * step;
        v.pos_i += static_cast<int64_t>(total >> 32);
        v.pos_f = static_cast<uint32_t>(total);
        done += cnt;
    }
    // A one-shot that ended exactly at the block's end finishes now, not a block later.
    if (!loop && v.pos_i >= end) _finish(v);
}

template <bool PEEK>
void AudioServer::_mix_generator(AudioVoice& v, int frames, float tl, float tr) {
    AudioGenerator& gen = *v.generator;
    size_t peeked = 0;
    float pitch = std::isfinite(v.pitch) ? std::clamp(v.pitch, 0.01f, 16.0f) : 1.0f;
    const double step = static_cast<double>(pitch) * gen.mix_rate() / _rate;
    float dl = (tl - v.gain_l) / RAMP_FRAMES, dr = (tr - v.gain_r) / RAMP_FRAMES;
    int ramp = (dl == 0.0f && dr == 0.0f) ? 0 : std::min(frames, RAMP_FRAMES);
    Vec2 prev = v.gen_prev, cur = v.gen_cur;
    double frac = v.gen_frac;
    float* l = _acc_l.data();
    float* r = _acc_r.data();
    for (int i = 0; i < frames; ++i) {
        frac += step;
        while (frac >= 1.0) {
            prev = cur;
            if constexpr (PEEK)
                cur = gen._peek(peeked++);
            else
                cur = gen._pop();
            frac -= 1.0;
        }
        Vec2 s = prev + (cur - prev) * static_cast<float>(frac);
        if (i < ramp) {
            v.gain_l += dl;
            v.gain_r += dr;
        } else if (i == ramp) {
            v.gain_l = tl;
            v.gain_r = tr;
        }
        l[i] += s.x * v.gain_l;
        r[i] += s.y * v.gain_r;
    }
    if (ramp == frames && ramp == RAMP_FRAMES) {
        v.gain_l = tl;
        v.gain_r = tr;
    }
    v.gen_prev = prev;
    v.gen_cur = cur;
    v.gen_frac = frac;
}

}  // namespace eng
