/*
 * Checks that a signal whose connections have settled emits without using the heap, and that slots
 * may connect, disconnect and emit again while an emit is running. Replacing the global operator
 * new lets a shared counter be read before and after a loop of emits.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "engine/core/signal.h"

// Counts allocations made in this test program, to see that steady emits make none.
namespace {
std::atomic<long> g_allocs{0};
}
void* operator new(std::size_t n) {
    ++g_allocs;
    // malloc(0) may return null, which would look like a failure, so zero asks for one byte.
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
// g++ takes the replaced pair for a mismatch.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

using namespace eng;

TEST(Signal, SteadyEmitsDoNotAllocate) {
    Signal<int, double> sig;
    Object owner;
    long sum = 0;
    for (int i = 0; i < 8; ++i) sig.connect([&sum, i](int v, double) { sum += v + i; });
    sig.connect(&owner, [&sum](int v, double) { sum += v; });
    // This emit comes before the counter is read, so one-time set-up is not counted.
    sig.emit(1, 0.5);
    long before = g_allocs;
    for (int i = 0; i < 100; ++i) sig.emit(1, 0.5);
    EXPECT_EQ(g_allocs - before, 0);
    // One emit adds 8 for v, 28 for 0 to 7, and 1 from the owner's slot.
    EXPECT_EQ(sum, 101 * (8 + 28 + 1));
}

TEST(Signal, SlotsChangingTheListDuringEmit) {
    Signal<> sig;
    std::vector<int> calls;
    ConnectionId later = 0;
    sig.connect([&] {
        calls.push_back(0);
        sig.connect([&] { calls.push_back(9); });  // waits for the next emit
        sig.disconnect(later);
    }, CONNECT_ONE_SHOT);
    sig.connect([&] {
        calls.push_back(1);
        sig.emit();  // nested: the one-shot is already spent
    }, CONNECT_ONE_SHOT);
    later = sig.connect([&] { calls.push_back(2); });
    sig.emit();
    // The 9 comes from the nested emit; the outer one never reaches the slot added during it.
    EXPECT_EQ(calls, (std::vector<int>{0, 1, 9}));
    calls.clear();
    sig.connect([&] {
        calls.push_back(3);
        sig.disconnect_all();
    });
    sig.connect([&] { calls.push_back(4); });
    sig.emit();
    EXPECT_EQ(calls, (std::vector<int>{9, 3}));
    EXPECT_EQ(sig.connection_count(), 0u);
    sig.emit();
    EXPECT_EQ(calls.size(), 2u);
}
