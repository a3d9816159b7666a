/*
 * Scrolls a single child, the first layout child, by keeping an offset that runs from zero to
 * get_max_scroll. set_scroll is the way in for the wheel, dragging and focus following; it clamps
 * the offset and emits only on a real change, while _sort_children turns the offset into the
 * child's position. A drag can start in _intercept_pointer or in _gui_input, and both share the
 * press position, the scroll at the press and the two state flags.
 */
#include "engine/ui/scroll_container.h"

#include <cmath>

namespace eng {

ScrollContainer::ScrollContainer() {
    set_clip_contents(true);
    set_mouse_filter(MouseFilter::STOP);
}

Control* ScrollContainer::_content() const {
    auto kids = _layout_children();
    return kids.empty() ? nullptr : kids.front();
}

Vec2 ScrollContainer::_get_minimum_size() const {
    // Along a scrolled axis the content may be larger than the container.
    Vec2 m(0.0f);
    if (Control* c = _content()) {
        Vec2 cm = c->get_combined_minimum_size();
        if (!_h_enabled) m.x = cm.x;
        if (!_v_enabled) m.y = cm.y;
    }
    return m;
}

Vec2 ScrollContainer::get_max_scroll() const {
    Control* c = _content();
    if (!c) return Vec2(0.0f);
    Vec2 cm = c->get_combined_minimum_size();
    // The range is what the content needs beyond the view, never negative, and the factor zeroes a
    // disabled axis. Content 500 high in a view 200 high can scroll by 300.
    return glm::max(cm - get_size(), Vec2(0.0f)) * Vec2(_h_enabled ? 1.0f : 0.0f, _v_enabled ? 1.0f : 0.0f);
}

void ScrollContainer::set_scroll(Vec2 s) {
    Vec2 n = glm::clamp(s, Vec2(0.0f), get_max_scroll());
    if (n == _scroll) return;
    _scroll = n;
    queue_redraw();
    scroll_changed.emit();
}

void ScrollContainer::_sort_children() {
    Control* c = _content();
    if (!c) return;
    // The range shrinks when the content does or the view grows, so the offset is clamped again
    // here. This path emits no scroll_changed.
    _scroll = glm::clamp(_scroll, Vec2(0.0f), get_max_scroll());
    Vec2 cm = c->get_combined_minimum_size();
    Vec2 size = glm::max(get_size(), cm);
    // On a disabled axis the child gets exactly the container's size; on an enabled one it gets at
    // least that, so small content still fills the view.
    if (!_h_enabled) size.x = get_size().x;
    if (!_v_enabled) size.y = get_size().y;
    // Only the placement is rounded to whole units; _scroll keeps its fraction, so small drag
    // steps are not lost.
    c->_set_rect_from_container(Rect2(-glm::round(_scroll), size));
}

void ScrollContainer::ensure_control_visible(Control* c) {
    Control* content = _content();
    if (!c || !content || !is_ancestor_of(c)) return;
    // A top-level descendant (an open pop-up) is placed over the screen, not in the content.
    for (const Node* n = c; n && n != this; n = n->get_parent())
        if (const auto* k = dynamic_cast<const Control*>(n); k && k->is_set_as_top_level()) return;
    // In content space, so a scroll not yet laid out still counts.
    Vec2 p = c->get_global_position() - content->get_global_position();
    Rect2 r(p, c->get_size());
    Vec2 s = _scroll, size = get_size();
    // Each edge moves the offset only if it lies outside the view. With a view 100 high at offset
    // 0, a control from 150 to 180 gives 180 - 100 = 80. For a control taller than the view the
    // end check runs last, so its bottom edge wins.
    if (r.position.y < s.y) s.y = r.position.y;
    if (r.end().y > s.y + size.y) s.y = r.end().y - size.y;
    if (r.position.x < s.x) s.x = r.position.x;
    if (r.end().x > s.x + size.x) s.x = r.end().x - size.x;
    set_scroll(s);
}

bool ScrollContainer::_intercept_pointer(const GuiEvent& e) {
    if (e.type == GuiEvent::MOUSE_BUTTON && e.button == MouseButton::LEFT) {
        // The press is only noted and false is returned; true comes back once, at the motion that
        // carries the pointer past the dead zone while there is something to scroll.
        _pressing = e.pressed;
        _dragging = false;
        _press_pos = e.position;
        _press_scroll = _scroll;
        return false;
    }
    if (e.type == GuiEvent::MOUSE_MOTION && _pressing && !_dragging && get_max_scroll() != Vec2(0.0f) &&
        glm::length(e.position - _press_pos) >= DRAG_DEADZONE) {
        _dragging = true;
        return true;
    }
    return false;
}

void ScrollContainer::_gui_input(const GuiEvent& e) {
    if (e.type == GuiEvent::MOUSE_BUTTON) {
        if (e.pressed && (e.button == MouseButton::WHEEL_UP || e.button == MouseButton::WHEEL_DOWN)) {
            float d = e.button == MouseButton::WHEEL_UP ? -WHEEL_STEP : WHEEL_STEP;
            Vec2 before = _scroll;
            // The wheel moves the vertical axis while that has a range, and otherwise the
            // horizontal one if enabled.
            if (_v_enabled && get_max_scroll().y > 0.0f)
                set_scroll(_scroll + Vec2(0.0f, d));
            else if (_h_enabled)
                set_scroll(_scroll + Vec2(d, 0.0f));
            // At the end of the range nothing moves and the event stays unaccepted.
            if (_scroll != before) accept_event();
        } else if (e.button == MouseButton::LEFT) {
            if (e.pressed || !_dragging) {
                _press_pos = e.position;
                _press_scroll = _scroll;
            }
            _pressing = e.pressed;
            _dragging = false;
            accept_event();
        }
    } else if (e.type == GuiEvent::MOUSE_MOTION && _pressing) {
        Vec2 d = e.position - _press_pos;
        if (!_dragging && glm::length(d) >= DRAG_DEADZONE) _dragging = true;
        // Measured from the press, not from the last motion, so clamping at an end adds no drift:
        // coming back to the press point restores the starting offset.
        if (_dragging) set_scroll(_press_scroll - d);
        accept_event();
    }
}

void ScrollContainer::_draw() {
    Vec2 ms = get_max_scroll();
    // Also guards the division by ms.y below.
    if (ms.y <= 0.0f) return;
    // A thin bar on the right: the thumb's length is the visible share of the content.
    float h = get_size().y, total = h + ms.y;
    // With a view of 200 and a range of 200 the thumb is 200 * 200 / 400 = 100 long, and at offset
    // 100 it starts at (200 - 100) * 0.5 = 50. The floor of 24 keeps it visible for very long
    // content.
    float len = std::max(24.0f, h * h / total);
    float y = (h - len) * (_scroll.y / ms.y);
    draw_rect(Rect2(get_size().x - 6.0f, 0.0f, 4.0f, h), Color(1, 1, 1, 0.06f));
    draw_rect(Rect2(get_size().x - 6.0f, y, 4.0f, len), Color(1, 1, 1, 0.3f));
}

}  // namespace eng
