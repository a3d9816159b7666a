/*
 * Steps a tentacle beside the ship through timed poses and bends its body along a curve worked out
 * from the pose and the pose's age. On the host _host_step picks the next pose, while a network
 * copy reads it from the number that encode_extra packs and decode_extra unpacks; both go through
 * _set_pose, which restarts the pose clock and plays the cues. After that step _process rebuilds
 * the curve points, from which the hit box, the aim point and the hold point are taken. A blow is
 * aimed when the wind-up starts and resolved when the strike ends, by _land or _catch, and ship
 * damage and seizures are passed to the Voyage. die and release both leave the fight through
 * _leave and then sink in a tween.
 */
#include "game/voyage/kraken_tentacle.h"

#include <algorithm>
#include <cmath>

#include "engine/core/rng.h"
#include "engine/physics/static_body3d.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/standard_material.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/tween.h"
#include "game/core/game_state.h"
#include "game/creatures/creature_kind.h"
#include "game/creatures/enemy_spawner.h"
#include "game/core/net_link.h"
#include "protocol/relay_protocol.h"
#include "game/player/player_fp.h"
#include "game/sound/sfx.h"
#include "game/visual/burst.h"
#include "game/voyage/voyage.h"
#include "game/world/flood.h"
#include "game/core/collision_layers.h"

namespace game {

using eng::Color;
using eng::Vec3;

namespace {

using eng::TAU;

eng::Rng& rng() { return eng::Rng::global(); }

// Eases 0 ... 1 with a flat start and end: 0.25 gives about 0.16 and 0.5 gives 0.5. The clamp lets
// callers pass a pose time that has run past its end, which simply holds the final shape.
float smooth(double x) {
    const float c = std::clamp(static_cast<float>(x), 0.0f, 1.0f);
    return 3.0f * c * c - 2.0f * c * c * c;
}

// Playing alone counts as one player, and so does an active link that reports none, so the scaling
// by players never drops below its base.
int players_now() {
    const NetLink* n = NetLink::get();
    return n && n->active ? std::max(n->player_count(), 1) : 1;
}

Voyage* voyage() { return Voyage::inst.get(); }

// Null without a voyage or without its ship; the callers here each have a fallback for that.
VoyageShip* ship() {
    Voyage* v = voyage();
    return v ? v->ship : nullptr;
}

// The facing the director gives a tentacle it makes, before the creature is announced to the others.
float pending_yaw = 0.0f;

// One plain factory function per kind. The two flags are set at creation because setup, the curve
// and the snapshot value all branch on them. The waiting yaw is used up here, so a tentacle made
// by another route than spawn starts at yaw 0.
template <bool GRAB, bool SEIZE>
std::unique_ptr<Enemy> make_tentacle(const Vec3&) {
    auto t = std::make_unique<KrakenTentacle>();
    t->grab = GRAB;
    t->seizer = SEIZE;
    t->set_rotation(Vec3(0.0f, pending_yaw, 0.0f));
    pending_yaw = 0.0f;
    return t;
}

}  // namespace

KrakenTentacle::KrakenTentacle() { set_name("KrakenTentacle"); }
KrakenTentacle::~KrakenTentacle() = default;

void KrakenTentacle::add_kinds() {
    const CreatureKind::Voices v{"tentacle", "crab_hit", "kraken_hurt"};
    // The three kinds are added together, so finding the first one means a repeated call has
    // nothing left to do.
    if (CreatureKind::find("tentacle")) return;
    CreatureKind::add({.word = "tentacle", .make = make_tentacle<false, false>, .voices = v, .exact = true});
    CreatureKind::add({.word = "grab", .make = make_tentacle<true, false>, .voices = v, .exact = true});
    CreatureKind::add({.word = "seize", .make = make_tentacle<false, true>, .voices = v, .exact = true});
}

// ---------------------------------------------------------------- stats

double KrakenTentacle::players_factor(int players) { return 1.0 + 0.6 * (std::max(players, 1) - 1); }

// Hit points grow only after day 15. On day 20 with three players a slam kind gets (16 + 0.4 * 5)
// * 2.2 = 39.6 and a grab kind (13 + 0.3 * 5) * 2.2 = 31.9.
double KrakenTentacle::max_hp_of(bool grab_kind, int day, int players) {
    const double late = std::max(day - 15, 0);
    return (grab_kind ? 13.0 + 0.3 * late : 16.0 + 0.4 * late) * players_factor(players);
}

void KrakenTentacle::setup(int day) {
    display_name = grab ? "Хватающее щупальце" : seizer ? "Цепкое щупальце" : "Щупальце Кракена";
    // The seize kind passes grab as false here and so shares the slam kind's hit points.
    max_hp = hp = max_hp_of(grab, day, players_now());
    _len = grab || seizer ? 7.0f : LEN;
    _r0 = grab ? 0.62f : seizer ? 0.52f : 0.48f;
    body_size = grab ? Vec3(1.4f, 1.6f, 1.6f) : Vec3(1.2f, 3.0f, 1.2f);
    damage = 22.0;
    speed = 0.0;
    knockback = 0.0;
    body_offset = Vec3(0.0f, 1.9f, 0.15f);
    _aim_height = 1.7f;
    hit_sound = "crab_hit";
    die_sound = "kraken_hurt";
    idle_sound = "tentacle";
    bits_color = Color(0.45f, 0.2f, 0.35f);
    // A random phase keeps neighbouring tentacles from swaying in step, and the random first wait
    // keeps them from striking together.
    _phase = rng().randf_range(0.0f, TAU);
    _cd = rng().randf_range(1.8f, 3.4f);
}

// ---------------------------------------------------------------- the snapshot's extra value

double KrakenTentacle::encode_extra() const {
    // The hundreds hold the pose and the remainder one detail. A strong grab in HOLD for 6.5 s
    // sends 800 + 50 + 6.5 = 856.5. Capping the time at 40 keeps it clear of the 50 that marks a
    // strong grip.
    const double p = static_cast<int>(pose) * 100.0;
    if (grab) return p + (strong ? 50.0 : 0.0) + std::min(hold_t, 40.0);
    // Peer 3 in CARRY sends 1000 + 10 + 3 = 1013. The added 10 lifts the victim form above the
    // largest slam distance, 6, so that the receiver can tell the two apart.
    if (seizer && pose == CARRY) return p + 10.0 + std::max(victim, 0);
    return p + slam_dist;
}

bool KrakenTentacle::decode_extra(double extra, bool grab_kind, Extra& out) {
    // The result is gathered in a local and copied out only at the end, so a rejected value leaves
    // the caller's Extra as it was. The finite check must come first, as the later conversions to
    // int rely on it.
    if (!std::isfinite(extra) || extra < 0.0) return false;
    const double p = std::floor(extra / 100.0);
    if (p > static_cast<int>(CARRY)) return false;
    const double rest = extra - p * 100.0;
    Extra e;
    e.pose = static_cast<P>(static_cast<int>(p));
    if (grab_kind) {
        e.strong = rest >= 50.0;
        e.hold_t = std::fmod(rest, 50.0);
        if (e.hold_t > 40.0 + 1e-3) return false;
    } else if (rest >= 10.0) {
        // Rounding takes up small losses in the sent number. A remainder of 13 gives peer 3, while
        // 10 means that no victim is named and gives -1.
        const long v = std::lround(rest - 10.0);
        if (v > proto::MAX_PEER_ID) return false;
        e.victim = v >= 1 ? static_cast<int>(v) : -1;
        e.carrying = true;
    } else {
        // These are the bounds that _aim and _aim_seize clamp to, with a little slack for rounding
        // on the way. Widening a clamp there without widening this range would make copies ignore
        // the pose.
        if (rest < 1.2 - 1e-3 || rest > 6.0 + 1e-3) return false;
        e.slam_dist = static_cast<float>(rest);
    }
    out = e;
    return true;
}

// ---------------------------------------------------------------- queries

bool KrakenTentacle::is_targetable() const { return is_alive() && _rise > 0.6f; }

// Yaw 0 looks along +Z. _face uses atan2(dx, dz) to match, so the two must change together.
Vec3 KrakenTentacle::forward() const {
    const float y = get_rotation().y;
    return Vec3(std::sin(y), 0.0f, std::cos(y));
}

float KrakenTentacle::deck_height() const {
    VoyageShip* s = ship();
    if (!s) return 0.6f;
    return s->deck_y() - get_global_position().y;
}

// The 0.9 is the stretch by which the lying tip passes slam_dist in controls. The aiming methods
// subtract it again, so that the blow centres on its target.
Vec3 KrakenTentacle::slam_point() const {
    return get_global_position() + forward() * (slam_dist + 0.9f) + Vec3(0.0f, deck_height(), 0.0f);
}

Vec3 KrakenTentacle::rail_point() const {
    VoyageShip* s = ship();
    eng::Node3D* sn = s ? s->node() : nullptr;
    if (!sn) return Vec3(0.0f, 1.4f, 1.2f);
    // The nearest rail is found in the ship's own frame, so it stays right while the ship turns
    // and lists. The place along the hull is a fraction of the half length, kept 0.08 short of bow
    // and stern.
    const Vec3 q = sn->to_local(get_global_position());
    const float half_l = Voyage::SHIP_L * 0.5f;
    const float t = std::clamp(q.z / half_l, -0.92f, 0.92f);
    // A base almost on the centre line has no clear side of its own, so the side given at spawn
    // decides.
    const float sx = std::fabs(q.x) <= 0.01f ? (side < 0.0f ? -1.0f : 1.0f) : (q.x < 0.0f ? -1.0f : 1.0f);
    const float deck = sn->to_local(s->deck_point(0.0f, t)).y - 0.05f;
    return to_local(sn->to_global(Vec3(sx * s->half_w(t), deck + RAIL_UP, t * half_l)));
}

// An index into the curve points, where 0 is the base, 8 the middle and 16 the tip. Poses that
// reach out over the deck move the box further towards the tip, where the crew can strike it.
int KrakenTentacle::hit_box_point() const {
    if (grab && (pose == REACH || pose == HOLD)) return 11;
    if (pose == SEIZE || pose == CARRY) return 9;
    if (pose == SLAM || pose == LIE) return 11;
    return 8;
}

Vec3 KrakenTentacle::box_center() const {
    Vec3 c = _pts[static_cast<size_t>(hit_box_point())];
    // Outside the grip, seize and carry poses the box is held at a height that can be struck. A
    // fully reared seize kind, 7 long, has its middle at about 3.7, yet its box stays at 3.5;
    // while it is still rising the box is held up at 0.6.
    const bool clamped = !(grab && (pose == REACH || pose == HOLD)) && pose != SEIZE && pose != CARRY;
    if (clamped) c.y = std::clamp(c.y, 0.6f, 3.5f);
    return c;
}

bool KrakenTentacle::box_on() const { return _body && _body->get_collision_layer() != 0; }

Vec3 KrakenTentacle::aim_point() const {
    if (!_body) return get_global_position() + Vec3(0.0f, _aim_height, 0.0f);
    return to_global(box_center());
}

Vec3 KrakenTentacle::hold_point() const {
    // The curve is of no use before the segments exist, so a fixed height stands in. Afterwards
    // the point is the one just short of the tip.
    if (!_segs[0]) return get_global_position() + Vec3(0.0f, 0.8f * _len, 0.0f);
    return to_global(_pts[15]);
}

// ---------------------------------------------------------------- the body curve

KrakenTentacle::Controls KrakenTentacle::controls(P p, double pt, double t_sway, double T, float D, const Vec3& rail) const {
    // The shape depends on the arguments, slam_dist, strong and the length, and nothing is stored.
    // Neighbouring poses share their end shapes: WINDUP ends reared, SLAM runs from reared to
    // lying, and BACK runs from lying to idle. Changing one of those shapes in a single case would
    // make the body jump at the switch.
    const float L = _len, d = slam_dist;
    const float t = static_cast<float>(t_sway), Tf = static_cast<float>(T);
    auto idle = [&]() {
        const float sx = 0.45f * std::sin(1.3f * t), sz = 0.35f * std::sin(0.9f * t + 1.0f);
        return Controls{Vec3(0.3f * sx, 0.3f * L, -0.5f + 0.3f * sz), Vec3(0.8f * sx, 0.62f * L, 0.3f + 0.6f * sz),
                        Vec3(1.4f * sx + 0.25f * std::sin(2.1f * t), 0.9f * L, 0.9f + sz)};
    };
    const Controls reared{Vec3(0.0f, 0.35f * L, -0.6f), Vec3(0.0f, 0.75f * L, -1.2f), Vec3(0.0f, L, -1.8f)};
    // The tip rests just above the deck at the slam point. The first control stays at least 1.2 up
    // even when the deck is low, which keeps an arch in the body.
    const Controls lying{Vec3(0.0f, std::max(D + 1.2f, 1.2f), 0.1f * d), Vec3(0.0f, D + 0.9f, 0.6f * d),
                         Vec3(0.0f, D + 0.12f, d + 0.9f)};
    auto mix = [](const Controls& x, const Controls& y, float k) {
        return Controls{glm::mix(x.a, y.a, k), glm::mix(x.b, y.b, k), glm::mix(x.tip, y.tip, k)};
    };
    // Builds the whole body from the tip alone. The second control never falls below 0.45 of the
    // length, so the body still arches when the tip is low.
    auto lash = [&](const Vec3& tip) {
        return Controls{Vec3(0.0f, 0.35f * L, -0.4f), Vec3(tip.x / 2.0f, 0.9f * std::max(tip.y, L / 2.0f), tip.z / 2.0f - 0.2f),
                        tip};
    };
    const Vec3 reach(0.0f, D + 1.1f, d + 0.9f);
    switch (p) {
        case WINDUP: {
            const float k = smooth(pt / WINDUP_T);
            Controls c = mix(idle(), reared, k);
            // The tremble grows with the wind-up and warns of the blow. It runs on the clock
            // without the phase.
            const float tremble = 0.06f * k * std::sin(40.0f * Tf);
            c.a.x += tremble;
            c.b.x += tremble;
            c.tip.x += tremble;
            return c;
        }
        case SLAM: return mix(reared, lying, smooth(pt / SLAM_T));
        case LIE: {
            Controls c = lying;
            c.tip.x += 0.06f * std::sin(6.0f * t);
            return c;
        }
        case BACK: return mix(lying, idle(), smooth(pt / BACK_T));
        // The tip goes from the reared place to a point 1.1 above the deck, which is where CARRY
        // begins its lift.
        case SEIZE: return lash(glm::mix(reared.tip, reach, smooth(pt / SEIZE_T)));
        case CARRY: {
            const Vec3 lift(0.25f * std::sin(3.0f * t), 0.85f * L, -1.4f + 0.2f * std::sin(2.2f * t));
            // The lift is done after 0.6 s; from then on the tip follows the swaying point until
            // the carry ends.
            return lash(glm::mix(reach, lift, smooth(pt / 0.6)));
        }
        case REACH:
        case HOLD: {
            const Vec3 flat(rail.x, 0.0f, rail.z);
            const float fl = glm::length(flat);
            // The horizontal direction from the base across the rail. A rail point right above the
            // base has none, and the fixed +Z avoids a division by zero.
            const Vec3 n = fl > 0.01f ? flat / fl : Vec3(0.0f, 0.0f, 1.0f);
            const float squeeze = strong ? 0.08f * std::sin(5.0f * Tf) : 0.04f * std::sin(2.5f * Tf);
            // The body passes about 1 above the rail and the tip comes down 1.1 beyond it and 0.4
            // below it, so that it hooks over.
            const Controls grip{Vec3(0.15f * rail.x, rail.y + 1.4f, 0.05f * rail.z),
                                rail + Vec3(0.0f, 1.0f + squeeze, 0.0f) - 0.15f * n,
                                rail + 1.1f * n + Vec3(0.15f * std::sin(1.7f * t), -0.4f, 0.0f)};
            return p == REACH ? mix(idle(), grip, smooth(pt / REACH_T)) : grip;
        }
        default: return idle();
    }
}

void KrakenTentacle::compute_curve() {
    // Only a gripping grab uses the rail, so other poses skip the transforms through the ship.
    const Vec3 rail = grab && (pose == REACH || pose == HOLD) ? rail_point() : Vec3(0.0f);
    const Controls c = controls(pose, _pt, _t + _phase, _t, deck_height(), rail);
    const Vec3 base(0.0f, -0.3f, 0.0f);
    // At rise 0 the whole curve lies its length plus 0.8 lower, and at rise 1 it stands at full
    // height. Rising and the death animation both work through this one offset.
    const float sink = (1.0f - _rise) * (_len + 0.8f);
    for (int i = 0; i <= SEGS; ++i) {
        const float u = static_cast<float>(i) / SEGS, w = 1.0f - u;
        // A cubic Bézier from the base, 0.3 below the origin, to the tip, sampled at 17 points in
        // the tentacle's own frame.
        Vec3 q = w * w * w * base + 3.0f * w * w * u * c.a + 3.0f * w * u * u * c.b + u * u * u * c.tip;
        q.y -= sink;
        _pts[static_cast<size_t>(i)] = q;
    }
}

// ---------------------------------------------------------------- the frame

void KrakenTentacle::_enter_tree() {
    Enemy::_enter_tree();
    // living, clear_capsize_marks and release_all find tentacles through this group, and _leave
    // takes them out of it.
    add_to_group("tentacles");
    add_to_group("ship_carry");
}

void KrakenTentacle::_process(double delta) {
    _t += delta;
    // A full flash of 1 fades in 0.2 s. This comes before the DEAD check so that the flash also
    // fades on a dying tentacle.
    _flash = std::max(_flash - 5.0 * delta, 0.0);
    // The tip is passed over because its energy comes from _glow further down, which already takes
    // the flash into account.
    for (auto& m : _flash_mats)
        if (m != _tip_mat) m->emission_energy = static_cast<float>(_flash * 1.5);
    _dress();
    // From here on a dead tentacle is moved by the tween of _death_anim alone; going on would
    // raise it again.
    if (state == DEAD) return;
    // Rising takes about 1.1 s. A copy counts this itself, as the snapshot value holds no rise.
    _rise = std::min(_rise + static_cast<float>(0.9 * delta), 1.0f);
    // The pose step runs before the clock is advanced and the curve rebuilt, so a new pose shows
    // in the same frame.
    if (net_puppet)
        _puppet_step(delta);
    else
        _host_step(delta);
    _pt += delta;
    double glow = 0.0;
    const double T = _t;
    if (pose == WINDUP)
        glow = std::min(_pt / WINDUP_T, 1.0) * (2.5 + 0.8 * std::sin(18.0 * T));
    else if (pose == HOLD && strong)
        glow = 1.2 + 0.6 * std::sin(8.0 * T);
    else if (pose == HOLD && hold_t > GRAB_WARN)
        glow = std::min((hold_t - GRAB_WARN) / 2.2, 1.0) * (2.4 + 0.8 * std::sin(16.0 * T));
    _glow = std::max(glow, _flash * 1.5);
    if (_tip_mat) _tip_mat->emission_energy = static_cast<float>(_glow);
    _dress();
    compute_curve();
    _place_body();
    _idle_in -= delta;
    if (_idle_in <= 0.0) {
        _idle_in = rng().randf_range(3.0f, 6.0f);
        _say("tentacle", -8.0f);
    }
}

void KrakenTentacle::_host_step(double delta) {
    const bool stunned = stun_left > 0.0;
    if (stunned) stun_left = std::max(stun_left - delta, 0.0);
    // No blow or grip starts before full height. stun refuses this pose, so a stun cannot begin
    // during the rise.
    if (pose == RISE) {
        if (_rise >= 1.0f) {
            state = CHASE;
            _set_pose(grab ? REACH : IDLE);
        }
        return;
    }
    if (grab) {
        if (pose == REACH && _pt >= REACH_T) {
            _set_pose(HOLD);
        } else if (pose == HOLD && !stunned) {
            // A stun stops this count and so puts off the strong grip. HOLD has no way out in this
            // step: the grip ends by death or release. The check on strong makes the Voyage hear
            // of the change once.
            hold_t += delta;
            if (!strong && hold_t >= GRAB_STRONG) {
                strong = true;
                if (Voyage* v = voyage()) v->host_grab_strong(side < 0.0f ? -1 : 1);
            }
        }
        return;
    }
    // A stun calls off a wind-up, and the next one can start as soon as it wears off, since the
    // wait had already run out. Other poses stay put and the carry time stands still, but _pt runs
    // on, so a pose may end on the first step after the stun.
    if (stunned) {
        if (pose == WINDUP) _set_pose(IDLE);
        return;
    }
    const GameState* gs = GameState::get();
    switch (pose) {
        case IDLE:
            _cd -= delta;
            if (_cd <= 0.0 && !(gs && gs->game_over)) {
                // A seizure is tried first, with an ordinary slam as the fallback. The choice and
                // the aim stay fixed through the wind-up, which leaves players 1.3 s to get out of
                // the way.
                _seize_try = seizer && _aim_seize();
                if (!_seize_try) _aim();
                _set_pose(WINDUP);
            }
            break;
        case WINDUP:
            if (_pt >= WINDUP_T) _set_pose(_seize_try ? SEIZE : SLAM);
            break;
        case SLAM:
            if (_pt >= SLAM_T) {
                _set_pose(LIE);
                _land();
            }
            break;
        case LIE:
            if (_pt >= LIE_T) _set_pose(BACK);
            break;
        case BACK:
            if (_pt >= BACK_T) {
                _set_pose(IDLE);
                _cd = rng().randf_range(2.6f, 4.2f);
            }
            break;
        case SEIZE:
            if (_pt >= SEIZE_T) {
                const int peer = _catch();
                if (peer >= 0) {
                    // The victim is stored before the pose becomes CARRY, whose snapshot value
                    // names it, and the totals of the last carry are cleared.
                    victim = peer;
                    _seize_dmg = 0.0;
                    _carry_t = 0.0;
                    _set_pose(CARRY);
                    if (Voyage* v = voyage()) v->host_seize(this, peer);
                } else {
                    // A lash that catches nobody lands like a slam, with the same damage to
                    // players and ship.
                    _set_pose(LIE);
                    _land();
                }
            }
            break;
        case CARRY: _carry_step(delta); break;
        default: break;
    }
}

void KrakenTentacle::_carry_step(double delta) {
    _carry_t += delta;
    Voyage* v = voyage();
    const bool gone = !v || !v->victim_ok(victim);
    // The damage needed grows with the crew: 18 alone, and 18 * 1.6 = 28.8 for two players.
    const double free_at = FREE_DMG * players_factor(players_now());
    if (!gone && _seize_dmg < free_at && _carry_t < CARRY_TIME) return;
    // Only running out of time throws the victim. Enough damage frees it even if the time ends in
    // the same step.
    const bool thrown = !gone && _seize_dmg < free_at;
    const int peer = victim;
    // The tentacle's own state is settled before the Voyage is told, so the peer is kept in a
    // local.
    victim = -1;
    _set_pose(BACK);
    _cd = rng().randf_range(3.5f, 5.0f);
    if (!v) return;
    // A victim who went down or left is let go for good, quietly: its seizure must not outlive it.
    if (gone)
        v->host_unseize(peer, false, side, true);
    else
        v->host_unseize(peer, thrown, side, false);
}

void KrakenTentacle::_puppet_step(double delta) {
    _puppet_move(delta);
    Extra e;
    // A value that cannot be read leaves the pose and its details as they were until a later one
    // can.
    if (!decode_extra(_net_extra_v, grab, e)) return;
    if (grab) {
        strong = e.strong;
        hold_t = e.hold_t;
    } else if (e.carrying) {
        victim = e.victim;
    } else {
        slam_dist = e.slam_dist;
        victim = -1;
    }
    // The details are copied first because _set_pose uses them at once: entering LIE plays its
    // effects at slam_point, which depends on slam_dist.
    if (e.pose != pose) _set_pose(e.pose);
}

void KrakenTentacle::_set_pose(P p) {
    // Setting the same pose again neither restarts its clock nor repeats its sounds, so callers
    // need not check.
    if (p == pose) return;
    pose = p;
    _pt = 0.0;
    struct Cue {
        P pose;
        const char* sound;
        float db;
    };
    static constexpr Cue CUES[] = {{WINDUP, "tentacle", 0.0f}, {SLAM, "whoosh", 2.0f},        {REACH, "tentacle", 2.0f},
                                   {SEIZE, "whoosh", 4.0f},    {CARRY, "kraken_growl", 2.0f}, {HOLD, "creak", 2.0f}};
    for (const Cue& c : CUES)
        if (c.pose == p) _say(c.sound, c.db);
    if (p == LIE) _slam_fx();
    if (p == HOLD) {
        // The grip bites into the rail.
        const Vec3 at = to_global(rail_point());
        if (Sfx* sfx = Sfx::get()) sfx->play_at("wood_hit", at, 2.0f);
        Burst::chips(
            at, 10, Color(0.55f, 0.4f, 0.25f),
            {.lifetime = 0.9f, .spread = 70.0f, .speed_min = 2.0f, .speed_max = 4.5f, .gravity = Vec3(0.0f, -14.0f, 0.0f)}, true);
    }
}

// ---------------------------------------------------------------- aiming, landing, catching

void KrakenTentacle::_face(const Vec3& goal) {
    const Vec3 me = get_global_position();
    const float dx = goal.x - me.x, dz = goal.z - me.z;
    // With the goal right above or below the base there is no direction to turn to, and the old
    // facing is kept.
    if (dx * dx + dz * dz > 1e-6f) set_rotation(Vec3(0.0f, std::atan2(dx, dz), 0.0f));
}

void KrakenTentacle::_aim() {
    const Vec3 me = get_global_position();
    VoyageShip* s = ship();
    // Without a player in range the blow falls on the middle of the deck, or 3 ahead when there is
    // no ship.
    Vec3 goal = s ? s->deck_point(0.0f, 0.0f) : me + forward() * 3.0f;
    if (const GameState* gs = GameState::get()) {
        // Serves both as the range limit and as the nearest distance so far. With a ship, players
        // who are not aboard are passed over.
        float best = 7.5f;
        for (eng::Node* n : gs->alive_players()) {
            const auto* p = dynamic_cast<const eng::Node3D*>(n);
            if (!p || (s && !s->is_aboard(p->get_global_position()))) continue;
            const float d = eng::flat_distance(p->get_global_position(), me);
            if (d <= best) {
                best = d;
                goal = p->get_global_position();
            }
        }
    }
    // A player 4.0 away gives 3.1, and slam_point adds the 0.9 back. One at the limit of 7.5 is
    // clamped to 5.0, so the blow lands at 5.9, still within SLAM_R of them.
    slam_dist = std::clamp(eng::flat_distance(goal, me) - 0.9f, 1.2f, 5.0f);
    _face(goal);
}

// Neither the facing nor slam_dist changes unless a target is found, so _aim can take over after
// false. Players already held by a tentacle are left out.
bool KrakenTentacle::_aim_seize() {
    Voyage* v = voyage();
    VoyageShip* s = ship();
    const GameState* gs = GameState::get();
    if (!v || !s || !gs) return false;
    const Vec3 me = get_global_position();
    const eng::Node3D* target = nullptr;
    float best = 8.0f;
    for (eng::Node* n : gs->alive_players()) {
        const auto* p = dynamic_cast<const eng::Node3D*>(n);
        if (!p || !s->is_aboard(p->get_global_position()) || v->is_seized(v->peer_of(p))) continue;
        const float d = eng::flat_distance(p->get_global_position(), me);
        if (d <= best) {
            best = d;
            target = p;
        }
    }
    if (!target) return false;
    // The longest lash lands at 6.9, so a target at the limit of 8.0 is still within SEIZE_R if it
    // stays there.
    slam_dist = std::clamp(best - 0.9f, 1.2f, 6.0f);
    _face(target->get_global_position());
    return true;
}

void KrakenTentacle::_land() {
    const Vec3 at = slam_point();
    GameState* gs = GameState::get();
    if (gs)
        for (eng::Node* n : gs->alive_players()) {
            const auto* p = dynamic_cast<const eng::Node3D*>(n);
            if (!p) continue;
            const Vec3 pp = p->get_global_position();
            // The distance is measured flat, and the height check spares players well above or
            // below the deck.
            if (eng::flat_distance(pp, at) <= SLAM_R && std::fabs(pp.y - at.y) <= 2.5f)
                gs->damage_node(n, damage, get_global_position());
        }
    // The ship takes its damage whether or not a player was struck.
    if (Voyage* v = voyage()) v->host_damage_ship(SHIP_DMG, at);
}

int KrakenTentacle::_catch() {
    Voyage* v = voyage();
    const GameState* gs = GameState::get();
    if (!v || !gs) return -1;
    const Vec3 at = slam_point();
    // Takes the first living player in reach when the lash ends, who need not be the one it was
    // aimed at, nor the nearest. A peer of 0 or less is skipped, which keeps -1 free to mean a
    // miss.
    for (eng::Node* n : gs->players()) {
        const auto* p = dynamic_cast<const eng::Node3D*>(n);
        if (!p || !gs->is_player_alive(n)) continue;
        const Vec3 pp = p->get_global_position();
        const int peer = v->peer_of(p);
        if (peer > 0 && eng::flat_distance(pp, at) <= SEIZE_R && std::fabs(pp.y - at.y) <= 2.5f && !v->is_seized(peer))
            return peer;
    }
    return -1;
}

void KrakenTentacle::_slam_fx() {
    const Vec3 at = slam_point();
    if (Sfx* sfx = Sfx::get()) sfx->play_at("stomp", at, 4.0f);
    _spray(at + Vec3(0.0f, 0.2f, 0.0f), 18);
    // Each machine shakes only its own player, and only within 7 of the blow.
    if (auto* p = PlayerFP::local())
        if (eng::flat_distance(p->get_global_position(), at) <= 7.0f) p->shake(0.5);
}

void KrakenTentacle::_spray(const Vec3& at, int amount) {
    Burst::chips(at, amount, Color(0.85f, 0.93f, 1.0f, 0.9f),
                 {.lifetime = 0.8f,
                  .spread = 55.0f,
                  .speed_min = 2.5f,
                  .speed_max = 5.0f,
                  .gravity = Vec3(0.0f, -12.0f, 0.0f),
                  .scale_min = 0.5f,
                  .scale_max = 1.1f,
                  .free_after = 2.0},
                 true);
}

// ---------------------------------------------------------------- damage

void KrakenTentacle::hit(double dmg, const Vec3& from, const Vec3& point, double, bool critical) {
    // The knockback factor is dropped and 0 passed on, here and in hit_raw.
    Enemy::hit(dmg, from, point, 0.0, critical);
}

void KrakenTentacle::hit_raw(double dmg, const Vec3& from, const Vec3& point, double, bool critical) {
    // Hits count only once it has risen past 0.6. A damage value that is not finite is refused, as
    // it would spoil the hit points and the carry total for good.
    if (!is_targetable() || !std::isfinite(dmg)) return;
    // Lying on the deck is the opening for the crew: a blow of 10 counts as 15. In CARRY the same
    // damage also adds to what frees the victim.
    if (pose == LIE) dmg *= 1.5;
    if (pose == CARRY) _seize_dmg += dmg;
    Enemy::hit_raw(dmg, from, point, 0.0, critical);
}

void KrakenTentacle::hit_fx(double dmg, const Vec3& from, const Vec3& point, bool critical) {
    Enemy::hit_fx(dmg, from, point, critical);
    if (static_cast<int>(_cuts.size()) >= MAX_CUTS || !_segs[0] || !_cut_mat) return;
    // Cuts go on segments 3 to 12, clear of the base and the tip. The radius follows the taper
    // down to 0.06: on segment 3 of a slam kind it is about 0.36.
    const int i = 3 + static_cast<int>(rng().randi() % 10u);
    const float r = _r0 + (0.06f - _r0) * std::pow((i + 0.5f) / SEGS, 0.85f);
    // One ring of unit radius for every cut, sized by its scale.
    const eng::MeshRef mesh = _kind_mesh("tentacle_cut", [] { return eng::PrimitiveMesh::torus(0.92f, 1.08f, 10, 4); });
    auto* ring = _kind_part(_segs[static_cast<size_t>(i)], mesh, _cut_mat, Vec3(0.0f));
    ring->set_name("Cut");
    ring->set_rotation(Vec3(rng().randf_range(-0.4f, 0.4f), rng().randf_range(0.0f, TAU), rng().randf_range(-0.4f, 0.4f)));
    ring->set_scale(Vec3(r, 0.5f * r, r));
    ring->set_position(Vec3(0.0f, rng().randf_range(-0.3f, 0.3f) * _len / SEGS, 0.0f));
    _cuts.push_back(ring);
}

// The deck weapons strike where the tentacle is aimed at, its hit box.
void KrakenTentacle::harpoon_hit(double dmg, const Vec3& from) { hit_raw(dmg, from, aim_point(), 0.0, false); }

void KrakenTentacle::cannon_hit(double dmg, const Vec3& from) { hit_raw(dmg, from, aim_point(), 0.0, true); }

void KrakenTentacle::stun(double duration) {
    // A tentacle that is still rising or reaching for the rail cannot be stunned.
    if (pose == RISE || (grab && pose == REACH)) return;
    const S was = state;
    Enemy::stun(duration);
    // The pose machine reads the stun itself; the base's recovery state means nothing here.
    if (state == RECOVER) state = was;
}

// ---------------------------------------------------------------- riding, letting go, dying

void KrakenTentacle::carry(const eng::Transform3D& xf, float dyaw) {
    // It moves along with the ship but stays at sea level, whatever height the transform gives.
    // The networked place and yaw are shifted as well, so they do not lag behind the moved node.
    const float sea = static_cast<float>(Flood::cur);
    Vec3 p = xf.xform(get_global_position());
    p.y = sea;
    set_global_position(p);
    _net_pos = xf.xform(_net_pos);
    _net_pos.y = sea;
    rotate_y(dyaw);
    _net_yaw += dyaw;
}

void KrakenTentacle::_leave() {
    // DEAD is set before the sinking starts, because _process would otherwise go on raising it and
    // running its poses.
    state = DEAD;
    if (_body) _body->set_collision_layer(collision_layer::NONE);
    remove_from_group("enemies");
    remove_from_group("tentacles");
}

void KrakenTentacle::release() {
    // Only the host ends a seizure; a copy lets go of its own player alone.
    if (auto* p = PlayerFP::local(); p && p->held_by.get() == this) p->held_by.reset();
    if (victim >= 0 && !net_puppet)
        if (Voyage* v = voyage()) v->host_unseize(victim, false, side, true);
    victim = -1;
    // The letting go above also runs on one that is already dead; the rest runs once. Unlike die,
    // this way out has no death announcement, sound or severed piece.
    if (state == DEAD) return;
    _leave();
    _death_anim();
}

void KrakenTentacle::die() {
    // A second fatal hit ends here, so the death is announced only once.
    if (state == DEAD) return;
    if (victim >= 0 && !net_puppet)
        if (Voyage* v = voyage()) v->host_unseize(victim, false, side, false);
    victim = -1;
    _leave();
    _announce_death(_loot_owner());
    _say(die_sound, 0.0f);
    _bits(to_global(_pts[8]), 22, bits_color);
    _sever();
    _death_anim();
}

void KrakenTentacle::_death_anim() {
    _glow = 0.0;
    if (_tip_mat) _tip_mat->emission_energy = 0.0f;
    // The tween holds a handle rather than a bare pointer, so a node freed early makes its steps
    // do nothing.
    eng::Handle<KrakenTentacle> self(this);
    auto tw = create_tween();
    tw->tween_method<double>(
        [self](const double& k) {
            KrakenTentacle* t = self.get();
            if (!t) return;
            // Sinks slowly at first and then faster: halfway through the 1.4 s it has gone down by
            // only a quarter.
            t->_rise = static_cast<float>(1.0 - k * k);
            t->compute_curve();
            t->_place_body();
        },
        0.0, 1.0, 1.4);
    tw->tween_callback([self] {
        if (KrakenTentacle* t = self.get()) t->queue_free();
    });
}

// ---------------------------------------------------------------- the director's helpers

KrakenTentacle* KrakenTentacle::spawn(const std::string& kind, const Vec3& at, float yaw, int side_, bool in_capsize_) {
    EnemySpawner* sp = EnemySpawner::inst.get();
    if (!sp) return nullptr;
    // The factory runs inside spawn_kind and takes no yaw, so the yaw waits in the shared
    // variable. It is cleared again in case no factory took it. The side and the capsize mark are
    // set only afterwards, so nothing that runs during the spawn can rely on them.
    pending_yaw = yaw;
    auto* t = dynamic_cast<KrakenTentacle*>(sp->spawn_kind(kind, at));
    pending_yaw = 0.0f;
    if (!t) return nullptr;
    t->side = side_ < 0 ? -1.0f : 1.0f;
    t->in_capsize = in_capsize_;
    return t;
}

// Dying tentacles are left out, and a null tree gives an empty list, which positions,
// capsize_alive and holding build on.
std::vector<KrakenTentacle*> KrakenTentacle::living(eng::SceneTree* tree) {
    std::vector<KrakenTentacle*> out;
    if (!tree) return out;
    for (eng::Node* n : tree->get_nodes_in_group("tentacles"))
        if (auto* t = dynamic_cast<KrakenTentacle*>(n); t && t->is_alive()) out.push_back(t);
    return out;
}

std::vector<Vec3> KrakenTentacle::positions(eng::SceneTree* tree) {
    std::vector<Vec3> out;
    for (KrakenTentacle* t : living(tree)) out.push_back(t->get_global_position());
    return out;
}

int KrakenTentacle::capsize_alive(eng::SceneTree* tree) {
    int n = 0;
    for (KrakenTentacle* t : living(tree)) n += t->in_capsize ? 1 : 0;
    return n;
}

void KrakenTentacle::clear_capsize_marks(eng::SceneTree* tree) {
    if (!tree) return;
    for (eng::Node* n : tree->get_nodes_in_group("tentacles"))
        if (auto* t = dynamic_cast<KrakenTentacle*>(n)) t->in_capsize = false;
}

std::vector<FightCast::Grab> KrakenTentacle::holding(eng::SceneTree* tree) {
    std::vector<FightCast::Grab> out;
    // Tentacles still reaching for the rail are not counted; each entry gives the side as -1 or 1
    // and whether the grip is strong.
    for (KrakenTentacle* t : living(tree))
        if (t->is_holding()) out.push_back({t->side < 0.0f ? -1 : 1, t->strong});
    return out;
}

void KrakenTentacle::release_all(eng::SceneTree* tree) {
    if (!tree) return;
    for (eng::Node* n : tree->get_nodes_in_group("tentacles"))
        if (auto* t = dynamic_cast<KrakenTentacle*>(n)) t->release();
}

}  // namespace game
