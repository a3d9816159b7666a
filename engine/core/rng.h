#pragma once
// PCG32 with our own mapping to floats and ranges, identical on every platform and library version.
#include <cstdint>
#include <cstddef>
#include <utility>
#include <vector>

namespace eng {

class Rng {
public:
    Rng() { seed(0); }
    explicit Rng(uint64_t s) { seed(s); }

    void seed(uint64_t s);
    uint64_t get_seed() const { return _seed; }
    uint64_t get_state() const { return _state; }
    void set_state(uint64_t st) { _state = st; }

    uint32_t randi();                              // full 32 bits
    float randf();                                 // [0, 1)
    double randd();                                // [0, 1), 53 bits
    float randf_range(float from, float to);       // from + (to - from) * randf()
    int64_t randi_range(int64_t from, int64_t to); // inclusive on both ends, either order
    float randfn(float mean = 0.0f, float deviation = 1.0f);  // Box-Muller, two draws
    uint64_t draws() const { return _draws; }      // 32-bit outputs taken so far

    template <class T>
    void shuffle(std::vector<T>& v) {  // Fisher-Yates from the back
        for (size_t i = v.size(); i > 1; --i) {
            size_t j = static_cast<size_t>(randi_range(0, static_cast<int64_t>(i - 1)));
            std::swap(v[i - 1], v[j]);
        }
    }
    template <class T>
    const T& pick(const std::vector<T>& v) {  // v must not be empty
        return v[static_cast<size_t>(randi_range(0, static_cast<int64_t>(v.size()) - 1))];
    }

    // The process-wide unseeded source for effects and sound (never sent, never shared).
    static Rng& global();

private:
    uint64_t _seed = 0;
    uint64_t _state = 0;
    uint64_t _inc = 0;
    uint64_t _draws = 0;
};

}  // namespace eng
