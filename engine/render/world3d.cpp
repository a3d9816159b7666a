/*
 * Finds the world a node draws in and keeps a bounded log of the visuals that joined or left it.
 * join and leave take a new serial before they call _log, so an entry carries the serial its own
 * change made.
 */
#include "engine/render/world3d.h"

#include "engine/render/sub_viewport.h"
#include "engine/scene/scene_tree.h"

namespace eng {

std::atomic<uint64_t> World3D::_next_serial{1};

void World3D::_log(VisualInstance3D* v, bool joined) {
    if (_visual_changes.size() == MAX_CHANGES) {
        // The older half goes: a walk that saw none of it finds its visuals anew.
        const size_t drop = MAX_CHANGES / 2;
        // Of 1024 entries the oldest 512 go. The serial of entry 511 becomes the limit, and later
        // changes are all still listed.
        _changes_kept_after = _visual_changes[drop - 1].serial;
        _visual_changes.erase(_visual_changes.begin(), _visual_changes.begin() + static_cast<long>(drop));
    }
    if (_visual_changes.capacity() < MAX_CHANGES) _visual_changes.reserve(MAX_CHANGES);
    _visual_changes.push_back({_serial, v, joined});
}

std::shared_ptr<World3D> World3D::for_tree(SceneTree* tree) {
    if (!tree) return nullptr;
    return tree->service<World3D>([] { return std::make_shared<World3D>(); });
}

std::shared_ptr<World3D> World3D::of(const Node* n) {
    if (!n || !n->is_inside_tree()) return nullptr;
    // Starts at the parent, so a SubViewport itself belongs to the world around it.
    for (Node* p = n->get_parent(); p; p = p->get_parent())
        if (auto* vp = dynamic_cast<SubViewport*>(p)) return vp->get_world();
    return for_tree(n->get_tree());
}

}  // namespace eng
