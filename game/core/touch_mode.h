#pragma once
// Touch mode: decided once at start-up (Settings) and read by every screen.
namespace game {

struct TouchMode {
    static inline bool enabled = false;
    // Touch mode without the app's "--touch" (tests).
    static inline bool touch_arg = false;

    // A mobile platform, or "--touch" on the command line.
    static bool detect();
    // Mouse buttons leave "attack", "cancel" and "ping": a tap must not fire them.
    static void setup_input();
};

}  // namespace game
