/*
 * Turns key and mouse-button codes into fixed English text. Key names are found in stages: runs of
 * consecutive codes are worked out by arithmetic, special keys come from a switch, and the
 * printable characters left over name themselves. Neither function keeps state, and both answer
 * "Unknown" for a code without a name, so the result is never empty.
 */
#include "engine/input/key.h"

namespace eng {

std::string key_name(Key k) {
    const uint32_t c = static_cast<uint32_t>(k);
    // The enum gives these keys their ASCII codes, so the code itself is the letter or digit.
    if ((k >= Key::A && k <= Key::Z) || (k >= Key::K0 && k <= Key::K9)) return std::string(1, static_cast<char>(c));
    // Relies on F1 to F12 being consecutive in the enum: F5 lies 4 after F1, and 4 + 1 gives "F5".
    if (k >= Key::F1 && k <= Key::F12) return "F" + std::to_string(c - static_cast<uint32_t>(Key::F1) + 1);
    if (k >= Key::KP_0 && k <= Key::KP_9) return "Kp " + std::to_string(c - static_cast<uint32_t>(Key::KP_0));
    switch (k) {
    case Key::SPACE: return "Space";
    case Key::ESCAPE: return "Escape";
    case Key::TAB: return "Tab";
    case Key::BACKSPACE: return "Backspace";
    case Key::ENTER: return "Enter";
    case Key::KP_ENTER: return "Kp Enter";
    case Key::INSERT: return "Insert";
    case Key::DELETE: return "Delete";
    case Key::HOME: return "Home";
    case Key::END: return "End";
    case Key::LEFT: return "Left";
    case Key::UP: return "Up";
    case Key::RIGHT: return "Right";
    case Key::DOWN: return "Down";
    case Key::PAGE_UP: return "PageUp";
    case Key::PAGE_DOWN: return "PageDown";
    case Key::SHIFT: return "Shift";
    case Key::CTRL: return "Ctrl";
    case Key::ALT: return "Alt";
    case Key::META: return "Meta";
    default: break;
    }
    // Punctuation such as MINUS names itself. Codes from 0x100 up that the switch leaves out, such
    // as PAUSE, fall through to "Unknown".
    if (c > 32 && c < 127) return std::string(1, static_cast<char>(c));
    return "Unknown";
}

std::string mouse_button_name(MouseButton b) {
    switch (b) {
    case MouseButton::LEFT: return "Left Mouse Button";
    case MouseButton::RIGHT: return "Right Mouse Button";
    case MouseButton::MIDDLE: return "Middle Mouse Button";
    case MouseButton::WHEEL_UP: return "Mouse Wheel Up";
    case MouseButton::WHEEL_DOWN: return "Mouse Wheel Down";
    case MouseButton::WHEEL_LEFT: return "Mouse Wheel Left";
    case MouseButton::WHEEL_RIGHT: return "Mouse Wheel Right";
    case MouseButton::X1: return "Mouse Thumb Button 1";
    case MouseButton::X2: return "Mouse Thumb Button 2";
    default: return "Unknown";
    }
}

}  // namespace eng
