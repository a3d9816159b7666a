/*
 * Turns incoming events into held-down state for actions, keys, buttons and touches, and passes
 * events on to the interface and the scene nodes. The state is updated before dispatch, so a
 * handler that queries Input already sees the event's effect. An action keeps a list of the
 * sources holding it, and its press and release edges are stamped with a fixed step and a frame.
 * Hooks on the attached tree advance the counters those stamps are compared with; without a live
 * tree the state still changes but the counters stand still.
 */
#include "engine/input/input.h"

#include <algorithm>
#include <cmath>

#include "engine/input/input_map.h"
#include "engine/scene/node.h"
#include "engine/scene/scene_tree.h"

namespace eng {

namespace {

// Who holds an action down: one id per key, button, finger, or scripted press.
constexpr uint64_t SRC_KEY = 1ull << 32, SRC_MOUSE = 2ull << 32, SRC_TOUCH = 3ull << 32, SRC_SCRIPT = 4ull << 32;

// A non-finite strength counts as 0. The source still holds its action down, because being pressed
// depends on the source being listed, not on its strength.
float clean_strength(float s) { return std::isfinite(s) ? clampf(s, 0.0f, 1.0f) : 0.0f; }

// Keeps a code at most once, so a repeated press needs just one release, and a release without a
// press is ignored.
void set_held(std::vector<uint32_t>& held, uint32_t code, bool down) {
    auto it = std::find(held.begin(), held.end(), code);
    if (down && it == held.end()) held.push_back(code);
    if (!down && it != held.end()) held.erase(it);
}

}  // namespace

Input& Input::get() {
    static Input input;
    return input;
}

void Input::attach(SceneTree* tree) {
    // The same address is not enough: a new tree may be allocated where a destroyed one was, so
    // the token must also be alive for the call to count as a repeat.
    if (!tree || (tree == _tree && !_attached.expired())) return;
    // With an expired token _tree may dangle, so the old signals are touched just while the token
    // lives.
    if (_tree && !_attached.expired()) {
        _tree->physics_frame_pre.disconnect(_hook_ids[0]);
        _tree->physics_frame_post.disconnect(_hook_ids[1]);
        _tree->process_frame_post.disconnect(_hook_ids[2]);
    }
    // The slots hold the token: when the tree goes, its signals drop them and we know.
    auto token = std::make_shared<int>(0);
    _attached = token;
    _tree = tree;
    _in_physics = false;
    _hook_ids[0] = tree->physics_frame_pre.connect([this, token](double) {
        ++_tick;
        _in_physics = true;
    });
    _hook_ids[1] = tree->physics_frame_post.connect([this, token](double) { _in_physics = false; });
    _hook_ids[2] = tree->process_frame_post.connect([this, token](double) {
        ++_frame;
        _frame_motion = Vec2(0.0f);
    });
}

void Input::reset() {
    if (_tree && !_attached.expired()) {
        _tree->physics_frame_pre.disconnect(_hook_ids[0]);
        _tree->physics_frame_post.disconnect(_hook_ids[1]);
        _tree->process_frame_post.disconnect(_hook_ids[2]);
    }
    // _tick and _frame keep counting across a reset; no old stamp can match them, because the
    // stamps go with _actions.
    _tree = nullptr;
    _attached.reset();
    _in_physics = false;
    _actions.clear();
    _keys.clear();
    _physical.clear();
    _buttons = 0;
    _mouse_position = _frame_motion = Vec2(0.0f);
    _touches.clear();
    _queue.clear();
    _gui = nullptr;
    _gui_nav = nullptr;
    _backend = nullptr;
    _mouse_mode = MouseMode::VISIBLE;
    _text_input = false;
    _touch_mode = false;
}

// Attaching comes first, so the hooks are in place before the event is stamped. An event that
// arrives already handled still changes the state, though _dispatch then stops at once.
void Input::parse_input_event(InputEvent& event, SceneTree* tree) {
    if (tree) attach(tree);
    _update_state(event);
    if (tree) _dispatch(event, tree);
}

void Input::push_event(std::unique_ptr<InputEvent> event) {
    if (event) _queue.push_back(std::move(event));
}

// The local queue owns the events and destroys them when the flush ends, so a handler that wants
// to keep one must clone it.
void Input::flush_events(SceneTree* tree) {
    auto queue = std::move(_queue);  // events pushed by handlers wait for the next flush
    _queue.clear();
    for (auto& e : queue) parse_input_event(*e, tree);
}

// Edges are taken from the source list becoming non-empty or empty, not from single presses. With
// two keys bound to one action, the first key down is the press, the second adds a source without
// a new edge, letting one go leaves the action held, and letting the other go is the release.
// Pressing a listed source again just updates its strength.
void Input::_source(const std::string& action, uint64_t source, bool pressed, float strength) {
    ActionState& st = _actions[action];
    const bool was = !st.sources.empty();
    auto it = std::find_if(st.sources.begin(), st.sources.end(), [&](const auto& s) { return s.first == source; });
    if (pressed) {
        if (it == st.sources.end())
            st.sources.emplace_back(source, clean_strength(strength));
        else
            it->second = clean_strength(strength);
    } else if (it != st.sources.end()) {
        st.sources.erase(it);
    }
    const bool now = !st.sources.empty();
    if (!was && now) {
        // The stamp names the next fixed step. A press at _tick 7 is stamped 8; the next step
        // raises _tick to 8 and sees it, and the one after, at 9, does not. A press made during
        // step 8 is stamped 9 for the same reason.
        st.pressed_tick = _tick + 1;
        st.pressed_frame = _frame;
        st.ever_pressed = true;
    } else if (was && !now) {
        st.released_tick = _tick + 1;
        st.released_frame = _frame;
        st.ever_released = true;
    }
}

void Input::_update_state(const InputEvent& event) {
    const InputMap& map = InputMap::get();
    switch (event.type()) {
    case InputEvent::Type::KEY: {
        auto& k = static_cast<const InputEventKey&>(event);
        if (k.echo) return;  // a held key repeating changes nothing
        set_held(_keys, static_cast<uint32_t>(k.keycode), k.pressed);
        set_held(_physical, static_cast<uint32_t>(k.physical), k.pressed);
        // The high 32 bits give the kind of device and the low 32 the code, so key 1 and mouse
        // button 1 stay separate sources. Press and release must build the same id, or the action
        // would stay held; the physical key is preferred for that, as it does not depend on the
        // layout.
        const uint64_t src = SRC_KEY | static_cast<uint32_t>(k.physical != Key::NONE ? k.physical : k.keycode);
        for (auto& a : map.actions_of(event)) _source(a, src, k.pressed, 1.0f);
        break;
    }
    case InputEvent::Type::MOUSE_BUTTON: {
        auto& b = static_cast<const InputEventMouseButton&>(event);
        if (is_finite(Vec3(b.position, 0.0f))) _mouse_position = b.position;
        const uint64_t src = SRC_MOUSE | static_cast<uint32_t>(b.button);
        if (is_wheel(b.button)) {
            // A wheel step is pressed and let go at once: seen as a press, never held.
            if (b.pressed)
                for (auto& a : map.actions_of(event)) {
                    // Both edges get the same stamps, so the action reads as just pressed and just
                    // released but not as pressed. If another source already holds the action, the
                    // step makes no edge at all.
                    _source(a, src, true, 1.0f);
                    _source(a, src, false, 0.0f);
                }
            break;
        }
        const uint32_t idx = static_cast<uint32_t>(b.button);
        // Button n is bit n - 1, so button 3 is mask 4. The range check keeps the shift within 0
        // to 31; a button outside it still drives actions but is not in the mask.
        if (idx >= 1 && idx <= 32) _buttons = b.pressed ? (_buttons | (1u << (idx - 1))) : (_buttons & ~(1u << (idx - 1)));
        for (auto& a : map.actions_of(event)) _source(a, src, b.pressed, 1.0f);
        break;
    }
    case InputEvent::Type::MOUSE_MOTION: {
        auto& m = static_cast<const InputEventMouseMotion&>(event);
        if (is_finite(Vec3(m.position, 0.0f))) _mouse_position = m.position;
        if (is_finite(Vec3(m.relative, 0.0f))) _frame_motion += m.relative;
        break;
    }
    case InputEvent::Type::SCREEN_TOUCH: {
        auto& t = static_cast<const InputEventScreenTouch&>(event);
        if (t.pressed)
            _touches[t.index] = t.position;
        else
            _touches.erase(t.index);
        // The cast to 32 bits keeps a negative index from sign-extending over the device kind in
        // the high bits.
        const uint64_t src = SRC_TOUCH | static_cast<uint32_t>(t.index);
        for (auto& a : map.actions_of(event)) _source(a, src, t.pressed, 1.0f);
        break;
    }
    case InputEvent::Type::SCREEN_DRAG: {
        auto& d = static_cast<const InputEventScreenDrag&>(event);
        auto it = _touches.find(d.index);
        // A drag moves a finger that is already down; it cannot create a touch, so get_touch_count
        // follows touch events alone.
        if (it != _touches.end()) it->second = d.position;
        break;
    }
    case InputEvent::Type::ACTION: {
        auto& a = static_cast<const InputEventAction&>(event);
        // Shares one source with action_press and action_release, so either way of releasing ends
        // a hold begun by the other. Keys or buttons holding the action are unaffected.
        _source(a.action, SRC_SCRIPT, a.pressed, a.strength);
        break;
    }
    case InputEvent::Type::TEXT:
        break;
    }
}

void Input::_dispatch(InputEvent& event, SceneTree* tree) {
    if (_gui && !event.is_handled() && _gui(event)) event.set_handled();
    if (event.is_handled()) return;
    // Reverse tree order (the last drawn sees it first); the lists survive handlers that free nodes.
    auto deliver = [&](NodeHook hook) {
        return tree->_walk_hook(hook, true, [&](Node* n) {
            // A node that cannot process is passed over without ending the walk; returning
            // is_handled lets the first node that takes the event stop it.
            if (!n->can_process()) return false;
            if (hook == HOOK_INPUT)
                n->_input(event);
            else
                n->_unhandled_input(event);
            return event.is_handled();
        });
    };
    if (deliver(HOOK_INPUT)) return;
    if (_gui_nav && _gui_nav(event)) {
        event.set_handled();
        return;
    }
    deliver(HOOK_UNHANDLED_INPUT);
}

const Input::ActionState* Input::_state(const std::string& action) const {
    auto it = _actions.find(action);
    return it == _actions.end() ? nullptr : &it->second;
}

bool Input::is_action_pressed(const std::string& action) const {
    const ActionState* st = _state(action);
    return st && !st->sources.empty();
}

// Reads the stamp and not the sources, so a tap that began and ended between two fixed steps is
// still reported to the next step.
bool Input::is_action_just_pressed(const std::string& action) const {
    const ActionState* st = _state(action);
    if (!st || !st->ever_pressed) return false;
    return _in_physics ? st->pressed_tick == _tick : st->pressed_frame == _frame;
}

bool Input::is_action_just_released(const std::string& action) const {
    const ActionState* st = _state(action);
    if (!st || !st->ever_released) return false;
    return _in_physics ? st->released_tick == _tick : st->released_frame == _frame;
}

float Input::get_action_strength(const std::string& action) const {
    const ActionState* st = _state(action);
    float s = 0.0f;
    // The strongest source wins and strengths do not add up: a key at 1.0 and a scripted press at
    // 0.4 give 1.0.
    if (st)
        for (auto& src : st->sources) s = std::max(s, src.second);
    return s;
}

float Input::get_axis(const std::string& negative, const std::string& positive) const {
    return get_action_strength(positive) - get_action_strength(negative);
}

Vec2 Input::get_vector(const std::string& negative_x, const std::string& positive_x, const std::string& negative_y,
                       const std::string& positive_y, float deadzone) const {
    Vec2 v(get_axis(negative_x, positive_x), get_axis(negative_y, positive_y));
    // Written as a negated comparison so that a NaN dead zone also falls back to the mean.
    if (!(deadzone >= 0.0f)) {
        const InputMap& m = InputMap::get();
        deadzone = (m.action_get_deadzone(negative_x) + m.action_get_deadzone(positive_x) +
                    m.action_get_deadzone(negative_y) + m.action_get_deadzone(positive_y)) * 0.25f;
    }
    const float len = glm::length(v);
    // Also catches a zero vector when the dead zone is 0, so the divisions below never see a zero
    // length.
    if (len <= deadzone) return Vec2(0.0f);
    // Two full axes give length 1.41; dividing by it keeps diagonals no faster than straight
    // movement.
    if (len > 1.0f) return v / len;
    // Rescale so the stick starts from zero at the dead zone's edge.
    return v * (inverse_lerp(deadzone, 1.0f, len) / len);
}

void Input::action_press(const std::string& action, float strength) {
    if (!action.empty()) _source(action, SRC_SCRIPT, true, strength);
}

void Input::action_release(const std::string& action) { _source(action, SRC_SCRIPT, false, 0.0f); }

// Unlike reset, this keeps the action entries and stamps a release on the held ones, so code
// waiting for just-released still gets it. A real key-up arriving later finds no source and makes
// no second release.
void Input::release_all() {
    for (auto& [name, st] : _actions)
        if (!st.sources.empty()) {
            st.sources.clear();
            st.released_tick = _tick + 1;
            st.released_frame = _frame;
            st.ever_released = true;
        }
    _keys.clear();
    _physical.clear();
    _buttons = 0;
    _touches.clear();
}

bool Input::is_key_pressed(Key keycode) const {
    return std::find(_keys.begin(), _keys.end(), static_cast<uint32_t>(keycode)) != _keys.end();
}

bool Input::is_physical_key_pressed(Key physical) const {
    return std::find(_physical.begin(), _physical.end(), static_cast<uint32_t>(physical)) != _physical.end();
}

bool Input::is_mouse_button_pressed(MouseButton b) const {
    const uint32_t idx = static_cast<uint32_t>(b);
    return idx >= 1 && idx <= 32 && (_buttons & (1u << (idx - 1))) != 0;
}

Vec2 Input::get_touch_position(int index) const {
    auto it = _touches.find(index);
    return it == _touches.end() ? Vec2(0.0f) : it->second;
}

// Input does not own the backend: it must outlive its use here or be replaced with null first. A
// new backend is brought up to the remembered mouse mode and text input at once.
void Input::set_backend(InputBackend* backend) {
    _backend = backend;
    if (_backend) {
        _backend->set_mouse_captured(_mouse_mode == MouseMode::CAPTURED);
        _backend->set_text_input(_text_input);
    }
}

void Input::set_mouse_mode(MouseMode mode) {
    // Worked out before _mouse_mode is overwritten; setting VISIBLE when already visible must not
    // move the pointer.
    const bool freed = _mouse_mode == MouseMode::CAPTURED && mode == MouseMode::VISIBLE;
    _mouse_mode = mode;
    if (_backend) _backend->set_mouse_captured(mode == MouseMode::CAPTURED);
    if (freed) centre_mouse(_attached.expired() ? nullptr : _tree);
}

void Input::centre_mouse(SceneTree* tree) {
    Vec2 at(0.0f);
    if (!_backend || !_backend->centre_mouse(at)) return;
    // Zero relative motion keeps the jump out of _frame_motion, while the position still updates
    // and handlers see the event.
    InputEventMouseMotion m(at, Vec2(0.0f));
    m.button_mask = _buttons;
    parse_input_event(m, tree);
}

void Input::start_text_input() {
    _text_input = true;
    if (_backend) _backend->set_text_input(true);
}

void Input::stop_text_input() {
    _text_input = false;
    if (_backend) _backend->set_text_input(false);
}

bool Input::apply_command_line(const std::vector<std::string>& args) {
    const bool touch = std::find(args.begin(), args.end(), "--touch") != args.end();
    // A missing flag leaves a mode that was turned on earlier as it is.
    if (touch) _touch_mode = true;
    return touch;
}

}  // namespace eng
