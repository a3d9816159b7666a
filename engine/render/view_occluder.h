#pragma once
#include <limits>

#include "engine/core/math.h"

namespace eng {

// Something solid in a world (the ground, say) that can tell on the CPU, before drawing, that a box
// lies wholly behind it as seen from an eye: the box's draws would all fail the depth test, and their
// vertices and triangle setup would be paid for nothing. Answers true only where nothing of the box
// can show.
class ViewOccluder {
public:
    virtual ~ViewOccluder() = default;
    // Once a view, before its boxes are asked about.
    virtual void begin_view(const Vec3& eye) = 0;
    // Non-const: an occluder may work out what it needs as it is asked.
    virtual bool hides(const AABB& world_box) = 0;
    // The steepest rise (height over distance across) below which every ray from the eye heading
    // (atan2 of its z and x, radians) within [heading0, heading1] meets the solid no farther than
    // `reach` m from the eye; -inf where it cannot tell. What lies behind everything (the sky) need
    // not be drawn there.
    virtual float covers_below(float heading0, float heading1, float reach) {
        (void)heading0;
        (void)heading1;
        (void)reach;
        return -std::numeric_limits<float>::infinity();
    }
};

}  // namespace eng
