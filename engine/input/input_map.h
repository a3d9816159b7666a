#pragma once
// Named actions and the events bound to them: keys (by physical place, or by key code when the
// binding has no physical key), mouse buttons, wheel steps and touches.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/input/input_event.h"

namespace eng {

class InputMap {
public:
    static constexpr float DEFAULT_DEADZONE = 0.2f;

    static InputMap& get();

    // False when the action exists already (it keeps its events) or the name is empty.
    bool add_action(const std::string& action, float deadzone = DEFAULT_DEADZONE);
    void erase_action(const std::string& action);
    bool has_action(const std::string& action) const;
    std::vector<std::string> get_actions() const;  // in the order they were added
    void clear();

    float action_get_deadzone(const std::string& action) const;
    void action_set_deadzone(const std::string& action, float deadzone);

    // Keys, mouse buttons (wheel included) and touches can be bound; a binding already there is not doubled.
    bool action_add_event(const std::string& action, const InputEvent& event);
    bool action_has_event(const std::string& action, const InputEvent& event) const;
    bool action_erase_event(const std::string& action, const InputEvent& event);
    void action_erase_events(const std::string& action);
    // Removes every mouse-button and wheel binding, keeping keys and touches; how many went.
    int action_erase_mouse_button_events(const std::string& action);
    std::vector<const InputEvent*> action_get_events(const std::string& action) const;

    // The event presses or releases the action.
    bool event_is_action(const InputEvent& event, const std::string& action) const;
    // Every action the event is bound to.
    std::vector<std::string> actions_of(const InputEvent& event) const;

private:
    struct Action {
        std::string name;
        float deadzone = DEFAULT_DEADZONE;
        std::vector<std::unique_ptr<InputEvent>> events;
    };
    Action* _find(const std::string& action);
    const Action* _find(const std::string& action) const;

    std::vector<Action> _actions;
    std::unordered_map<std::string, size_t> _index;
};

// The binding matches the event (same key, button or finger), whatever their pressed states.
bool input_binding_matches(const InputEvent& binding, const InputEvent& event);

}  // namespace eng
