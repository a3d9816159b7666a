#include "game/build/camp.h"

#include "game/core/game_state.h"

namespace game {

Camp::Camp() { set_name("Camp"); }

void Camp::rug_laid() {
    max_hp += RUG_HP;
    hp += RUG_HP;
    if (GameState* gs = GameState::get()) gs->camp_hp_changed.emit(hp, max_hp);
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
