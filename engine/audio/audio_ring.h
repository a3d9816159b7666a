#pragma once
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <vector>

namespace eng {

// Single-producer single-consumer ring of interleaved stereo float frames. The main thread writes,
// the device callback reads; neither side locks or allocates after construction. The producer may take
// back frames the consumer has not started reading (retract), to mix them again with newer state.
class AudioRing {
public:
    explicit AudioRing(size_t capacity_frames = 8192) { reset(capacity_frames); }

    // Not thread-safe: only while no consumer runs.
    void reset(size_t capacity_frames) {
        size_t cap = 1;
        while (cap < capacity_frames) cap <<= 1;
        _buf.assign(cap * 2, 0.0f);
        _mask = cap - 1;
        _read.store(0, std::memory_order_relaxed);
        _write.store(0, std::memory_order_relaxed);
        _claim.store(0, std::memory_order_relaxed);
    }
    // Frames read and written since the reset (absolute positions).
    size_t read_index() const { return _read.load(std::memory_order_acquire); }
    size_t write_index() const { return _write.load(std::memory_order_relaxed); }
    size_t capacity() const { return _mask + 1; }
    size_t frames_buffered() const {
        return _write.load(std::memory_order_acquire) - _read.load(std::memory_order_acquire);
    }
    size_t frames_free() const { return capacity() - frames_buffered(); }

    // Producer: copies up to `frames` frames, returns how many fit.
    size_t write(const float* src, size_t frames) {
        size_t w = _write.load(std::memory_order_relaxed);
        size_t r = _read.load(std::memory_order_acquire);
        size_t n = std::min(frames, capacity() - (w - r));
        _copy_in(w, src, n);
        _write.store(w + n, std::memory_order_release);
        return n;
    }
    // Producer: moves the write end back to `to` (not before the read end), dropping what lies beyond,
    // except what a read in progress may already be copying. Returns the new write end, >= `to`.
    size_t retract(size_t to) {
        size_t w = _write.load(std::memory_order_relaxed);
        if (to >= w) return w;
        to = std::max(to, _read.load(std::memory_order_acquire));
        // Store, then look: with the reader's claim-then-look, one of the two sees the other.
        _write.store(to, std::memory_order_seq_cst);
        size_t claim = _claim.load(std::memory_order_seq_cst);
        if (claim > to) {
            to = std::min(claim, w);
            _write.store(to, std::memory_order_release);
        }
        return to;
    }
    // Consumer: copies up to `frames` frames out, returns how many there were.
    size_t read(float* dst, size_t frames) {
        size_t r = _read.load(std::memory_order_relaxed);
        _claim.store(r + frames, std::memory_order_seq_cst);
        size_t w = _write.load(std::memory_order_seq_cst);
        size_t n = std::min(frames, w - r);
        size_t at = r & _mask;
        size_t first = std::min(n, capacity() - at);
        std::memcpy(dst, &_buf[at * 2], first * 2 * sizeof(float));
        std::memcpy(dst + first * 2, &_buf[0], (n - first) * 2 * sizeof(float));
        _read.store(r + n, std::memory_order_release);
        return n;
    }

private:
    void _copy_in(size_t w, const float* src, size_t n) {
        size_t at = w & _mask;
        size_t first = std::min(n, capacity() - at);
        std::memcpy(&_buf[at * 2], src, first * 2 * sizeof(float));
        std::memcpy(&_buf[0], src + first * 2, (n - first) * 2 * sizeof(float));
    }
    std::vector<float> _buf;
    size_t _mask = 0;
    alignas(64) std::atomic<size_t> _read{0};
    alignas(64) std::atomic<size_t> _write{0};
    std::atomic<size_t> _claim{0};  // how far the consumer may be reading
};

}  // namespace eng
