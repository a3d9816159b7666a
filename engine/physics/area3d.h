#pragma once
// A region that reports the bodies (layer & its mask) entering and leaving it, once each,
// after each fixed step. A body that leaves the tree while inside reports its exit at once.
#include <vector>

#include "engine/core/signal.h"
#include "engine/physics/collision_object3d.h"

namespace eng {

class Area3D : public CollisionObject3D {
public:
    explicit Area3D(std::string name = {});

    Signal<CollisionObject3D*> body_entered;
    Signal<CollisionObject3D*> body_exited;

    void set_monitoring(bool on);
    bool is_monitoring() const { return _monitoring; }
    std::vector<CollisionObject3D*> get_overlapping_bodies() const;
    bool overlaps_body(const CollisionObject3D* body) const;

    // Engine internal.
    void _update();
    void _body_removed(CollisionObject3D* body, bool notify);
    void _clear() { _inside.clear(); }

private:
    std::vector<Handle<CollisionObject3D>> _inside;
    bool _monitoring = true;
};

}  // namespace eng
