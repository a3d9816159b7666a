#pragma once
// A per-frame answer for each of a few thousand nodes, kept in one open-addressed table whose storage
// stays from frame to frame: a new frame only bumps a stamp, so a steady frame neither frees nor
// allocates.
#include <cstdint>
#include <vector>

namespace eng {
class Node;
}

namespace eng::gl {

class NodeFlags {
public:
    void clear() {
        if (++_stamp == 0) {  // the stamp wrapped: forget every slot for real
            for (Slot& s : _slots) s.stamp = 0;
            _stamp = 1;
        }
        _count = 0;
    }
    // The stored answer for `n`, or nullptr.
    const bool* find(const Node* n) const {
        if (_slots.empty()) return nullptr;
        for (size_t i = _home(n);; i = (i + 1) & _mask()) {
            const Slot& s = _slots[i];
            if (s.stamp != _stamp) return nullptr;
            if (s.node == n) return &s.value;
        }
    }
    void set(const Node* n, bool v) {
        if ((_count + 1) * 2 > _slots.size()) _grow();
        for (size_t i = _home(n);; i = (i + 1) & _mask()) {
            Slot& s = _slots[i];
            if (s.stamp != _stamp) {
                s = {n, _stamp, v};
                ++_count;
                return;
            }
            if (s.node == n) {
                s.value = v;
                return;
            }
        }
    }

private:
    struct Slot {
        const Node* node = nullptr;
        uint32_t stamp = 0;
        bool value = false;
    };
    size_t _mask() const { return _slots.size() - 1; }
    size_t _home(const Node* n) const {
        uint64_t h = reinterpret_cast<uintptr_t>(n) * 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(h >> 32) & _mask();
    }
    void _grow() {
        std::vector<Slot> old;
        old.swap(_slots);
        _slots.assign(old.empty() ? 256 : old.size() * 2, Slot{});
        const uint32_t stamp = _stamp;
        _count = 0;
        for (const Slot& s : old)
            if (s.stamp == stamp) set(s.node, s.value);
    }
    std::vector<Slot> _slots;
    uint32_t _stamp = 1;
    size_t _count = 0;
};

}  // namespace eng::gl
