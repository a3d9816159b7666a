/*
 * Implements the rotation, transform, angle and box maths on top of glm. Matrices are column-major
 * and multiply column vectors, so in a product the right-hand factor acts first. Basis holds
 * rotation and scale together; methods that need pure rotation go through orthonormalized, and
 * safe_normalize supplies a fallback direction where a vector has no usable length.
 */
#include "engine/core/math.h"

#include <algorithm>

namespace eng {

namespace {
Mat3 rot_x(float a) {
    float c = std::cos(a), s = std::sin(a);
    return Mat3(Vec3(1, 0, 0), Vec3(0, c, s), Vec3(0, -s, c));
}
Mat3 rot_y(float a) {
    float c = std::cos(a), s = std::sin(a);
    return Mat3(Vec3(c, 0, -s), Vec3(0, 1, 0), Vec3(s, 0, c));
}
Mat3 rot_z(float a) {
    float c = std::cos(a), s = std::sin(a);
    return Mat3(Vec3(c, s, 0), Vec3(-s, c, 0), Vec3(0, 0, 1));
}
// Row r, column c of the matrix (glm stores columns).
inline float at(const Mat3& m, int r, int c) { return m[c][r]; }
}  // namespace

// Turns about Z first, then X, then Y; get_euler undoes exactly this order.
Basis Basis::from_euler(const Vec3& e) { return Basis(rot_y(e.y) * rot_x(e.x) * rot_z(e.z)); }

Vec3 Basis::get_euler() const {
    Mat3 o = orthonormalized().m;
    // For this order the element equals -sin(x), which gives the pitch directly.
    float m12 = at(o, 1, 2);
    Vec3 e;
    if (m12 < 1.0f - 1e-6f) {
        if (m12 > -(1.0f - 1e-6f)) {
            e.x = std::asin(-m12);
            e.y = std::atan2(at(o, 0, 2), at(o, 2, 2));
            e.z = std::atan2(at(o, 1, 0), at(o, 1, 1));
        } else {
            // At a quarter turn of pitch, Y and Z turn about the same line and only their
            // difference can be recovered, so it all goes to Y and Z is set to 0. The opposite
            // pole below recovers their sum.
            e.x = PI * 0.5f;
            e.y = std::atan2(at(o, 0, 1), at(o, 0, 0));
            e.z = 0.0f;
        }
    } else {
        e.x = -PI * 0.5f;
        e.y = -std::atan2(at(o, 0, 1), at(o, 0, 0));
        e.z = 0.0f;
    }
    return e;
}

Basis Basis::from_axis_angle(const Vec3& axis, float angle) {
    Vec3 a = safe_normalize(axis, Vec3(0, 1, 0));
    return Basis(Mat3(glm::rotate(Mat4(1.0f), angle, a)));
}

Basis Basis::from_scale(const Vec3& s) { return Basis(Mat3(Vec3(s.x, 0, 0), Vec3(0, s.y, 0), Vec3(0, 0, s.z))); }

// quat_cast expects a pure rotation, so scale and shear are removed first.
Quat Basis::get_quat() const { return glm::quat_cast(orthonormalized().m); }

Vec3 Basis::get_scale() const {
    float det = glm::determinant(m);
    // A mirrored basis does not tell which axis was flipped, so the sign goes on all three: a
    // scale of (-1, 2, 3) reads back as (-1, -2, -3).
    float sgn = det < 0.0f ? -1.0f : 1.0f;
    return Vec3(glm::length(m[0]), glm::length(m[1]), glm::length(m[2])) * sgn;
}

// Scales along the parent's axes; scaled_local scales along the basis's own, stretching its
// columns.
Basis Basis::scaled(const Vec3& s) const { return Basis(from_scale(s).m * m); }
Basis Basis::scaled_local(const Vec3& s) const { return Basis(m * from_scale(s).m); }
Basis Basis::rotated(const Vec3& axis, float angle) const { return Basis(from_axis_angle(axis, angle).m * m); }

// Gram-Schmidt: x keeps its direction, y loses its part along x, and z loses its parts along both.
Basis Basis::orthonormalized() const {
    Vec3 x = m[0], y = m[1], z = m[2];
    x = safe_normalize(x, Vec3(1, 0, 0));
    y = y - x * glm::dot(x, y);
    y = safe_normalize(y, Vec3(0, 1, 0));
    z = z - x * glm::dot(x, z) - y * glm::dot(y, z);
    z = safe_normalize(z, glm::cross(x, y));
    return Basis(x, y, z);
}

// Rotation and scale are blended separately, since mixing the matrices directly would shrink the
// axes midway through a turn.
Basis Basis::slerp(const Basis& to, float t) const {
    Quat a = get_quat(), b = to.get_quat();
    Basis r = from_quat(glm::slerp(a, b, t));
    Vec3 s = glm::mix(get_scale(), to.get_scale(), t);
    return r.scaled_local(s);
}

Basis Basis::looking_at(const Vec3& dir, const Vec3& up) {
    // Forward is -Z, so the z column points away from the target.
    Vec3 z = -safe_normalize(dir, Vec3(0, 0, -1));
    Vec3 x = glm::cross(up, z);
    if (length_sq(x) < 1e-10f) {
        // Looking straight along up: pick another reference axis.
        Vec3 alt = std::fabs(z.z) < 0.9f ? Vec3(0, 0, 1) : Vec3(1, 0, 0);
        x = glm::cross(alt, z);
    }
    x = glm::normalize(x);
    Vec3 y = glm::cross(z, x);
    return Basis(x, y, z);
}

Transform3D::Transform3D(const Mat4& mm) : basis(Mat3(mm)), origin(Vec3(mm[3])) {}

Transform3D Transform3D::affine_inverse() const {
    Mat3 inv = glm::inverse(basis.m);
    // Solving p = B * x + o for x gives inv * p - inv * o. A full inverse, not a transpose, keeps
    // this right under scale; the basis must be invertible.
    return {Basis(inv), -(inv * origin)};
}

Transform3D Transform3D::rotated(const Vec3& axis, float angle) const {
    Basis r = Basis::from_axis_angle(axis, angle);
    // The origin turns too, so the object swings around the parent's origin rather than spinning
    // in place.
    return {r * basis, r * origin};
}

Transform3D Transform3D::scaled(const Vec3& s) const {
    Basis sb = Basis::from_scale(s);
    return {sb * basis, sb * origin};
}

Transform3D Transform3D::looking_at(const Vec3& target, const Vec3& up) const {
    Vec3 s = basis.get_scale();
    // Keeps the size of the old scale but drops its sign, so a mirrored basis comes out
    // unmirrored.
    Basis b = Basis::looking_at(target - origin, up).scaled_local(Vec3(std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)));
    return {b, origin};
}

Transform3D Transform3D::interpolate_with(const Transform3D& to, float t) const {
    return {basis.slerp(to.basis, t), glm::mix(origin, to.origin, t)};
}

Mat4 Transform3D::to_mat4() const {
    Mat4 r(basis.m);
    r[3] = Vec4(origin, 1.0f);
    return r;
}

Vec3 move_toward(const Vec3& from, const Vec3& to, float delta) {
    Vec3 d = to - from;
    float len = glm::length(d);
    // Lands exactly on the target instead of overshooting: from 9 to 10 with delta 3 gives 10.
    if (len <= delta || len < 1e-8f) return to;
    return from + d / len * delta;
}

float wrapf(float v, float lo, float hi) {
    float r = hi - lo;
    if (r == 0.0f) return lo;
    float m = std::fmod(v - lo, r);
    // fmod keeps the sign of its first argument: wrapping -1 into 0..4 gives -1, then 3.
    if (m < 0.0f) m += r;
    return lo + m;
}

// Signed shortest turn. In degrees, from 10 to 350: d is 340, 680 wraps to 320, and 320 - 340
// gives -20.
float angle_difference(float from, float to) {
    float d = std::fmod(to - from, TAU);
    return std::fmod(2.0f * d, TAU) - d;
}

Vec3 safe_normalize(const Vec3& v, const Vec3& fallback) {
    float l2 = glm::dot(v, v);
    // Written as a negated test so that NaN also takes the fallback; the limit is on the squared
    // length.
    if (!(l2 > 1e-20f) || !std::isfinite(l2)) return fallback;
    return v / std::sqrt(l2);
}

AABB AABB::merge(const AABB& o) const {
    Vec3 lo = glm::min(position, o.position), hi = glm::max(end(), o.end());
    return {lo, hi - lo};
}

AABB AABB::expand(const Vec3& p) const {
    Vec3 lo = glm::min(position, p), hi = glm::max(end(), p);
    return {lo, hi - lo};
}

// Each matrix element adds its smaller product to lo and its larger to hi, which bounds all eight
// corners without visiting them. An element of -1 over the range 1 to 3 adds -3 and -1.
AABB AABB::transformed(const Transform3D& t) const {
    Vec3 lo = t.origin, hi = t.origin;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) {
            float a = t.basis.m[c][r] * position[c];
            float b = t.basis.m[c][r] * end()[c];
            lo[r] += std::min(a, b);
            hi[r] += std::max(a, b);
        }
    return {lo, hi - lo};
}

// Boxes that only touch count as intersecting.
bool AABB::intersects(const AABB& o) const {
    for (int i = 0; i < 3; ++i)
        if (position[i] > o.end()[i] || o.position[i] > end()[i]) return false;
    return true;
}

bool AABB::has_point(const Vec3& p) const {
    for (int i = 0; i < 3; ++i)
        if (p[i] < position[i] || p[i] > end()[i]) return false;
    return true;
}

}  // namespace eng
