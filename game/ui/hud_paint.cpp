// Hud: the painters. Every icon and bar of the overlay is drawn here, in the element's own pixels.
#include <algorithm>
#include <cmath>

#include "engine/render/font.h"
#include "engine/ui/control.h"
#include "engine/ui/style_box_flat.h"
#include "game/core/game_state.h"
#include "game/ui/hud.h"
#include "game/visual/ui_theme.h"

namespace game {

using eng::Color;
using eng::Vec2;

namespace {

// Near-black brown laid under shapes as their rim: painters draw it first and wider, then cover
// the middle with colour.
constexpr Color INK{0.07f, 0.045f, 0.035f, 0.95f};
constexpr Color WOOD{0.6f, 0.39f, 0.21f};
constexpr float PI = 3.14159265358979f;

// The white mixed in carries c's own alpha, so a translucent colour stays as translucent as it
// was. k = 0 returns c and k = 1 gives pure white.
Color lighten(const Color& c, float k) { return c.lerp(Color(1, 1, 1, c.a), k); }
Color darken_c(const Color& c, float k) { return c.lerp(Color(0, 0, 0, c.a), k); }
// Turns p about the origin. With y pointing down, a positive angle turns clockwise on screen: (0,
// -24) turned by 0.55 lands near (12.5, -20.5), so an upright handle leans right.
Vec2 rot(Vec2 p, float a) {
    float c = std::cos(a), s = std::sin(a);
    return {p.x * c - p.y * s, p.x * s + p.y * c};
}
std::vector<Vec2> offset(const std::vector<Vec2>& pts, Vec2 o) {
    std::vector<Vec2> out;
    out.reserve(pts.size());
    for (Vec2 p : pts) out.push_back(p + o);
    return out;
}
// A rounded box as a polygon (for boxes drawn under a transform).
std::vector<Vec2> rrect(Vec2 p, Vec2 sz, float r, int per_corner = 4) {
    // A radius above half the shorter side would make the corner centres cross and the outline
    // fold over itself.
    r = std::min(r, 0.5f * std::min(sz.x, sz.y));
    std::vector<Vec2> pts;
    // Listed top right, bottom right, bottom left, top left. The order must match the angle sweep
    // below, or the arcs join up crosswise.
    const Vec2 centres[4] = {p + Vec2(sz.x - r, r), p + Vec2(sz.x - r, sz.y - r), p + Vec2(r, sz.y - r), p + Vec2(r, r)};
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i <= per_corner; ++i) {
            // Corner c sweeps the quarter turn that starts at -90 + 90c degrees, so corner 0 runs
            // from straight up to straight right. With per_corner = 4 that is 5 points a corner
            // and 20 in all; per_corner is a divisor and must not be zero.
            float a = -PI / 2 + PI / 2 * (static_cast<float>(c) + static_cast<float>(i) / static_cast<float>(per_corner));
            pts.push_back(centres[c] + r * Vec2(std::cos(a), std::sin(a)));
        }
    return pts;
}
// A disc squeezed to `sy` of its height and turned by `a`, as a polygon.
std::vector<Vec2> ellipse(Vec2 c, float r, float sy, float a, int n = 16) {
    std::vector<Vec2> pts;
    for (int i = 0; i < n; ++i) {
        float t = 2.0f * PI * static_cast<float>(i) / static_cast<float>(n);
        // The squeeze comes before the turn, so the ellipse is flattened along its own axis and
        // not along the screen's.
        pts.push_back(c + rot({r * std::cos(t), r * sy * std::sin(t)}, a));
    }
    return pts;
}

}  // namespace

// ---- transform of the tool icons ----

Vec2 Hud::_tp(Vec2 p) const { return _xo + rot(p, _xr) * _xk; }

// The ends go through _tp and the width through _tw, so callers give both in the icon's design
// units.
void Hud::_xline(eng::Control& el, Vec2 a, Vec2 b, const Color& c, float w) { el.draw_line(_tp(a), _tp(b), c, _tw(w)); }

// Maps a copy of the points, so the caller can pass the same list again, as _draw_pick_icon does
// with its curve through _xoutline.
void Hud::_xpoly(eng::Control& el, const std::vector<Vec2>& pts, const Color& c) {
    std::vector<Vec2> m;
    m.reserve(pts.size());
    for (Vec2 p : pts) m.push_back(_tp(p));
    el.draw_colored_polygon(m, c);
}

void Hud::_xoutline(eng::Control& el, const std::vector<Vec2>& pts, const Color& c, float w, bool closed) {
    std::vector<Vec2> m;
    m.reserve(pts.size());
    for (Vec2 p : pts) m.push_back(_tp(p));
    el.draw_polyline(m, c, _tw(w), true, closed);
}

// A circle looks the same at any angle, so just its centre goes through the full transform.
void Hud::_xdisc(eng::Control& el, Vec2 c, float r, const Color& col) { el.draw_circle(_tp(c), _tw(r), col); }

// ---- boxes and bars ----

void Hud::_rbox(eng::Control& el, const eng::Rect2& r, const Color& c, float radius, const Color& border, float bw) {
    // Drops boxes of half a pixel or less, negative sizes included. _bar leans on this: its gloss
    // is w - 6 wide, which can fall below zero on a very low bar.
    if (r.size.x <= 0.5f || r.size.y <= 0.5f) return;
    // One style box serves all the boxes, so the properties are set afresh on each call; one left
    // out would keep the value of the box drawn before.
    eng::StyleBoxFlat& sb = *_sb_bar;
    sb.bg_color = c;
    sb.border_color = border;
    sb.set_border_width_all(bw);
    // Capped at half the shorter side, then rounded down to whole pixels: a box 24 high takes a
    // radius of at most 12.
    sb.set_corner_radius_all(std::floor(std::min(radius, 0.5f * std::min(r.size.x, r.size.y))));
    sb.anti_aliasing = true;
    sb.shadow_size = 0.0f;
    el.draw_style_box(_sb_bar, r);
}

// Paints back to front: dark track, pale trail, lower colour, upper colour, gloss, ticks, text.
// ratio and trail are fractions of the full width and are not capped at 1 here, so a larger value
// would run past the track.
void Hud::_bar(eng::Control& el, const eng::Rect2& r, double ratio, double trail, const Color& upper,
               const Color& lower, const std::string& label, const std::string& value) {
    const float h = r.size.y, w_full = r.size.x;
    const Vec2 o = r.position;
    _rbox(el, eng::Rect2(o - Vec2(2.0f), r.size + Vec2(4.0f)), Color(0.03f, 0.04f, 0.06f, 0.82f), h / 2 + 2,
          Color(1, 1, 1, 0.1f), 1.0f);
    // The trail goes under the fill, so just the part beyond it shows. On a bar 200 wide with
    // ratio 0.5 and trail 0.7 the pale strip is seen from 100 to 140. The 0.002 margin hides a
    // trail that has all but caught up.
    if (trail > ratio + 0.002)
        _rbox(el, eng::Rect2(o, {std::max(w_full * static_cast<float>(trail), h), h}), Color(1.0f, 0.9f, 0.82f, 0.55f),
              h / 2);
    if (ratio > 0.0) {
        // Never narrower than it is high, so the rounded ends keep their shape: 1% of a 200 by 20
        // bar would be 2 pixels, yet 20 are drawn. A ratio of zero skips the fill altogether.
        float w = std::max(w_full * static_cast<float>(ratio), h);
        _rbox(el, eng::Rect2(o, {w, h}), lower, h / 2);
        _rbox(el, eng::Rect2(o, {w, 0.58f * h}), upper, h / 2);
        _rbox(el, eng::Rect2(o + Vec2(3.0f, 2.0f), {w - 6.0f, 0.32f * h}), Color(1, 1, 1, 0.3f), 0.16f * h);
        // Ticks mark tenths of the full width, not of the fill, and stop 3 pixels short of its
        // end. At half of 200 pixels they fall at 20, 40, 60 and 80.
        for (int i = 1; i <= 9; ++i) {
            float x = w_full * static_cast<float>(i) / 10.0f;
            if (x < w - 3.0f)
                el.draw_line(o + Vec2(x, 0.58f * h), o + Vec2(x, h - 2.0f), Color(0, 0, 0, 0.22f), 1.0f);
        }
    }
    auto font = el.get_theme_font();
    if (!font) return;
    int size = static_cast<int>(h - 5.0f);
    float base = o.y + h - 0.24f * h;
    const Color fill(1.0f, 0.97f, 0.92f), outline(0, 0, 0, 0.65f);
    // The value is measured first because it keeps its full size; the label gets the room that
    // remains.
    const float vw = font->get_string_size(value, size).x;
    // A long label (the monster's status with its countdown) is drawn smaller, never over the value.
    const float room = w_full - vw - BAR_TEXT_ROOM;
    // Shrinks a step at a time until the label fits, with a floor of two thirds in whole numbers:
    // from 17 it goes no lower than 11.
    int label_size = size;
    while (label_size > size * 2 / 3 && font->get_string_size(label, label_size).x > room) --label_size;
    el.draw_string(font, {o.x + 10.0f, base}, label, label_size, fill, 4, outline);
    el.draw_string(font, {o.x + w_full - 10.0f - vw, base}, value, size, fill, 4, outline);
}

// Fills a polygon with a vertical gradient over an ink rim. Points go through _tp, so painters
// that pass plain pixels, such as the heart or the sand, depend on the transform that _reset_xf
// leaves behind.
void Hud::_shape(eng::Control& el, const std::vector<Vec2>& pts, const Color& upper, const Color& lower, float outline) {
    // Fewer than three points enclose no area, and the reads of m[0] below need at least one.
    if (pts.size() < 3) return;
    std::vector<Vec2> m;
    m.reserve(pts.size());
    for (Vec2 p : pts) m.push_back(_tp(p));
    // Height is measured after the transform, so the gradient runs down the screen however the
    // shape is turned.
    float top = m[0].y, bottom = m[0].y;
    for (Vec2 p : m) {
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    // The rim goes first and the fill then hides its inner half, so an outline of 4 shows as about
    // 2 around the shape.
    if (outline > 0.0f) el.draw_polyline(m, INK, _tw(outline), true, true);
    std::vector<Color> cols;
    cols.reserve(m.size());
    // Colour follows the height of each point: the highest gets upper, the lowest gets lower. The
    // 0.01 floor keeps a perfectly flat shape from dividing by zero.
    for (Vec2 p : m) cols.push_back(upper.lerp(lower, (p.y - top) / std::max(bottom - top, 0.01f)));
    el.draw_polygon(m, cols);
}

// ---- heart and fire ----

std::vector<Vec2> Hud::_heart_pts(Vec2 c, float s) {
    std::vector<Vec2> pts;
    pts.reserve(40);
    for (int i = 0; i < 40; ++i) {
        // The 40 points start at the notch and go once round. Step 0 gives y = -5, the dip between
        // the lobes, and step 20 gives y = 17, the lower tip; both are scaled by s.
        float a = 2.0f * PI * static_cast<float>(i) / 40.0f;
        float x = 16.0f * std::pow(std::sin(a), 3.0f);
        // The minus sign turns the curve over, since y grows downward here and the heart would
        // otherwise stand on its lobes.
        float y = -(13.0f * std::cos(a) - 5.0f * std::cos(2 * a) - 2.0f * std::cos(3 * a) - std::cos(4 * a));
        pts.push_back(c + s * Vec2(x, y));
    }
    return pts;
}

void Hud::_draw_heart(eng::Control& el, Vec2 c, float s) {
    _shape(el, _heart_pts(c, s), Color(1.0f, 0.42f, 0.37f), Color(0.77f, 0.12f, 0.17f), 4.0f);
    el.draw_colored_polygon(ellipse(c + s * Vec2(-6.0f, -5.0f), 4.0f * s, 0.6f, -0.6f), Color(1, 1, 1, 0.55f));
}

// c is the middle of the base. The base points ignore sway, the shoulders move by it and the tip
// by 1.6 times as much, so the flame bends rather than slides.
std::vector<Vec2> Hud::_flame_pts(Vec2 c, float w, float h, float sway) {
    return {c + Vec2(-w, 0),
            c + Vec2(-0.9f * w, -0.45f * h),
            c + Vec2(-0.2f * w + sway, -0.8f * h),
            c + Vec2(1.6f * sway, -h),
            c + Vec2(0.35f * w + sway, -0.6f * h),
            c + Vec2(0.95f * w, -0.4f * h),
            c + Vec2(w, 0),
            c + Vec2(0, 0.5f * w)};
}

void Hud::_draw_campfire(eng::Control& el, Vec2 c, double t) {
    // Two crossed logs, each with its own ink under it, so the second is visibly outlined where it
    // lies over the first. Widths 7 and 4 leave a rim of 1.5 on either side.
    for (auto [a, b] : {std::pair{Vec2(-9, 6), Vec2(9, 1)}, std::pair{Vec2(-9, 1), Vec2(9, 6)}}) {
        el.draw_line(c + a, c + b, INK, 7.0f);
        el.draw_line(c + a, c + b, Color(0.54f, 0.35f, 0.2f), 4.0f);
    }
    // Sway repeats about every 7 units of t and the height below about every 3.7, so the flicker
    // does not look like one steady beat.
    float sway = 1.2f * std::sin(0.9f * static_cast<float>(t));
    _shape(el, _flame_pts(c + Vec2(0, 1), 8.0f, 20.0f + 1.2f * std::sin(1.7f * static_cast<float>(t)), sway),
           Color(1.0f, 0.81f, 0.29f), Color(1.0f, 0.35f, 0.1f), 3.5f);
    // The inner flame sways half as far and passes an outline of 0, which makes _shape skip the
    // ink that would cut it off from the outer one.
    _shape(el, _flame_pts(c + Vec2(0, 2), 4.5f, 12.0f, 0.6f * sway), Color(1.0f, 0.97f, 0.75f),
           Color(1.0f, 0.85f, 0.4f), 0.0f);
}

// ---- resource icons (34 × 34) ----

void Hud::_draw_resource_icon(eng::Control& el, const std::string& kind) {
    // A kind that matches none of the names draws nothing.
    if (kind == "wood") _draw_log_icon(el);
    else if (kind == "sand") _draw_sand_icon(el);
    else if (kind == "stone") _draw_stone_icon(el);
    else if (kind == "ore") _draw_ore_icon(el);
    else if (kind == "resin") _draw_resin_icon(el);
    else if (kind == "peat") _draw_peat_icon(el);
    else if (kind == "silk") _draw_silk_icon(el);
    else if (kind == "coins") _draw_coin_icon(el);
}

void Hud::_draw_log_icon(eng::Control& el) {
    // The log is laid out flat around (0, 0), then placed at the middle of the 34-pixel icon,
    // tipped anticlockwise by 0.35 and enlarged by 1.15.
    _xo = Vec2(17, 17);
    _xr = -0.35f;
    _xk = 1.15f;
    _xpoly(el, rrect({-13.5f, -7.5f}, {27, 15}, 4.0f), INK);
    _xpoly(el, rrect({-12, -6}, {24, 12}, 3.0f), Color(0.48f, 0.3f, 0.17f));
    _xpoly(el, rrect({-12, -6}, {24, 6.5f}, 3.0f), Color(0.6f, 0.38f, 0.21f));
    _xline(el, {-9, -2}, {6, -2}, Color(0.3f, 0.17f, 0.08f, 0.7f), 1.2f);
    _xline(el, {-6, 2.5f}, {8, 2.5f}, Color(0.3f, 0.17f, 0.08f, 0.7f), 1.2f);
    // End face: 0.75 across, 1.1 along the height.
    auto face = [&](float r, const Color& c) {
        std::vector<Vec2> pts;
        for (int i = 0; i < 18; ++i) {
            float a = 2.0f * PI * static_cast<float>(i) / 18.0f;
            pts.push_back(Vec2(12.0f + 0.75f * r * std::cos(a), 1.1f * r * std::sin(a)));
        }
        _xpoly(el, pts, c);
    };
    // Growth rings are stacked discs, largest first; in the opposite order the ink would cover
    // them all.
    face(7.5f, INK);
    face(6.0f, Color(0.91f, 0.77f, 0.54f));
    face(3.4f, Color(0.66f, 0.48f, 0.27f));
    face(1.0f, Color(0.91f, 0.77f, 0.54f));
    // Without this the next painter that passes plain pixels to _shape would come out tilted and
    // enlarged.
    _reset_xf();
}

void Hud::_draw_sand_icon(eng::Control& el) {
    Vec2 o(17, 18);
    _shape(el, offset({{-14, 10}, {-9, -1}, {-2, -8}, {4, -7}, {10, 0}, {14, 10}}, o), Color(0.97f, 0.85f, 0.6f),
           Color(0.85f, 0.7f, 0.45f));
    // The facets lie over the gradient: a shaded right slope here and a lit upper left one next.
    el.draw_colored_polygon(offset({{4, -7}, {10, 0}, {14, 10}, {5, 10}}, o), Color(0.75f, 0.6f, 0.37f, 0.8f));
    el.draw_colored_polygon(offset({{-9, -1}, {-2, -8}, {0, -4}, {-6, 2}}, o), Color(1.0f, 0.93f, 0.74f));
    for (Vec2 g : {Vec2(-7, 5), Vec2(-2, 1), Vec2(3, 6), Vec2(8, 4), Vec2(-3, 7)})
        el.draw_circle(o + g, 1.0f, Color(1.0f, 0.96f, 0.82f));
}

void Hud::_draw_stone_icon(eng::Control& el) {
    Vec2 o(17, 17);
    _shape(el, offset({{-14, 6}, {-10, -6}, {0, -12}, {11, -8}, {14, 5}, {7, 11}, {-8, 11}}, o),
           Color(0.62f, 0.63f, 0.66f), Color(0.5f, 0.51f, 0.55f));
    el.draw_colored_polygon(offset({{0, -12}, {11, -8}, {12, 0}, {3, -4}}, o), Color(0.72f, 0.74f, 0.77f));
    el.draw_colored_polygon(offset({{-8, 11}, {7, 11}, {14, 5}, {0, 6}}, o), Color(0.42f, 0.43f, 0.47f));
    el.draw_line(o + Vec2(-9, -4), o + Vec2(-2, -9), Color(1, 1, 1, 0.45f), 1.5f);
}

void Hud::_draw_ore_icon(eng::Control& el) {
    // The lumps share the stone's origin (17, 17), so a change to the stone's outline may leave
    // them hanging over its edge.
    _draw_stone_icon(el);
    Vec2 o(17, 17);
    for (Vec2 n : {Vec2(-6, 2), Vec2(4, -4), Vec2(7, 5), Vec2(-2, 7)}) {
        el.draw_circle(o + n, 2.6f, Color(0.85f, 0.45f, 0.18f));
        el.draw_circle(o + n + Vec2(-0.9f, -0.9f), 1.0f, Color(1.0f, 0.75f, 0.45f));
    }
}

void Hud::_draw_resin_icon(eng::Control& el) {
    Vec2 o(17, 19);
    std::vector<Vec2> pts;
    for (int i = 0; i < 20; ++i) {
        float a = -PI / 2 + 2.0f * PI * static_cast<float>(i) / 20.0f;
        Vec2 p(11.0f * std::cos(a), 11.0f * std::sin(a));
        // Points above the centre are drawn up into the tip of a drop. x must be narrowed before y
        // is stretched: for y = -11 the factor is 0.21, but from the stretched -16.5 it would be
        // negative and flip the sides.
        if (p.y < 0.0f) {
            p.x *= 1.0f + p.y / 14.0f;
            p.y *= 1.5f;
        }
        pts.push_back(o + p);
    }
    _shape(el, pts, Color(0.95f, 0.6f, 0.15f), Color(0.72f, 0.38f, 0.08f));
    el.draw_circle(o + Vec2(-4, -2), 2.4f, Color(1.0f, 0.85f, 0.55f, 0.9f));
}

void Hud::_draw_peat_icon(eng::Control& el) {
    Vec2 o(17, 17);
    _shape(el, offset({{-13, -6}, {11, -9}, {14, 6}, {-11, 10}}, o), Color(0.36f, 0.25f, 0.15f),
           Color(0.26f, 0.18f, 0.1f));
    for (int i = -1; i <= 1; ++i) {
        float y = 4.0f * static_cast<float>(i);
        el.draw_line(o + Vec2(-9, y + 1), o + Vec2(10, y - 2), Color(0.5f, 0.38f, 0.22f), 1.3f);
    }
}

void Hud::_draw_silk_icon(eng::Control& el) {
    Vec2 o(17, 17);
    el.draw_circle(o + Vec2(0, 1.5f), 11.5f, INK);
    el.draw_circle(o, 11.0f, Color(0.9f, 0.9f, 0.95f));
    for (int k = 0; k < 4; ++k) {
        // Each thread is 2.2 smaller and starts 0.8 radians further on than the last, giving radii
        // 10, 7.8, 5.6 and 3.4. The staggered gaps make the arcs read as a wound ball.
        float r = 10.0f - 2.2f * static_cast<float>(k), a0 = 0.5f + 0.8f * static_cast<float>(k);
        el.draw_arc(o, r, a0, a0 + 3.6f, 16, Color(0.68f, 0.7f, 0.8f), 1.4f);
    }
    el.draw_circle(o + Vec2(-4, -4), 2.2f, Color(1, 1, 1));
    el.draw_line(o + Vec2(9, 6), o + Vec2(15, 13), Color(0.68f, 0.7f, 0.8f), 1.4f);
}

void Hud::_draw_coin_icon(eng::Control& el) {
    Vec2 o(17, 16);
    el.draw_circle(o + Vec2(0, 2), 13.5f, INK);
    el.draw_circle(o + Vec2(0, 1.5f), 12.0f, Color(0.69f, 0.45f, 0.06f));
    el.draw_circle(o, 12.0f, Color(1.0f, 0.8f, 0.23f));
    el.draw_circle(o, 8.6f, Color(0.92f, 0.64f, 0.15f));
    el.draw_circle(o, 8.6f, Color(1.0f, 0.89f, 0.54f), false, 1.2f);
    std::vector<Vec2> star;
    for (int i = 0; i < 10; ++i) {
        float a = -PI / 2 + PI * static_cast<float>(i) / 5.0f;
        // Even steps reach out to 5.6 and odd ones in to 2.5, 36 degrees apart, which gives five
        // tips with the first pointing straight up.
        float r = i % 2 == 0 ? 5.6f : 2.5f;
        star.push_back(o + Vec2(r * std::cos(a), r * std::sin(a)));
    }
    el.draw_polygon(star, {Color(1.0f, 0.94f, 0.66f)});
    el.draw_arc(o, 10.5f, 1.05f * PI, 1.45f * PI, 10, Color(1, 1, 1, 0.75f), 1.5f);
}

// ---- tool icons (72 × 72, drawn in a design square of 64) ----

void Hud::_icon_xf(eng::Control& el, float r, Vec2 centre) {
    // Design units become pixels by width alone, so the control should be square: at 72 pixels the
    // factor is 1.125 and a centre of (30, 33) lands at (33.75, 37.125).
    _xk = el.get_size().x / 64.0f;
    _xo = centre * _xk;
    _xr = r;
}

// a is the grip end: the bindings sit 8, 15 and 22% of the way from it, so swapping the ends would
// move them up to the head.
void Hud::_handle(eng::Control& el, Vec2 a, Vec2 b, float w) {
    _xline(el, a, b, INK, w + 3.0f);
    _xline(el, a, b, WOOD, w);
    Vec2 d = b - a;
    // The floor keeps the division below finite when both ends coincide.
    float len = std::max(glm::length(d), 0.001f);
    // Unit vector square to the handle. For the axe d is (0, -50), so side is (1, 0) and the
    // highlight falls right of the middle.
    Vec2 side(-d.y / len, d.x / len);
    _xline(el, a + side * (0.25f * w), b + side * (0.25f * w), lighten(WOOD, 0.3f), 0.3f * w);
    for (float f : {0.08f, 0.15f, 0.22f}) {
        Vec2 p = a + d * f;
        float hl = w / 2 + 0.8f;
        _xline(el, p - side * hl, p + side * hl, Color(0.32f, 0.2f, 0.12f), 2.0f);
    }
}

// The ink must come first, as the plate drawn over it hides the inner half of the stroke.
void Hud::_metal(eng::Control& el, const std::vector<Vec2>& pts, const Color& c) {
    _xoutline(el, pts, INK, 4.0f);
    _xpoly(el, pts, c);
}

void Hud::_tool_pips(eng::Control& el, const std::string& which) {
    // Pips are placed in plain pixels. The tool painters call this last, so the reset also clears
    // their tilt for whatever is drawn next.
    _reset_xf();
    GameState* gs = _gs();
    if (!gs) return;
    float k = el.get_size().x / 64.0f;
    int n = static_cast<int>(gs->tiers_of(which).size()), lv = gs->level_of(which);
    for (int i = 0; i < n; ++i) {
        // The row is centred whatever its length: four tiers sit at -1.5, -0.5, 0.5 and 1.5 steps
        // of 9 design units.
        Vec2 p(el.get_size().x / 2 + (static_cast<float>(i) - static_cast<float>(n - 1) / 2.0f) * 9.0f * k,
               el.get_size().y - 5.0f * k);
        el.draw_circle(p, 3.2f * k, INK);
        // Levels count from zero, so level 0 already lights the first pip.
        el.draw_circle(p, 2.2f * k, i <= lv ? UITheme::ACCENT : Color(1, 1, 1, 0.18f));
    }
}

void Hud::_draw_tool_icon(eng::Control& el, int tool) {
    if (tool == 0) _draw_axe_icon(el);
    else if (tool == 1) _draw_shovel_icon(el);
    else _draw_pick_icon(el);
}

// Layers run from handle to blade to shading, and the back of the head goes on last so that it
// covers the handle. Without a game state there are no colours to use and nothing is drawn.
void Hud::_draw_axe_icon(eng::Control& el) {
    GameState* gs = _gs();
    if (!gs) return;
    const Color head = gs->axe().head, edge = gs->axe().edge;
    _icon_xf(el, 0.55f, {30, 33});
    _handle(el, {0, 26}, {0, -24}, 4.5f);
    _metal(el, {{-2, -25}, {7, -23}, {17, -30}, {20, -17}, {18, -4}, {7, -12}, {-2, -12}}, head);
    _xpoly(el, {{7, -17.5f}, {18.5f, -17}, {18, -4}, {7, -12}}, darken_c(head, 0.2f));
    _xline(el, {7, -21}, {15, -27}, lighten(head, 0.4f), 1.6f);
    // Left open so that the bright edge follows just the outer side of the blade.
    _xoutline(el, {{17, -30}, {20, -17}, {18, -4}}, edge, 2.6f, false);
    _metal(el, {{-7, -24}, {-2, -25}, {-2, -12}, {-7, -13}}, darken_c(head, 0.3f));
    _tool_pips(el, "axe");
}

void Hud::_draw_shovel_icon(eng::Control& el) {
    GameState* gs = _gs();
    if (!gs) return;
    const Color head = gs->shovel().head, edge = gs->shovel().edge;
    _icon_xf(el, 0.6f, {31, 33});
    _handle(el, {0, 25}, {0, -8}, 4.5f);
    _xline(el, {-7, 25}, {7, 25}, INK, 7.0f);
    _xline(el, {-6, 25}, {6, 25}, WOOD, 4.0f);
    _metal(el, {{-10, -7}, {10, -7}, {11, -20}, {0, -30}, {-11, -20}}, head);
    _xpoly(el, {{0, -7}, {10, -7}, {11, -20}, {0, -30}}, darken_c(head, 0.18f));
    _xline(el, {0, -9}, {0, -27}, lighten(head, 0.35f), 1.6f);
    _xoutline(el, {{11, -20}, {0, -30}, {-11, -20}}, edge, 2.2f, false);
    // The socket covers the seam where the handle ends at -8 and the blade begins at -7, so it has
    // to follow both. The smaller plate on top leaves one unit of ink around it.
    _xpoly(el, {{-3.5f, -10}, {3.5f, -10}, {3.5f, -4}, {-3.5f, -4}}, INK);
    _xpoly(el, {{-2.5f, -9}, {2.5f, -9}, {2.5f, -5}, {-2.5f, -5}}, darken_c(head, 0.35f));
    _tool_pips(el, "shovel");
}

void Hud::_draw_pick_icon(eng::Control& el) {
    GameState* gs = _gs();
    if (!gs) return;
    const Color head = gs->pick().head, edge = gs->pick().edge;
    _icon_xf(el, 0.5f, {31, 35});
    _handle(el, {0, 26}, {0, -16}, 4.5f);
    std::vector<Vec2> curve = {{-22, -5}, {-15, -13}, {-7, -17.5f}, {0, -19}, {7, -17.5f}, {15, -13}, {22, -5}};
    // The head is a thick stroke along a curve, not a polygon; widths 10 and 6.5 leave 1.75 of ink
    // on either side.
    _xoutline(el, curve, INK, 10.0f, false);
    _xoutline(el, curve, head, 6.5f, false);
    _xoutline(el, {{-13, -15}, {-7, -19}, {0, -20.5f}, {7, -19}, {13, -15}}, lighten(head, 0.35f), 1.6f, false);
    _xline(el, {19, -9}, {23, -3}, edge, 3.0f);
    _xline(el, {-19, -9}, {-23, -3}, edge, 3.0f);
    _xpoly(el, {{-5, -24}, {5, -24}, {5, -14}, {-5, -14}}, INK);
    _xpoly(el, {{-3.5f, -22.5f}, {3.5f, -22.5f}, {3.5f, -15.5f}, {-3.5f, -15.5f}}, darken_c(head, 0.3f));
    _tool_pips(el, "pick");
}

}  // namespace game
