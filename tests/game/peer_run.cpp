/*
 * Fills in the settings and room state before the scene change, so the game scene is built with
 * seed, peer id and quality already in place.
 */
#include "tests/game/peer_run.h"

#include <string>

#include "engine/io/files.h"
#include "game/core/game_state.h"
#include "game/core/settings.h"
#include "game/net/net.h"
#include "game/scenes/game_scene.h"

namespace game_test {

PeerRun::PeerRun(int64_t seed, int peer, int quality) : dir("peer" + std::to_string(peer)) {
    eng::UserDir::set_override(dir.str());
    tree = std::make_unique<eng::SceneTree>();
    auto* settings = tree->add_singleton<game::Settings>();
    tree->add_singleton<game::GameState>();
    auto* net = tree->add_singleton<game::Net>();
    for (const char* key : {"grass", "particles", "view_dist"}) settings->set_v(key, quality);
    net->in_room = true;
    // Only id 1 hosts; peer 2 gets false.
    net->is_host = peer == 1;
    net->my_id = peer;
    net->world_seed = seed;
    built = tree->change_scene_to(std::make_unique<game::GameScene>());
    tree->_apply_scene_change();
}

PeerRun::~PeerRun() {
    // Reset by hand: member destructors run after this body, when the folder override would
    // already be cleared.
    tree.reset();
    eng::UserDir::set_override("");
}

}  // namespace game_test
