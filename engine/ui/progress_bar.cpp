/*
 * Draws the inherited range's ratio as a fill over a background, with an optional centred
 * percentage on top. The minimum size covers both boxes and, while the text is shown, the height
 * of the font.
 */
#include "engine/ui/progress_bar.h"

#include <cmath>
#include <cstdio>

#include "engine/render/font.h"

namespace eng {

Vec2 ProgressBar::_get_minimum_size() const {
    auto bg = get_theme_stylebox("background");
    auto fill = get_theme_stylebox("fill");
    Vec2 m = glm::max(bg ? bg->get_minimum_size() : Vec2(0.0f), fill ? fill->get_minimum_size() : Vec2(0.0f));
    if (_show_pct)
        if (auto f = get_theme_font()) m.y = std::max(m.y, f->get_height(get_theme_font_size()));
    return m;
}

void ProgressBar::_draw() {
    Vec2 size = get_size();
    if (auto bg = get_theme_stylebox("background")) bg->draw(get_draw_list(), Rect2(Vec2(0.0f), size));
    auto fill = get_theme_stylebox("fill");
    float w = std::round(float(get_as_ratio()) * size.x);
    // A fill narrower than its own rounded ends would draw outside the bar.
    float min_w = fill ? fill->get_minimum_size().x : 0.0f;
    // A ratio of 0.01 on a bar 200 wide gives w = 2; if the fill box needs 12, it is drawn 12
    // wide. A w that rounds to zero draws no fill.
    if (fill && w > 0.0f) fill->draw(get_draw_list(), Rect2(0, 0, std::max(w, std::min(min_w, size.x)), size.y));
    if (!_show_pct) return;
    auto f = get_theme_font();
    if (!f) return;
    char buf[16];
    // Rounding down shows 100% only at the full value. The small addend absorbs binary error: 0.29
    // * 100 is 28.999999999999996 and would otherwise show as 28%.
    std::snprintf(buf, sizeof(buf), "%d%%", int(std::floor(get_as_ratio() * 100.0 + 1e-9)));
    int fs = get_theme_font_size();
    Vec2 ts = f->get_string_size(buf, fs);
    Vec2 p(std::floor((size.x - ts.x) * 0.5f), std::floor((size.y - ts.y) * 0.5f) + f->get_ascent(fs));
    draw_string(f, p, buf, fs, get_theme_color("font_color"));
}

}  // namespace eng
