/*
 * Keeps the interface of one scene tree as a flat list, `_items`, that drawing and hit testing
 * share. `update` walks the tree, lays controls out and sorts them back to front; `get_control_at`
 * reads the list from its end, and `build_frame` reads it from its start to emit triangles in
 * window pixels. Events are turned into view units, aimed at a control by hit test, capture or
 * focus, and passed up its parents by `_deliver`. The items hold raw control pointers, so
 * `_control_exiting` has to run before a gathered control goes away. `build_frame` does not
 * gather: it shows what the last `update` found.
 */
#include "engine/ui/gui.h"

#include <algorithm>
#include <cmath>

#include "engine/core/scratch_sort.h"
#include "engine/input/input.h"
#include "engine/render/font.h"
#include "engine/render/render_settings.h"
#include "engine/scene/scene_tree.h"
#include "engine/ui/canvas_layer.h"

namespace eng {

// Built on the first call and shared by everyone, so focus, hover and the gathered items exist
// once per process.
Gui& Gui::get() {
    static Gui gui;
    return gui;
}

// Drops the state silently: no exit callbacks or signals run for the old focus and hover. The view
// settings stay. With `_stale` set, even a mere pointer motion gathers the tree again before it is
// hit tested.
void Gui::reset() {
    _items.clear();
    _focus.reset();
    _hover.reset();
    _capture.reset();
    _popups.clear();
    _accepted = false;
    _touch_finger = -1;
    _tooltip.clear();
    _stale = true;
}

// ---- input hook ----

namespace {

GuiKey gui_key(Key k) {
    switch (k) {
        case Key::ENTER: return GuiKey::ENTER;
        case Key::KP_ENTER: return GuiKey::KP_ENTER;
        case Key::ESCAPE: return GuiKey::ESCAPE;
        case Key::TAB: return GuiKey::TAB;
        case Key::BACKSPACE: return GuiKey::BACKSPACE;
        case Key::DELETE: return GuiKey::DELETE;
        case Key::LEFT: return GuiKey::LEFT;
        case Key::RIGHT: return GuiKey::RIGHT;
        case Key::UP: return GuiKey::UP;
        case Key::DOWN: return GuiKey::DOWN;
        case Key::HOME: return GuiKey::HOME;
        case Key::END: return GuiKey::END;
        case Key::SPACE: return GuiKey::SPACE;
        case Key::A: return GuiKey::A;
        case Key::C: return GuiKey::C;
        case Key::V: return GuiKey::V;
        case Key::X: return GuiKey::X;
        // Keys without an interface meaning still become events, so a focused control can see and
        // take them.
        default: return GuiKey::OTHER;
    }
}

}  // namespace

bool GuiEvent::from_input_event(const InputEvent& in, GuiEvent& out) {
    // Starts from a blank event, so fields a kind does not set hold their defaults, and a caller
    // that gets false finds no leftovers.
    out = GuiEvent();
    if (auto* k = in.as<InputEventKey>()) {
        out.type = KEY;
        out.key = gui_key(k->keycode);
        out.pressed = k->pressed;
        out.echo = k->echo;
        out.shift = k->shift;
        out.ctrl = k->ctrl;
    } else if (auto* b = in.as<InputEventMouseButton>()) {
        out.type = MOUSE_BUTTON;
        out.button = b->button;
        out.pressed = b->pressed;
        out.position = b->position;
    } else if (auto* m = in.as<InputEventMouseMotion>()) {
        out.type = MOUSE_MOTION;
        out.position = m->position;
        out.relative = m->relative;
    } else if (auto* t = in.as<InputEventScreenTouch>()) {
        out.type = TOUCH;
        out.finger = t->index;
        out.position = t->position;
        out.pressed = t->pressed;
    } else if (auto* d = in.as<InputEventScreenDrag>()) {
        out.type = DRAG;
        out.finger = d->index;
        out.position = d->position;
        out.relative = d->relative;
    } else if (auto* x = in.as<InputEventText>()) {
        out.type = TEXT;
        out.text = x->text;
    } else {
        return false;
    }
    return true;
}

// Registers two separate steps: the first delivers to controls and passes false so that keys do
// not move the focus, the second only moves the focus. Whatever lies between the two calls in
// Input can therefore take a key before Tab or an arrow is spent on navigation.
void Gui::install_input_hook() {
    Input::get().set_gui_handler(
        [](InputEvent& e) {
            SceneTree* tree = SceneTree::current();
            GuiEvent g;
            if (!tree || !GuiEvent::from_input_event(e, g)) return false;
            if (g.is_pointer() && Input::get().get_mouse_mode() == MouseMode::CAPTURED) return false;
            // Only pointer events carry positions, so only they go through `input` and its
            // conversion to view units; keys and text enter one step later.
            if (g.is_pointer()) return Gui::get().input(tree->get_root(), g);
            return Gui::get().input_view(tree->get_root(), g, false);
        },
        [](InputEvent& e) {
            GuiEvent g;
            return GuiEvent::from_input_event(e, g) && Gui::get().navigate(g);
        });
}

// ---- view ----

void Gui::set_window_size(IVec2 size) {
    // At least one pixel each way, so a window reported as 0 × 0 cannot make the scale zero and
    // the view size a division by zero.
    _window = glm::max(size, IVec2(1));
    _recompute_view();
}

void Gui::set_base_size(Vec2 base) {
    // Written as a negated test so that NaN is refused along with zero and negative sizes; the
    // previous base stays in force.
    if (!(base.x > 0.0f && base.y > 0.0f)) return;
    _base = base;
    _recompute_view();
}

void Gui::set_fixed_resolution(IVec2 res, bool keep_aspect) {
    // Either both sides are positive or both are zero, which is why `_recompute_view` can tell the
    // mode from `_fixed.x` alone.
    _fixed = (res.x > 0 && res.y > 0) ? res : IVec2(0);
    _keep_aspect = keep_aspect;
    _recompute_view();
}

// Derives everything about the view from the window, base and fixed sizes, so each setter of those
// must end here. With a base of 1280 × 720, a 1920 × 1080 window gives s = 1.5 and a view of 1280
// × 720 units; a 1600 × 720 window gives s = min(1.25, 1) = 1 and a view of 1600 × 720.
void Gui::_recompute_view() {
    Vec2 view_px = _fixed.x > 0 ? Vec2(_fixed) : Vec2(_window);
    // The same pixels as the 3D view's.
    IRect r = view_rect_in(_window, _fixed, !_keep_aspect);
    _view_rect_px = Rect2(float(r.x), float(r.y), float(r.w), float(r.h));
    // The base size expanded along the longer axis: the interface scale is the smaller ratio.
    float s = std::min(view_px.x / _base.x, view_px.y / _base.y);
    _view_size = view_px / s;
    // Taken per axis from the rectangle really covered, not from s: with a fixed resolution the
    // picture is scaled again to the window, and unevenly when the aspect is not kept.
    Vec2 px_per_unit = _view_rect_px.size / _view_size;
    _view_to_window = Xform2D::translation(_view_rect_px.position) * Xform2D::scaling(px_per_unit);
    _window_to_view = _view_to_window.affine_inverse();
}

// ---- gathering ----

void Gui::update(Node* root) {
    // Unscaled time, so slowing or stopping the game's clock does not hold back tooltips. Without
    // a tree the last known time stays.
    if (root && root->get_tree()) _now = root->get_tree()->get_unscaled_time();
    // The root and frame are remembered so that `input_view` can skip gathering for further
    // pointer motions in the same frame.
    _gathered_root = root;
    _gathered_frame = root && root->get_tree() ? root->get_tree()->get_frame() : 0;
    _items.clear();
    _seq = 0;
    if (root && root->has_canvas_items()) _collect(root, 0, Xform2D(), Xform2D(), Color(), false, Rect2(), 0, false);
    // The sort must be stable: items of equal layer and z keep the order of the walk, so a child
    // stays above its parent and a later sibling above an earlier one.
    stable_sort_scratch(_items, _items_tmp, [](const Item& a, const Item& b) {
        if (a.layer != b.layer) return a.layer < b.layer;
        return a.z < b.z;
    });
}

// Walks depth first and adds one item per visible control, parent before children. `canvas` is the
// transform of the enclosing canvas, used where a chain of controls starts; `parent`, `mod`,
// `clip` and `z` are what a control inherits from the control directly above it.
void Gui::_collect(Node* n, int layer, const Xform2D& canvas, const Xform2D& parent, const Color& mod, bool clipped,
                   const Rect2& clip, int z, bool parent_is_control) {
    // Controls first: nearly every node visited is one.
    auto* c = dynamic_cast<Control*>(n);
    if (!c) {
        if (auto* cl = dynamic_cast<CanvasLayer*>(n)) {
            // A hidden layer or control ends the walk here, so nothing below it is laid out, drawn
            // or hit.
            if (!cl->is_visible()) return;
            Xform2D cx = Xform2D::translation(cl->get_offset());
            // The layer's children start afresh: its own layer number and offset, with no colour,
            // clip or z from controls above the layer.
            for (const auto& ch : n->children())
                if (ch->has_canvas_items())
                    _collect(ch.get(), cl->get_layer(), cx, cx, Color(), false, Rect2(), 0, false);
            return;
        }
        // A plain node breaks the chain: controls below it are placed in the view again.
        // 3D subtrees without controls are not visited.
        for (const auto& ch : n->children())
            if (ch->has_canvas_items()) _collect(ch.get(), layer, canvas, canvas, Color(), false, Rect2(), 0, false);
        return;
    }
    if (!c->is_visible()) return;
    // A control with no control directly above it, or one set as top level, starts a new chain: it
    // is placed on the canvas and takes no transform, colour, z or clip from above.
    bool root = !parent_is_control || c->is_set_as_top_level();
    // Layout runs from the chain's start and must come before the position and size are read
    // below. Controls further down do not ask for it themselves.
    if (root) c->update_layout(_view_size);
    bool popup = is_popup_open(c);
    // An open pop-up moves to the top layer and sheds its ancestors' clip, so a list opened inside
    // a scrolled area is not cut off. Its children inherit both through the recursion, but it
    // still keeps its parent's transform and colour.
    if (popup) {
        layer = POPUP_LAYER;
        clipped = false;
    }
    // Scales about the pivot instead of the corner. With x position 100, pivot 50 and scale 2,
    // local x = 50 stays at 150 while local x = 0 lands on 100 + 50 - 100 = 50.
    Xform2D local = Xform2D::translation(c->get_position() + c->get_pivot_offset()) *
                    Xform2D::scaling(c->get_scale()) * Xform2D::translation(-c->get_pivot_offset());
    Xform2D xf = (root ? canvas : parent) * local;
    Color m = (root ? Color() : mod) * c->get_modulate();
    // A parent at z 5 puts a relative child of z 2 at 7; a child that is not relative, or that
    // starts a chain, stays at 2.
    int cz = (root || !c->is_z_relative()) ? c->get_z_index() : z + c->get_z_index();
    // Clipping cuts the control's own drawing and its children's to its rectangle.
    bool child_clip = clipped && !root;
    Rect2 child_rect = clip;
    if (c->is_clipping_contents()) {
        // Two opposite corners are enough as the transforms built here only move and scale; min
        // and abs put the rectangle right when a negative scale swaps the corners.
        Vec2 a = xf.xform(Vec2(0.0f)), b = xf.xform(c->get_size());
        Rect2 own(glm::min(a, b), glm::abs(b - a));
        // Nested clips intersect, so an inner control cannot show more than the outer one lets
        // through.
        child_rect = child_clip ? child_rect.intersection(own) : own;
        child_clip = true;
    }
    // The self-modulate colours this item alone; the children below receive `m` without it.
    _items.push_back({c, layer, cz, _seq++, xf, m * c->get_self_modulate(), child_clip, child_rect});
    for (const auto& ch : n->children())
        if (ch->has_canvas_items()) _collect(ch.get(), layer, canvas, xf, m, child_clip, child_rect, cz, true);
}

// Walks from the topmost item down and returns the first that contains the point, so what is drawn
// last is hit first. It sees the tree as last gathered; a control moved since then is found at its
// old place.
Control* Gui::get_control_at(Vec2 p) const {
    bool popups = false;
    for (const auto& h : _popups) popups |= h.get() != nullptr;
    for (auto it = _items.rbegin(); it != _items.rend(); ++it) {
        Control* c = it->control;
        // Pop-up items sort last and so come first here. Reaching another layer means no pop-up
        // was hit, and nothing beneath may be.
        if (popups && it->layer != POPUP_LAYER) return nullptr;  // pop-ups are modal
        if (c->get_mouse_filter() == MouseFilter::IGNORE) continue;
        if (it->clipped && !it->clip.has_point(p)) continue;
        // The point is taken into the control's own space, so `has_point` need not know about
        // position or scale.
        if (c->has_point(it->xform.affine_inverse().xform(p))) return c;
    }
    return nullptr;
}

// ---- input ----

bool Gui::input(Node* root, const GuiEvent& e) {
    GuiEvent v = e;
    if (v.is_pointer()) {
        Vec2 p = window_to_view(v.position);
        // A movement is a direction, so it is only scaled; the offset of the view in the window
        // must not be added to it.
        v.relative = _window_to_view.basis_xform(v.relative);
        v.position = p;
    }
    return input_view(root, v);
}

// Returning early for the same control keeps `_hover_since`, so the tooltip delay counts from
// entering the control and moving within it does not restart it. The new state is stored before
// anyone is told, so handlers that ask for the hovered control get the new one.
void Gui::_set_hover(Control* c) {
    Control* old = _hover.get();
    if (old == c) return;
    _hover.reset(c);
    _hover_since = _now;
    _stale = true;
    if (old) {
        old->_hover_changed(false);
        old->mouse_exited.emit();
    }
    if (c) {
        c->_hover_changed(true);
        c->mouse_entered.emit();
    }
}

// Offers the event to the target and then to its parents until one accepts it. Returns true when
// it was accepted or its receiver was destroyed on the way, and also when a stopping control ended
// a pointer event.
bool Gui::_deliver(Control* target, const GuiEvent& e, Vec2 view_pos, bool pointer) {
    _stale = true;
    // Up the parents: pointer events while the control lets them pass, keys until someone takes them.
    bool stopped = false;
    // A handle, since a handler may delete the control it runs on; it is asked again after each
    // call out to other code.
    Handle<Control> h(target);
    while (Control* c = h.get()) {
        if (!c->is_inside_tree()) break;
        // Each control gets a fresh copy in its own coordinates, so one that alters its event does
        // not affect what its parent sees.
        GuiEvent local = e;
        if (pointer) {
            local.position = c->to_local(view_pos);
            local.relative = c->get_global_transform().affine_inverse().basis_xform(e.relative);
        }
        // Cleared for each control: `_accept` sets this one shared flag from inside the handler,
        // and an old true would end the walk here.
        _accepted = false;
        c->_gui_input(local);
        if (Control* still = h.get(); still && !_accepted) still->gui_input.emit(local);
        if (_accepted) return true;
        c = h.get();
        // A control that vanished while handling the event counts as having used it; its parent
        // can no longer be reached through it.
        if (!c) return true;
        // Wheel turns nobody used pass on through stopping controls, so lists of buttons still scroll.
        bool wheel = e.type == GuiEvent::MOUSE_BUTTON &&
                     (e.button == MouseButton::WHEEL_UP || e.button == MouseButton::WHEEL_DOWN);
        if (pointer && c->get_mouse_filter() == MouseFilter::STOP && !wheel) {
            stopped = true;
            break;
        }
        auto* p = dynamic_cast<Control*>(c->get_parent());
        // A top-level control is cut off from its parent for events just as it is for layout.
        if (!p || c->is_set_as_top_level()) break;
        h.reset(p);
    }
    return stopped;
}

// Runs in a fixed order: touch becomes mouse, the tree is gathered, pop-ups get the first say,
// then hover, capture and focus are settled, ancestors may intercept, and only then is the event
// delivered. Positions must already be in view units.
bool Gui::input_view(Node* root, const GuiEvent& in, bool navigate_keys) {
    GuiEvent e = in;
    // Touch is a pointer: the first finger down is the left button until it lifts, its drag is motion.
    // Other fingers are not the interface's (the game's touch controls read them).
    bool touch_up = false;
    if (e.type == GuiEvent::TOUCH) {
        if (e.pressed) {
            if (_touch_finger >= 0 && _touch_finger != e.finger) return false;
            _touch_finger = e.finger;
        } else {
            if (_touch_finger != e.finger) return false;
            _touch_finger = -1;
            touch_up = true;
        }
        e.type = GuiEvent::MOUSE_BUTTON;
        e.button = MouseButton::LEFT;
    } else if (e.type == GuiEvent::DRAG) {
        if (_touch_finger != e.finger) return false;
        e.type = GuiEvent::MOUSE_MOTION;
    }
    // Pointer motion comes many times a frame: it re-gathers only when something may have changed (a new
    // frame, or an earlier event reached a control). Everything else sees the tree as it is now.
    uint64_t frame = root && root->get_tree() ? root->get_tree()->get_frame() : 0;
    if (e.type != GuiEvent::MOUSE_MOTION || _stale || frame != _gathered_frame || root != _gathered_root)
        update(root);
    // Cleared before anything is delivered, so that a change made by a handler sets it again and
    // the next motion gathers anew.
    _stale = false;
    // Pop-ups destroyed without being closed leave empty handles behind; the `_popups.empty()`
    // tests below would take them for open ones.
    _popups.erase(std::remove_if(_popups.begin(), _popups.end(), [](const Handle<Control>& h) { return !h.get(); }),
                  _popups.end());

    if (e.type == GuiEvent::MOUSE_MOTION || e.type == GuiEvent::MOUSE_BUTTON) {
        _pointer = e.position;
        Control* under = get_control_at(e.position);
        if (e.type == GuiEvent::MOUSE_BUTTON && e.pressed && !_popups.empty() && !under &&
            (e.button == MouseButton::LEFT || e.button == MouseButton::RIGHT)) {
            // A press outside the pop-up closes it and goes nowhere else.
            auto pops = _popups;
            for (auto& h : pops)
                if (Control* p = h.get()) close_popup(p);
            return true;
        }
        // While a button is held, the control it was pressed on gets the pointer events even
        // outside its rectangle, so a drag can leave it and the release still arrives.
        Control* target = _capture.get() ? _capture.get() : under;
        // During a capture only the capturing control can be hovered, and only while the pointer
        // is over it; other controls do not light up under a drag.
        if (e.type == GuiEvent::MOUSE_MOTION) _set_hover(_capture.get() ? (under == _capture.get() ? under : nullptr) : under);
        if (e.type == GuiEvent::MOUSE_BUTTON && e.pressed &&
            (e.button == MouseButton::LEFT || e.button == MouseButton::RIGHT || e.button == MouseButton::MIDDLE)) {
            _set_hover(under);
            // A second button pressed while the first is held does not move the capture.
            if (!_capture.get()) {
                _capture.reset(under);
                target = under;
            }
            if (under && under->get_focus_mode() != FocusMode::NONE)
                under->grab_focus();
            else if (!under)
                _set_focus(nullptr);
        }
        // Ancestors may take the pointer over (a drag that scrolls a list of buttons).
        for (Control* a = target ? dynamic_cast<Control*>(target->get_parent()) : nullptr; a;
             a = a->is_set_as_top_level() ? nullptr : dynamic_cast<Control*>(a->get_parent())) {
            GuiEvent local = e;
            local.position = a->to_local(e.position);
            if (a->_intercept_pointer(local)) {
                Handle<Control> old = _capture;
                _capture.reset(a);
                if (Control* o = old.get(); o && o != a) o->_pointer_cancelled();
                target = a;
                break;
            }
        }
        bool used = target ? _deliver(target, e, e.position, true) : false;
        // The capture ends only after delivery, otherwise a release outside the control would miss
        // it. Wheel events are left out, so turning the wheel during a drag does not let go. Hover
        // is then worked out anew, as it was confined to the captured control.
        if (e.type == GuiEvent::MOUSE_BUTTON && !e.pressed && e.button != MouseButton::WHEEL_UP &&
            e.button != MouseButton::WHEEL_DOWN) {
            _capture.reset();
            // A lifted finger hovers nothing.
            _set_hover(touch_up ? nullptr : get_control_at(e.position));
        }
        // A button event over a control belongs to the interface even if nobody used it, so a
        // click does not fall through to the game. Motion counts only when it was really used.
        return used || (target != nullptr && e.type == GuiEvent::MOUSE_BUTTON);
    }

    if (e.type == GuiEvent::KEY || e.type == GuiEvent::TEXT) {
        // Escape goes to open pop-ups before the focused control can see it, and closes all of
        // them at once.
        if (e.type == GuiEvent::KEY && e.pressed && e.key == GuiKey::ESCAPE && !_popups.empty()) {
            auto pops = _popups;
            for (auto& h : pops)
                if (Control* p = h.get()) close_popup(p);
            return true;
        }
        Control* f = _focus.get();
        // A focus owner that is hidden keeps the focus but gets no keys.
        if (f && f->is_visible_in_tree() && _deliver(f, e, Vec2(0.0f), false)) return true;
        return navigate_keys && navigate(e);
    }
    return false;
}

// Tab works without a focus owner and then enters at one end of the list; the arrows need one to
// start from. Releases and text move nothing.
bool Gui::navigate(const GuiEvent& e) {
    if (e.type == GuiEvent::KEY && e.pressed) {
        Control* f = _focus.get();
        if (e.key == GuiKey::TAB) return focus_next(e.shift);
        if (!f) return false;
        switch (e.key) {
            case GuiKey::UP: return focus_direction(SIDE_TOP);
            case GuiKey::DOWN: return focus_direction(SIDE_BOTTOM);
            case GuiKey::LEFT: return focus_direction(SIDE_LEFT);
            case GuiKey::RIGHT: return focus_direction(SIDE_RIGHT);
            default: return false;
        }
    }
    return false;
}

// ---- focus ----

void Gui::_set_focus(Control* c) {
    Control* old = _focus.get();
    if (old == c) return;
    // Stored before the callbacks, so a handler that asks for the focus owner gets the new one,
    // and setting the same control again returns at once.
    _focus.reset(c);
    _stale = true;
    if (old) {
        old->_focus_changed(false);
        old->focus_exited.emit();
    }
    // Read back from the handle instead of using `c`: the exit handlers just run may have deleted
    // it or moved the focus elsewhere.
    if (Control* now = _focus.get()) {
        now->_focus_changed(true);
        now->focus_entered.emit();
        Handle<Control> h(now);
        // Tells every control above, through plain nodes too, so that a container can react, for
        // instance by bringing the control into sight. The handle ends the walk if one of them
        // destroys the focused control.
        for (Node* n = now->get_parent(); n && h.get(); n = n->get_parent())
            if (auto* a = dynamic_cast<Control*>(n)) a->_descendant_focused(now);
    }
}

std::vector<Control*> Gui::_focusables() const {
    // Tree order within the drawing layers of the focus owner's screen; pop-ups trap focus.
    std::vector<std::pair<int, Control*>> v;
    // Only mode ALL is listed. A control in another mode than NONE can still be focused by a press
    // or as an explicit neighbour.
    for (const Item& it : _items)
        if (it.control->get_focus_mode() == FocusMode::ALL && it.control->is_visible_in_tree())
            v.push_back({it.seq, it.control});
    // `_items` is in drawing order, where z and layers shuffle controls; `seq` brings back the
    // order of the walk, so raising a control does not change its place in the Tab order.
    std::sort(v.begin(), v.end(), [](auto& a, auto& b) { return a.first < b.first; });
    std::vector<Control*> out;
    for (auto& p : v) out.push_back(p.second);
    return out;
}

bool Gui::focus_next(bool backwards) {
    Control* f = _focus.get();
    if (f) {
        // A neighbour set on the control goes before tree order, but only while it is visible;
        // otherwise the search below decides.
        Control* explicit_next = backwards ? f->get_focus_previous() : f->get_focus_next();
        if (explicit_next && explicit_next->is_visible_in_tree()) {
            explicit_next->grab_focus();
            return true;
        }
    }
    std::vector<Control*> all = _focusables();
    if (all.empty()) return false;
    auto it = std::find(all.begin(), all.end(), f);
    size_t i;
    if (it == all.end())
        i = backwards ? all.size() - 1 : 0;
    else {
        size_t cur = static_cast<size_t>(it - all.begin());
        // Wraps at both ends. Adding the size first keeps the unsigned index from going below
        // zero: with 4 controls, going back from 0 gives (0 + 4 - 1) % 4 = 3.
        i = backwards ? (cur + all.size() - 1) % all.size() : (cur + 1) % all.size();
    }
    all[i]->grab_focus();
    return true;
}

bool Gui::focus_direction(Side dir) {
    Control* f = _focus.get();
    if (!f) return false;
    if (Control* n = f->get_focus_neighbor(dir); n && n->is_visible_in_tree() && n->get_focus_mode() != FocusMode::NONE) {
        n->grab_focus();
        return true;
    }
    // The nearest focusable control whose centre lies that way; sideways distance counts double.
    Vec2 d = dir == SIDE_LEFT ? Vec2(-1, 0) : dir == SIDE_RIGHT ? Vec2(1, 0) : dir == SIDE_TOP ? Vec2(0, -1) : Vec2(0, 1);
    Rect2 fr = f->get_global_rect();
    Vec2 from = fr.center();
    Control* best = nullptr;
    float best_score = 0.0f;
    for (Control* c : _focusables()) {
        if (c == f) continue;
        Vec2 delta = c->get_global_rect().center() - from;
        float along = glm::dot(delta, d);
        // Controls behind, level with or within one unit of the centre do not count as lying that
        // way, so rounding in a row or column cannot send the focus sideways.
        if (along <= 1.0f) continue;
        float side = std::fabs(d.x != 0.0f ? delta.y : delta.x);
        // Going right, a centre 100 ahead and 10 aside scores 120 and beats one 60 ahead and 50
        // aside, which scores 160. On a tie the one earlier in tree order stays.
        float score = along + 2.0f * side;
        if (!best || score < best_score) {
            best = c;
            best_score = score;
        }
    }
    if (!best) return false;
    best->grab_focus();
    return true;
}

// ---- pop-ups ----

void Gui::open_popup(Control* c) {
    if (!c || is_popup_open(c)) return;
    _popups.emplace_back(c);
    c->set_visible(true);
}

void Gui::close_popup(Control* c) {
    auto it = std::find_if(_popups.begin(), _popups.end(), [c](const Handle<Control>& h) { return h.get() == c; });
    if (it == _popups.end()) return;
    // Erased before it is hidden, so a handler run by hiding that calls `close_popup` again finds
    // nothing to close.
    _popups.erase(it);
    c->set_visible(false);
}

bool Gui::is_popup_open(const Control* c) const {
    for (const auto& h : _popups)
        if (h.get() == c) return true;
    return false;
}

// Releases whatever points at the leaving control or at something below it. Focus goes through
// `_set_focus`, so its exit is announced; hover and capture are dropped without a signal.
void Gui::_control_exiting(Control* c) {
    auto gone = [c](const Handle<Control>& h) { return h.get() && (h.get() == c || c->is_ancestor_of(h.get())); };
    if (gone(_focus)) _set_focus(nullptr);
    if (gone(_hover)) _hover.reset();
    if (gone(_capture)) _capture.reset();
    _popups.erase(std::remove_if(_popups.begin(), _popups.end(), gone), _popups.end());
    // Items hold raw pointers, and hit tests or a frame may come before the next gathering, so the
    // entry has to go now.
    _items.erase(std::remove_if(_items.begin(), _items.end(), [c](const Item& it) { return it.control == c; }), _items.end());
}

// ---- frame ----

void Gui::_add_batch(std::vector<CanvasBatch>& to, size_t apart, const CanvasTexRef& tex, uint32_t first, uint32_t count,
                     bool scissor, const Rect2& clip) {
    // Batches with an index below `apart` are closed. Among the rest, a new one joins the last if
    // texture and clip agree and its indices follow on directly: first 0, count 6 takes in first
    // 6, count 12 and becomes count 18.
    CanvasBatch* last = to.size() > apart ? &to.back() : nullptr;
    if (last && last->tex == tex && last->scissor == scissor && (!scissor || last->clip == clip) &&
        last->first + last->count == first) {
        last->count += count;
    } else {
        to.push_back({tex, first, count, scissor, clip});
    }
}

uint32_t Gui::_append_vertices(CanvasFrame& out, const DrawList& dl, const Xform2D& xf, const Color& m) {
    const uint32_t base = static_cast<uint32_t>(out.vertices.size());
    out.vertices.resize(base + dl.vertices.size());
    CanvasVertex* dst = out.vertices.data() + base;
    // The default colour leaves colours as they are, so the common untinted case skips a
    // multiplication per vertex.
    if (m == Color())
        for (const CanvasVertex& v : dl.vertices) *dst++ = {xf.xform(v.pos), v.uv, v.color};
    else
        for (const CanvasVertex& v : dl.vertices) *dst++ = {xf.xform(v.pos), v.uv, v.color * m};
    return base;
}

// Tries the cheapest form first: the whole list as one picture, then each text run as a picture,
// then plain triangles. Drawing order is kept, as each picture's quad is emitted where its
// commands would have been.
void Gui::_append(CanvasFrame& out, const DrawList& dl, const Xform2D& xf, const Color& m, bool scissor, const Rect2& clip) {
    const bool pictures = out.picture_epoch != 0;
    // A control that is one layered text, or drawn with many shapes, is shown from one picture while
    // it stays the same.
    TextRun whole;
    const bool tried = pictures && dl.whole_run(whole);
    if (tried && _append_picture(out, dl, whole, xf, m, NO_VERTICES, scissor, clip)) return;
    // All vertices are copied once and the indices shifted by `base`, since those in a draw list
    // count from its own first vertex.
    const uint32_t base = _append_vertices(out, dl, xf, m);
    size_t run = 0;
    for (uint32_t ci = 0; ci < dl.commands.size(); ++ci) {
        // `run` moves along with the commands, which relies on the runs being ordered by
        // `first_cmd`.
        if (pictures && run < dl.runs.size() && dl.runs[run].first_cmd == ci) {
            const TextRun& r = dl.runs[run++];
            // Asked for once a frame: a second ask would take text met this frame for text that stays.
            const bool asked = tried && r.hash == whole.hash && r.vertex_count == whole.vertex_count;
            if (!asked && _append_picture(out, dl, r, xf, m, base, scissor, clip)) {
                // Jumps to the run's last command and lets the loop step past it: first 4 with 3
                // commands sets 6 and goes on at 7. These commands must not be drawn here as well,
                // because `_append_picture` may have moved their vertices into the atlas page.
                ci = r.first_cmd + r.cmd_count - 1;
                continue;
            }
        }
        const DrawCommand& cmd = dl.commands[ci];
        if (cmd.count == 0) continue;
        uint32_t first = static_cast<uint32_t>(out.indices.size());
        const uint32_t n = cmd.count;  // a local: the index writes could alias it, which stops vectorising
        out.indices.resize(first + n);
        uint32_t* idx = out.indices.data() + first;
        const uint32_t* src = dl.indices.data() + cmd.first;
        for (uint32_t i = 0; i < n; ++i) idx[i] = src[i] + base;
        _add_batch(out.batches, out.kept_batches, cmd.tex, first, n, scissor, clip);
    }
}

bool Gui::_append_picture(CanvasFrame& out, const DrawList& dl, const TextRun& r, const Xform2D& xf, const Color& m,
                          uint32_t base, bool scissor, const Rect2& clip) {
    // Whole pixels of the offset move the picture; its fraction is part of what the picture shows.
    const Vec2 whole = glm::floor(xf.origin);
    TextPictureKey key;
    key.content = r.hash;
    key.vertex_count = r.vertex_count;
    const float basis[4] = {xf.x.x, xf.x.y, xf.y.x, xf.y.y};
    const Vec2 frac = xf.origin - whole;
    std::copy(basis, basis + 4, key.basis);
    key.frac[0] = frac.x;
    key.frac[1] = frac.y;
    // The colour is part of the key because it is baked into the picture; the clip is not, as it
    // is applied to the quad, so scrolling under a clip redraws nothing.
    const float mod[4] = {m.r, m.g, m.b, m.a};
    std::copy(mod, mod + 4, key.modulate);
    Xform2D rel = xf;
    rel.origin = frac;
    // All four corners are needed, since a general transform may turn the box and any corner may
    // become the extreme.
    const Vec2 corners[4] = {r.bounds.position, Vec2(r.bounds.end().x, r.bounds.position.y), r.bounds.end(),
                             Vec2(r.bounds.position.x, r.bounds.end().y)};
    Vec2 lo = rel.xform(corners[0]), hi = lo;
    for (const Vec2& c : corners) {
        lo = glm::min(lo, rel.xform(c));
        hi = glm::max(hi, rel.xform(c));
    }
    // Rounded outwards so that partly covered edge pixels are kept: -0.4 to 30.2 becomes -1 to 31,
    // a picture 32 pixels wide.
    const Vec2 lo_px = glm::floor(lo), hi_px = glm::ceil(hi);
    const IVec2 size(hi_px - lo_px);
    TextPictureSlot slot;
    // Nothing has been written to `out` yet, so on false the caller can simply draw the run from
    // its triangles.
    if (!_pictures.place(key, size, slot)) return false;
    if (slot.draw) {
        // The run's own layers, moved into its region by whole pixels, drawn there before the frame.
        if (base == NO_VERTICES) base = _append_vertices(out, dl, xf, m);
        // The vertices are already in window pixels, so this takes the picture's corner off and
        // puts the slot's on. With slot x 64, `lo_px` -1 and `whole` 100 the shift is -35, and
        // window pixel 99 lands on 64.
        const Vec2 shift = Vec2(float(slot.x), float(slot.y)) - lo_px - whole;
        CanvasVertex* v = out.vertices.data() + base + r.first_vertex;
        for (uint32_t i = 0; i < r.vertex_count; ++i) v[i].pos += shift;
        CanvasPictureJob job{slot.page, slot.x, slot.y, slot.w, slot.h, static_cast<uint32_t>(out.job_batches.size()), 0};
        for (uint32_t ci = r.first_cmd; ci < r.first_cmd + r.cmd_count; ++ci) {
            const DrawCommand& cmd = dl.commands[ci];
            if (cmd.count == 0) continue;
            const uint32_t first = static_cast<uint32_t>(out.indices.size()), n = cmd.count;
            out.indices.resize(first + n);
            uint32_t* idx = out.indices.data() + first;
            const uint32_t* src = dl.indices.data() + cmd.first;
            for (uint32_t i = 0; i < n; ++i) idx[i] = src[i] + base;
            // `job.first` as the limit keeps this picture's batches from merging with those of the
            // job before, which may belong to another page.
            _add_batch(out.job_batches, job.first, cmd.tex, first, n, false, Rect2());
        }
        job.count = static_cast<uint32_t>(out.job_batches.size()) - job.first;
        out.jobs.push_back(job);
    }
    // One quad over whole pixels, each reading its own texel (the page's rows are stored bottom-up).
    const float page = float(_pictures.get_page_size());
    const Vec2 p0 = whole + lo_px, p1 = p0 + Vec2(size);
    const float u0 = float(slot.x) / page, u1 = float(slot.x + slot.w) / page;
    // Flipped for the bottom-up rows: on a page of 1024, a slot at y 256 with height 128 runs from
    // v 0.75 at its top to 0.625 at its bottom.
    const float v0 = 1.0f - float(slot.y) / page, v1 = 1.0f - float(slot.y + slot.h) / page;
    const uint32_t q = static_cast<uint32_t>(out.vertices.size());
    // Plain colour here, since the modulation is already in the picture and would otherwise count
    // twice.
    out.vertices.push_back({p0, Vec2(u0, v0), Color()});
    out.vertices.push_back({Vec2(p1.x, p0.y), Vec2(u1, v0), Color()});
    out.vertices.push_back({p1, Vec2(u1, v1), Color()});
    out.vertices.push_back({Vec2(p0.x, p1.y), Vec2(u0, v1), Color()});
    const uint32_t first = static_cast<uint32_t>(out.indices.size());
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) out.indices.push_back(q + i);
    _add_batch(out.batches, out.kept_batches, {CanvasTexKind::PICTURE, nullptr, slot.page}, first, 6, scissor, clip);
    return true;
}

namespace {

// A kept backdrop's triangles, their textures' names and the window (the pass adds what the textures hold).
uint64_t backdrop_digest(const CanvasFrame& f) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        for (size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    };
    mix(&f.window, sizeof(f.window));
    mix(f.vertices.data(), f.vertices.size() * sizeof(CanvasVertex));
    mix(f.indices.data(), f.indices.size() * sizeof(uint32_t));
    for (const CanvasBatch& b : f.batches) {
        // Field by field: padding bytes hold anything.
        const uint64_t fields[] = {uint64_t(b.tex.kind),
                                   uint64_t(reinterpret_cast<uintptr_t>(b.tex.key)),
                                   uint64_t(uint32_t(b.tex.page)),
                                   b.first,
                                   b.count,
                                   uint64_t(b.scissor)};
        mix(fields, sizeof(fields));
        // The clip of a batch without scissor has no effect on what is drawn, so it must not
        // change the digest.
        if (b.scissor) {
            const float clip[4] = {b.clip.position.x, b.clip.position.y, b.clip.size.x, b.clip.size.y};
            mix(clip, sizeof(clip));
        }
    }
    // 0 is kept free, so a digest from here can be told apart from a zero value.
    return h ? h : 1;
}

}  // namespace

void Gui::build_frame(CanvasFrame& out) {
    out.clear();
    out.window = _window;
    // A new epoch forgets every placed picture, so each is drawn again when next asked for instead
    // of being looked up in pages of the former epoch.
    if (out.picture_epoch != _picture_epoch) {
        _pictures.reset();
        _picture_epoch = out.picture_epoch;
    }
    if (out.picture_epoch != 0) _pictures.begin_frame();
    bool first = true;
    for (const Item& it : _items) {
        // A fully transparent control shows nothing: neither redrawn nor blended (its children have
        // items of their own, transparent too unless only its self-modulate is).
        if (it.modulate.a <= 0.0f) continue;
        Control* c = it.control;
        Xform2D xf = _view_to_window * it.xform;
        float ps = xf.pixel_scale();
        // Redrawn only when the control asks for it at this pixel scale, and before its list is
        // read. Resizing the window can thus renew a list although the control itself did not
        // change.
        if (c->_needs_redraw(ps)) c->_redraw_now(ps);
        const DrawList& dl = c->get_draw_list();
        if (dl.empty()) continue;
        Rect2 clip;
        if (it.clipped) {
            // Clips are gathered in view units but applied in window pixels; one with no area
            // hides the control altogether.
            Vec2 a = _view_to_window.xform(it.clip.position), b = _view_to_window.xform(it.clip.end());
            clip = Rect2(glm::min(a, b), glm::abs(b - a));
            if (!clip.has_area()) continue;
        }
        _append(out, dl, xf, it.modulate, it.clipped, clip);
        // Only the first control that draws something can be the kept backdrop; transparent and
        // empty ones before it do not count. The digest is taken right away, while the frame holds
        // nothing else, and `kept_batches` then stops later controls from merging into its
        // batches.
        if (first && c->is_kept_backdrop()) {
            out.kept_digest = backdrop_digest(out);
            out.kept_batches = static_cast<uint32_t>(out.batches.size());
        }
        first = false;
    }
    // Added after all items, so it lies above pop-ups as well.
    _build_tooltip();
    if (!_tooltip.empty()) _append(out, _tooltip, _view_to_window, Color(), false, Rect2());
}

// Rebuilt each frame from the hover state. It is laid out in view units and put on the window by
// the caller, so it scales with the rest of the interface.
void Gui::_build_tooltip() {
    _tooltip.clear();
    Control* h = _hover.get();
    // No tooltip while a button is held on a control, nor before the delay has passed. `_now`
    // moves only in `update`, so that is what makes the delay run out.
    if (!h || _capture.get() || h->get_tooltip_text().empty() || _now - _hover_since < TOOLTIP_DELAY) return;
    // Drawn in the hovered control's theme: style box "panel" of TooltipPanel, text of TooltipLabel.
    auto sb = h->with_theme_type("TooltipPanel", [h] { return h->get_theme_stylebox("panel"); });
    auto font = h->with_theme_type("TooltipLabel", [h] { return h->get_theme_font(); });
    int size = h->with_theme_type("TooltipLabel", [h] { return h->get_theme_font_size(); });
    Color color = h->with_theme_type("TooltipLabel", [h] { return h->get_theme_color("font_color"); });
    if (!font) return;
    std::u32string text = utf8_decode(h->get_tooltip_text());
    Vec2 ts(std::ceil(font->measure(text.data(), text.size(), size)), font->get_height(size));
    Vec2 pad = sb ? sb->get_minimum_size() : Vec2(0.0f);
    Vec2 box = ts + pad;
    // Below and right of the pointer, kept inside the view.
    Vec2 p = _pointer + Vec2(14.0f, 20.0f);
    // In a view of 1280 × 720 with a 100 × 30 box, a pointer at (1250, 700) first gives (1264,
    // 720). x is pushed left to 1180; y flips above the pointer to 700 - 30 - 6 = 664, so the box
    // does not end up under it. A box larger than the view starts at 0.
    if (p.x + box.x > _view_size.x) p.x = std::max(0.0f, _view_size.x - box.x);
    if (p.y + box.y > _view_size.y) p.y = std::max(0.0f, _pointer.y - box.y - 6.0f);
    p = glm::floor(p);
    _tooltip.pixel_scale = _view_to_window.pixel_scale();
    Rect2 r(p, box);
    if (sb) sb->draw(_tooltip, r);
    TextStyle st;
    st.color = color;
    Vec2 off = sb ? sb->get_offset() : Vec2(0.0f);
    // The text is placed by its baseline, hence the ascent added to the top of the content area.
    _tooltip.add_text(font, p + off + Vec2(0.0f, font->get_ascent(size)), text, size, st);
}

}  // namespace eng
