#pragma once
// Conversions between our math and Bullet's (internal to the physics module).
#include <LinearMath/btTransform.h>

#include "engine/core/math.h"

namespace eng {

inline btVector3 to_bt(const Vec3& v) { return btVector3(v.x, v.y, v.z); }
inline Vec3 from_bt(const btVector3& v) { return Vec3(v.x(), v.y(), v.z()); }

// Scale is dropped: Bullet wants a pure rotation.
inline btTransform to_bt(const Transform3D& t) {
    if (t.basis == Basis()) return btTransform(btMatrix3x3::getIdentity(), to_bt(t.origin));  // as orthonormalized
    const Basis b = t.basis.orthonormalized();
    btMatrix3x3 m(b.m[0][0], b.m[1][0], b.m[2][0],
                  b.m[0][1], b.m[1][1], b.m[2][1],
                  b.m[0][2], b.m[1][2], b.m[2][2]);
    return btTransform(m, to_bt(t.origin));
}

inline Transform3D from_bt(const btTransform& t) {
    const btMatrix3x3& m = t.getBasis();
    Basis b(Vec3(m[0][0], m[1][0], m[2][0]), Vec3(m[0][1], m[1][1], m[2][1]), Vec3(m[0][2], m[1][2], m[2][2]));
    return Transform3D(b, from_bt(t.getOrigin()));
}

}  // namespace eng
