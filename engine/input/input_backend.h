#pragma once
// What Input needs from the platform (the app implements it with SDL; tests with a fake).
#include "engine/core/math.h"

namespace eng {

class InputBackend {
public:
    virtual ~InputBackend() = default;
    // Captured: hidden and held in the window; motion comes as relative movement.
    virtual void set_mouse_captured(bool captured) = 0;
    // On-screen keyboards and input methods follow this; text arrives as InputEventText.
    virtual void set_text_input(bool active) = 0;
    // Moves the pointer to the window's centre; false without a window, else `at` is that point.
    virtual bool centre_mouse(Vec2& at) = 0;
};

}  // namespace eng
