/*
 * Maps a value range to a grabber on a horizontal track and back. Drawing turns the ratio into a
 * grabber position, and _set_from_x does the reverse for presses and drags. Both work on the width
 * less the grabber, so they must change together. Wheel and arrow keys bypass pixels and add a
 * step to the value.
 */
#include "engine/ui/h_slider.h"

#include <cmath>

#include "engine/render/texture.h"

namespace eng {

HSlider::HSlider() { set_focus_mode(FocusMode::ALL); }

// Falls back from the highlight icon to the plain one, then to 16 × 16 for the drawn disc, so
// layout and hit mapping have a size without icons.
Vec2 HSlider::_grabber_size() const {
    auto icon = get_theme_icon(is_hovered() || _dragging ? "grabber_highlight" : "grabber");
    if (!icon) icon = get_theme_icon("grabber");
    if (icon) return Vec2(float(icon->get_width()), float(icon->get_height()));
    return Vec2(16.0f);
}

Vec2 HSlider::_get_minimum_size() const {
    auto sb = get_theme_stylebox("slider");
    Vec2 g = _grabber_size();
    float track = sb ? sb->get_minimum_size().y : 0.0f;
    return Vec2(g.x, std::max(g.y, track));
}

// Centres the grabber on x. With width 200 and grabber 16, x = 100 gives (100 - 8) / 184 = 0.5.
// Near the ends the ratio passed on can leave 0..1.
void HSlider::_set_from_x(float x) {
    float gw = _grabber_size().x;
    float usable = get_size().x - gw;
    if (usable <= 0.0f) return;
    set_as_ratio(double((x - gw * 0.5f) / usable));
}

void HSlider::_draw() {
    Vec2 size = get_size();
    auto track = get_theme_stylebox("slider");
    bool hi = is_hovered() || _dragging || has_focus();
    auto area = get_theme_stylebox(hi && has_theme_stylebox("grabber_area_highlight") ? "grabber_area_highlight"
                                                                                       : "grabber_area");
    Vec2 g = _grabber_size();
    float th = track ? track->get_minimum_size().y : 4.0f;
    float ty = std::floor((size.y - th) * 0.5f);
    if (track) track->draw(get_draw_list(), Rect2(0, ty, size.x, th));
    float gx = float(get_as_ratio()) * (size.x - g.x);
    if (area) area->draw(get_draw_list(), Rect2(0, ty, gx + g.x * 0.5f, th));
    auto icon = get_theme_icon(hi && get_theme_icon("grabber_highlight") ? "grabber_highlight" : "grabber");
    Rect2 gr(gx, std::floor((size.y - g.y) * 0.5f), g.x, g.y);
    if (icon)
        draw_texture_rect(icon, gr);
    else
        draw_circle(gr.center(), g.x * 0.5f, hi ? Color(1, 1, 1) : Color(0.9f, 0.9f, 0.9f));
}

void HSlider::_gui_input(const GuiEvent& e) {
    if (!_editable) return;
    if (e.type == GuiEvent::MOUSE_BUTTON) {
        if (e.button == MouseButton::LEFT) {
            accept_event();
            if (e.pressed) {
                _dragging = true;
                // Taken before the press moves the grabber, so a plain click that changes the
                // value also ends with true.
                _drag_start_value = get_value();
                drag_started.emit();
                _set_from_x(e.position.x);
            } else if (_dragging) {
                _dragging = false;
                drag_ended.emit(get_value() != _drag_start_value);
            }
            queue_redraw();
        } else if (_scrollable && e.pressed && (e.button == MouseButton::WHEEL_UP || e.button == MouseButton::WHEEL_DOWN)) {
            // Without a step, one notch is a sixteenth of the range: 6.25 for 0..100.
            double st = get_step() > 0.0 ? get_step() : (get_max() - get_min()) / 16.0;
            set_value(get_value() + (e.button == MouseButton::WHEEL_UP ? st : -st));
            accept_event();
        }
    } else if (e.type == GuiEvent::MOUSE_MOTION && _dragging) {
        _set_from_x(e.position.x);
        accept_event();
    } else if (e.type == GuiEvent::KEY && e.pressed && (e.key == GuiKey::LEFT || e.key == GuiKey::RIGHT)) {
        double st = get_step() > 0.0 ? get_step() : (get_max() - get_min()) / 16.0;
        set_value(get_value() + (e.key == GuiKey::RIGHT ? st : -st));
        accept_event();
    }
}

}  // namespace eng
