/*
 * Supplies the table of default key and mouse bindings, where one action may list several inputs.
 */
#include "game/core/input_actions.h"

namespace game {

namespace {
// The unused half stays NONE, so two bindings to the same key compare equal in operator==.
InputBinding key(eng::Key k) { return {InputBinding::KEY, k, eng::MouseButton::NONE}; }
InputBinding mouse(eng::MouseButton b) { return {InputBinding::MOUSE, eng::Key::NONE, b}; }
}  // namespace

const std::vector<InputAction>& default_input_actions() {
    using K = eng::Key;
    using M = eng::MouseButton;
    // Built once, on the first call, and kept until the program ends, so callers may hold on to
    // the returned reference.
    static const std::vector<InputAction> a = {
        {"move_left", {key(K::A), key(K::LEFT)}},
        {"move_right", {key(K::D), key(K::RIGHT)}},
        {"move_up", {key(K::W), key(K::UP)}},
        {"move_down", {key(K::S), key(K::DOWN)}},
        {"attack", {mouse(M::LEFT)}},
        {"jump", {key(K::SPACE)}},
        {"sprint", {key(K::SHIFT)}},
        {"pause", {key(K::ESCAPE)}},
        {"shop", {key(K::TAB)}},
        {"tool_1", {key(K::K1)}},
        {"tool_2", {key(K::K2)}},
        {"tool_3", {key(K::K3)}},
        {"craft", {key(K::C)}},
        {"interact", {key(K::E)}},
        {"bandage", {key(K::H)}},
        {"give", {key(K::G)}},
        {"phrases", {key(K::T)}},
        {"ping", {key(K::Q), mouse(M::MIDDLE)}},
        {"cancel", {mouse(M::RIGHT)}},
    };
    return a;
}

}  // namespace game
