#pragma once
// A solid body moved only by its node (terrain, rocks, trees, structures, a ship's deck).
#include "engine/physics/collision_object3d.h"

namespace eng {

class StaticBody3D : public CollisionObject3D {
public:
    explicit StaticBody3D(std::string name = {}) : CollisionObject3D(Kind::STATIC, std::move(name)) {}

    // Extra velocity handed to bodies standing on it, as if it moved (a conveyor).
    void set_constant_linear_velocity(const Vec3& v) { _constant_velocity = v; }
    Vec3 get_constant_linear_velocity() const { return _constant_velocity; }

    Vec3 get_velocity_at(const Vec3& point) const override {
        return CollisionObject3D::get_velocity_at(point) + _constant_velocity;
    }

private:
    Vec3 _constant_velocity{0.0f};
};

}  // namespace eng
