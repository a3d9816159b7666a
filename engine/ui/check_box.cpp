/*
 * Adds a tick box to the toggle button by filling in its indicator hooks: the size hook reserves
 * the room, and the draw hook paints a theme icon or a drawn box into it.
 */
#include "engine/ui/check_box.h"

#include "engine/render/font.h"
#include "engine/ui/style_box_flat.h"

namespace eng {

CheckBox::CheckBox() {
    set_toggle_mode(true);
    _align = HAlign::LEFT;
}

Vec2 CheckBox::_indicator_size() const {
    auto icon = get_theme_icon(is_pressed() ? "checked" : "unchecked");
    if (icon) return Vec2(float(icon->get_width()), float(icon->get_height()));
    // Scales with the text: a font size of 16 gives round(14.4) = 14 pixels.
    float s = std::round(float(get_theme_font_size()) * 0.9f);
    return Vec2(s, s);
}

void CheckBox::_draw_indicator(const Rect2& r) {
    if (auto icon = get_theme_icon(is_pressed() ? "checked" : "unchecked")) {
        draw_texture_rect(icon, r);
        return;
    }
    Color c = _state_font_color();
    StyleBoxFlat box(Color(0, 0, 0, 0.25f), c.with_alpha(c.a * 0.8f), 2, std::round(r.size.x * 0.2f));
    box.draw(get_draw_list(), r);
    if (is_pressed()) {
        // A tick.
        Vec2 p = r.position, s = r.size;
        // The points are fractions of the box, so the tick scales with it, while its line stays at
        // least 2 thick.
        draw_polyline({p + s * Vec2(0.22f, 0.52f), p + s * Vec2(0.42f, 0.72f), p + s * Vec2(0.78f, 0.3f)}, c,
                      std::max(2.0f, s.x * 0.12f));
    }
}

}  // namespace eng
