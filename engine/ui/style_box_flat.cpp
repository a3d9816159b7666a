/*
 * Turns a rectangle and the box's properties into triangles and remembers the result. draw builds
 * a key from every input of the tessellation and replays a stored draw list on a match; otherwise
 * it fills a slot through _tessellate and appends that. The public fields can be changed at any
 * time without a notification, because a changed value simply yields another key. _tessellate
 * layers the shadow, the background, the border and the smoothed edge in that order.
 */
#include "engine/ui/style_box_flat.h"

#include <algorithm>
#include <cstring>

namespace eng {

StyleBoxFlat::StyleBoxFlat(const Color& bg, const Color& border, float width, float radius)
    : bg_color(bg), border_color(border) {
    set_border_width_all(width);
    set_corner_radius_all(radius);
}

void StyleBoxFlat::set_border_width_all(float w) {
    // Negative widths become zero here; a direct write to the field skips this clamp.
    for (float& b : border_width) b = std::max(w, 0.0f);
}

void StyleBoxFlat::set_corner_radius_all(float r) {
    for (float& c : corner_radius) c = std::max(r, 0.0f);
}

// The values written below fill the 32 floats of Key exactly: 5 for the rectangle and scale, 8 for
// the two colors, 8 for borders and radii, 4 for detail and switches, 7 for the shadow. A new
// property that affects the geometry needs a larger Key and a put here, or stale shapes would be
// replayed. Content margins are left out because the geometry does not use them.
StyleBoxFlat::Key StyleBoxFlat::_key(const Rect2& rect, float pixel_scale) const {
    Key k{};
    size_t i = 0;
    auto put = [&](float v) { k[i++] = v; };
    auto color = [&](const Color& c) {
        put(c.r);
        put(c.g);
        put(c.b);
        put(c.a);
    };
    put(rect.position.x);
    put(rect.position.y);
    put(rect.size.x);
    put(rect.size.y);
    put(pixel_scale);
    color(bg_color);
    color(border_color);
    for (float v : border_width) put(v);
    for (float v : corner_radius) put(v);
    put(float(corner_detail));
    put(draw_center ? 1.0f : 0.0f);
    put(anti_aliasing ? 1.0f : 0.0f);
    put(anti_aliasing_size);
    color(shadow_color);
    put(shadow_size);
    put(shadow_offset.x);
    put(shadow_offset.y);
    return k;
}

void StyleBoxFlat::draw(DrawList& dl, const Rect2& rect) const {
    // An empty rectangle draws nothing, not even its shadow, and takes no cache slot.
    if (!rect.has_area()) return;
    const Key key = _key(rect, dl.pixel_scale);
    std::vector<Cached>& entries = _cache.entries;
    for (const Cached& c : entries)
        if (std::memcmp(c.key.data(), key.data(), sizeof(Key)) == 0) {
            dl.append(c.geometry);
            return;
        }
    Cached* slot;
    if (entries.size() < CACHE_SIZE) {
        // Reserving the full capacity at the first miss means later additions do not move the
        // stored draw lists.
        entries.reserve(CACHE_SIZE);
        slot = &entries.emplace_back();
    } else {
        // Once full, slots are reused in turn from index 0, so the oldest tessellation goes first,
        // however recently it was replayed.
        slot = &entries[_cache.next];
        _cache.next = (_cache.next + 1) % CACHE_SIZE;
    }
    slot->key = key;
    slot->geometry.clear();
    // Set before tessellating, since _tessellate reads the scale from the list it fills.
    slot->geometry.pixel_scale = dl.pixel_scale;
    _tessellate(slot->geometry, rect);
    dl.append(slot->geometry);
}

void StyleBoxFlat::_tessellate(DrawList& dl, const Rect2& rect) const {
    // Radii never exceed half the box; adjacent corners share the side.
    float limit = std::min(rect.size.x, rect.size.y) * 0.5f;
    float r[4];
    bool rounded[4];
    for (int i = 0; i < 4; ++i) {
        // A radius of 16 on a box 100 by 20 is cut to 10, giving round ends.
        r[i] = std::clamp(corner_radius[i], 0.0f, limit);
        rounded[i] = r[i] > 0.0f;
    }
    int detail = std::clamp(corner_detail, 1, 20);
    // The size is in device pixels, so it is divided by the scale: 1 pixel at scale 2 is a fringe
    // of 0.5 units.
    float aa = anti_aliasing ? anti_aliasing_size / std::max(dl.pixel_scale, 0.01f) : 0.0f;
    static thread_local std::vector<Vec2> outer, inner;  // scratch: drawing allocates nothing once warm

    if (shadow_size > 0.0f && shadow_color.a > 0.0f) {
        // A soft shadow: the box shape, offset, fading out over shadow_size.
        // Both loops round every corner so they have equal point counts.
        Rect2 sr(rect.position + shadow_offset, rect.size);
        bool all[4] = {true, true, true, true};
        float r0[4], rs[4];
        for (int i = 0; i < 4; ++i) {
            r0[i] = std::max(r[i], 0.001f);
            rs[i] = r[i] + shadow_size;
        }
        DrawList::rounded_points(sr, r0, r0, detail, all, outer);
        dl.add_convex(outer, shadow_color, false);
        // The scratch names are swapped in this block: `inner` holds the larger outline, where the
        // shadow has faded to zero alpha, and `outer` the box shape. Both are filled again below.
        DrawList::rounded_points(sr.grow(shadow_size), rs, rs, detail, all, inner);
        dl.add_ring(inner, outer, shadow_color.with_alpha(0.0f), shadow_color);
    }

    bool has_border = border_color.a > 0.0f &&
                      (border_width[0] > 0 || border_width[1] > 0 || border_width[2] > 0 || border_width[3] > 0);
    DrawList::rounded_points(rect, r, r, detail, rounded, outer);
    if (has_border) {
        // Inner corners are ellipses: each radius shrinks by the border of its side.
        const float bl = border_width[SIDE_LEFT], bt = border_width[SIDE_TOP], br = border_width[SIDE_RIGHT],
                    bb = border_width[SIDE_BOTTOM];
        Rect2 in = rect.grow_sides(-bl, -bt, -br, -bb);
        in.size = glm::max(in.size, Vec2(0.0f));
        // Corners run clockwise from the top left, so rx subtracts left, right, right, left and ry
        // top, top, bottom, bottom. A radius of 10 with a left border of 4 and a top border of 2
        // leaves an inner corner of 6 by 8.
        float rx[4] = {std::max(r[0] - bl, 0.0f), std::max(r[1] - br, 0.0f), std::max(r[2] - br, 0.0f),
                       std::max(r[3] - bl, 0.0f)};
        float ry[4] = {std::max(r[0] - bt, 0.0f), std::max(r[1] - bt, 0.0f), std::max(r[2] - bb, 0.0f),
                       std::max(r[3] - bb, 0.0f)};
        // The flags of the outer outline are passed on purpose: a corner whose inner radius has
        // shrunk to zero still counts as rounded, so the two loops of the ring stay matched.
        DrawList::rounded_points(in, rx, ry, detail, rounded, inner);
        if (draw_center && bg_color.a > 0.0f) dl.add_convex(inner, bg_color, false);
        dl.add_ring(outer, inner, border_color, border_color);
        // With borders on some sides only, the open sides show the background at the edge.
        bool all_sides = bl > 0 && bt > 0 && br > 0 && bb > 0;
        const Color& edge = all_sides || !draw_center ? border_color : bg_color;
        // The fringe follows the outer outline only; the inner edge of the border gets none.
        if (aa > 0.0f) dl.add_fringe(outer, edge, aa);
    } else if (draw_center && bg_color.a > 0.0f) {
        dl.add_convex(outer, bg_color, false);
        if (aa > 0.0f) dl.add_fringe(outer, bg_color, aa);
    }
}

}  // namespace eng
