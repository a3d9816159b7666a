/*
 * Turns SDL events into the engine's own input events and lets the input module act on the SDL
 * window. An event enters at dispatch_sdl_event, which deals with focus loss itself and passes the
 * rest to translate_sdl_event; a non-null result goes to the Input singleton along with the scene
 * tree. Key events are looked up twice, by the symbol the user's layout gives and by the key's
 * place on the board, and both lookups share named_key. Calls the other way, such as mouse
 * capture, go through one static backend that attach_sdl_input points at a window.
 */
#include "engine/app/sdl_input.h"

#include <SDL2/SDL.h>

#include "engine/app/window.h"
#include "engine/input/input.h"
#include "engine/input/input_backend.h"
#include "engine/input/input_event.h"

namespace eng {

namespace {
// Maps keys without a printable character, plus the keypad; left and right modifiers become one
// key. NONE means no match here, which key_from_sdl_keycode turns into UNKNOWN.
Key named_key(SDL_Keycode k) {
    switch (k) {
        case SDLK_ESCAPE: return Key::ESCAPE;
        case SDLK_TAB: return Key::TAB;
        case SDLK_BACKSPACE: return Key::BACKSPACE;
        case SDLK_RETURN: return Key::ENTER;
        case SDLK_KP_ENTER: return Key::KP_ENTER;
        case SDLK_INSERT: return Key::INSERT;
        case SDLK_DELETE: return Key::DELETE;
        case SDLK_PAUSE: return Key::PAUSE;
        case SDLK_PRINTSCREEN: return Key::PRINT;
        case SDLK_HOME: return Key::HOME;
        case SDLK_END: return Key::END;
        case SDLK_LEFT: return Key::LEFT;
        case SDLK_UP: return Key::UP;
        case SDLK_RIGHT: return Key::RIGHT;
        case SDLK_DOWN: return Key::DOWN;
        case SDLK_PAGEUP: return Key::PAGE_UP;
        case SDLK_PAGEDOWN: return Key::PAGE_DOWN;
        case SDLK_LSHIFT: case SDLK_RSHIFT: return Key::SHIFT;
        case SDLK_LCTRL: case SDLK_RCTRL: return Key::CTRL;
        case SDLK_LALT: case SDLK_RALT: return Key::ALT;
        case SDLK_LGUI: case SDLK_RGUI: return Key::META;
        case SDLK_CAPSLOCK: return Key::CAPS_LOCK;
        case SDLK_NUMLOCKCLEAR: return Key::NUM_LOCK;
        case SDLK_SCROLLLOCK: return Key::SCROLL_LOCK;
        case SDLK_APPLICATION: return Key::MENU;
        case SDLK_KP_MULTIPLY: return Key::KP_MULTIPLY;
        case SDLK_KP_DIVIDE: return Key::KP_DIVIDE;
        case SDLK_KP_MINUS: return Key::KP_SUBTRACT;
        case SDLK_KP_PLUS: return Key::KP_ADD;
        case SDLK_KP_PERIOD: return Key::KP_PERIOD;
        default: break;
    }
    // The offset is carried over, so SDLK_F5 gives Key::F1 + 4. This needs F1 to F12 to be
    // consecutive in Key, as they are in SDL.
    if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<Key>(static_cast<uint32_t>(Key::F1) + (k - SDLK_F1));
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return static_cast<Key>(static_cast<uint32_t>(Key::KP_1) + (k - SDLK_KP_1));
    // SDL places keypad 0 after keypad 9, so the range above cannot cover it.
    if (k == SDLK_KP_0) return Key::KP_0;
    return Key::NONE;
}

MouseButton mouse_button(Uint8 b) {
    switch (b) {
        case SDL_BUTTON_LEFT: return MouseButton::LEFT;
        case SDL_BUTTON_RIGHT: return MouseButton::RIGHT;
        case SDL_BUTTON_MIDDLE: return MouseButton::MIDDLE;
        case SDL_BUTTON_X1: return MouseButton::X1;
        case SDL_BUTTON_X2: return MouseButton::X2;
        default: return MouseButton::NONE;
    }
}
}  // namespace

// The key as the user's layout names it. Symbols outside ASCII that named_key does not list give
// UNKNOWN.
Key key_from_sdl_keycode(int sdl_keycode) {
    SDL_Keycode k = sdl_keycode;
    // SDL's letter symbols are lower-case ASCII while Key uses upper case: SDLK_c (99) becomes 'C'
    // (67). This must come before the printable range, which would otherwise keep 99.
    if (k >= SDLK_a && k <= SDLK_z) return static_cast<Key>('A' + (k - SDLK_a));
    if (k >= 0x20 && k < 0x7f) return static_cast<Key>(k);  // printable ASCII keeps its code
    Key named = named_key(k);
    return named == Key::NONE ? Key::UNKNOWN : named;
}

// Independent of the layout: on an AZERTY board the key right of Tab gives Q here, while
// key_from_sdl_keycode gives A.
Key key_from_sdl_scancode(int sdl_scancode) {
    // The place on a US layout, whatever the user's layout makes of it.
    SDL_Scancode s = static_cast<SDL_Scancode>(sdl_scancode);
    if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z) return static_cast<Key>('A' + (s - SDL_SCANCODE_A));
    // Scancodes run 1 to 9 and then 0, unlike ASCII, so 0 has its own case below.
    if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9) return static_cast<Key>('1' + (s - SDL_SCANCODE_1));
    switch (s) {
        case SDL_SCANCODE_0: return Key::K0;
        case SDL_SCANCODE_SPACE: return Key::SPACE;
        case SDL_SCANCODE_MINUS: return Key::MINUS;
        case SDL_SCANCODE_EQUALS: return Key::EQUAL;
        case SDL_SCANCODE_COMMA: return Key::COMMA;
        case SDL_SCANCODE_PERIOD: return Key::PERIOD;
        case SDL_SCANCODE_SLASH: return Key::SLASH;
        case SDL_SCANCODE_SEMICOLON: return Key::SEMICOLON;
        case SDL_SCANCODE_APOSTROPHE: return Key::APOSTROPHE;
        case SDL_SCANCODE_LEFTBRACKET: return Key::BRACKET_LEFT;
        case SDL_SCANCODE_RIGHTBRACKET: return Key::BRACKET_RIGHT;
        case SDL_SCANCODE_BACKSLASH: return Key::BACKSLASH;
        case SDL_SCANCODE_GRAVE: return Key::GRAVE;
        default: break;
    }
    if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12)
        return static_cast<Key>(static_cast<uint32_t>(Key::F1) + (s - SDL_SCANCODE_F1));
    // Pairs each place with its US symbol so that named_key stays the one source for these keys. A
    // row added here needs a match in named_key too, or the lookup returns NONE instead of
    // UNKNOWN.
    static const struct { SDL_Scancode scan; SDL_Keycode sym; } us[] = {
        {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE}, {SDL_SCANCODE_TAB, SDLK_TAB}, {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE},
        {SDL_SCANCODE_RETURN, SDLK_RETURN}, {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER}, {SDL_SCANCODE_INSERT, SDLK_INSERT},
        {SDL_SCANCODE_DELETE, SDLK_DELETE}, {SDL_SCANCODE_PAUSE, SDLK_PAUSE}, {SDL_SCANCODE_PRINTSCREEN, SDLK_PRINTSCREEN},
        {SDL_SCANCODE_HOME, SDLK_HOME}, {SDL_SCANCODE_END, SDLK_END}, {SDL_SCANCODE_LEFT, SDLK_LEFT},
        {SDL_SCANCODE_UP, SDLK_UP}, {SDL_SCANCODE_RIGHT, SDLK_RIGHT}, {SDL_SCANCODE_DOWN, SDLK_DOWN},
        {SDL_SCANCODE_PAGEUP, SDLK_PAGEUP}, {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN}, {SDL_SCANCODE_LSHIFT, SDLK_LSHIFT},
        {SDL_SCANCODE_RSHIFT, SDLK_RSHIFT}, {SDL_SCANCODE_LCTRL, SDLK_LCTRL}, {SDL_SCANCODE_RCTRL, SDLK_RCTRL},
        {SDL_SCANCODE_LALT, SDLK_LALT}, {SDL_SCANCODE_RALT, SDLK_RALT}, {SDL_SCANCODE_LGUI, SDLK_LGUI},
        {SDL_SCANCODE_RGUI, SDLK_RGUI}, {SDL_SCANCODE_CAPSLOCK, SDLK_CAPSLOCK},
        {SDL_SCANCODE_NUMLOCKCLEAR, SDLK_NUMLOCKCLEAR}, {SDL_SCANCODE_SCROLLLOCK, SDLK_SCROLLLOCK},
        {SDL_SCANCODE_APPLICATION, SDLK_APPLICATION}, {SDL_SCANCODE_KP_0, SDLK_KP_0}, {SDL_SCANCODE_KP_1, SDLK_KP_1},
        {SDL_SCANCODE_KP_2, SDLK_KP_2}, {SDL_SCANCODE_KP_3, SDLK_KP_3}, {SDL_SCANCODE_KP_4, SDLK_KP_4},
        {SDL_SCANCODE_KP_5, SDLK_KP_5}, {SDL_SCANCODE_KP_6, SDLK_KP_6}, {SDL_SCANCODE_KP_7, SDLK_KP_7},
        {SDL_SCANCODE_KP_8, SDLK_KP_8}, {SDL_SCANCODE_KP_9, SDLK_KP_9}, {SDL_SCANCODE_KP_MULTIPLY, SDLK_KP_MULTIPLY},
        {SDL_SCANCODE_KP_DIVIDE, SDLK_KP_DIVIDE}, {SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS},
        {SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS}, {SDL_SCANCODE_KP_PERIOD, SDLK_KP_PERIOD},
    };
    for (auto& e : us)
        if (e.scan == s) return named_key(e.sym);
    return Key::UNKNOWN;
}

// The caller owns the result. touch_width and touch_height scale finger positions only; mouse
// positions are taken as SDL reports them.
std::unique_ptr<InputEvent> translate_sdl_event(const SDL_Event& ev, float touch_width, float touch_height) {
    switch (ev.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            auto k = std::make_unique<InputEventKey>();
            k->keycode = key_from_sdl_keycode(ev.key.keysym.sym);
            k->physical = key_from_sdl_scancode(ev.key.keysym.scancode);
            k->pressed = ev.type == SDL_KEYDOWN;
            // Set on the repeated presses SDL sends while a key is held, so a handler can tell
            // them from the first press.
            k->echo = ev.key.repeat != 0;
            Uint16 mod = ev.key.keysym.mod;
            k->shift = (mod & KMOD_SHIFT) != 0;
            k->ctrl = (mod & KMOD_CTRL) != 0;
            k->alt = (mod & KMOD_ALT) != 0;
            return k;
        }
        case SDL_TEXTINPUT:
            return std::make_unique<InputEventText>(std::string(ev.text.text));
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // SDL also makes mouse events out of touches; letting them through would report one
            // tap twice.
            if (ev.button.which == SDL_TOUCH_MOUSEID) return nullptr;  // touch arrives as touch
            auto b = std::make_unique<InputEventMouseButton>(mouse_button(ev.button.button), ev.type == SDL_MOUSEBUTTONDOWN,
                                                             Vec2(ev.button.x, ev.button.y));
            // SDL counts clicks in a row, so the third click of a quick series also has this set.
            b->double_click = ev.button.clicks >= 2;
            if (b->button == MouseButton::NONE) return nullptr;
            return b;
        }
        case SDL_MOUSEWHEEL: {
            if (ev.wheel.which == SDL_TOUCH_MOUSEID) return nullptr;
            int dy = ev.wheel.y, dx = ev.wheel.x;
            // A flipped wheel reports its amounts negated; turning them back gives the same button
            // for the same sign in both modes.
            if (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
                dy = -dy;
                dx = -dx;
            }
            // One wheel event yields one button, and vertical movement wins: dy = 1 with dx = -3
            // gives WHEEL_UP with factor 1, and the sideways part is dropped.
            MouseButton b = dy > 0 ? MouseButton::WHEEL_UP : dy < 0 ? MouseButton::WHEEL_DOWN
                            : dx > 0 ? MouseButton::WHEEL_RIGHT : dx < 0 ? MouseButton::WHEEL_LEFT : MouseButton::NONE;
            if (b == MouseButton::NONE) return nullptr;
            int mx = 0, my = 0;
            SDL_GetMouseState(&mx, &my);
            // A wheel step is sent as a press only; no release is made here.
            auto w = std::make_unique<InputEventMouseButton>(b, true, Vec2(mx, my));
            w->factor = static_cast<float>(std::abs(dy != 0 ? dy : dx));
            return w;
        }
        case SDL_MOUSEMOTION: {
            if (ev.motion.which == SDL_TOUCH_MOUSEID) return nullptr;
            auto m = std::make_unique<InputEventMouseMotion>(Vec2(ev.motion.x, ev.motion.y), Vec2(ev.motion.xrel, ev.motion.yrel));
            // SDL's own bit mask, passed on unchanged: left is 1, middle 2, right 4.
            m->button_mask = ev.motion.state;
            return m;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERUP: {
            // SDL gives finger positions as fractions of the window: x = 0.25 at a width of 1280
            // becomes 320.
            Vec2 at(ev.tfinger.x * touch_width, ev.tfinger.y * touch_height);
            return std::make_unique<InputEventScreenTouch>(static_cast<int>(ev.tfinger.fingerId % 32), at,
                                                           ev.type == SDL_FINGERDOWN);
        }
        case SDL_FINGERMOTION: {
            Vec2 at(ev.tfinger.x * touch_width, ev.tfinger.y * touch_height);
            Vec2 rel(ev.tfinger.dx * touch_width, ev.tfinger.dy * touch_height);
            // The index is folded exactly as for touch down and up (id 35 gives 3), so a drag
            // matches the touch it belongs to.
            return std::make_unique<InputEventScreenDrag>(static_cast<int>(ev.tfinger.fingerId % 32), at, rel);
        }
        default:
            return nullptr;
    }
}

namespace {
class SdlInputBackend : public InputBackend {
public:
    // Not owned. While it is null, capture and text input calls do nothing and centre_mouse
    // returns false.
    Window* window = nullptr;
    void set_mouse_captured(bool captured) override {
        if (window) window->set_mouse_captured(captured);
    }
    void set_text_input(bool active) override {
        if (window) window->set_text_input(active);
    }
    bool centre_mouse(Vec2& at) override { return window && window->centre_mouse(at); }
};
// Static, so the pointer handed to Input does not depend on any window's lifetime. There is one,
// so attaching a second window replaces the first.
SdlInputBackend g_backend;
}  // namespace

// Only the raw pointer is kept: detach with null before the window is destroyed.
void attach_sdl_input(Window* window) {
    g_backend.window = window;
    Input::get().set_backend(window ? &g_backend : nullptr);
}

void dispatch_sdl_event(const SDL_Event& ev, Window* window, SceneTree* tree) {
    // A key or button let go while another window has the focus may send no release here and would
    // seem held, so everything is released at once.
    if (ev.type == SDL_WINDOWEVENT && ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        Input::get().release_all();
        return;
    }
    // Size in screen units, not pixels, which keeps touches in the same space as mouse positions.
    // Without a window the 1 by 1 size leaves them as fractions.
    IVec2 ws = window ? window->size() : IVec2(1, 1);
    // The event is destroyed right after this call, so the input must not keep a reference to it.
    if (auto ie = translate_sdl_event(ev, static_cast<float>(ws.x), static_cast<float>(ws.y)))
        Input::get().parse_input_event(*ie, tree);
}

// Needs no window: it goes straight to the input, past the translation and focus check above.
void flush_input_events(SceneTree* tree) { Input::get().flush_events(tree); }

}  // namespace eng
