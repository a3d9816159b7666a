#pragma once
// Start-up milestones, in milliseconds since the process was started, printed with --startup-report.
// Steps still to come (a backdrop built after the first frame) hold the report open; once none is left
// after the first frame, the run ends, so a benchmark can time a whole start.
#include <string>

namespace eng {

class StartupReport {
public:
    static void enable(bool on);
    static bool enabled();
    // Milliseconds since exec (the kernel's start time of this process).
    static double ms_since_exec();
    // Prints "startup STEP MS" to stdout when enabled.
    static void mark(const std::string& step);
    // Prints "startup NAME MS" with a figure of its own (a duration) when enabled.
    static void value(const std::string& name, double ms);
    static void hold();
    static void release(const std::string& step);
    static int pending();
};

}  // namespace eng
