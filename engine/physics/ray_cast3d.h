#pragma once
// A ray fixed to a node (an aim ray under the camera): cast from the node along target_position
// (in the node's frame) at every fixed step, or at once with force_raycast_update.
#include <vector>

#include "engine/core/object.h"
#include "engine/physics/collision_object3d.h"
#include "engine/physics/physics_world.h"
#include "engine/scene/node3d.h"

namespace eng {

class RayCast3D : public Node3D {
public:
    explicit RayCast3D(std::string name = {}) : Node3D(std::move(name)) {}

    Vec3 target_position{0.0f, -1.0f, 0.0f};
    uint32_t collision_mask = 1;
    bool collide_with_bodies = true;
    bool collide_with_areas = false;
    bool enabled = true;
    bool exclude_parent = true;  // the body it hangs under (directly or higher up)

    void add_exception(const CollisionObject3D* body);
    void remove_exception(const CollisionObject3D* body);
    void clear_exceptions() { _exceptions.clear(); }

    // Casts now (whether enabled or not); true when it hit.
    bool force_raycast_update();
    bool is_colliding() const { return _hit.collider && _collider.get(); }
    CollisionObject3D* get_collider() const { return is_colliding() ? _collider.get() : nullptr; }
    Vec3 get_collision_point() const { return _hit.position; }
    Vec3 get_collision_normal() const { return _hit.normal; }

    void _physics_process(double) override {
        if (enabled) force_raycast_update();
    }

private:
    std::vector<Handle<CollisionObject3D>> _exceptions;
    RayHit _hit;
    Handle<CollisionObject3D> _collider;
};

}  // namespace eng
