/*
 * Adds a sliding switch to the toggle button through its indicator hooks, using a theme icon when
 * there is one and a drawn pill with a knob otherwise.
 */
#include "engine/ui/check_button.h"

#include <cmath>

#include "engine/ui/style_box_flat.h"

namespace eng {

CheckButton::CheckButton() {
    set_toggle_mode(true);
    _align = HAlign::LEFT;
}

Vec2 CheckButton::_indicator_size() const {
    auto icon = get_theme_icon(is_pressed() ? "checked" : "unchecked");
    if (icon) return Vec2(float(icon->get_width()), float(icon->get_height()));
    float h = std::round(float(get_theme_font_size()) * 0.9f);
    // Twice as wide as high, which leaves the knob room to travel.
    return Vec2(h * 2.0f, h);
}

void CheckButton::_draw_indicator(const Rect2& r) {
    if (auto icon = get_theme_icon(is_pressed() ? "checked" : "unchecked")) {
        draw_texture_rect(icon, r);
        return;
    }
    Color c = _state_font_color();
    bool on = is_pressed();
    StyleBoxFlat pill(on ? Color(1.0f, 0.72f, 0.4f, 0.9f) : Color(1, 1, 1, 0.12f), Color(0, 0, 0, 0), 0,
                      r.size.y * 0.5f);
    pill.draw(get_draw_list(), r);
    // Leaves a gap of 2 between the knob and the pill's edge.
    float rad = r.size.y * 0.5f - 2.0f;
    // The knob's centre sits half a height from either end: in a pill 28 by 14 at x = 0 it is at 7
    // when off and 21 when on.
    float cx = on ? r.end().x - r.size.y * 0.5f : r.position.x + r.size.y * 0.5f;
    draw_circle(Vec2(cx, r.position.y + r.size.y * 0.5f), rad, on ? Color(1, 1, 1) : c);
}

}  // namespace eng
