/*
 * Holds the clip's samples and derives from them a padded copy for the mixer. The constructor and
 * both loop setters end in a rebuild, so that copy follows the loop range. A rebuild may
 * reallocate it, so a pointer from mix_samples() must be fetched again after a loop change.
 */
#include "engine/audio/audio_clip.h"

#include <algorithm>
#include <cmath>

namespace eng {

AudioClip::AudioClip(std::vector<int16_t> samples, int mix_rate)
    : _samples(std::move(samples)), _rate(mix_rate > 0 ? mix_rate : DEFAULT_RATE) {
    _rebuild_mix();
}

int16_t AudioClip::to_sample(float v) {
    if (!(v == v)) return 0;  // NaN
    v = v > 1.0f ? 1.0f : (v < -1.0f ? -1.0f : v);
    return static_cast<int16_t>(v * 32000.0f);  // the cast cuts toward zero
}

std::shared_ptr<AudioClip> AudioClip::from_floats(const float* data, size_t count, int mix_rate) {
    std::vector<int16_t> s(count);
    for (size_t i = 0; i < count; ++i) s[i] = to_sample(data[i]);
    return std::make_shared<AudioClip>(std::move(s), mix_rate);
}

bool AudioClip::set_loop(int64_t begin, int64_t end) {
    if (end < 0) end = length();
    // The range test also refuses an empty clip, so a loop spans at least one sample and the
    // modulo in the rebuild never divides by zero.
    if (begin < 0 || end > length() || begin >= end) return false;
    _loop = true;
    _loop_begin = begin;
    _loop_end = end;
    _rebuild_mix();
    return true;
}

void AudioClip::clear_loop() {
    _loop = false;
    _loop_begin = _loop_end = 0;
    _rebuild_mix();
}

void AudioClip::_rebuild_mix() {
    // Only the loop end matters to the mixer; samples after it are never heard.
    size_t n = _loop ? static_cast<size_t>(_loop_end) : _samples.size();
    _mix.assign(n + GUARD + 1, 0);
    std::copy(_samples.begin(), _samples.begin() + static_cast<std::ptrdiff_t>(n), _mix.begin());
    if (_loop) {
        int64_t span = _loop_end - _loop_begin;
        // The modulo repeats loops shorter than the guard: begin 10, end 12 appends samples 10,
        // 11, 10, 11, 10.
        for (int g = 0; g <= GUARD; ++g) _mix[n + static_cast<size_t>(g)] = _samples[static_cast<size_t>(_loop_begin + g % span)];
    }
    _mix.shrink_to_fit();
}

}  // namespace eng
