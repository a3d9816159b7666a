/*
 * Measures how long ago the kernel started this process and prints named milestones against that
 * point. Reporting is off until enabled, while holds are counted either way. The flag and the hold
 * count are atomics shared by all callers.
 */
#include "engine/core/startup_report.h"

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace eng {

namespace {

std::atomic<bool> g_enabled{false};
std::atomic<int> g_pending{0};

// CLOCK_BOOTTIME counts from boot, as the kernel's start time does, so the two can be subtracted.
double now_boot_ms() {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// The process's start in ms since boot: field 22 of /proc/self/stat, in clock ticks. The command name
// (field 2) may hold spaces, so fields are counted after its closing parenthesis.
double start_boot_ms() {
    static const double start = [] {
        std::ifstream f("/proc/self/stat");
        std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        size_t close = all.rfind(')');
        if (close == std::string::npos) return now_boot_ms();
        std::istringstream rest(all.substr(close + 2));
        std::string field;
        // The text after the parenthesis begins at field 3, so this skips fields 3 to 21 and
        // leaves field 22 next.
        for (int i = 3; i < 22 && rest >> field; ++i) {
        }
        unsigned long long ticks = 0;
        if (!(rest >> ticks)) return now_boot_ms();
        long hz = sysconf(_SC_CLK_TCK);
        // At 100 ticks a second, 12345 ticks become 123450 ms.
        return hz > 0 ? double(ticks) * 1e3 / double(hz) : now_boot_ms();
    }();
    return start;
}

}  // namespace

void StartupReport::enable(bool on) {
    g_enabled = on;
    // Fixes the start now: should /proc be unreadable, the first call's time stands in for it.
    if (on) start_boot_ms();
}

bool StartupReport::enabled() { return g_enabled; }

double StartupReport::ms_since_exec() { return now_boot_ms() - start_boot_ms(); }

void StartupReport::mark(const std::string& step) { value(step, ms_since_exec()); }

void StartupReport::value(const std::string& name, double ms) {
    if (!g_enabled) return;
    std::printf("startup %s %.0f\n", name.c_str(), ms);
    std::fflush(stdout);
}

void StartupReport::hold() { ++g_pending; }

void StartupReport::release(const std::string& step) {
    mark(step);
    if (g_pending > 0) --g_pending;
}

int StartupReport::pending() { return g_pending; }

}  // namespace eng
