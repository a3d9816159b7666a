/*
 * Counts a regrowth timer down and, at zero, regrows the tree or rock on the deciding peer and
 * tells the others.
 */
#include "game/gather/regrowth.h"

#include <algorithm>
#include <cmath>

#include "game/core/game_state.h"
#include "game/core/net_link.h"

namespace game::regrowth {

void step(double& at, double delta, const eng::Vec3& where, float clearance, const char* word, int net_id,
          const std::function<void()>& regrow) {
    if (std::isfinite(at)) at = std::max(0.0, at - delta);
    NetLink* net = NetLink::get();
    if (at > 0.0 || (net && !net->is_authority())) return;
    const GameState* gs = GameState::get();
    // The timer stays at 0 while someone is near, so each later call tries again.
    if (gs && gs->any_player_near(where, clearance)) return;
    regrow();
    if (net && net->active) net->to_all(word, {{"id", net_id}});
}

}  // namespace game::regrowth
