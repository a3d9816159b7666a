#pragma once
// The game's input actions and their default bindings.
#include <string>
#include <vector>

#include "engine/input/key.h"

namespace game {

// One default binding: a key by its physical place, or a mouse button.
struct InputBinding {
    enum Kind { KEY, MOUSE } kind;
    eng::Key key = eng::Key::NONE;
    eng::MouseButton button = eng::MouseButton::NONE;
    bool operator==(const InputBinding& o) const { return kind == o.kind && key == o.key && button == o.button; }
};

struct InputAction {
    std::string name;
    std::vector<InputBinding> events;
};

const std::vector<InputAction>& default_input_actions();

}  // namespace game
