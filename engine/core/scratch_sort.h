#pragma once
// A stable sort that merges through a caller's scratch vector, kept from frame to frame: the
// standard one takes a fresh buffer from the heap on every call.
#include <algorithm>
#include <utility>
#include <vector>

namespace eng {

template <class T, class Less>
void stable_sort_scratch(std::vector<T>& v, std::vector<T>& scratch, Less less) {
    const size_t n = v.size();
    constexpr size_t RUN = 16;
    // Short runs by insertion, then merges of doubling width, back and forth between the two.
    for (size_t lo = 0; lo < n; lo += RUN) {
        const size_t hi = std::min(n, lo + RUN);
        for (size_t i = lo + 1; i < hi; ++i)
            for (size_t j = i; j > lo && less(v[j], v[j - 1]); --j) std::swap(v[j], v[j - 1]);
    }
    if (n <= RUN) return;
    scratch.resize(n);
    std::vector<T>* from = &v;
    std::vector<T>* to = &scratch;
    for (size_t w = RUN; w < n; w *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * w) {
            const size_t mid = std::min(n, lo + w), hi = std::min(n, lo + 2 * w);
            std::merge(from->begin() + lo, from->begin() + mid, from->begin() + mid, from->begin() + hi, to->begin() + lo, less);
        }
        std::swap(from, to);
    }
    if (from != &v) std::copy(from->begin(), from->end(), v.begin());
}

}  // namespace eng
