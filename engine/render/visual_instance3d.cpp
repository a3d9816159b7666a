/*
 * Keeps a node's entry in its world's list of visuals and its links to a range group in step with
 * its lifetime. A group holds raw pointers, so a node has to take itself out before it is
 * destroyed.
 */
#include "engine/render/visual_instance3d.h"

#include <algorithm>

namespace eng {

VisualInstance3D::~VisualInstance3D() {
    leave_range_group();
    World3D::leave(_world, &World3D::visuals, static_cast<VisualInstance3D*>(this));
}
void VisualInstance3D::_enter_tree() { World3D::join(_world, &World3D::visuals, static_cast<VisualInstance3D*>(this)); }
void VisualInstance3D::_exit_tree() { World3D::leave(_world, &World3D::visuals, static_cast<VisualInstance3D*>(this)); }

void VisualInstance3D::group_ranges(const std::vector<VisualInstance3D*>& members, VisualInstance3D* whole) {
    auto g = std::make_shared<RangeGroup>();
    // Old groups are left before the new one is assigned; afterwards, these calls would break the
    // new group.
    for (VisualInstance3D* m : members) m->leave_range_group();
    whole->leave_range_group();
    g->members = members;
    g->whole = whole;
    for (VisualInstance3D* m : members) m->range_group = g;
    whole->range_group = g;
}

void VisualInstance3D::leave_range_group() {
    if (!range_group) return;
    // What is left no longer stands for the same ground.
    RangeGroup& g = *range_group;
    g.broken = true;
    g.members.erase(std::remove(g.members.begin(), g.members.end(), this), g.members.end());
    if (g.whole == this) g.whole = nullptr;
    // Last, because dropping this reference may free the group that g refers to.
    range_group.reset();
}

}  // namespace eng
