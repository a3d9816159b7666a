/*
 * Drives the boss through its modes: deep, rising, up, biting, diving and the ascent with its
 * bridge. Outside calls to surface(), ascend() and dive() choose the mode, and _host_step() moves
 * the body by _mt, the time spent in it. A network puppet takes its mode and eye from one number
 * instead, but shares the animation and bridge steps. Blows pass through _apply_damage(), which
 * stops at floor_hp and answers with a dive; only with the floor at zero, as ascend() sets it, can
 * they kill. Death replaces the mode logic with a sinking body that frees itself.
 */
#include "game/voyage/kraken.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/rng.h"
#include "engine/physics/shape3d.h"
#include "engine/physics/static_body3d.h"
#include "engine/render/standard_material.h"
#include "engine/scene/scene_tree.h"
#include "game/core/game_state.h"
#include "game/core/net_link.h"
#include "game/player/player_fp.h"
#include "game/sound/sfx.h"
#include "game/visual/burst.h"
#include "game/voyage/kraken_shadow.h"
#include "game/voyage/voyage.h"
#include "game/world/flood.h"
#include "game/core/collision_layers.h"

namespace game {

using eng::Color;
using eng::Vec3;

namespace {

float sea() { return static_cast<float>(Flood::cur); }

// Eases in and out between 0 and 1. The clamp lets callers pass times beyond the end of a move:
// 0.25 gives about 0.16, and 1.3 gives 1.
double smooth(double x) {
    const double c = std::clamp(x, 0.0, 1.0);
    return c * c * (3.0 - 2.0 * c);
}

Voyage* voyage() { return Voyage::inst.get(); }

PlayerFP* local_player() { return PlayerFP::local(); }

}  // namespace

Kraken::Kraken() { set_name("Kraken"); }

Kraken::~Kraken() = default;

// Each player after the first adds 70 %, so four make 3.1 times BASE_HP. A count below one is
// treated as one.
double Kraken::max_hp_for(int players) { return BASE_HP * (1.0 + 0.7 * (std::max(players, 1) - 1)); }

// Finds the phase boundary below hp. With segments of 100, hp 250 gives 200, while hp 200 gives
// 100, because a boundary already reached belongs to the next phase. The 0.0001 makes hp a hair
// above a boundary count as having reached it.
double Kraken::floor_for(double hp, double max) {
    const double seg = max / PHASES;
    return seg > 0.0 ? seg * (std::ceil(hp / seg - 0.0001) - 1.0) : 0.0;
}

// The ones digit is the mode and a ten is added when the eye is open, so 11 means mode 1 with an
// open eye. The range is tested before the cast, since converting NaN or a huge double to int is
// undefined. On failure m and open keep their values.
bool Kraken::decode_extra(double extra, M& m, bool& open) {
    if (!std::isfinite(extra) || extra < 0.0 || extra >= 16.0) return false;
    const int v = static_cast<int>(extra);
    const int md = v % 10;
    if (md > ASCENT) return false;
    m = static_cast<M>(md);
    open = v >= 10;
    return true;
}

void Kraken::setup(int) {
    display_name = "Кракен";
    const NetLink* net = NetLink::get();
    max_hp = max_hp_for(net && net->active ? net->player_count() : 1);
    hp = max_hp;
    damage = BITE_DMG;
    speed = 0.0;
    knockback = 0.0;
    body_size = Vec3(4.4f, 3.6f, 3.0f);
    body_offset = Vec3(0.0f, 2.0f, 0.6f);
    _aim_height = 2.0f;
    hit_sound = "kraken_hurt";
    die_sound = "kraken_roar";
    idle_sound = "kraken_growl";
    bits_color = Color(0.45f, 0.12f, 0.3f);
    // Nothing hurts it before the first surfacing sets a floor.
    floor_hp = max_hp;
}

void Kraken::_enter_tree() {
    // Read before the base call, while it still tells a first entry from a later one; groups and
    // shadow are added only on the first.
    const bool first = model() == nullptr;
    Enemy::_enter_tree();
    if (!first) return;
    add_to_group("boss");
    add_to_group("ship_carry");
    auto* s = add<KrakenShadow>();
    shadow = s;
}

void Kraken::_exit_tree() {
    // On deletion no more frames will run to sink the bridge, so it goes at once and the ship's
    // rail is closed.
    if (is_queued_for_deletion()) _remove_bridge(true);
    Enemy::_exit_tree();
}

void Kraken::_on_spawned() {
    _say("kraken_roar", 6.0f);
    _idle_in = eng::Rng::global().randf_range(4.0f, 8.0f);
}

// ---------------------------------------------------------------- queries

bool Kraken::is_targetable() const {
    if (!is_alive()) return false;
    const M m = shown_mode();
    // While climbing for the ascent it can be hit only after 70 % of the rise; the bridge already
    // appears at 60 %.
    if (m == ASCENT) return _mt > 0.7 * ASC_RISE;
    return m == UP || m == BITE;
}

Vec3 Kraken::forward() const {
    const float y = get_rotation().y;
    return Vec3(std::sin(y), 0.0f, std::cos(y));
}

Vec3 Kraken::eye_point() const {
    if (_eye_pivot) return _eye_pivot->get_global_position();
    return get_global_position() + Vec3(0.0f, 1.8f, 0.0f);
}

std::string Kraken::boss_status() const {
    char buf[160];
    switch (shown_mode()) {
        case UP:
        case BITE: return eye_open ? "ГЛАЗ ОТКРЫТ — БЕЙ!" : "глаз закрыт";
        case ASCENT:
            // Rounding up shows 1 until the time is really spent, and the max keeps a countdown
            // that ran below zero from showing a negative number.
            std::snprintf(buf, sizeof buf, "%s  •  %d с", eye_open ? "ЛЕЗЬ К ГЛАЗУ — БЕЙ!" : "лезь по щупальцу — глаз закрыт",
                          static_cast<int>(std::ceil(std::max(_up_left, 0.0))));
            return buf;
        case RISE: return "ВСПЛЫВАЕТ";
        default: {
            const Voyage* v = voyage();
            const int left = v ? v->tentacles_left() : 0;
            if (left <= 0) return "под водой";
            std::snprintf(buf, sizeof buf, "под водой  •  щупалец: %d", left);
            return buf;
        }
    }
}

bool Kraken::on_bridge(const Vec3& p) const {
    if (!_bridge) return false;
    const Vec3 q = to_local(p);
    // Tested in the body's own space, so it follows the turn and the rise. The sides leave 0.5 to
    // spare beyond the platform's half width of 1.4, and the height band covers feet from the deck
    // end up to the platform.
    return std::fabs(q.x) <= 1.9f && q.z >= 2.1f && q.z <= _bridge_end.z + 0.6f && q.y > _bridge_end.y - 1.2f && q.y < 3.35f;
}

bool Kraken::near_eye(const Vec3& p) const {
    // p is the feet; HEAD lifts it so that the reach is measured from the head.
    return is_ascent() && glm::length(p + Vec3(0.0f, HEAD, 0.0f) - eye_point()) <= EYE_REACH;
}

bool Kraken::bite_in_range(const Vec3& p) const {
    // The bite is a level circle centred 1.8 ahead of the body; height plays no part.
    const Vec3 c = get_global_position() + forward() * 1.8f;
    return std::hypot(p.x - c.x, p.z - c.z) < BITE_R;
}

// Every stored world position and the network yaw must move along with the body. If surf_pos
// stayed behind, the next _place_y() would pull the body back to where the ship used to be.
void Kraken::carry(const eng::Transform3D& xf, float dyaw) {
    const Vec3 p = get_global_position();
    set_global_position(xf.xform(p));
    surf_pos = xf.xform(surf_pos);
    deep_pos = xf.xform(deep_pos);
    _net_pos = xf.xform(_net_pos);
    _dead_at = xf.xform(_dead_at);
    rotate_y(dyaw);
    _net_yaw += dyaw;
}

// ---------------------------------------------------------------- the director's calls

void Kraken::surface(const Vec3& pos, float face_yaw, double new_floor) {
    if (!is_alive()) return;
    surf_pos = pos;
    // The floor never exceeds the present hp, so the room for damage cannot start out negative.
    floor_hp = std::clamp(new_floor, 0.0, hp);
    set_global_position(pos - Vec3(0.0f, 5.0f, 0.0f));
    set_rotation(Vec3(0.0f, face_yaw, 0.0f));
    _set_mode(RISE);
    // The cooldown counts down only in UP, so the first bite comes no sooner than 3.2 s after the
    // rise has ended.
    _bite_cd = 3.2;
}

void Kraken::ascend(const Vec3& pos, float face_yaw) {
    if (!is_alive()) return;
    surf_pos = pos;
    // No floor this time: damage is no longer capped and the fight can end here.
    floor_hp = 0.0;
    set_global_position(pos - Vec3(0.0f, 5.0f, 0.0f));
    set_rotation(Vec3(0.0f, face_yaw, 0.0f));
    _up_left = ASC_TIME;
    _shake_t = 0.0;
    _shake_warned = false;
    _set_mode(ASCENT);
    _bite_cd = 99.0;
}

void Kraken::dive() {
    // Does nothing when already down or going down, so a second call cannot restart the dive.
    if (!is_alive() || mode == DEEP || mode == DIVE) return;
    // A dive can begin halfway through a rise or from the ascent's greater height, so its starting
    // height is kept for the blend in _host_step().
    _dive_from = get_global_position().y;
    _set_mode(DIVE);
}

// Restarts the mode clock and plays the entry effects. RISE and ASCENT spray at surf_pos, so
// callers set that first. The eye is shut on the way up and opens on entering UP.
void Kraken::_set_mode(M m) {
    mode = m;
    _mt = 0.0;
    switch (m) {
        case RISE:
            _say("kraken_roar", 4.0f);
            _spray(surf_pos + Vec3(0.0f, 0.1f, 0.0f), 50);
            eye_open = false;
            _eye_t = 0.0;
            break;
        case UP:
            eye_open = true;
            _eye_t = 0.0;
            break;
        case BITE: _say("kraken_growl", 4.0f); break;
        case DIVE:
            _say("kraken_growl", 2.0f);
            eye_open = false;
            break;
        case ASCENT:
            _say("kraken_roar", 8.0f);
            _spray(surf_pos + Vec3(0.0f, 0.1f, 0.0f), 70);
            eye_open = false;
            _eye_t = 0.0;
            break;
        case DEEP: break;
    }
}

// ---------------------------------------------------------------- the frame

void Kraken::_process(double delta) {
    _t += delta;
    _flash = std::max(_flash - 5.0 * delta, 0.0);
    for (auto& m : _flash_mats) m->emission_energy = static_cast<float>(_flash * 1.5);
    // A dead body skips all mode logic, but the bridge step still runs so that the bridge can
    // finish sinking.
    if (state == DEAD) {
        _death_step(delta);
        _bridge_step(delta);
        return;
    }
    if (net_puppet) {
        _puppet_move(delta);
        _puppet_step();
    } else {
        _host_step(delta);
    }
    _mt += delta;
    if (net_puppet && _puppet_mode == ASCENT) _up_left -= delta;
    _bridge_step(delta);
    _animate_body(delta);
    _idle_in -= delta;
    if (_idle_in <= 0.0) {
        _idle_in = eng::Rng::global().randf_range(4.0f, 8.0f);
        _say(idle_sound, -2.0f);
    }
}

void Kraken::_place_y(float y) { set_global_position(Vec3(surf_pos.x, y, surf_pos.z)); }

void Kraken::_host_step(double delta) {
    const double t = _mt;
    switch (mode) {
        case DEEP: {
            const Vec3 goal(deep_pos.x, sea() - 6.0f, deep_pos.z);
            const Vec3 p = get_global_position();
            // Closes about 80 % of the gap per second, or 1.3 % per frame at 60 frames. The cap at
            // 1 keeps a long frame from overshooting the goal.
            set_global_position(p + (goal - p) * static_cast<float>(std::min(0.8 * delta, 1.0)));
            break;
        }
        case RISE:
            // Starts 5 below surf_pos, the depth at which surface() placed it, so there is no jump
            // on the first frame.
            _place_y(surf_pos.y - 5.0f + static_cast<float>(5.0 * smooth(t / RISE_TIME)));
            if (t >= RISE_TIME) {
                _up_left = UP_TIME;
                _set_mode(UP);
            }
            break;
        case UP: {
            _place_y(surf_pos.y + static_cast<float>(0.12 * std::sin(1.2 * _t)));
            _eye_clock(delta);
            _bite_cd -= delta;
            _up_left -= delta;
            if (_up_left <= 0.0) {
                dive();
                // Leaves before the bite test, which could otherwise put BITE in place of the dive
                // just begun.
                break;
            }
            const GameState* gs = GameState::get();
            if (_bite_cd <= 0.0 && gs && !gs->game_over) {
                for (eng::Node* n : gs->alive_players())
                    if (const auto* p = dynamic_cast<const eng::Node3D*>(n); p && bite_in_range(p->get_global_position())) {
                        _set_mode(BITE);
                        break;
                    }
            }
            break;
        }
        case BITE:
            _place_y(surf_pos.y);
            // The time on the surface also runs during a bite, but it is checked only in UP, so a
            // bite is always finished before the dive.
            _up_left -= delta;
            if (t >= BITE_WIND) _bite();
            break;
        case ASCENT:
            // Climbs ASC_H higher than a normal rise. The eye, the countdown and the shakes wait
            // until the climb is done.
            _place_y(surf_pos.y - 5.0f + static_cast<float>((5.0 + ASC_H) * smooth(t / ASC_RISE)));
            if (t >= ASC_RISE) _ascent_step(delta);
            break;
        case DIVE: {
            const double k = smooth(t / DIVE_TIME);
            _place_y(static_cast<float>(_dive_from + (surf_pos.y - 5.5 - _dive_from) * k));
            if (t >= DIVE_TIME) _set_mode(DEEP);
            break;
        }
    }
}

void Kraken::_eye_clock(double delta) {
    _eye_t += delta;
    if (eye_open ? _eye_t >= EYE_OPEN : _eye_t >= EYE_SHUT) {
        eye_open = !eye_open;
        _eye_t = 0.0;
    }
}

// Players are tested again when the jaws close: one who left the circle during BITE_WIND is
// spared, and everyone inside is hurt, not just the one who set it off.
void Kraken::_bite() {
    GameState* gs = GameState::get();
    bool any = false;
    if (gs)
        for (eng::Node* n : gs->alive_players())
            if (const auto* p = dynamic_cast<const eng::Node3D*>(n); p && bite_in_range(p->get_global_position())) {
                gs->damage_node(n, damage, get_global_position());
                any = true;
            }
    if (Sfx* sfx = Sfx::get()) sfx->play_at("snap", get_global_position(), 6.0f);
    if (any) _say("kraken_growl", 4.0f);
    _bite_cd = eng::Rng::global().randf_range(2.8f, 3.8f);
    // Back to the surface without the entry's effects: the eye keeps its state and clock.
    mode = UP;
    _mt = 0.0;
}

void Kraken::_ascent_step(double delta) {
    _eye_clock(delta);
    _up_left -= delta;
    _shake_t += delta;
    Voyage* v = voyage();
    // Warns once per cycle, SHAKE_WARN seconds ahead of the shake; the flag is cleared by the
    // shake itself.
    if (_shake_t >= SHAKE_EVERY - SHAKE_WARN && !_shake_warned) {
        _shake_warned = true;
        _say("kraken_growl", 6.0f);
        if (v) v->host_bridge_warn();
    }
    if (_shake_t >= SHAKE_EVERY) {
        _shake_t = 0.0;
        _shake_warned = false;
        if (GameState* gs = GameState::get())
            for (eng::Node* n : gs->alive_players())
                if (const auto* p = dynamic_cast<const eng::Node3D*>(n); p && on_bridge(p->get_global_position()))
                    gs->damage_node(n, SHAKE_DMG, eye_point());
        // With a voyage the shake goes through it; without one the effect is played directly here.
        if (v)
            v->host_bridge_shake();
        else
            bridge_shake_fx();
    }
    if (_up_left <= 0.0) {
        _banner("Кракен стряхнул мостик!", "Он ушёл под воду — сейчас вернётся", Color(1.0f, 0.7f, 0.4f));
        dive();
    }
}

// The eye is taken over on every frame, but sounds, spray and the clock restart only when the mode
// changes, so a repeated value does not roar again. A number that cannot be decoded leaves
// everything as it was.
void Kraken::_puppet_step() {
    M m = _puppet_mode;
    bool open = eye_open;
    if (!decode_extra(_net_extra_v, m, open)) return;
    eye_open = open;
    if (m == _puppet_mode) return;
    _puppet_mode = m;
    _mt = 0.0;
    if (m == ASCENT) {
        _say("kraken_roar", 8.0f);
        _up_left = ASC_TIME;
    } else if (m == RISE) {
        _say("kraken_roar", 4.0f);
        // The rise starts 5 below the surface, so the spray is lifted by that much to show on the
        // water.
        _spray(get_global_position() + Vec3(0.0f, 5.0f, 0.0f), 50);
    } else if (m == BITE) {
        _say("kraken_growl", 4.0f);
    }
}

// ---------------------------------------------------------------- damage

void Kraken::hit(double dmg, const Vec3& from, const Vec3& point, double, bool critical) {
    Enemy::hit(dmg, from, point, 0.0, critical);
}

void Kraken::hit_raw(double dmg, const Vec3& from, const Vec3& point, double, bool critical) {
    if (!is_targetable() || !std::isfinite(dmg)) return;
    if (mode == ASCENT) {
        // A blow's origin is the striker's feet; the reach is the one near_eye() tells the player.
        if (!near_eye(from)) return;
        if (eye_open) {
            dmg *= ASC_MULT;
            critical = true;
        } else {
            // A shut eye still takes 40 %: a blow of 50 does 20.
            dmg *= 0.4;
        }
        _apply_damage(dmg, from, eye_point(), critical);
        return;
    }
    if (eye_open) dmg *= EYE_MULT;
    _apply_damage(dmg, from, point, critical);
}

void Kraken::harpoon_hit(double dmg, const Vec3& from) {
    if (!is_targetable() || mode == ASCENT || !std::isfinite(dmg)) return;
    // Remembered first, because the damage below may start a dive, and a dive shuts the eye.
    const bool open = eye_open;
    _eye_hurt = 1.0;
    _apply_damage(dmg * (open ? HARPOON_EYE : 1.0), from, eye_point(), open);
    // If the blow reached the floor, _apply_damage() has already begun the dive and the body is no
    // longer targetable, so the second banner is skipped.
    if (open && is_alive() && is_targetable()) {
        _banner("Гарпун в глаз!", "Кракен ревёт и уходит под воду", Color(1.0f, 0.75f, 0.35f));
        dive();
    }
}

void Kraken::cannon_hit(double dmg, const Vec3& from) {
    if (!is_targetable() || mode == ASCENT || !std::isfinite(dmg)) return;
    _eye_hurt = std::max(_eye_hurt, 0.8);
    const bool open = eye_open;
    // Shut for the length of the call, so _apply_damage() does not take this for an eye hit and
    // raise _eye_hurt to 1. It is reopened only if it was open before and no dive has begun.
    eye_open = false;
    _apply_damage(dmg, from, get_global_position() + Vec3(0.0f, 2.0f, 0.0f), true);
    eye_open = open && is_alive() && mode != DIVE;
}

// Limits a blow to the room above the floor. With hp 230 and a floor of 200, a blow of 50 does 30,
// and reaching the floor releases ink and starts the dive. At the floor, further blows are dropped
// without any effect until a lower floor is set. A floor of zero means no limit.
void Kraken::_apply_damage(double dmg, const Vec3& from, const Vec3& point, bool critical) {
    const double room = hp - floor_hp;
    if (floor_hp > 0.0 && room <= 0.0) return;
    if (floor_hp > 0.0) dmg = std::min(dmg, room);
    if (eye_open) _eye_hurt = 1.0;
    // Names the base class on purpose: the override would scale the damage again and come back
    // here.
    Enemy::hit_raw(dmg, from, point, 0.0, critical);
    if (is_alive() && floor_hp > 0.0 && hp <= floor_hp + 0.01) {
        _banner("Кракен ранен!", "Он выпускает чернила и уходит на глубину", Color(1.0f, 0.7f, 0.4f));
        if (Voyage* v = voyage()) v->host_ink(get_global_position() + forward() * 2.0f);
        dive();
    }
}

void Kraken::hit_fx(double dmg, const Vec3& from, const Vec3& point, bool critical) {
    Enemy::hit_fx(dmg, from, point, critical);
    _eye_hurt = std::max(_eye_hurt, 0.6);
}

void Kraken::die() {
    if (state == DEAD) return;
    // Set before anything else, so a second call during the steps below returns at once.
    state = DEAD;
    _remove_bridge(false);
    if (body()) body()->set_collision_layer(collision_layer::NONE);
    remove_from_group("enemies");
    remove_from_group("boss");
    _announce_death(_loot_owner());
    _say("kraken_roar", 8.0f);
    _bits(get_global_position() + Vec3(0.0f, 1.5f, 0.0f), 60, bits_color);
    _death_anim();
}

void Kraken::_death_anim() {
    _dead_t = 0.0;
    _dead_at = get_global_position();
    if (_glow_mat) _glow_mat->emission_energy = 0.2f;
    if (_eye_mat) _eye_mat->emission_energy = 0.2f;
}

void Kraken::_death_step(double delta) {
    if (_dead_t < 0.0) return;
    _dead_t += delta;
    // Sinks 8 units in 3.5 s, slowly at first: halfway through the time it is only 2 down.
    const double k = std::min(_dead_t / 3.5, 1.0);
    set_global_position(_dead_at - Vec3(0.0f, static_cast<float>(8.0 * k * k), 0.0f));
    if (_body_root) {
        Vec3 r = _body_root->get_rotation();
        r.z = static_cast<float>(0.5 * smooth(_dead_t / 1.2));
        _body_root->set_rotation(r);
    }
    if (KrakenShadow* s = shadow.get()) s->alpha = std::max(s->alpha - static_cast<float>(1.5 * delta), 0.0f);
    if (_dead_t >= 3.5 && !is_queued_for_deletion()) queue_free();
}

// ---------------------------------------------------------------- effects

void Kraken::_spray(const Vec3& at, int amount) {
    Burst::chips(at, amount, Color(0.8f, 0.92f, 1.0f, 0.9f),
                 {.lifetime = 1.3f,
                  .spread = 40.0f,
                  .speed_min = 3.0f,
                  .speed_max = 7.0f,
                  .gravity = Vec3(0.0f, -12.0f, 0.0f),
                  .scale_min = 0.8f,
                  .scale_max = 1.8f,
                  .free_after = 2.5},
                 true);
}

void Kraken::_banner(const std::string& title, const std::string& sub, const Color& c) {
    if (GameState* gs = GameState::get()) gs->banner.emit(title, sub, c);
}

// ---------------------------------------------------------------- the bridge

void Kraken::_bridge_step(double delta) {
    // Relies only on the shown mode and _mt, which hosts and puppets both keep, so each builds and
    // drops its own bridge.
    const bool wanted = is_alive() && shown_mode() == ASCENT && _mt > 0.6 * ASC_RISE;
    if (wanted && !_bridge) _build_bridge();
    if (!wanted && _bridge) _remove_bridge(false);
    if (_bridge_vis && _grow_t >= 0.0) {
        _grow_t += delta;
        const double k = std::min(_grow_t / 0.6, 1.0);
        // An overshooting ease from 5 % of the height to full.
        const double c1 = 1.70158, c3 = c1 + 1.0;
        const double e = 1.0 + c3 * std::pow(k - 1.0, 3.0) + c1 * std::pow(k - 1.0, 2.0);
        // Only the look grows; the collision has its full size from the start. At half time the
        // height is about 1.08, and it settles at exactly 1.
        _bridge_vis->set_scale(Vec3(1.0f, static_cast<float>(0.05 + 0.95 * e), 1.0f));
        if (k >= 1.0) {
            _grow_t = -1.0;
            if (Sfx* sfx = Sfx::get()) {
                sfx->play_at("wood_hit", to_global(_bridge_end), 6.0f);
                sfx->play_at("creak", to_global(_bridge_end), 6.0f);
            }
        }
    }
    if (_bridge_vis && _jerk_t >= 0.0) {
        _jerk_t += delta;
        static const float STEPS[5] = {0.25f, -0.25f, 0.25f, -0.25f, 0.0f};
        // Five steps of 0.07 s: 0.15 s picks index 2, or 0.25. The cap at 4 guards the array on a
        // long frame, and the last step returns the bridge to the middle.
        const int i = std::min(static_cast<int>(_jerk_t / 0.07), 4);
        Vec3 p = _bridge_vis->get_position();
        p.x = STEPS[i];
        _bridge_vis->set_position(p);
        if (_jerk_t >= 0.35) _jerk_t = -1.0;
    }
    if (eng::Node3D* s = _sinking.get()) {
        _sink_t += delta;
        Vec3 p = s->get_position();
        p.y = static_cast<float>(-4.0 * std::min(_sink_t / 0.9, 1.0));
        s->set_position(p);
        if (_sink_t >= 0.9) {
            s->queue_free();
            _sinking.reset();
        }
    }
}

void Kraken::_build_bridge() {
    const Voyage* v = voyage();
    const VoyageShip* ship = v ? v->ship : nullptr;
    const Vec3 fwd = forward();
    if (ship && ship->node()) {
        const Vec3 c = ship->node()->get_global_position();
        const Vec3 me = get_global_position();
        const float along = (c.x - me.x) * fwd.x + (c.z - me.z) * fwd.z;
        // The height is taken against where the body will stand after the climb, sea level plus
        // ASC_H, not where it is now, since the bridge is built partway up and rises with it. The
        // end stops 0.7 short of the ship's centre, measured along the view.
        _bridge_end = Vec3(0.0f, ship->deck_y() - (sea() + static_cast<float>(ASC_H)) + 0.02f, along - 0.7f);
    } else {
        _bridge_end = Vec3(0.0f, -1.0f, 8.7f);
    }
    const Vec3 top(0.0f, static_cast<float>(PLAT_Y), 4.1f);
    const Vec3 dir = _bridge_end - top;
    const float len = glm::length(dir);
    // Collision: the ramp from the platform to the deck, and the platform before the eye.
    _bridge = add<eng::StaticBody3D>("Bridge");
    _bridge->set_collision_layer(collision_layer::SOLID);
    _bridge->set_collision_mask(0);
    if (len > 0.01f) {
        const Vec3 z = dir / len;
        const Vec3 x = glm::normalize(glm::cross(Vec3(0.0f, 1.0f, 0.0f), z));
        const Vec3 y = glm::cross(z, x);
        const eng::Basis b(x, y, z);
        // Lowered by half its thickness, so that its upper face, not its middle, runs from the
        // platform to the deck. The extra 0.6 of length overlaps both ends by 0.3.
        _bridge->add_shape(eng::Shape3D::box(Vec3(1.6f, 0.3f, len + 0.6f)),
                           eng::Transform3D(b, (top + _bridge_end) * 0.5f - y * 0.15f));
    }
    _bridge->add_shape(eng::Shape3D::box(Vec3(2.8f, 0.3f, 1.8f)),
                       eng::Transform3D(eng::Basis(), Vec3(0.0f, 0.2f, static_cast<float>(PLAT_Z))));
    // The rail opens where the arm crosses the gunwale.
    if (ship && ship->node()) {
        eng::Node3D* sn = ship->node();
        const Vec3 end_ship = sn->to_local(to_global(_bridge_end));
        // A point one unit back up the ramp from its end. Its sign in ship space tells which side
        // the ramp comes over; if it lies almost on the centre line, the end itself decides.
        const Vec3 cross = sn->to_local(to_global(_bridge_end - (len > 0.01f ? dir / len : Vec3(0, 0, 1))));
        // Place along the hull as a share of its half length: a quarter of SHIP_L from the middle
        // gives 0.5. Side and place are kept so that _remove_bridge() closes the same gap.
        _rail_t = std::clamp(end_ship.z / (Voyage::SHIP_L * 0.5f), -0.9f, 0.9f);
        const float sx = std::fabs(cross.x) > 0.01f ? cross.x : end_ship.x;
        _rail_side = sx < 0.0f ? -1.0 : 1.0;
        if (Voyage* vv = voyage(); vv && vv->ship) {
            vv->ship->open_rail(static_cast<int>(_rail_side), static_cast<float>(_rail_t), true);
            _rail_open = true;
        }
    }
    _bridge_vis = _build_bridge_look(top, len);
    _grow_t = 0.0;
    _jerk_t = -1.0;
}

// Each part is guarded by its own flag or pointer, so a repeated call does no harm. Unless at_once
// is set, the look is handed to _sinking, and _bridge_step() lowers and frees it.
void Kraken::_remove_bridge(bool at_once) {
    if (_rail_open) {
        if (Voyage* v = voyage(); v && v->ship)
            v->ship->open_rail(static_cast<int>(_rail_side), static_cast<float>(_rail_t), false);
        _rail_open = false;
    }
    if (_bridge) {
        // queue_free() takes effect later, so the collision is switched off now and nobody can
        // stand on a bridge that is gone.
        _bridge->set_collision_layer(collision_layer::NONE);
        _bridge->queue_free();
        _bridge = nullptr;
    }
    if (_bridge_vis) {
        if (at_once) {
            _bridge_vis->queue_free();
        } else {
            if (eng::Node3D* old = _sinking.get()) old->queue_free();
            _sinking = _bridge_vis;
            _sink_t = 0.0;
        }
        _bridge_vis = nullptr;
    }
    _grow_t = _jerk_t = -1.0;
}

// Look, sound and the local player's camera only; the damage is dealt in _ascent_step().
void Kraken::bridge_shake_fx() {
    if (!_bridge) return;
    _jerk_t = 0.0;
    _say("kraken_growl", 6.0f);
    PlayerFP* p = local_player();
    if (p && on_bridge(p->get_global_position())) p->shake(1.0);
}

}  // namespace game
