#include "engine/core/deferred.h"

#include <deque>

namespace eng {

namespace {
std::deque<std::function<void()>>& queue() {
    static std::deque<std::function<void()>> q;
    return q;
}
}  // namespace

void defer_call(std::function<void()> fn) { queue().push_back(std::move(fn)); }

int flush_deferred() {
    int n = 0;
    // Calls queued while flushing run in the same flush; a cap guards against endless re-queueing.
    while (!queue().empty() && n < 1'000'000) {
        auto fn = std::move(queue().front());
        queue().pop_front();
        if (fn) fn();
        ++n;
    }
    return n;
}

}  // namespace eng
