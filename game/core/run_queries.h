#pragma once
// Small questions many rules ask of the running tree.
#include <vector>

#include "engine/scene/scene_tree.h"
#include "game/core/capabilities.h"
#include "game/core/game_state.h"

namespace game {

// The nodes of a group in the current tree (none without one).
inline std::vector<eng::Node*> group_nodes(const char* name) {
    eng::SceneTree* tree = eng::SceneTree::current();
    return tree ? tree->get_nodes_in_group(name) : std::vector<eng::Node*>{};
}

// The ship is sailing: the island's own rules rest meanwhile.
inline bool voyage_under_way(const VoyageInfo* v) { return v && v->voyage_view().active(); }

// The twice-a-second look of the island's sites (nests, wildlife): false while there is no local
// player, the run is over or the ship sails, and between ticks.
inline bool site_tick(const GameState* gs, double& timer, double delta, double every) {
    if (!gs || !gs->player_node() || gs->game_over || voyage_under_way(gs->voyage_info())) return false;
    timer -= delta;
    if (timer > 0.0) return false;
    timer = every;
    return true;
}

// A creature or structure that is still alive.
inline bool is_living(const eng::Node* n) {
    const auto* l = dynamic_cast<const Living*>(n);
    return l && l->is_alive();
}

}  // namespace game
