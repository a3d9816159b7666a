/*
 * Builds a world-space segment from the node's transform, asks the physics world for the nearest
 * hit and keeps the result for the getters. Every cast first clears the last result, so a node
 * outside the tree reports no hit.
 */
#include "engine/physics/ray_cast3d.h"

#include <algorithm>

namespace eng {

void RayCast3D::add_exception(const CollisionObject3D* body) {
    if (!body) return;
    for (auto& h : _exceptions)
        if (h.get() == body) return;
    _exceptions.emplace_back(const_cast<CollisionObject3D*>(body));
}

void RayCast3D::remove_exception(const CollisionObject3D* body) {
    // Entries whose handle gives null are dropped on the way.
    std::erase_if(_exceptions, [&](const Handle<CollisionObject3D>& h) { return !h.get() || h.get() == body; });
}

bool RayCast3D::force_raycast_update() {
    _hit = RayHit();
    _collider.reset();
    PhysicsWorld* w = is_inside_tree() ? PhysicsWorld::of(get_tree()) : nullptr;
    if (!w) return false;
    const Transform3D xf = get_global_transform();
    RayQuery q;
    q.from = xf.origin;
    q.to = xf.xform(target_position);
    q.mask = collision_mask;
    q.collide_with_bodies = collide_with_bodies;
    q.collide_with_areas = collide_with_areas;
    for (auto& h : _exceptions)
        if (h.get()) q.exclude.push_back(h.get());
    if (exclude_parent)
        if (auto* body = find_parent_of_type<CollisionObject3D>()) q.exclude.push_back(body);
    _hit = w->intersect_ray(q);
    // is_colliding needs both this handle and the pointer in _hit to be non-null.
    _collider.reset(_hit.collider);
    return _hit.collider != nullptr;
}

}  // namespace eng
