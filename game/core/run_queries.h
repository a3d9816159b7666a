#pragma once
// Small questions many rules ask of the running tree.
#include <vector>

#include "engine/scene/scene_tree.h"
#include "game/core/capabilities.h"

namespace game {

// The nodes of a group in the current tree (none without one).
inline std::vector<eng::Node*> group_nodes(const char* name) {
    eng::SceneTree* tree = eng::SceneTree::current();
    return tree ? tree->get_nodes_in_group(name) : std::vector<eng::Node*>{};
}

// The ship is sailing: the island's own rules rest meanwhile.
inline bool voyage_under_way(const eng::Node* voyage) {
    const auto* v = dynamic_cast<const VoyageInfo*>(voyage);
    return v && v->voyage_view().active();
}

// A creature or structure that is still alive.
inline bool is_living(const eng::Node* n) {
    const auto* l = dynamic_cast<const Living*>(n);
    return l && l->is_alive();
}

}  // namespace game
