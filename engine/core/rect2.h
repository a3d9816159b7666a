/*
 * Provides the 2D rectangle and affine transform as plain values. A rectangle is a corner plus a
 * size, with the far corner derived, while a transform maps points through its two columns and
 * then adds the origin.
 */
#pragma once
#include <algorithm>

#include "engine/core/math.h"

namespace eng {

// An axis-aligned rectangle in interface space (y down).
struct Rect2 {
    Vec2 position{0.0f};
    Vec2 size{0.0f};

    Rect2() = default;
    Rect2(Vec2 p, Vec2 s) : position(p), size(s) {}
    Rect2(float x, float y, float w, float h) : position(x, y), size(w, h) {}

    Vec2 end() const { return position + size; }
    Vec2 center() const { return position + size * 0.5f; }
    bool has_point(Vec2 p) const {
        // Far edges are excluded, so a point on the border shared by two adjacent rectangles
        // belongs to just one.
        return p.x >= position.x && p.y >= position.y && p.x < position.x + size.x && p.y < position.y + size.y;
    }
    bool has_area() const { return size.x > 0.0f && size.y > 0.0f; }
    Rect2 intersection(const Rect2& o) const {
        Vec2 a = glm::max(position, o.position), b = glm::min(end(), o.end());
        // Rectangles that do not overlap give a size clamped to zero on the separated axis, which
        // has_area() then reports as empty.
        return Rect2(a, glm::max(b - a, Vec2(0.0f)));
    }
    // The smallest rectangle holding both.
    Rect2 merge(const Rect2& o) const {
        // A rectangle of zero size still counts through its position, so merging with a default
        // Rect2 stretches the result to (0, 0).
        const Vec2 a = glm::min(position, o.position);
        return Rect2(a, glm::max(end(), o.end()) - a);
    }
    Rect2 grow(float by) const { return Rect2(position - Vec2(by), size + Vec2(2.0f * by)); }
    Rect2 grow_sides(float l, float t, float r, float b) const {
        return Rect2(position - Vec2(l, t), size + Vec2(l + r, t + b));
    }
    bool operator==(const Rect2& o) const { return position == o.position && size == o.size; }
};

// A 2D affine transform: columns x, y and the origin.
struct Xform2D {
    Vec2 x{1.0f, 0.0f}, y{0.0f, 1.0f}, origin{0.0f};

    Vec2 xform(Vec2 p) const { return x * p.x + y * p.y + origin; }
    Vec2 basis_xform(Vec2 v) const { return x * v.x + y * v.y; }
    // The columns of o are directions and skip the translation; its origin is a point and takes
    // it.
    Xform2D operator*(const Xform2D& o) const { return {basis_xform(o.x), basis_xform(o.y), xform(o.origin)}; }
    Xform2D affine_inverse() const {
        float det = x.x * y.y - x.y * y.x;
        // A collapsed transform has no inverse, so the identity is returned.
        if (det == 0.0f) return {};
        float id = 1.0f / det;
        Xform2D r;
        r.x = Vec2(y.y, -x.y) * id;
        r.y = Vec2(-y.x, x.x) * id;
        // Chosen so that the original origin maps back to zero.
        r.origin = -(r.x * origin.x + r.y * origin.y);
        return r;
    }
    static Xform2D translation(Vec2 t) { return {Vec2(1, 0), Vec2(0, 1), t}; }
    static Xform2D scaling(Vec2 s) { return {Vec2(s.x, 0), Vec2(0, s.y), Vec2(0.0f)}; }
    // Pixels per unit along the smaller axis: sets the anti-aliasing width and the text raster size.
    float pixel_scale() const { return std::min(glm::length(x), glm::length(y)); }
};

}  // namespace eng
