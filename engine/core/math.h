/*
 * Supplies the vector aliases, scalar helpers and plain value types for rotation, placement and
 * bounds that other code builds on. A Transform3D sends a point through its Basis first and then
 * adds the origin, so in a product the right-hand operand acts first. An AABB stores one corner
 * and a size and works out its far corner on demand. Nothing here holds shared state.
 */
#pragma once
// Math on GLM: Y up, forward -Z, right +X, metres, radians; Euler angles in YXZ order.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <cmath>
#include <cstdint>

namespace eng {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using IVec2 = glm::ivec2;
using IVec3 = glm::ivec3;
using Mat3 = glm::mat3;
using Mat4 = glm::mat4;
using Quat = glm::quat;

constexpr float PI = 3.14159265358979323846f;
constexpr float TAU = 6.28318530717958647692f;

inline float deg_to_rad(float d) { return d * (PI / 180.0f); }
inline float rad_to_deg(float r) { return r * (180.0f / PI); }

// Rotation basis and position. Columns of `basis` are the local X, Y, Z axes.
struct Basis {
    Mat3 m{1.0f};

    Basis() = default;
    explicit Basis(const Mat3& mm) : m(mm) {}
    Basis(const Vec3& x, const Vec3& y, const Vec3& z) : m(x, y, z) {}

    Vec3 x() const { return m[0]; }
    Vec3 y() const { return m[1]; }
    Vec3 z() const { return m[2]; }
    Vec3 operator*(const Vec3& v) const { return m * v; }
    // Composes so that (a * b) * v equals a * (b * v): o is applied first.
    Basis operator*(const Basis& o) const { return Basis(m * o.m); }
    bool operator==(const Basis& o) const { return m == o.m; }

    static Basis from_euler(const Vec3& euler);  // YXZ: yaw, then pitch, then roll
    Vec3 get_euler() const;                       // YXZ of the orthonormalised basis
    static Basis from_axis_angle(const Vec3& axis, float angle);
    static Basis from_scale(const Vec3& s);
    static Basis from_quat(const Quat& q) { return Basis(glm::mat3_cast(q)); }
    Quat get_quat() const;
    Vec3 get_scale() const;
    Basis scaled(const Vec3& s) const;  // scale applied in the parent's frame
    Basis scaled_local(const Vec3& s) const;
    Basis rotated(const Vec3& axis, float angle) const;  // rotation applied in the parent's frame
    Basis orthonormalized() const;
    // A full matrix inverse, so it also undoes scale and shear; an axis scaled to zero has no
    // inverse. For a pure rotation transposed() gives the same result for less work.
    Basis inverse() const { return Basis(glm::inverse(m)); }
    Basis transposed() const { return Basis(glm::transpose(m)); }
    Basis slerp(const Basis& to, float t) const;
    // A basis whose -Z looks along `dir`; falls back to another up when dir is parallel to up.
    static Basis looking_at(const Vec3& dir, const Vec3& up = Vec3(0, 1, 0));
};

struct Transform3D {
    Basis basis;
    Vec3 origin{0.0f};

    Transform3D() = default;
    Transform3D(const Basis& b, const Vec3& o) : basis(b), origin(o) {}
    explicit Transform3D(const Mat4& m);

    Vec3 xform(const Vec3& p) const { return basis.m * p + origin; }
    // Undoes xform in reverse order, origin first and then the basis. The matrix is inverted anew
    // on each call, which adds up over many points.
    Vec3 xform_inv(const Vec3& p) const { return glm::inverse(basis.m) * (p - origin); }
    // The origin of o is a point in this transform's space, so it takes the same path as in xform:
    // with an identity basis, origin (1, 0, 0) and o.origin (0, 2, 0) give (1, 2, 0).
    Transform3D operator*(const Transform3D& o) const { return {basis * o.basis, basis.m * o.origin + origin}; }
    Vec3 operator*(const Vec3& p) const { return xform(p); }
    // Exact float comparison, so transforms that differ only by rounding are unequal.
    bool operator==(const Transform3D& o) const { return basis == o.basis && origin == o.origin; }
    Transform3D affine_inverse() const;
    Transform3D translated(const Vec3& off) const { return {basis, origin + off}; }
    Transform3D rotated(const Vec3& axis, float angle) const;
    Transform3D scaled(const Vec3& s) const;
    Transform3D looking_at(const Vec3& target, const Vec3& up = Vec3(0, 1, 0)) const;
    Transform3D interpolate_with(const Transform3D& to, float t) const;
    Mat4 to_mat4() const;
};

// t is not clamped: from 0 to 10, t = 2 gives 20.
template <class T>
inline T lerp(const T& a, const T& b, float t) { return a + (b - a) * t; }
// Keeps t in double precision, where the template would narrow it to float.
inline double lerp(double a, double b, double t) { return a + (b - a) * t; }
// Equal ends return 0 instead of dividing by zero. Values outside the range extrapolate: 25
// between 10 and 20 gives 1.5.
inline float inverse_lerp(float a, float b, float v) { return a == b ? 0.0f : (v - a) / (b - a); }
inline float move_toward(float from, float to, float delta) {
    // Lands exactly on the target once it is within delta, so repeated steps cannot oscillate
    // around it: towards 10 by 3, 0 becomes 3 and 8 becomes 10.
    return std::fabs(to - from) <= delta ? to : from + (to > from ? delta : -delta);
}
Vec3 move_toward(const Vec3& from, const Vec3& to, float delta);
inline float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float smoothstep(float a, float b, float x) {
    // With equal edges the ramp becomes a hard step, which also avoids a division by zero.
    if (a == b) return x < a ? 0.0f : 1.0f;
    float u = clampf((x - a) / (b - a), 0.0f, 1.0f);
    return u * u * (3.0f - 2.0f * u);
}
float wrapf(float v, float lo, float hi);  // into [lo, hi)
inline int64_t wrapi(int64_t v, int64_t lo, int64_t hi) {
    int64_t r = hi - lo;
    if (r == 0) return lo;
    // The remainder takes the sign of the dividend, so a negative one is shifted up by a whole
    // range: wrapping -1 into 0 to 4 gives m = -1 and then 3.
    int64_t m = (v - lo) % r;
    return lo + (m < 0 ? m + r : m);
}
float angle_difference(float from, float to);  // shortest signed difference in (-PI, PI]
// Takes the short way round and leaves the result unwrapped: from 3.0 to -3.0 it ends near 3.283,
// the same direction as -3.0.
inline float lerp_angle(float from, float to, float t) { return from + angle_difference(from, to) * t; }
inline float flat_distance(const Vec3& a, const Vec3& b) { return glm::length(Vec2(a.x - b.x, a.z - b.z)); }
inline float length_sq(const Vec3& v) { return glm::dot(v, v); }
Vec3 safe_normalize(const Vec3& v, const Vec3& fallback = Vec3(0, 0, -1));
// NaN fails both comparisons and gives 0.
inline float signf(float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }
inline bool is_finite(float v) { return std::isfinite(v); }
inline bool is_finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Axis-aligned box.
struct AABB {
    Vec3 position{0.0f};
    Vec3 size{0.0f};
    Vec3 end() const { return position + size; }
    Vec3 center() const { return position + size * 0.5f; }
    AABB merge(const AABB& o) const;
    AABB expand(const Vec3& p) const;
    AABB transformed(const Transform3D& t) const;
    bool intersects(const AABB& o) const;
    bool has_point(const Vec3& p) const;
    // Squared distance from p to the nearest point of the box (0 inside it).
    float distance_sq(const Vec3& p) const {
        // Per axis, a positive difference is how far p lies beyond that side. For a side from 0 to
        // 2 and p at 5, the larger of -5 and 3 is 3, adding 9.
        const Vec3 d = glm::max(glm::max(position - p, p - end()), Vec3(0.0f));
        return glm::dot(d, d);
    }
};

}  // namespace eng
