/*
 * Keeps pushed stereo frames in a fixed-size ring, written just behind those still waiting to be
 * read.
 */
#include "engine/audio/audio_generator.h"

#include <cmath>

namespace eng {

AudioGenerator::AudioGenerator(float mix_rate, float buffer_length) {
    _rate = (std::isfinite(mix_rate) && mix_rate > 0.0f) ? mix_rate : 22050.0f;
    _length = (std::isfinite(buffer_length) && buffer_length > 0.0f) ? std::fmin(buffer_length, 30.0f) : 0.5f;
    // Rounded to the nearest frame and at least 1, so the index modulo is valid: 22050 Hz for 0.5
    // s gives 11025.
    _cap = static_cast<size_t>(std::max(1.0, std::floor(static_cast<double>(_rate) * _length + 0.5)));
    _buf.assign(_cap, Vec2(0.0f));
}

bool AudioGenerator::push_frame(const Vec2& frame) { return push_buffer(&frame, 1); }

bool AudioGenerator::push_buffer(const Vec2* frames, size_t count) {
    // Subtracting cannot wrap, since _count stays within _cap, while adding a huge count to _count
    // could.
    if (count > _cap - _count) return false;
    size_t w = (_head + _count) % _cap;
    for (size_t i = 0; i < count; ++i) {
        _buf[w] = frames[i];
        if (++w == _cap) w = 0;
    }
    _count += count;
    return true;
}

void AudioGenerator::clear() {
    _head = 0;
    _count = 0;
}

}  // namespace eng
