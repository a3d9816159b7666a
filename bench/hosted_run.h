#pragma once
// The singletons of a run hosted here for a crew of `members` on a shared room's seed, with no relay:
// what the benchmarks of a networked run start from before they make the game scene.
#include "engine/scene/scene_tree.h"
#include "game/core/game_state.h"
#include "game/core/settings.h"
#include "game/net/net.h"

namespace bench {

inline game::Net* hosted_singletons(eng::SceneTree& tree, int members) {
    tree.add_singleton<game::Settings>();
    tree.add_singleton<game::GameState>();
    auto* net = tree.add_singleton<game::Net>();
    net->in_room = net->is_host = true;
    net->my_id = 1;
    net->world_seed = 7;
    for (int i = 1; i <= members; ++i) net->peers[i] = {};
    return net;
}

}  // namespace bench
