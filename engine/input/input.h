#pragma once
// The input state and the way in for events. parse_input_event updates the actions, keys, buttons
// and touches, then hands the event to the interface (the GUI hook), then to nodes' _input and then
// _unhandled_input, in reverse tree order, until someone handles it.
//
// Timing: a press is "just pressed" for the frame update of the frame it arrived in, and for
// exactly one fixed step: the next one to run (even when it arrived and ended between two steps).
// Releases work the same way.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/input/input_backend.h"
#include "engine/input/input_event.h"

namespace eng {

class SceneTree;

enum class MouseMode { VISIBLE, CAPTURED };

class Input {
public:
    static Input& get();

    // Events. The tree may be null: the state changes, nothing is dispatched.
    void parse_input_event(InputEvent& event, SceneTree* tree);
    // Queued events (scripted runs) are parsed, in order, by flush_events.
    void push_event(std::unique_ptr<InputEvent> event);
    void flush_events(SceneTree* tree);
    // Returns true when the interface took the event. The handler sees every event first; `navigation`
    // (moving the focus by keys) sees a key only after the nodes' _input passed it over, so a window's
    // own keys reach it before they move the focus.
    void set_gui_handler(std::function<bool(InputEvent&)> handler, std::function<bool(InputEvent&)> navigation = {}) {
        _gui = std::move(handler);
        _gui_nav = std::move(navigation);
    }
    // Follows the tree's frames and fixed steps; parse_input_event attaches by itself.
    void attach(SceneTree* tree);

    // Actions.
    bool is_action_pressed(const std::string& action) const;
    bool is_action_just_pressed(const std::string& action) const;
    bool is_action_just_released(const std::string& action) const;
    float get_action_strength(const std::string& action) const;
    float get_axis(const std::string& negative, const std::string& positive) const;
    // (x, y) from four actions, never longer than 1; deadzone < 0 takes the actions' mean.
    Vec2 get_vector(const std::string& negative_x, const std::string& positive_x, const std::string& negative_y,
                    const std::string& positive_y, float deadzone = -1.0f) const;
    void action_press(const std::string& action, float strength = 1.0f);
    void action_release(const std::string& action);
    // Everything up (the window lost focus).
    void release_all();

    // Devices.
    bool is_key_pressed(Key keycode) const;
    bool is_physical_key_pressed(Key physical) const;
    bool is_mouse_button_pressed(MouseButton b) const;
    Vec2 get_mouse_position() const { return _mouse_position; }
    // Relative motion gathered since the last frame ended.
    Vec2 get_frame_mouse_motion() const { return _frame_motion; }
    bool is_touch_pressed(int index) const { return _touches.count(index) != 0; }
    Vec2 get_touch_position(int index) const;
    int get_touch_count() const { return static_cast<int>(_touches.size()); }

    // Mouse mode and text input go through the platform backend (none: only remembered).
    void set_backend(InputBackend* backend);
    // Freeing a captured pointer brings it back at the window's centre (see centre_mouse).
    void set_mouse_mode(MouseMode mode);
    // The pointer to the window's centre, as a motion the interface sees, so that a menu opening under
    // it finds nothing hovered that happened to lie where the pointer was. Nothing without a backend.
    void centre_mouse(SceneTree* tree = nullptr);
    MouseMode get_mouse_mode() const { return _mouse_mode; }
    void start_text_input();
    void stop_text_input();
    bool is_text_input_active() const { return _text_input; }

    // Touch controls instead of mouse and keyboard: a touch device, or "--touch" on the command line.
    void set_touch_mode(bool on) { _touch_mode = on; }
    bool is_touch_mode() const { return _touch_mode; }
    // Turns touch mode on when the arguments hold "--touch"; returns whether they do.
    bool apply_command_line(const std::vector<std::string>& args);

    // Back to nothing pressed, no hooks, no backend (tests).
    void reset();

private:
    struct ActionState {
        std::vector<std::pair<uint64_t, float>> sources;  // what holds it down, with strength
        uint64_t pressed_tick = 0, released_tick = 0;      // fixed step that sees the change
        uint64_t pressed_frame = ~0ull, released_frame = ~0ull;
        bool ever_pressed = false, ever_released = false;
    };
    Input() = default;
    void _update_state(const InputEvent& event);
    void _source(const std::string& action, uint64_t source, bool pressed, float strength);
    void _dispatch(InputEvent& event, SceneTree* tree);
    const ActionState* _state(const std::string& action) const;

    std::unordered_map<std::string, ActionState> _actions;
    std::vector<uint32_t> _keys, _physical;
    uint32_t _buttons = 0;
    Vec2 _mouse_position{0.0f};
    Vec2 _frame_motion{0.0f};
    std::map<int, Vec2> _touches;
    std::vector<std::unique_ptr<InputEvent>> _queue;
    std::function<bool(InputEvent&)> _gui, _gui_nav;
    InputBackend* _backend = nullptr;
    MouseMode _mouse_mode = MouseMode::VISIBLE;
    bool _text_input = false;
    bool _touch_mode = false;

    // Counters driven by the attached tree's hooks.
    SceneTree* _tree = nullptr;
    std::weak_ptr<int> _attached;  // expires with the tree's hook slots
    uint64_t _hook_ids[3] = {0, 0, 0};
    uint64_t _tick = 0;   // fixed steps begun
    uint64_t _frame = 0;  // frames ended
    bool _in_physics = false;
};

}  // namespace eng
