/*
 * Finds what entered and left an area by comparing the contacts the physics world reports now with
 * the list kept from the last update. Methods that emit change that list first, so a handler
 * asking what overlaps already sees the new state. The list holds handles, and a freed body drops
 * out of it without an exit signal.
 */
#include "engine/physics/area3d.h"

#include <algorithm>

#include "engine/physics/physics_world.h"

namespace eng {

Area3D::Area3D(std::string name) : CollisionObject3D(Kind::AREA, std::move(name)) {}

void Area3D::set_monitoring(bool on) {
    _monitoring = on;
    if (!on) {
        // Leaving monitoring reports the exits, as if everything left.
        auto inside = std::move(_inside);
        // A moved-from vector has no guaranteed content, so it is emptied before any handler can
        // look at it.
        _inside.clear();
        for (auto& h : inside)
            if (CollisionObject3D* b = h.get()) body_exited.emit(b);
    }
}

std::vector<CollisionObject3D*> Area3D::get_overlapping_bodies() const {
    std::vector<CollisionObject3D*> out;
    for (auto& h : _inside)
        if (CollisionObject3D* b = h.get()) out.push_back(b);
    return out;
}

bool Area3D::overlaps_body(const CollisionObject3D* body) const {
    // Without the null test, asking about null would match the handle of a freed body.
    for (auto& h : _inside)
        if (h.get() == body && body) return true;
    return false;
}

void Area3D::_update() {
    PhysicsWorld* w = get_world();
    if (!w || !_monitoring) return;
    std::vector<CollisionObject3D*> now;
    for (const ContactPoint& c : w->_contacts(_bt_object(), get_collision_mask(), {}, true, false, 1 << 20, true))
        now.push_back(c.collider);
    Handle<Area3D> self(this);
    std::vector<Handle<CollisionObject3D>> gone, came;
    // With A and B inside and B and C touching now, gone gets A, came gets C and the list ends as
    // B, C.
    for (auto& h : _inside)
        if (h.get() && std::find(now.begin(), now.end(), h.get()) == now.end()) gone.push_back(h);
    for (CollisionObject3D* b : now)
        if (!overlaps_body(b)) came.emplace_back(b);
    std::erase_if(_inside, [&](const Handle<CollisionObject3D>& h) {
        return !h.get() || std::find(now.begin(), now.end(), h.get()) == now.end();
    });
    for (auto& h : came) _inside.push_back(h);
    // Handlers may free bodies or this area.
    for (auto& h : gone)
        if (CollisionObject3D* b = h.get(); b && self) body_exited.emit(b);
    for (auto& h : came)
        if (CollisionObject3D* b = h.get(); b && self) body_entered.emit(b);
}

void Area3D::_body_removed(CollisionObject3D* body, bool notify) {
    auto it = std::find_if(_inside.begin(), _inside.end(), [&](const auto& h) { return h.get() == body; });
    if (it == _inside.end()) return;
    // Erased first, so the next _update() cannot report the same exit again.
    _inside.erase(it);
    if (notify) body_exited.emit(body);
}

}  // namespace eng
