#pragma once
#include <functional>

namespace eng {

// Calls queued for the end of the current frame stage (call_deferred, deferred signals).
void defer_call(std::function<void()> fn);
// Runs queued calls, including calls queued while running. Returns how many ran.
int flush_deferred();

}  // namespace eng
