/*
 * Answers whether an event presses or releases a named action by combining its own pressed and
 * echo flags with the bindings in the InputMap.
 */
#include "engine/input/input_event.h"

#include "engine/input/input_map.h"

namespace eng {

bool InputEvent::is_action(const std::string& action) const {
    return InputMap::get().event_is_action(*this, action);
}

bool InputEvent::is_action_pressed(const std::string& action, bool allow_echo) const {
    if (!is_pressed() || (is_echo() && !allow_echo)) return false;
    return InputMap::get().event_is_action(*this, action);
}

bool InputEvent::is_action_released(const std::string& action) const {
    // Motion, drag and text events also count as not pressed; the map lookup rejects them.
    return !is_pressed() && InputMap::get().event_is_action(*this, action);
}

float InputEvent::get_action_strength(const std::string& action) const {
    if (!is_pressed() || !InputMap::get().event_is_action(*this, action)) return 0.0f;
    // Just action events carry an analogue strength; another bound press counts as full.
    if (auto* a = as<InputEventAction>()) return clampf(a->strength, 0.0f, 1.0f);
    return 1.0f;
}

std::string InputEventKey::as_text() const {
    std::string s;
    if (ctrl) s += "Ctrl+";
    if (alt) s += "Alt+";
    if (shift) s += "Shift+";
    return s + key_name(physical != Key::NONE ? physical : keycode);
}

}  // namespace eng
