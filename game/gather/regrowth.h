#pragma once
// Regrowth of a felled tree or a broken rock: the timer, the room that nobody may stand in, the peer
// that decides it (single player or the host) and the word that tells the other members.
#include <functional>

#include "engine/core/math.h"

namespace game::regrowth {

// Counts `at` down by delta; once it has run out, this peer decides and no player stands within
// `clearance` of `where`, `regrow` runs and every other member hears `word` [id].
void step(double& at, double delta, const eng::Vec3& where, float clearance, const char* word, int net_id,
          const std::function<void()>& regrow);

}  // namespace game::regrowth
