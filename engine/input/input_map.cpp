/*
 * Keeps the named actions with their dead zones and the events bound to them, and answers which
 * actions an incoming event belongs to. Actions sit in a sequence that sets their listing order,
 * while _index maps a name to its position there; the two must change together. Lookups by name go
 * through _find, and comparisons go through input_binding_matches, which the editing methods apply
 * in both directions and the event queries in one.
 */
#include "engine/input/input_map.h"

#include <algorithm>
#include <cmath>

namespace eng {

// The order of arguments matters: the binding may be broader than the event, so a match one way
// does not imply the reverse.
bool input_binding_matches(const InputEvent& binding, const InputEvent& event) {
    if (binding.type() != event.type()) return false;
    switch (binding.type()) {
    case InputEvent::Type::KEY: {
        auto& b = static_cast<const InputEventKey&>(binding);
        auto& e = static_cast<const InputEventKey&>(event);
        // A binding with a physical key ignores the keycode altogether; the keycode decides just
        // when no physical key was set. The NONE check below stops an empty binding from matching
        // an event with no keycode.
        if (b.physical != Key::NONE) return b.physical == e.physical;
        return b.keycode != Key::NONE && b.keycode == e.keycode;
    }
    case InputEvent::Type::MOUSE_BUTTON:
        return static_cast<const InputEventMouseButton&>(binding).button ==
               static_cast<const InputEventMouseButton&>(event).button;
    case InputEvent::Type::SCREEN_TOUCH: {
        int bi = static_cast<const InputEventScreenTouch&>(binding).index;
        // A negative index stands for any finger: a binding with -1 matches finger 3, while a
        // binding with 0 matches finger 0 alone.
        return bi < 0 || bi == static_cast<const InputEventScreenTouch&>(event).index;
    }
    case InputEvent::Type::ACTION:
        return static_cast<const InputEventAction&>(binding).action ==
               static_cast<const InputEventAction&>(event).action;
    default:
        return false;
    }
}

namespace {

// Keeps out events that could not match usefully. Action events are refused too, as
// event_is_action and actions_of resolve them by name without a binding.
bool bindable(const InputEvent& e) {
    switch (e.type()) {
    case InputEvent::Type::KEY: {
        auto& k = static_cast<const InputEventKey&>(e);
        return k.physical != Key::NONE || k.keycode != Key::NONE;
    }
    case InputEvent::Type::MOUSE_BUTTON:
        return static_cast<const InputEventMouseButton&>(e).button != MouseButton::NONE;
    case InputEvent::Type::SCREEN_TOUCH:
        return true;
    default:
        return false;
    }
}

float clean_deadzone(float d) { return std::isfinite(d) ? clampf(d, 0.0f, 1.0f) : InputMap::DEFAULT_DEADZONE; }

}  // namespace

InputMap& InputMap::get() {
    static InputMap map;
    return map;
}

// The pointer leads into _actions, so adding or erasing an action can invalidate it; use it at
// once and do not store it.
InputMap::Action* InputMap::_find(const std::string& action) {
    auto it = _index.find(action);
    return it == _index.end() ? nullptr : &_actions[it->second];
}

const InputMap::Action* InputMap::_find(const std::string& action) const {
    auto it = _index.find(action);
    return it == _index.end() ? nullptr : &_actions[it->second];
}

bool InputMap::add_action(const std::string& action, float deadzone) {
    if (action.empty() || _find(action)) return false;
    // The size before the push is the position the new action will get, so this line must stay
    // ahead of push_back.
    _index[action] = _actions.size();
    _actions.push_back(Action{action, clean_deadzone(deadzone), {}});
    return true;
}

void InputMap::erase_action(const std::string& action) {
    auto it = _index.find(action);
    if (it == _index.end()) return;
    _actions.erase(_actions.begin() + static_cast<std::ptrdiff_t>(it->second));
    // Erasing shifts the later actions down, so their stored positions are rebuilt. Removing
    // position 1 of three moves the last action from 2 to 1.
    _index.clear();
    for (size_t i = 0; i < _actions.size(); ++i) _index[_actions[i].name] = i;
}

bool InputMap::has_action(const std::string& action) const { return _find(action) != nullptr; }

std::vector<std::string> InputMap::get_actions() const {
    std::vector<std::string> out;
    for (auto& a : _actions) out.push_back(a.name);
    return out;
}

void InputMap::clear() {
    _actions.clear();
    _index.clear();
}

float InputMap::action_get_deadzone(const std::string& action) const {
    const Action* a = _find(action);
    return a ? a->deadzone : DEFAULT_DEADZONE;
}

void InputMap::action_set_deadzone(const std::string& action, float deadzone) {
    if (Action* a = _find(action)) a->deadzone = clean_deadzone(deadzone);
}

bool InputMap::action_add_event(const std::string& action, const InputEvent& event) {
    Action* a = _find(action);
    if (!a || !bindable(event) || action_has_event(action, event)) return false;
    // Stores a copy the map owns, so the caller's event may be temporary.
    a->events.push_back(event.clone());
    return true;
}

bool InputMap::action_has_event(const std::string& action, const InputEvent& event) const {
    const Action* a = _find(action);
    if (!a) return false;
    for (auto& e : a->events)
        if (input_binding_matches(*e, event) && input_binding_matches(event, *e)) return true;
    return false;
}

bool InputMap::action_erase_event(const std::string& action, const InputEvent& event) {
    Action* a = _find(action);
    if (!a) return false;
    auto it = std::find_if(a->events.begin(), a->events.end(), [&](const std::unique_ptr<InputEvent>& e) {
        // The same two-way test as action_has_event, so erasing finger 2 leaves an any-finger
        // binding in place.
        return input_binding_matches(*e, event) && input_binding_matches(event, *e);
    });
    if (it == a->events.end()) return false;
    a->events.erase(it);
    return true;
}

void InputMap::action_erase_events(const std::string& action) {
    if (Action* a = _find(action)) a->events.clear();
}

int InputMap::action_erase_mouse_button_events(const std::string& action) {
    Action* a = _find(action);
    if (!a) return 0;
    const size_t before = a->events.size();
    std::erase_if(a->events, [](const std::unique_ptr<InputEvent>& e) {
        return e->type() == InputEvent::Type::MOUSE_BUTTON;
    });
    return static_cast<int>(before - a->events.size());
}

// The pointers are borrowed from the map and dangle once their bindings are erased; an unknown
// action gives an empty list.
std::vector<const InputEvent*> InputMap::action_get_events(const std::string& action) const {
    std::vector<const InputEvent*> out;
    if (const Action* a = _find(action))
        for (auto& e : a->events) out.push_back(e.get());
    return out;
}

bool InputMap::event_is_action(const InputEvent& event, const std::string& action) const {
    // An action event matches by name alone, even when the map has no such action.
    if (auto* a = event.as<InputEventAction>()) return a->action == action;
    const Action* a = _find(action);
    if (!a) return false;
    for (auto& e : a->events)
        if (input_binding_matches(*e, event)) return true;
    return false;
}

std::vector<std::string> InputMap::actions_of(const InputEvent& event) const {
    std::vector<std::string> out;
    if (auto* a = event.as<InputEventAction>()) {
        out.push_back(a->action);
        return out;
    }
    for (auto& a : _actions)
        for (auto& e : a.events)
            if (input_binding_matches(*e, event)) {
                out.push_back(a.name);
                // One match is enough: an action with two bindings that fit the event is listed
                // once, and the search goes on with the next action.
                break;
            }
    return out;
}

}  // namespace eng
