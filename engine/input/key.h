#pragma once
// Our own key and mouse-button codes; the app translates the platform's codes into these.
#include <cstdint>
#include <string>

namespace eng {

enum class Key : uint32_t {
    NONE = 0,
    // Letters and digits keep their ASCII codes (upper case letters).
    K0 = '0', K1, K2, K3, K4, K5, K6, K7, K8, K9,
    A = 'A', B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    SPACE = ' ',
    MINUS = '-', EQUAL = '=', COMMA = ',', PERIOD = '.', SLASH = '/', SEMICOLON = ';', APOSTROPHE = '\'',
    BRACKET_LEFT = '[', BRACKET_RIGHT = ']', BACKSLASH = '\\', GRAVE = '`',
    // Everything else above the printable range.
    ESCAPE = 0x100, TAB, BACKSPACE, ENTER, KP_ENTER, INSERT, DELETE, PAUSE, PRINT,
    HOME, END, LEFT, UP, RIGHT, DOWN, PAGE_UP, PAGE_DOWN,
    SHIFT, CTRL, ALT, META, CAPS_LOCK, NUM_LOCK, SCROLL_LOCK, MENU,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    KP_0, KP_1, KP_2, KP_3, KP_4, KP_5, KP_6, KP_7, KP_8, KP_9,
    KP_MULTIPLY, KP_DIVIDE, KP_SUBTRACT, KP_ADD, KP_PERIOD,
    UNKNOWN = 0xFFFF,
};

enum class MouseButton : uint32_t {
    NONE = 0,
    LEFT = 1,
    RIGHT = 2,
    MIDDLE = 3,
    WHEEL_UP = 4,  // a wheel step is one momentary press
    WHEEL_DOWN = 5,
    WHEEL_LEFT = 6,
    WHEEL_RIGHT = 7,
    X1 = 8,
    X2 = 9,
};

inline bool is_wheel(MouseButton b) { return b >= MouseButton::WHEEL_UP && b <= MouseButton::WHEEL_RIGHT; }

// "A", "Space", "Shift", "F5"...; "Unknown" for codes without a name.
std::string key_name(Key k);
std::string mouse_button_name(MouseButton b);

}  // namespace eng
