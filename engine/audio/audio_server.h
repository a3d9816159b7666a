#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/audio_ring.h"
#include "engine/audio/audio_voice.h"
#include "engine/core/math.h"

namespace eng {

// The process-wide mixer. The main thread mixes every registered voice through the buses into an
// interleaved stereo ring; the SDL device callback only copies out of that ring. Without a device
// (headless) nothing is output, and tests pull mixed samples with mix_into.
// Each frame the ring is topped up to about 50 ms of sound (what a new sound waits), and past that a
// reserve of STALL_COVER seconds is mixed from copies of the voices. A long frame lets the device play
// on into the reserve; otherwise the next frame takes the reserve back and mixes it again with what
// changed, so latency stays short while a stall of up to STALL_COVER is heard without a gap.
// A peak limiter on the whole mix keeps it under full scale however many voices sound at once.
class AudioServer {
public:
    struct Bus {
        std::string name;
        float volume_db = 0.0f;
        bool mute = false;
        int send = -1;  // index of the bus this one feeds; -1 for "Master"
    };

    static AudioServer& get();

    static constexpr double STALL_COVER = 0.3;  // seconds

    // Device: the default driver, then SDL's "dummy" driver. False when neither opens (headless).
    bool open_device();
    // A device without SDL that whoever opened it drains through device_pull (tests): rate and period.
    bool open_virtual_device(int rate, int period_frames);
    void close_device();
    bool has_device() const { return _device != 0 || _virtual; }
    // What the device callback does: copies `frames` frames out of the ring, silence where it runs dry.
    void device_pull(float* out, int frames);
    // Frames the device wanted and the ring did not have.
    uint64_t underrun_frames() const { return _underruns.load(std::memory_order_relaxed); }
    const std::string& driver_name() const { return _driver; }
    int get_mix_rate() const { return _rate; }
    // Only without a device (the device decides its own rate).
    bool set_mix_rate(int rate);

    // Once per frame on the main thread: tops the device ring up to the latency target and the stall
    // reserve, or without a device advances the voices by `real_delta` seconds (so one-shots still finish).
    void update(double real_delta);
    // Mixes `frames` interleaved stereo frames into `out` (overwritten).
    void mix_into(float* out, int frames);
    size_t ring_frames_buffered() const { return _ring.frames_buffered(); }
    uint64_t frames_mixed() const { return _frames_mixed; }

    // Buses. Defaults: "Master", "Music" and "SFX", the last two sending to "Master".
    int get_bus_count() const { return static_cast<int>(_buses.size()); }
    int get_bus_index(const std::string& name) const;  // -1 when absent
    std::string get_bus_name(int index) const;
    int add_bus(const std::string& name, const std::string& send = "Master");  // existing: its index
    bool set_bus_volume_db(int index, float db);
    bool set_bus_volume_db(const std::string& name, float db) { return set_bus_volume_db(get_bus_index(name), db); }
    float get_bus_volume_db(int index) const;
    float get_bus_volume_db(const std::string& name) const { return get_bus_volume_db(get_bus_index(name)); }
    bool set_bus_mute(int index, bool mute);
    bool set_bus_mute(const std::string& name, bool mute) { return set_bus_mute(get_bus_index(name), mute); }
    bool is_bus_mute(int index) const;
    bool is_bus_mute(const std::string& name) const { return is_bus_mute(get_bus_index(name)); }
    // Refuses sends that would form a cycle; Master sends nowhere.
    bool set_bus_send(int index, const std::string& send);
    std::string get_bus_send(int index) const;
    // Back to the three default buses at 0 dB, listener at the origin, the limiter at rest, nothing fading.
    void reset_buses();

    // The ear: the app sets it from the current camera each frame.
    void set_listener(const Transform3D& xf) { _listener = xf; }
    const Transform3D& get_listener() const { return _listener; }

    // Gains a positional voice gets now (distance fall-off and pan), before volume and bus.
    Vec2 positional_gains(const Vec3& pos, float unit_size, float max_distance) const;

    static float db_to_linear(float db);
    static float linear_to_db(float lin);

    // Player nodes register their voice while inside the tree.
    void _register(AudioVoice* v);
    void _unregister(AudioVoice* v);
    int voice_count() const { return static_cast<int>(_voices.size()); }
    // A player cuts its sound short (a restart, a stop, another stream, leaving the tree): what it was
    // playing fades out over a few milliseconds from here on instead of stopping dead, which clicks.
    void _release(const AudioVoice& v);
    int tails_fading() const;

    AudioServer(const AudioServer&) = delete;
    AudioServer& operator=(const AudioServer&) = delete;

private:
    AudioServer();
    int _mix(int frames);  // into the ring, for real
    void _device_opened();                           // a fresh ring and output glide for a new device
    void _bridge(float* out, size_t got, size_t n);  // the device side: glides over a dry ring
    void _catch_up(size_t frames);
    void _speculate(size_t frames);
    void _finish(AudioVoice& v);
    void _bus_gains();
    float _limit_release() const;  // the limiter's fall per frame at the mix rate
    void _mix_voice(AudioVoice& v, int frames);
    void _mix_clip(AudioVoice& v, int frames, float gl, float gr, int ramp_frames);
    struct Tail {
        AudioVoice voice;
        int left = 0;  // frames until silent
    };
    static constexpr int TAIL_SLOTS = 32;
    void _mix_tails(std::array<Tail, TAIL_SLOTS>& tails, int frames);
    template <bool PEEK>
    void _mix_generator(AudioVoice& v, int frames, float gl, float gr);
    static void _callback(void* user, uint8_t* stream, int len);

    std::vector<Bus> _buses;
    std::vector<float> _bus_gain;
    std::vector<AudioVoice*> _voices;
    std::vector<std::pair<AudioVoice*, uint64_t>> _finished;
    std::vector<float> _block;    // stereo block for the ring
    std::vector<float> _acc_l, _acc_r;  // planar mix of one call
    std::vector<AudioVoice> _copies;    // the voices the reserve is mixed from
    std::array<Tail, TAIL_SLOTS> _tails{};
    std::array<Tail, TAIL_SLOTS> _tail_copies{};  // the reserve's, likewise
    AudioRing _ring;
    size_t _committed = 0;  // ring position the voices have really been mixed to; beyond it the reserve
    bool _speculating = false;
    bool _catching_up = false;
    bool _virtual = false;
    std::atomic<uint64_t> _underruns{0};
    // The device callback's own: the last frame it gave, the offset it is gliding by, whether it ran dry.
    float _last[2] = {0.0f, 0.0f}, _carry[2] = {0.0f, 0.0f};
    float _glide = 0.0f;  // the offset's fall per frame
    bool _dry = false;
    Transform3D _listener;
    int _rate = 48000;
    uint32_t _device = 0;
    int _device_samples = 0;
    std::string _driver;
    uint64_t _next_reg = 0;
    uint64_t _frames_mixed = 0;
    double _pending = 0.0;  // headless: fractional frames owed
    float _limit_level = 0.0f;  // the limiter's held peak
};

}  // namespace eng
