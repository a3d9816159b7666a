#include "engine/render/world3d.h"

#include "engine/render/sub_viewport.h"
#include "engine/scene/scene_tree.h"

namespace eng {

std::atomic<uint64_t> World3D::_next_serial{1};

std::shared_ptr<World3D> World3D::for_tree(SceneTree* tree) {
    if (!tree) return nullptr;
    return tree->service<World3D>([] { return std::make_shared<World3D>(); });
}

std::shared_ptr<World3D> World3D::of(const Node* n) {
    if (!n || !n->is_inside_tree()) return nullptr;
    for (Node* p = n->get_parent(); p; p = p->get_parent())
        if (auto* vp = dynamic_cast<SubViewport*>(p)) return vp->get_world();
    return for_tree(n->get_tree());
}

}  // namespace eng
