#pragma once
#include <cstdint>
#include <memory>
#include <vector>

namespace eng {

// A mono 16-bit sound with an optional forward loop. Shared by every player that plays it.
class AudioClip {
public:
    static constexpr int DEFAULT_RATE = 22050;

    AudioClip() = default;
    explicit AudioClip(std::vector<int16_t> samples, int mix_rate = DEFAULT_RATE);
    // Converts reals: limited to [-1, 1], times 32000, cut toward zero (full scale is never reached).
    static std::shared_ptr<AudioClip> from_floats(const float* data, size_t count, int mix_rate = DEFAULT_RATE);
    static std::shared_ptr<AudioClip> from_floats(const std::vector<float>& data, int mix_rate = DEFAULT_RATE) {
        return from_floats(data.data(), data.size(), mix_rate);
    }
    static int16_t to_sample(float v);

    const std::vector<int16_t>& samples() const { return _samples; }
    int64_t length() const { return static_cast<int64_t>(_samples.size()); }
    int mix_rate() const { return _rate; }
    double duration() const { return _rate > 0 ? static_cast<double>(_samples.size()) / _rate : 0.0; }

    // Forward loop from `begin` to `end` (samples; end -1 means the clip's end). False on a bad range.
    bool set_loop(int64_t begin, int64_t end = -1);
    void clear_loop();
    bool has_loop() const { return _loop; }
    int64_t loop_begin() const { return _loop_begin; }
    int64_t loop_end() const { return _loop_end; }

    // Mixer data: the samples up to the loop end, then guard samples (the loop start, or silence) so
    // that the interpolation's read of the next sample stays in range. 16-bit, like the clip: a
    // float copy would cost four times the memory of the whole sound bank.
    static constexpr int GUARD = 4;
    const int16_t* mix_samples() const { return _mix.data(); }

private:
    void _rebuild_mix();
    std::vector<int16_t> _samples;
    std::vector<int16_t> _mix;
    int _rate = DEFAULT_RATE;
    bool _loop = false;
    int64_t _loop_begin = 0;
    int64_t _loop_end = 0;
};

}  // namespace eng
