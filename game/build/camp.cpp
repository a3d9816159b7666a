#include "game/build/camp.h"

#include <algorithm>

#include "game/core/game_state.h"

namespace game {

Camp::Camp() { set_name("Camp"); }

void Camp::_enter_tree() {
    add_to_group("structures");
}

void Camp::repair(double frac) {
    if (hp <= 0.0 || !(frac > 0.0)) return;
    hp = std::min(hp + max_hp * frac, max_hp);
    if (GameState* gs = GameState::get()) gs->camp_hp_changed.emit(hp, max_hp);
}

void Camp::flood_damage(double amount) {
    if (hp <= 0.0 || !(amount > 0.0)) return;
    hp = std::max(hp - amount, 0.0);
    GameState* gs = GameState::get();
    if (!gs) return;
    gs->camp_hp_changed.emit(hp, max_hp);
    if (hp <= 0.0) gs->lose("camp_flood");
}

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
