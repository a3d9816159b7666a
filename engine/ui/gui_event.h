#pragma once
// The events controls see. The input module's events are mapped onto these by the GUI hook
// (Gui::install_input_hook), and tests build them directly. Positions are in interface units (the 1280 × 720 based layout space).
#include <cstdint>
#include <string>

#include "engine/core/math.h"
#include "engine/input/key.h"

namespace eng {

enum class GuiKey : uint16_t {
    NONE, ENTER, KP_ENTER, ESCAPE, TAB, BACKSPACE, DELETE, LEFT, RIGHT, UP, DOWN, HOME, END, SPACE,
    A, C, V, X, OTHER
};

class InputEvent;

struct GuiEvent {
    enum Type : uint8_t { MOUSE_MOTION, MOUSE_BUTTON, KEY, TEXT, TOUCH, DRAG };
    Type type = MOUSE_MOTION;
    Vec2 position{0.0f};   // pointer position; for controls, local to the control receiving it
    Vec2 relative{0.0f};   // motion since the last event
    MouseButton button = MouseButton::NONE;
    bool pressed = false;  // button, key or touch down
    bool echo = false;     // key repeat
    bool shift = false, ctrl = false;
    GuiKey key = GuiKey::NONE;
    std::string text;      // TEXT: UTF-8 typed by the user
    int finger = 0;        // TOUCH / DRAG index

    static GuiEvent mouse_button(Vec2 pos, MouseButton b, bool down) {
        GuiEvent e;
        e.type = MOUSE_BUTTON;
        e.position = pos;
        e.button = b;
        e.pressed = down;
        return e;
    }
    static GuiEvent mouse_motion(Vec2 pos, Vec2 rel = Vec2(0.0f)) {
        GuiEvent e;
        e.type = MOUSE_MOTION;
        e.position = pos;
        e.relative = rel;
        return e;
    }
    static GuiEvent key_event(GuiKey k, bool down = true, bool shift = false, bool ctrl = false) {
        GuiEvent e;
        e.type = KEY;
        e.key = k;
        e.pressed = down;
        e.shift = shift;
        e.ctrl = ctrl;
        return e;
    }
    static GuiEvent text_event(std::string t) {
        GuiEvent e;
        e.type = TEXT;
        e.text = std::move(t);
        return e;
    }
    // The interface's view of an input event; false for events it has no use for (actions).
    static bool from_input_event(const InputEvent& in, GuiEvent& out);

    bool is_pointer() const { return type == MOUSE_MOTION || type == MOUSE_BUTTON || type == TOUCH || type == DRAG; }
    bool is_left_press() const { return type == MOUSE_BUTTON && button == MouseButton::LEFT && pressed; }
    bool is_left_release() const { return type == MOUSE_BUTTON && button == MouseButton::LEFT && !pressed; }
};

}  // namespace eng
