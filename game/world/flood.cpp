/*
 * Works out the tide from the clock and applies it to the world. Each frame _process brings the
 * shared cur to the frozen or scheduled level, and the later steps read it: nature, camp warning
 * and decor every half second, the player every frame, structures about once a second on the
 * authority. DayCycle's phase_changed reaches _on_phase, which rearms the warning and refreshes
 * the land share. The statics outlive a single Flood, so entering the tree resets them.
 */
#include "game/world/flood.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/core/text.h"
#include "engine/scene/node3d.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/tween.h"
#include "game/core/capabilities.h"
#include "game/core/game_state.h"
#include "game/core/run_queries.h"
#include "game/visual/burst.h"
#include "game/core/net_link.h"
#include "game/core/services.h"
#include "game/sound/sfx.h"
#include "game/world/day_cycle.h"
#include "game/core/ground_obstacle.h"

namespace game {

using eng::Color;
using eng::Vec3;

namespace {

constexpr int PHASE_EVENING = 1;
constexpr int PHASE_NIGHT = 2;
constexpr int PHASE_DAWN = 3;

}  // namespace

double Flood::rise_of(int64_t night) {
    if (night <= 0) return 0.0;
    // A fixed hash of the night number: the sine of a 64-bit real, so every peer gets the same rise.
    double v = std::sin(static_cast<double>(night) * 12.9898 + 78.233) * 43758.5453;
    double h = v - std::floor(v);
    // For a tiny negative v the floor is -1 and v + 1 rounds to exactly 1.0; folding that to 0
    // keeps h below 1.
    if (h >= 1.0) h = 0.0;
    return RISE_MIN + (RISE_MAX - RISE_MIN) * h;
}

double Flood::level_after(int64_t nights) {
    // Running sums, added once in night order: every peer gets the same reals, and a frame reads one
    // instead of summing every past night.
    static const std::vector<double> sums = [] {
        std::vector<double> v{0.0};
        for (int64_t n = 1; n <= MAX_NIGHTS; ++n) v.push_back(v.back() + rise_of(n));
        return v;
    }();
    return sums[static_cast<size_t>(std::clamp<int64_t>(nights, 0, MAX_NIGHTS))];
}

// Day and evening count past nights only, dawn its own as well. On day 3 that is two nights'
// total, night at progress 0.25 adds 0.156 of the third rise, and dawn has all three, so the level
// never jumps between these phases.
double Flood::level_at(int64_t day, int phase, double progress) {
    day = std::min(day, MAX_NIGHTS);
    int64_t done = phase == PHASE_DAWN ? day : day - 1;
    double level = level_after(std::max<int64_t>(done, 0));
    if (phase == PHASE_NIGHT) {
        double u = std::clamp(progress, 0.0, 1.0);
        level += rise_of(day) * (u * u * (3.0 - 2.0 * u));
    }
    return level;
}

Flood::Flood() : eng::Node("Flood") {}

Flood::~Flood() = default;

void Flood::freeze() { frozen = cur; }

void Flood::_enter_tree() {
    inst = this;
    cur = 0.0;
    frozen = -1.0;
    GameState* gs = GameState::get();
    if (IslandLink* is = run_island()) {
        is->set_sea_level(0.0f);
        land_left = is->land_fraction(0.0f);
    }
    if (gs) gs->phase_changed.connect(this, &Flood::_on_phase);
}

// A run that follows (or the menu's backdrop) never sees this run's water.
void Flood::_exit_tree() {
    if (inst.get() == this || !inst) {
        inst.reset();
        cur = 0.0;
        frozen = -1.0;
    }
}

void Flood::_process(double delta) {
    GameState* gs = GameState::get();
    IslandLink* is = run_island();
    const auto* cycle = gs ? gs->day_clock() : nullptr;
    if (!gs || !is || !cycle) return;
    const double level = frozen >= 0.0 ? frozen : level_at(gs->day, cycle->clock_phase(), cycle->progress());
    // Spares the island updates of half a millimetre or less. A 0.30 m night over 120 s averages
    // 2.5 mm a second, so about five updates a second.
    if (std::fabs(level - cur) > 0.0005) {
        cur = level;
        is->set_sea_level(static_cast<float>(cur));
    }
    _half_t += delta;
    if (_half_t >= 0.5) {
        _half_t = 0.0;
        _nature_check();
        _camp_warning();
        is->flood_decor(static_cast<float>(cur));
    }
    _update_player(delta);
    const NetLink* net = NetLink::get();
    if (!net || net->is_authority()) {
        _struct_t += delta;
        if (_struct_t >= 1.0) {
            // Passes the time really gathered, not a flat second, so long frames do not lessen the
            // damage.
            const double dt = _struct_t;
            _struct_t = 0.0;
            _structure_damage(dt);
        }
    }
    if (!gs->game_over && cur >= is->summit()) gs->lose("flood");
}

// Every peer sinks the same trees and rocks from the same level; nothing is sent.
void Flood::_nature_check() {
    for (eng::Node* n : group_nodes("trees"))
        if (auto* t = dynamic_cast<GroundObstacle*>(n); t && !t->is_drowned() && cur - t->obstacle_foot().y > PLANT_DEPTH)
            t->drown();
    for (eng::Node* n : group_nodes("rocks"))
        if (auto* r = dynamic_cast<GroundObstacle*>(n); r && !r->is_drowned() && cur - r->obstacle_foot().y > PLANT_DEPTH)
            r->drown();
}

void Flood::_camp_warning() {
    GameState* gs = GameState::get();
    auto* camp = run_camp();
    if (!camp || _warned || !is_living(camp) || gs->phase != PHASE_NIGHT) return;
    // Warns once the water is less than 0.25 m below the camp's position, or above it.
    if (cur - camp->get_global_position().y <= -0.25) return;
    _warned = true;
    // No player action piles earth, so the advice is the camp move alone.
    gs->banner.emit("Вода подходит к лагерю!", "Перенеси лагерь выше (Tab)", Color(0.5f, 0.8f, 1.0f));
}

void Flood::_update_player(double delta) {
    GameState* gs = GameState::get();
    eng::Node3D* player = run_player();
    if (!player || gs->dead || gs->game_over) {
        depth = 0.0;
        drowning = false;
        breath = BREATH;
        _drown_t = 0.0;
        return;
    }
    depth = std::max(cur - player->get_global_position().y, 0.0);
    drowning = depth > DROWN_DEPTH;
    if (!drowning) {
        _drown_t = 0.0;
        breath = std::min(breath + 1.5 * delta, BREATH);
        return;
    }
    // Damage waits until breath is gone: 2 s under, then 9 × 0.5 = 4.5 points per half second. Out
    // of deep water, breath refills at 1.5 a second, in 1.33 s from empty.
    if (breath > 0.0) {
        breath = std::max(breath - delta, 0.0);
        return;
    }
    _drown_t += delta;
    if (_drown_t >= 0.5) {
        const double hurt = DROWN_DPS * _drown_t;
        _drown_t = 0.0;
        gs->damage_player(hurt, player->get_global_position(), false);
    }
}

void Flood::_structure_damage(double dt) {
    bool any = false;
    for (eng::Node* n : group_nodes("structures")) {
        auto* s = dynamic_cast<FloodDamageable*>(n);
        if (!s || !is_living(n)) continue;
        const double d = cur - s->flood_base();
        if (d <= STRUCT_DEPTH) continue;
        // At 0.3 m a structure of 200 points loses 200 × 0.012 = 2.4 a second; from 0.9 m on the
        // factor stays at 3, so 7.2.
        const double k = std::clamp(d / 0.3, 0.5, 3.0);
        s->flood_damage(s->flood_max_hp() * STRUCT_RATE * k * dt);
        any = true;
    }
    // Clients see the sea's damage at once rather than at the next regular snapshot.
    const NetLink* net = NetLink::get();
    if (any && net && net->active && net->is_host)
        if (ReplicationLink* r = ReplicationLink::live()) r->send_structures();
}

void Flood::_on_phase(int phase) {
    IslandLink* is = run_island();
    GameState* gs = GameState::get();
    if (!is || !gs) return;
    if (phase == PHASE_EVENING) _warned = false;
    // cur may still hold the night's last frame here, so the land is measured at the finished
    // night's total.
    if (phase == PHASE_DAWN) land_left = is->land_fraction(static_cast<float>(level_after(gs->day)));
    if (phase == 0) land_left = is->land_fraction(static_cast<float>(cur));
}

// At 0.95 m, halfway through the 0.8 m span, the factor is 0.775; from 1.35 m it stays at 0.55.
double Flood::wade_mult() const {
    if (depth <= WADE_DEPTH) return 1.0;
    return eng::lerp(1.0, 0.55, std::clamp((depth - WADE_DEPTH) / 0.8, 0.0, 1.0));
}

std::string Flood::hud_text() const {
    const GameState* gs = GameState::get();
    const std::string base = eng::format("Прилив +%.2f м", cur);
    const int land = static_cast<int>(std::lround(land_left * 100.0f));
    if (frozen >= 0.0) return eng::format("%s  •  прилив остановлен  •  суши %d%%", base.c_str(), land);
    const int phase = gs ? gs->phase : 0;
    // land_left is not refreshed while the water climbs, so the night text leaves it out.
    if (phase == PHASE_NIGHT) return eng::format("%s  •  вода поднимается", base.c_str());
    const int day = gs ? gs->day : 1;
    // At dawn this day's rise is already done, so the forecast takes the next night's.
    const int cm = static_cast<int>(std::lround(rise_of(phase == PHASE_DAWN ? day + 1 : day) * 100.0));
    return eng::format("%s  •  суши %d%%  •  ночью ≈ +%d см", base.c_str(), land, cm);
}

}  // namespace game
