#include "engine/input/key.h"

namespace eng {

Key key_from_hid_usage(uint32_t u) {
    auto offset = [](Key first, uint32_t n) { return static_cast<Key>(static_cast<uint32_t>(first) + n); };
    if (u >= 4 && u <= 29) return offset(Key::A, u - 4);
    if (u >= 30 && u <= 38) return offset(Key::K1, u - 30);
    if (u >= 58 && u <= 69) return offset(Key::F1, u - 58);
    if (u >= 89 && u <= 97) return offset(Key::KP_1, u - 89);
    switch (u) {
    case 39: return Key::K0;
    case 40: return Key::ENTER;
    case 41: return Key::ESCAPE;
    case 42: return Key::BACKSPACE;
    case 43: return Key::TAB;
    case 44: return Key::SPACE;
    case 45: return Key::MINUS;
    case 46: return Key::EQUAL;
    case 47: return Key::BRACKET_LEFT;
    case 48: return Key::BRACKET_RIGHT;
    case 49: return Key::BACKSLASH;
    case 51: return Key::SEMICOLON;
    case 52: return Key::APOSTROPHE;
    case 53: return Key::GRAVE;
    case 54: return Key::COMMA;
    case 55: return Key::PERIOD;
    case 56: return Key::SLASH;
    case 57: return Key::CAPS_LOCK;
    case 70: return Key::PRINT;
    case 71: return Key::SCROLL_LOCK;
    case 72: return Key::PAUSE;
    case 73: return Key::INSERT;
    case 74: return Key::HOME;
    case 75: return Key::PAGE_UP;
    case 76: return Key::DELETE;
    case 77: return Key::END;
    case 78: return Key::PAGE_DOWN;
    case 79: return Key::RIGHT;
    case 80: return Key::LEFT;
    case 81: return Key::DOWN;
    case 82: return Key::UP;
    case 83: return Key::NUM_LOCK;
    case 84: return Key::KP_DIVIDE;
    case 85: return Key::KP_MULTIPLY;
    case 86: return Key::KP_SUBTRACT;
    case 87: return Key::KP_ADD;
    case 88: return Key::KP_ENTER;
    case 98: return Key::KP_0;
    case 99: return Key::KP_PERIOD;
    case 101: return Key::MENU;
    case 224: case 228: return Key::CTRL;
    case 225: case 229: return Key::SHIFT;
    case 226: case 230: return Key::ALT;
    case 227: case 231: return Key::META;
    default: return Key::UNKNOWN;
    }
}

Key key_from_char(uint32_t c) {
    if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return static_cast<Key>(c);
    switch (c) {
    case ' ': case '-': case '=': case ',': case '.': case '/': case ';': case '\'':
    case '[': case ']': case '\\': case '`':
        return static_cast<Key>(c);
    default:
        return Key::NONE;
    }
}

std::string key_name(Key k) {
    const uint32_t c = static_cast<uint32_t>(k);
    if ((k >= Key::A && k <= Key::Z) || (k >= Key::K0 && k <= Key::K9)) return std::string(1, static_cast<char>(c));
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
    if (c > 32 && c < 127) return std::string(1, static_cast<char>(c));
    return "Unknown";
}

std::string mouse_button_name(Mouse b) {
    switch (b) {
    case Mouse::LEFT: return "Left Mouse Button";
    case Mouse::RIGHT: return "Right Mouse Button";
    case Mouse::MIDDLE: return "Middle Mouse Button";
    case Mouse::WHEEL_UP: return "Mouse Wheel Up";
    case Mouse::WHEEL_DOWN: return "Mouse Wheel Down";
    case Mouse::WHEEL_LEFT: return "Mouse Wheel Left";
    case Mouse::WHEEL_RIGHT: return "Mouse Wheel Right";
    case Mouse::X1: return "Mouse Thumb Button 1";
    case Mouse::X2: return "Mouse Thumb Button 2";
    default: return "Unknown";
    }
}

}  // namespace eng
