#pragma once
// Input events. The app turns platform events into these; tests and scripted runs make their own
// and hand them to Input::parse_input_event. Interface controls, then nodes' _input and
// _unhandled_input see them; whoever handles one calls set_handled() and it goes no further.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/math.h"
#include "engine/input/key.h"

namespace eng {

class InputEvent {
public:
    enum class Type { KEY, MOUSE_BUTTON, MOUSE_MOTION, SCREEN_TOUCH, SCREEN_DRAG, TEXT, ACTION };

    virtual ~InputEvent() = default;
    virtual Type type() const = 0;
    virtual std::unique_ptr<InputEvent> clone() const = 0;
    virtual std::string as_text() const = 0;
    virtual bool is_pressed() const { return false; }
    virtual bool is_echo() const { return false; }

    // Through the InputMap: the event is bound to `action` (press or release).
    bool is_action(const std::string& action) const;
    // A press of `action`; repeats of a held key only with allow_echo.
    bool is_action_pressed(const std::string& action, bool allow_echo = false) const;
    bool is_action_released(const std::string& action) const;
    float get_action_strength(const std::string& action) const;

    void set_handled() { _handled = true; }
    bool is_handled() const { return _handled; }

    template <class T>
    T* as() { return dynamic_cast<T*>(this); }
    template <class T>
    const T* as() const { return dynamic_cast<const T*>(this); }

    int device = 0;

private:
    bool _handled = false;
};

// A key. `physical` is the key's place on a US layout (bindings use it); `keycode` is what the
// layout makes of it; `unicode` the character typed, 0 for none. Repeats of a held key have echo set.
struct InputEventKey : InputEvent {
    Key keycode = Key::NONE;
    Key physical = Key::NONE;
    bool pressed = false;
    bool echo = false;
    uint32_t unicode = 0;
    bool shift = false, ctrl = false, alt = false;

    InputEventKey() = default;
    InputEventKey(Key key, bool down, bool repeat = false) : keycode(key), physical(key), pressed(down), echo(repeat) {}
    Type type() const override { return Type::KEY; }
    std::unique_ptr<InputEvent> clone() const override { return std::make_unique<InputEventKey>(*this); }
    std::string as_text() const override;
    bool is_pressed() const override { return pressed; }
    bool is_echo() const override { return echo; }
};

// A mouse button or a wheel step (a wheel step comes as one press).
struct InputEventMouseButton : InputEvent {
    MouseButton button = MouseButton::NONE;
    bool pressed = false;
    bool double_click = false;
    Vec2 position{0.0f};  // window pixels
    float factor = 1.0f;  // wheel steps in this event

    InputEventMouseButton() = default;
    InputEventMouseButton(MouseButton b, bool down, Vec2 at = Vec2(0.0f)) : button(b), pressed(down), position(at) {}
    Type type() const override { return Type::MOUSE_BUTTON; }
    std::unique_ptr<InputEvent> clone() const override { return std::make_unique<InputEventMouseButton>(*this); }
    std::string as_text() const override { return mouse_button_name(button); }
    bool is_pressed() const override { return pressed; }
};

// Pointer motion; `relative` is the raw motion, also while the mouse is captured.
struct InputEventMouseMotion : InputEvent {
    Vec2 position{0.0f};
    Vec2 relative{0.0f};
    uint32_t button_mask = 0;  // bit (button - 1) per held button

    InputEventMouseMotion() = default;
    InputEventMouseMotion(Vec2 at, Vec2 rel) : position(at), relative(rel) {}
    Type type() const override { return Type::MOUSE_MOTION; }
    std::unique_ptr<InputEvent> clone() const override { return std::make_unique<InputEventMouseMotion>(*this); }
    std::string as_text() const override { return "Mouse Motion"; }
};

// A finger down or up; `index` tells fingers apart.
struct InputEventScreenTouch : InputEvent {
    int index = 0;
    Vec2 position{0.0f};
    bool pressed = false;
    bool canceled = false;

    InputEventScreenTouch() = default;
    InputEventScreenTouch(int finger, Vec2 at, bool down) : index(finger), position(at), pressed(down) {}
    Type type() const override { return Type::SCREEN_TOUCH; }
    std::unique_ptr<InputEvent> clone() const override { return std::make_unique<InputEventScreenTouch>(*this); }
    std::string as_text() const override { return "Screen Touch " + std::to_string(index); }
    bool is_pressed() const override { return pressed; }
};

// A finger moving.
struct InputEventScreenDrag : InputEvent {
    int index = 0;
    Vec2 position{0.0f};
    Vec2 relative{0.0f};

    InputEventScreenDrag() = default;
    InputEventScreenDrag(int finger, Vec2 at, Vec2 rel) : index(finger), position(at), relative(rel) {}
    Type type() const override { return Type::SCREEN_DRAG; }
    std::unique_ptr<InputEvent> clone() const override { return std::make_unique<InputEventScreenDrag>(*this); }
    std::string as_text() const override { return "Screen Drag " + std::to_string(index); }
};

// Text typed while text input is on (UTF-8, may be several characters from an input method).
struct InputEventText : InputEvent {
    std::string text;

    InputEventText() = default;
    explicit InputEventText(std::string t) : text(std::move(t)) {}
    Type type() const override { return Type::TEXT; }
    std::unique_ptr<InputEvent> clone() const override { return std::make_unique<InputEventText>(*this); }
    std::string as_text() const override { return text; }
};

// An action pressed or released directly (scripted runs, on-screen buttons).
struct InputEventAction : InputEvent {
    std::string action;
    bool pressed = false;
    float strength = 1.0f;

    InputEventAction() = default;
    InputEventAction(std::string name, bool down, float s = 1.0f) : action(std::move(name)), pressed(down), strength(s) {}
    Type type() const override { return Type::ACTION; }
    std::unique_ptr<InputEvent> clone() const override { return std::make_unique<InputEventAction>(*this); }
    std::string as_text() const override { return action; }
    bool is_pressed() const override { return pressed; }
};

}  // namespace eng
