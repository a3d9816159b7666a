#pragma once
#include "engine/core/math.h"

namespace eng::gl {

// Six planes from a view-projection matrix; boxes are tested by their farthest corner.
struct Frustum {
    Vec4 planes[6];

    explicit Frustum(const Mat4& m) {
        Mat4 t = glm::transpose(m);
        planes[0] = t[3] + t[0];
        planes[1] = t[3] - t[0];
        planes[2] = t[3] + t[1];
        planes[3] = t[3] - t[1];
        planes[4] = t[3] + t[2];
        planes[5] = t[3] - t[2];
    }
    bool intersects(const AABB& b) const {
        Vec3 lo = b.position, hi = b.position + b.size;
        for (const Vec4& p : planes) {
            Vec3 far(p.x >= 0 ? hi.x : lo.x, p.y >= 0 ? hi.y : lo.y, p.z >= 0 ? hi.z : lo.z);
            if (p.x * far.x + p.y * far.y + p.z * far.z + p.w < 0.0f) return false;
        }
        return true;
    }
};

}  // namespace eng::gl
