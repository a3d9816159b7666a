#include "game/world/flood.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/scene/node3d.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/tween.h"
#include "game/build/camp.h"
#include "game/core/capabilities.h"
#include "game/core/game_state.h"
#include "game/visual/burst.h"
#include "game/gather/rock3d.h"
#include "game/gather/tree3d.h"
#include "game/net/net.h"
#include "game/replication/net_game.h"
#include "game/sound/sfx.h"
#include "game/world/day_cycle.h"
#include "game/core/ground_obstacle.h"
#include "game/world/island3d.h"

namespace game {

using eng::Color;
using eng::Vec3;

namespace {

constexpr int PHASE_EVENING = 1;
constexpr int PHASE_NIGHT = 2;
constexpr int PHASE_DAWN = 3;

std::string fmt(const char* f, auto... args) {
    char buf[512];
    std::snprintf(buf, sizeof buf, f, args...);
    return buf;
}

float flat_dist(const Vec3& a, const Vec3& b) {
    const float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}

// A structure's footprint: its obstacle radius when it tells one.
float radius_of(const eng::Node* n) {
    const auto* o = dynamic_cast<const GroundObstacle*>(n);
    return o ? o->obstacle_radius() : 1.0f;
}

bool alive(const eng::Node* n) {
    const auto* l = dynamic_cast<const Living*>(n);
    return l && l->is_alive();
}

std::vector<eng::Node*> group(const char* name) {
    eng::SceneTree* tree = eng::SceneTree::current();
    return tree ? tree->get_nodes_in_group(name) : std::vector<eng::Node*>{};
}

Island3D* run_island() {
    GameState* gs = GameState::get();
    return gs ? dynamic_cast<Island3D*>(gs->island.get()) : nullptr;
}

void dust(const Vec3& at, int amount, const Color& c) {
    Burst::Spec s;
    s.amount = amount;
    s.color = c;
    s.lifetime = 0.9f;
    s.spread = 70.0f;
    s.speed_min = 1.0f;
    s.speed_max = 2.6f;
    s.scale_min = 0.8f;
    s.scale_max = 1.6f;
    Burst::spawn(at, s);
}

// Squashed flat, then springing back to full size with an overshoot.
void squash(eng::Node3D* n, double seconds) {
    n->set_scale(Vec3(1.0f, 0.3f, 1.0f));
    auto tw = n->create_tween();
    tw->tween_property(n, &eng::Node3D::get_scale, &eng::Node3D::set_scale, Vec3(1.0f), seconds)
        .set_trans(eng::Trans::BACK)
        .set_ease(eng::Ease::OUT);
}

}  // namespace

double Flood::rise_of(int64_t night) {
    if (night <= 0) return 0.0;
    // A fixed hash of the night number: the sine of a 64-bit real, so every peer gets the same rise.
    double v = std::sin(static_cast<double>(night) * 12.9898 + 78.233) * 43758.5453;
    double h = v - std::floor(v);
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
    _island = run_island();
    if (Island3D* is = _island.get()) {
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
    Island3D* is = _island.get();
    const auto* cycle = gs ? dynamic_cast<const DayCycle*>(gs->cycle.get()) : nullptr;
    if (!gs || !is || !cycle) return;
    const double level = frozen >= 0.0 ? frozen : level_at(gs->day, cycle->phase, cycle->progress());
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
    const Net* net = Net::get();
    if (!net || net->is_authority()) {
        _struct_t += delta;
        if (_struct_t >= 1.0) {
            const double dt = _struct_t;
            _struct_t = 0.0;
            _structure_damage(dt);
        }
    }
    if (!gs->game_over && cur >= is->summit_h) gs->lose("flood");
}

// Every peer sinks the same trees and rocks from the same level; nothing is sent.
void Flood::_nature_check() {
    for (eng::Node* n : group("trees"))
        if (auto* t = dynamic_cast<Tree3D*>(n); t && !t->is_drowned() && cur - t->get_global_position().y > PLANT_DEPTH)
            t->drown();
    for (eng::Node* n : group("rocks"))
        if (auto* r = dynamic_cast<Rock3D*>(n); r && !r->is_drowned() && cur - r->get_global_position().y > PLANT_DEPTH)
            r->drown();
}

void Flood::_camp_warning() {
    GameState* gs = GameState::get();
    auto* camp = gs ? gs->camp.get() : nullptr;
    if (!camp || _warned || !alive(camp) || gs->phase != PHASE_NIGHT) return;
    if (cur - camp->get_global_position().y <= -0.25) return;
    _warned = true;
    // No player action piles earth, so the advice is the camp move alone.
    gs->banner.emit("Вода подходит к лагерю!", "Перенеси лагерь выше (Tab)", Color(0.5f, 0.8f, 1.0f));
}

void Flood::_update_player(double delta) {
    GameState* gs = GameState::get();
    eng::Node3D* player = gs ? gs->player.get() : nullptr;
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
    for (eng::Node* n : group("structures")) {
        auto* s = dynamic_cast<FloodDamageable*>(n);
        if (!s || !alive(n)) continue;
        const double d = cur - s->flood_base();
        if (d <= STRUCT_DEPTH) continue;
        const double k = std::clamp(d / 0.3, 0.5, 3.0);
        s->flood_damage(s->flood_max_hp() * STRUCT_RATE * k * dt);
        any = true;
    }
    // Clients see the sea's damage at once rather than at the next regular snapshot.
    const Net* net = Net::get();
    if (any && net && net->active && net->is_host && NetGame::inst) NetGame::inst->send_structures();
}

void Flood::_on_phase(int phase) {
    Island3D* is = _island.get();
    GameState* gs = GameState::get();
    if (!is || !gs) return;
    if (phase == PHASE_EVENING) _warned = false;
    if (phase == PHASE_DAWN) land_left = is->land_fraction(static_cast<float>(level_after(gs->day)));
    if (phase == 0) land_left = is->land_fraction(static_cast<float>(cur));
}

double Flood::wade_mult() const {
    if (depth <= WADE_DEPTH) return 1.0;
    return eng::lerp(1.0, 0.55, std::clamp((depth - WADE_DEPTH) / 0.8, 0.0, 1.0));
}

std::string Flood::hud_text() const {
    const GameState* gs = GameState::get();
    const std::string base = fmt("Прилив +%.2f м", cur);
    const int land = static_cast<int>(std::lround(land_left * 100.0f));
    if (frozen >= 0.0) return fmt("%s  •  прилив остановлен  •  суши %d%%", base.c_str(), land);
    const int phase = gs ? gs->phase : 0;
    if (phase == PHASE_NIGHT) return fmt("%s  •  вода поднимается", base.c_str());
    const int day = gs ? gs->day : 1;
    const int cm = static_cast<int>(std::lround(rise_of(phase == PHASE_DAWN ? day + 1 : day) * 100.0));
    return fmt("%s  •  суши %d%%  •  ночью ≈ +%d см", base.c_str(), land, cm);
}

std::vector<eng::Node3D*> Flood::camp_zone_turrets() {
    std::vector<eng::Node3D*> out;
    GameState* gs = GameState::get();
    const eng::Node3D* camp = gs ? gs->camp.get() : nullptr;
    if (!camp) return out;
    const Vec3 c = camp->get_global_position();
    for (eng::Node* n : group("turrets")) {
        auto* t = dynamic_cast<eng::Node3D*>(n);
        if (t && alive(n) && flat_dist(t->get_global_position(), c) < IslandMap::NO_DIG_RADIUS + radius_of(n)) out.push_back(t);
    }
    return out;
}

std::string Flood::camp_problem(const Vec3& pos) {
    GameState* gs = GameState::get();
    const eng::Node3D* camp = gs ? gs->camp.get() : nullptr;
    const Island3D* is = run_island();
    if (!camp || !is) return "Нет лагеря";
    if (!is->on_island(pos)) return "Слишком низко — вода рядом";
    const Vec3 c = camp->get_global_position();
    const float h = is->height_at(pos);
    if (h < is->sea_level + 1.0f) return "Слишком низко — вода рядом";
    if (h < c.y + 0.5f) return "Нужно место выше, чем сейчас (хотя бы на 0,5 м)";
    if (flat_dist(pos, c) < 6.0f) return "Слишком близко к старому месту";
    float lo = h, hi = h;
    for (int a = 0; a < 8; ++a) {
        const float ang = static_cast<float>(a) * (eng::PI / 4.0f);
        const float v = is->height_at(pos + Vec3(std::cos(ang) * 3.0f, 0.0f, std::sin(ang) * 3.0f));
        lo = std::min(lo, v), hi = std::max(hi, v);
    }
    if (hi - lo > 1.8f) return "Слишком неровно";
    auto standing_rock_near = [](const Vec3& p, float extra) {
        for (eng::Node* n : group("rocks"))
            if (const auto* r = dynamic_cast<const GroundObstacle*>(n); r && !r->is_drowned() && r->is_solid() &&
                                                                        flat_dist(r->obstacle_foot(), p) < r->obstacle_radius() + extra)
                return true;
        return false;
    };
    if (standing_rock_near(pos, 3.0f)) return "Мешает валун";
    const std::vector<eng::Node3D*> movers = camp_zone_turrets();
    auto structure_near = [&](const Vec3& p, float extra) {
        for (eng::Node* n : group("structures")) {
            auto* s = dynamic_cast<eng::Node3D*>(n);
            if (!s || n == camp || std::find(movers.begin(), movers.end(), s) != movers.end()) continue;
            if (flat_dist(s->get_global_position(), p) < radius_of(n) + extra) return true;
        }
        return false;
    };
    if (structure_near(pos, 3.0f)) return "Мешает постройка";
    for (eng::Node3D* m : movers) {
        Vec3 off = m->get_global_position() - c;
        const Vec3 spot = pos + Vec3(off.x, 0.0f, off.z);
        if (is->height_at(spot) < is->sea_level + 0.5f) return "Турели лагеря окажутся в воде";
        if (standing_rock_near(spot, 0.8f)) return "Турелям лагеря мешает валун";
        if (structure_near(spot, 1.2f)) return "Турелям лагеря мешает постройка";
    }
    return "";
}

void Flood::apply_camp_move(const Vec3& target) {
    GameState* gs = GameState::get();
    eng::Node3D* camp = gs ? gs->camp.get() : nullptr;
    Island3D* is = run_island();
    if (!camp || !is || !is->on_island(target)) return;
    struct Mover {
        eng::Handle<eng::Node3D> node;
        Vec3 off;
        Vec3 from;
    };
    std::vector<Mover> movers;
    const Vec3 old = camp->get_global_position();
    for (eng::Node3D* t : camp_zone_turrets()) {
        const Vec3 p = t->get_global_position();
        movers.push_back({t, Vec3(p.x - old.x, 0.0f, p.z - old.z), p});
    }
    is->flatten_pad(target, 3.2f, 6.0f);
    for (eng::Node* n : group("trees")) {
        auto* tree = dynamic_cast<Tree3D*>(n);
        if (!tree) continue;
        const Vec3 tp = tree->get_global_position();
        bool clear = flat_dist(tp, target) < CAMP_CLEAR;
        for (const Mover& m : movers) clear = clear || flat_dist(tp, target + m.off) < 1.6f;
        if (clear) tree->clear_for_camp();
    }
    const Vec3 p(target.x, is->height_at(target) - 0.05f, target.z);
    dust(old + Vec3(0.0f, 0.6f, 0.0f), 20, Color(0.55f, 0.45f, 0.3f));
    camp->set_global_position(p);
    is->spawn_point = p + Vec3(0.0f, 0.05f, 0.0f);
    is->move_no_dig_zone(p);
    dust(p + Vec3(0.0f, 0.4f, 0.0f), 24, Color(0.82f, 0.71f, 0.5f));
    if (Sfx* sfx = Sfx::get()) sfx->play_at("build", p, 2.0f, 0.0f);
    squash(camp, 0.5);
    int moved = 0;
    for (const Mover& m : movers) {
        eng::Node3D* t = m.node.get();
        if (!t || !alive(t)) continue;
        ++moved;
        dust(m.from + Vec3(0.0f, 0.6f, 0.0f), 10, Color(0.55f, 0.45f, 0.3f));
        Vec3 to = p + m.off;
        to.y = is->height_at(to) - 0.05f;
        t->set_global_position(to);
        dust(to + Vec3(0.0f, 0.2f, 0.0f), 10, Color(0.82f, 0.71f, 0.5f));
        squash(t, 0.45);
    }
    GroundObstacle::mark_changed();  // the creatures' obstacle grid is rebuilt around the new pad
    std::string sub = "Костёр горит на новом месте, выше над водой";
    if (moved > 0) sub += fmt(" • турели переехали вместе с ним: %d", moved);
    gs->banner.emit("Лагерь перенесён", sub, Color(1.0f, 0.85f, 0.55f));
}

}  // namespace game
