#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/math.h"

namespace eng {

// A streamed stereo sound: the owner pushes frames, a player drains them at `mix_rate`.
// The buffer holds `buffer_length` seconds; running dry gives silence until frames arrive.
// Producer and consumer are both on the main thread (the mixer runs there).
class AudioGenerator {
public:
    explicit AudioGenerator(float mix_rate = 22050.0f, float buffer_length = 0.5f);

    float mix_rate() const { return _rate; }
    float buffer_length() const { return _length; }
    int capacity() const { return static_cast<int>(_cap); }
    int frames_available() const { return static_cast<int>(_cap - _count); }  // free frames
    int frames_buffered() const { return static_cast<int>(_count); }
    bool can_push_buffer(int frames) const { return frames >= 0 && frames <= frames_available(); }

    bool push_frame(const Vec2& frame);
    // Takes the whole block or nothing.
    bool push_buffer(const std::vector<Vec2>& frames) { return push_buffer(frames.data(), frames.size()); }
    bool push_buffer(const Vec2* frames, size_t count);
    void clear();
    // Frames the player wanted while the buffer was empty.
    uint64_t underruns() const { return _underruns; }

    // Mixer side: frame `i` ahead of the next, without taking it (silence past what is there).
    Vec2 _peek(size_t i) const { return i < _count ? _buf[(_head + i) % _cap] : Vec2(0.0f); }
    // Mixer side: the next frame, or silence when empty.
    Vec2 _pop() {
        if (_count == 0) {
            ++_underruns;
            return Vec2(0.0f);
        }
        Vec2 f = _buf[_head];
        if (++_head == _cap) _head = 0;
        --_count;
        return f;
    }

private:
    std::vector<Vec2> _buf;
    size_t _cap;
    size_t _head = 0;   // next to read
    size_t _count = 0;
    float _rate;
    float _length;
    uint64_t _underruns = 0;
};

}  // namespace eng
