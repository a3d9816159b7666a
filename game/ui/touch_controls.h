#pragma once
// On-screen touch controls. At start-up Settings decides touch mode with detect() and stores it in enabled.
namespace game {

class TouchControls {
public:
    static inline bool enabled = false;
    // Touch mode without the app's "--touch" (tests).
    static inline bool touch_arg = false;

    // A mobile platform, or "--touch" on the command line.
    static bool detect();
    // Mouse buttons leave "attack", "cancel" and "ping": a tap must not fire them.
    static void setup_input();
};

}  // namespace game
