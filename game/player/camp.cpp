/*
 * Sets up the camp node and applies the rug, a run-wide flag in GameState that raises the camp's
 * hit points and its healing.
 */
#include "game/player/camp.h"

#include "game/core/game_state.h"

namespace game {

Camp::Camp() { set_name("Camp"); }

void Camp::lay_rug(int /*by*/) {
    GameState* gs = GameState::get();
    // A second rug adds no hit points.
    if (!gs || gs->camp_rug) return;
    gs->camp_rug = true;
    if (Camp* c = gs->camp.get()) {
        c->max_hp += RUG_HP;
        c->hp += RUG_HP;
        gs->camp_hp_changed.emit(c->hp, c->max_hp);
    }
}

double Camp::heal_radius() {
    GameState* gs = GameState::get();
    return gs && gs->camp_rug ? 8.0 : 5.0;
}

double Camp::heal_mult() {
    GameState* gs = GameState::get();
    return gs && gs->camp_rug ? 2.0 : 1.0;
}

}  // namespace game
