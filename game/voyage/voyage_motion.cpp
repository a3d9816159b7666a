// The ship's motion at sea: the host steers toward the harbour round the land at the phase's speed
// and clients follow its pose; every peer poses the ship (list, capsizing, swell), carries its own
// player with the deck, lets it slide on a list, keeps swimmers afloat and pulls them back aboard.
// Positions in messages can be relative to the ship, so that peers whose ships stand a little apart
// agree on what is beside them.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/physics/character_body3d.h"
#include "engine/scene/node3d.h"
#include "engine/scene/scene_tree.h"
#include "game/core/game_state.h"
#include "game/core/services.h"
#include "game/core/net_link.h"
#include "game/net/msg_voyage.h"
#include "game/player/player_fp.h"
#include "game/sound/sfx.h"
#include "game/visual/float_text_3d.h"
#include "game/voyage/storm_fx.h"
#include "game/voyage/voyage.h"
#include "game/world/flood.h"

namespace game {

using eng::Transform3D;
using eng::Vec3;

namespace {
float sea() { return static_cast<float>(Flood::cur); }
constexpr double RAD = std::numbers::pi / 180.0;
double wrap_pi(double a) { return std::remainder(a, 2.0 * std::numbers::pi); }
}  // namespace

// In a fight, grabs on one side leave 75% of the speed and grabs on both sides 35%. The last
// factor falls to zero over the 40 units before HOLD_GAP, so the ship cannot reach the harbour
// while fighting. With both sides held and rem = HOLD_GAP + 20 the result is FIGHT_SPEED * 0.35 *
// 0.5.
double Voyage::wanted_speed(V st, bool is_capsized, bool ascent, int grabs_pos, int grabs_neg, double rem) {
    switch (st) {
        case CRUISE:
            return CRUISE_SPEED;
        case FIGHT: {
            if (is_capsized || ascent) return 0.0;
            const double g = grabs_pos > 0 && grabs_neg > 0 ? 0.35 : (grabs_pos > 0 || grabs_neg > 0 ? 0.75 : 1.0);
            const double h = std::clamp((rem - HOLD_GAP) / 40.0, 0.0, 1.0);
            return FIGHT_SPEED * g * h;
        }
        case SAIL:
            // Slows in proportion to the distance left, for a soft arrival: with 10 to go it asks
            // for 1.8, if SAIL_SPEED allows that much.
            return std::clamp(0.18 * rem, 0.0, SAIL_SPEED);
        default:
            return 0.0;
    }
}

Vec3 Voyage::net_enc(const Vec3& p) {
    const Voyage* v = inst.get();
    if (!moving() || v->state == LAUNCH) return p;
    // Relative points are marked by lifting y by NET_REL, so no extra field is needed. A point 2
    // above the ship's origin travels with y = NET_REL + 2, and net_dec knows it because that is
    // more than half of NET_REL. Plain world points must therefore stay below that half.
    return v->flat_xf().xform_inv(p) + Vec3(0.0f, static_cast<float>(NET_REL), 0.0f);
}

Vec3 Voyage::net_dec(const Vec3& p) {
    // Written as a negated "greater than" so that a y that is not a number also comes back
    // unchanged.
    if (!(p.y > NET_REL * 0.5)) return p;
    const Vec3 q = p - Vec3(0.0f, static_cast<float>(NET_REL), 0.0f);
    return moving() ? inst->flat_xf().xform(q) : q;
}

Transform3D Voyage::_ship_xf(double roll_shown, double pitch, double heave) const {
    // Yaw about the vertical, then pitch about the ship's across axis, then roll about its length axis.
    // A positive roll lowers the +x side: the side a grab pulls down, where players slide and fall
    // off, and onto which the ship capsizes.
    const eng::Basis b = eng::Basis::from_euler(Vec3(0.0f, yaw, 0.0f)) *
                         eng::Basis::from_axis_angle(Vec3(1.0f, 0.0f, 0.0f), -static_cast<float>(pitch)) *
                         eng::Basis::from_axis_angle(Vec3(0.0f, 0.0f, 1.0f), -static_cast<float>(roll_shown));
    // The hull settles deeper as it goes over, by up to 0.4 when it lies at 90 degrees.
    return Transform3D(b, Vec3(pos.x, sea() - std::fabs(std::sin(static_cast<float>(_cap_roll))) * 0.4f + static_cast<float>(heave), pos.z));
}

void Voyage::_physics_process(double delta) {
    if (!ship || state == IDLE || state == DONE) return;
    eng::Node3D* sn = ship->node();
    if (state == LAUNCH) {
        // Kept up to date during the launch, so the first _carry at sea measures one step of
        // motion and not the whole way down.
        _prev_xf = sn->get_global_transform();
        _prev_yaw = yaw;
        return;
    }
    eng::Node3D* p = _player();
    // Must be read before the ship moves: _carry needs to know who stood on the deck in its old
    // pose.
    _player_was_aboard = p && ship->is_aboard(p->get_global_position());
    // The voyage carries the player with the deck itself: the physics must not carry it again.
    if (PlayerFP* body = PlayerFP::local()) body->ride_floors = false;
    // From here the order matters. Position and roll come first, then the node's pose from them,
    // then the player is carried by the difference, and only then slides. remaining is refreshed
    // last, so _steer works with the value of the step before.
    if (_authority())
        _steer(delta);
    else
        _follow(delta);
    _sway_t += delta;
    _apply_pose(delta);
    _carry();
    _slide_and_float(delta);
    const Vec3 hb = harbor();
    remaining = std::hypot(hb.x - pos.x, hb.z - pos.z);
    NetLink* n = NetLink::get();
    if (n && n->active && n->is_host) {
        _pose_send -= delta;
        if (_pose_send <= 0.0) {
            _pose_send = POSE_EVERY;
            ++_poses_sent;
            n->to_all(proto::msg::VOYAGE, {{"event", "pose"},
                                           {"pos", pos},
                                           {"heading", static_cast<double>(yaw)},
                                           {"roll", roll},
                                           {"speed", speed},
                                           {"righting", righting},
                                           {"time_left", cap_t}});
        }
    }
}

void Voyage::_steer(double delta) {
    int gp = 0, gn = 0;
    double base = 0.0;
    bool ascent = false;
    if (cast && state == FIGHT) {
        for (const FightCast::Grab& g : cast->holding()) {
            (g.side > 0 ? gp : gn)++;
            // Degrees of list: 4 for a plain grab and 12 for a strong one, with opposite sides
            // cancelling out. Two strong grabs and one plain one on a side make 28, which is cut
            // to 26.
            base += (g.side > 0 ? 1.0 : -1.0) * (g.strong ? 12.0 : 4.0);
        }
        ascent = cast->monster_ascent();
    }
    base = std::clamp(base, -26.0, 26.0);
    const double want = wanted_speed(state, capsized, ascent, gp, gn, remaining);
    speed = eng::move_toward(static_cast<float>(speed), static_cast<float>(want), static_cast<float>(0.8 * delta));
    const Vec3 hb = harbor();
    Vec3 goal(hb.x - pos.x, 0.0f, hb.z - pos.z);
    // Closer than 0.5 the direction to the harbour is no longer reliable, and a zero vector cannot
    // be normalized, so the present heading is kept.
    Vec3 desired = glm::length(goal) > 0.5f ? glm::normalize(goal) : Vec3(std::sin(yaw), 0.0f, std::cos(yaw));
    if (state == CRUISE && _vt < 5.0) {
        desired = Vec3(std::sin(launch_yaw), 0.0f, std::cos(launch_yaw));
    } else if (const IslandLink* isl = run_island()) {
        const Vec3 fwd(std::sin(yaw), 0.0f, std::cos(yaw));
        bool blocked = false;
        for (float d : {10.0f, 20.0f, 32.0f})
            for (const Vec3& dir : {fwd, desired})
                if (isl->height_at(pos + dir * d) > sea() - 2.2f) blocked = true;
        if (blocked) {
            // Goes round the land: r points away from the world's origin and s runs at right
            // angles to it, on whichever side leads more toward the goal. The share of r in the
            // mix pushes the ship outward as it circles.
            const Vec3 r = eng::safe_normalize(Vec3(pos.x, 0.0f, pos.z), fwd);
            Vec3 s(-r.z, 0.0f, r.x);
            if (glm::dot(s, desired) < 0.0f) s = -s;
            desired = eng::safe_normalize(s * 0.85f + r * 0.55f, desired);
        }
    }
    if (speed > 0.2) {
        // wrap_pi gives the shorter way round. From 170 to -170 degrees the raw difference is
        // -340, which becomes +20. A ship that hardly moves does not turn.
        const double turn = std::clamp(wrap_pi(std::atan2(desired.x, desired.z) - yaw), -TURN_RATE * delta, TURN_RATE * delta);
        yaw = static_cast<float>(wrap_pi(yaw + turn));
    }
    pos += Vec3(std::sin(yaw), 0.0f, std::cos(yaw)) * static_cast<float>(speed * delta);
    pos.y = sea();
    if (capsize_on) {
        const int n = capsize_alive();
        // Every grab above two speeds up the pull by a quarter: four grabs give 1 + 0.25 * 2 = 1.5
        // times CAP_RATE, so cutting even one buys time.
        _roll_extra += CAP_RATE * delta * (1.0 + 0.25 * std::max(n - 2, 0));
    } else {
        _roll_extra = eng::move_toward(static_cast<float>(_roll_extra), 0.0f, static_cast<float>(6.0 * delta));
    }
    // The extra roll is added after the clamp on base, so an attempt can go past the 26 degrees
    // that ordinary grabs are held to.
    const double target = (base + _roll_extra * capsize_side) * RAD;
    roll = eng::move_toward(static_cast<float>(roll), static_cast<float>(target), static_cast<float>(9.0 * RAD * delta));
}

void Voyage::_follow(double delta) {
    _net_pose_age += delta;
    if (state == CRUISE || state == FIGHT || state == SAIL || state == ARRIVE)
        pos += Vec3(std::sin(yaw), 0.0f, std::cos(yaw)) * static_cast<float>(speed * delta);
    if (_net_pose.size() >= 6) {
        const Vec3 P = _net_pose[0].as_vec3();
        const double Y = _net_pose[1].as_float(), S = _net_pose[3].as_float();
        // Runs the last pose from the host forward by its age: at speed 5 and 0.2 seconds old, the
        // ship is expected 1 unit farther on. Small errors are eased away and those of 12 or more
        // are jumped.
        const Vec3 pred = P + Vec3(std::sin(static_cast<float>(Y)), 0.0f, std::cos(static_cast<float>(Y))) *
                                  static_cast<float>(S * _net_pose_age);
        const Vec3 flat(pred.x - pos.x, 0.0f, pred.z - pos.z);
        if (glm::length(flat) < 12.0f)
            pos += flat * static_cast<float>(std::min(3.0 * delta, 1.0));
        else
            pos = pred;
        yaw = static_cast<float>(wrap_pi(yaw + wrap_pi(Y - yaw) * std::min(4.0 * delta, 1.0)));
        roll += (_net_pose[2].as_float() - roll) * std::min(6.0 * delta, 1.0);
        speed = S;
        if (_net_pose.size() >= 6) {
            righting = _net_pose[4].as_float();
            cap_t = _net_pose[5].as_float();
        }
    }
    pos.y = sea();
}

void Voyage::_apply_pose(double delta) {
    _roll_kick = eng::move_toward(static_cast<float>(_roll_kick), 0.0f, static_cast<float>(8.0 * delta));
    // Capsized, the ship lies at 100 degrees and comes up with the pushing: 75 at half way, 50
    // when done. Then capsized clears and the rest goes back to 0 at the faster rate.
    const double cap_target = capsized ? capsize_side * 100.0 * RAD * (1.0 - 0.5 * righting) : 0.0;
    _cap_roll = eng::move_toward(static_cast<float>(_cap_roll), static_cast<float>(cap_target),
                                 static_cast<float>((capsized ? 1.4 : 2.2) * delta));
    // The wave factor stays between 0 and 1, so the lurch swings toward the grabbed side and back
    // but not over to the other.
    const double kick = _roll_kick * RAD * (0.5 + 0.5 * std::sin(9.0 * _sway_t));
    Vec3 sway(0.0f);
    if (const StormFx* st = storm_fx.get()) sway = st->sway(_sway_t);
    if (cast && cast->monster_ascent()) sway *= 0.35f;
    double shown = roll + kick + sway.x, pitch = sway.y;
    // While the ship is going over or coming back, this angle replaces list, kick and swell
    // together; adding them would tip it beyond the intended angle.
    if (std::fabs(_cap_roll) > 0.001) {
        shown = _cap_roll;
        pitch = 0.0;
    }
    ship->node()->set_global_transform(_ship_xf(shown, pitch, sway.z));
}

void Voyage::_carry() {
    eng::Node3D* sn = ship->node();
    const Transform3D now = sn->get_global_transform();
    // D is the full change of the ship's pose, tilt and heave included, for those on deck. F keeps
    // only the turn and the level shift, for those in the water beside it, who must not be swung
    // about by the roll.
    const Transform3D D = now * _prev_xf.affine_inverse();
    const float dyaw = static_cast<float>(wrap_pi(yaw - _prev_yaw));
    const Transform3D prev_flat(eng::Basis::from_euler(Vec3(0.0f, _prev_yaw, 0.0f)), _prev_xf.origin);
    Transform3D F = flat_xf() * prev_flat.affine_inverse();
    F.origin.y = 0.0f;
    _prev_xf = now;
    _prev_yaw = yaw;
    const GameState* gs = GameState::get();
    eng::Node3D* p = _player();
    const auto* fp = PlayerFP::local();
    if (p && !(gs && gs->game_over) && !(fp && fp->held_by)) {
        const Vec3 at = p->get_global_position();
        if (_player_was_aboard && !capsized) {
            p->set_global_position(D.xform(at));
            // The view turns with the ship as well, so the deck seems still to the player.
            p->rotate_y(dyaw);
        } else if (std::hypot(at.x - pos.x, at.z - pos.z) <= 45.0f) {
            const Vec3 moved = F.xform(at);
            p->set_global_position(Vec3(moved.x, at.y, moved.z));
            p->rotate_y(dyaw);
        }
    }
    if (carry_others) carry_others(D, F, dyaw);
    // The monster and its tentacles move with the ship.
    if (eng::SceneTree* t = get_tree())
        for (eng::Node* n : t->get_nodes_in_group("ship_carry"))
            if (auto* c = dynamic_cast<ShipCarried*>(n)) c->carry(F, dyaw);
}

void Voyage::_slide_and_float(double delta) {
    const GameState* gs = GameState::get();
    eng::Node3D* p = _player();
    auto* fp = PlayerFP::local();
    if (!p || (gs && gs->game_over)) return;
    const Vec3 at = p->get_global_position();
    const double d = roll / RAD;
    if (ship->is_aboard(at) && !capsized) {
        if (std::fabs(d) > 6.0) {
            eng::Node3D* sn = ship->node();
            Vec3 q = sn->to_local(at);
            const float t = std::clamp(q.z / 4.0f, -1.0f, 1.0f);
            const float lim = std::max(half_w(t) - 0.35f, 0.0f);
            // Slides toward the low side at 4.5 * sin(list) a second: about 1.5 at 20 degrees. The
            // clamp stops 0.35 short of the edge, so sliding alone does not throw anyone
            // overboard.
            q.x = std::clamp(q.x + static_cast<float>((d > 0 ? 1.0 : -1.0) * std::sin(std::fabs(d) * RAD) * 4.5 * delta), -lim, lim);
            p->set_global_position(sn->to_global(q));
        }
    } else if (!(fp && fp->held_by) && at.y < sea() - 1.1f) {
        p->set_global_position(Vec3(at.x, sea() - 1.1f, at.z));
        if (fp && fp->velocity.y < 0.0f) fp->velocity.y = 0.0f;
    }
}

void Voyage::_overboard_step(double delta) {
    eng::Node3D* p = _player();
    auto* fp = PlayerFP::local();
    GameState* gs = GameState::get();
    if (!p || !ship || _run_over() || (state == LAUNCH && !_placed)) return;
    // The clock counts unbroken time in the water. Touching the deck, being held, climbing the
    // bridge or a capsize starts it again from zero, so there is no rescue onto an overturned
    // deck.
    if (capsized || ship->is_aboard(p->get_global_position()) || (fp && fp->held_by) || on_bridge(p->get_global_position())) {
        _ob_t = 0.0;
        return;
    }
    _ob_t += delta;
    if (_ob_t < RESCUE_TIME) return;
    _ob_t = 0.0;
    const Vec3 deck = ship->deck_point(0.0f, 0.0f) + Vec3(0.0f, 0.2f, 0.0f);
    p->set_global_position(deck);
    if (fp) fp->velocity = Vec3(0.0f);
    FloatText3D::spawn(deck + Vec3(0.0f, 2.0f, 0.0f), "Тебя вытащили на борт", eng::Color(0.6f, 0.9f, 1.0f));
    if (Sfx* sfx = Sfx::get()) sfx->play("splash", -2.0f);
    // The player is already on deck when the price of the rescue is taken; a dead one is brought
    // aboard without it.
    if (gs && !gs->dead) gs->damage_player(6.0, deck, false);
}

}  // namespace game
