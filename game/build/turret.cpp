/*
 * Runs the crossbow turret: it picks a creature, turns its head, shoots, reloads and poses a model
 * built from shared meshes. On the host or in a solo game _process searches, eases the head
 * towards the target and calls _fire, which makes the real bolts and sends the shots out. On a
 * client _process eases towards the angles stored by net_aim, and net_fire makes cosmetic bolts.
 * _cooldown times both the next shot and the reload animation, whose values _pose copies to the
 * nodes. Level and specialisation are read from GameState, so turrets share them, and its upgrade
 * signal rebuilds the model.
 */
#include "game/build/turret.h"

#include <cmath>
#include <map>

#include "engine/physics/shape3d.h"
#include "engine/physics/static_body3d.h"
#include "engine/render/camera3d.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/omni_light3d.h"
#include "engine/render/world3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/tween.h"
#include "game/build/bolt.h"
#include "game/build/range_ring.h"
#include "game/core/capabilities.h"
#include "game/core/game_state.h"
#include "game/core/services.h"
#include "game/core/net_link.h"
#include "game/net/msg_build.h"
#include "game/sound/sfx.h"
#include "game/visual/float_text_3d.h"
#include "game/visual/mesh_merge.h"
#include "game/visual/proc_tex.h"

namespace game {

using eng::Color;
using eng::PrimitiveMesh;
using eng::Transform3D;
using eng::Vec3;
namespace msg = proto::msg;

const std::array<Turret::Stats, 3> Turret::LEVELS = {{
    {"Арбалет I", 2.0, 1.6, 15.0, Color(0.55f, 0.4f, 0.25f), 1, false, 1.0, ""},
    {"Арбалет II", 3.5, 1.25, 17.0, Color(0.6f, 0.62f, 0.66f), 1, false, 1.0, ""},
    {"Арбалет III", 5.5, 0.95, 19.0, Color(0.35f, 0.75f, 0.95f), 1, false, 1.0, ""},
}};

const std::array<Turret::Spec, 2> Turret::SPECS = {{
    {"sniper", "Арбалет III · Снайпер", 1.5, 1.2, 1.0, 1, true, 2.0,
     "Дальность ×1,5, болт пробивает врагов насквозь, урон ×2 по голему. Стреляет чуть реже."},
    {"shotgun", "Арбалет III · Картечь", 0.63, 1.0, 0.6, 3, false, 1.0,
     "3 болта веером, бьёт ближе. Хороша против толпы крабов и светлячков."},
}};

const Cost Turret::REPAIR_COST{{"wood", 2}};

namespace {

// Null for a null node and for a node that is no TurretPrey, so callers can test the result alone
// and need not check the node first.
TurretPrey* prey(eng::Node3D* n) { return dynamic_cast<TurretPrey*>(n); }

bool targetable(eng::Node3D* n) {
    TurretPrey* p = prey(n);
    return p && p->is_targetable();
}

// The point bolts and the head aim at: the creature's origin raised by its own aim height, or by
// 0.5 when it is no prey. The node itself must not be null.
Vec3 aim_point(eng::Node3D* n) {
    TurretPrey* p = prey(n);
    return n->get_global_position() + Vec3(0.0f, p ? p->aim_height() : 0.5f, 0.0f);
}

// Brings an angle into the range from -π to π: 3.5 becomes about -2.78. Applied to a difference of
// two angles it gives the short way round, so a head at 3.0 that wants -3.0 turns by +0.28 and not
// by -6.
double wrap_angle(double a) { return std::remainder(a, 2.0 * eng::PI); }

// Gives an empty list when there is no game state or no tree, so loops over a group need no check
// of their own.
std::vector<eng::Node*> group(const char* name) {
    GameState* gs = GameState::get();
    eng::SceneTree* t = gs ? gs->get_tree() : nullptr;
    return t ? t->get_nodes_in_group(name) : std::vector<eng::Node*>{};
}

}  // namespace

Turret::Turret() : Structure("Turret") {
    display_name = "Турель-арбалет";
    max_hp = hp = 90.0;
    radius = 0.6;
}

Turret::Stats Turret::with_spec(const Stats& base, const std::string& spec) {
    Stats s = base;
    // The special fields are reset first, so an empty or unknown key yields the plain level
    // whatever the base carried.
    s.bolts = 1;
    s.pierce = false;
    s.golem_k = 1.0;
    s.spec.clear();
    for (const Spec& sp : SPECS)
        if (spec == sp.key) {
            s.name = sp.name;
            s.range *= sp.range_k;
            s.reload *= sp.reload_k;
            s.damage *= sp.damage_k;
            s.bolts = sp.bolts;
            s.pierce = sp.pierce;
            s.golem_k = sp.golem_k;
            s.spec = sp.key;
        }
    return s;
}

// A turret stores no level of its own: these numbers follow the game state at the moment of the
// call, so an upgrade reaches standing turrets at once. Without a game state the first level
// applies.
Turret::Stats Turret::stats() {
    const GameState* gs = GameState::get();
    return gs ? stats_of(gs->turret_level, gs->turret_spec) : stats_of(0, "");
}

Turret::Stats Turret::stats_of(int level, const std::string& spec) {
    // Levels outside 0 to 2 are clamped before they index the table, and a specialisation counts
    // at the last level only; below it the key is dropped.
    const int l = std::clamp(level, 0, 2);
    return with_spec(LEVELS[static_cast<size_t>(l)], l == 2 ? spec : "");
}

bool Turret::_near_structure(const Vec3& p, double dist) {
    for (eng::Node* n : group("structures"))
        if (auto* s = dynamic_cast<Structure*>(n); s && s->is_alive() && eng::flat_distance(s->get_global_position(), p) - s->radius < dist)
            return true;
    return false;
}

// True when the creature's target is a living structure within 2.2 of its edge. A creature still
// walking towards a distant structure does not count yet.
bool Turret::attacking_structure(eng::Node3D* creature) {
    TurretPrey* p = prey(creature);
    auto* s = p ? dynamic_cast<Structure*>(p->prey_target()) : nullptr;
    return s && s->is_alive() && eng::flat_distance(s->get_global_position(), creature->get_global_position()) - s->radius < 2.2;
}

// The lowest score wins, and distance is the starting value. A bomber crab 14 away but near a
// structure scores -86, a creature 10 away that is attacking one scores -40, and a plain one 3
// away scores 3, so threats to the base go before closeness.
double Turret::target_score(eng::Node3D* creature, double dist, bool sniper) {
    double s = dist;
    TurretPrey* p = prey(creature);
    const TurretPrey::Kind k = p ? p->prey_kind() : TurretPrey::PLAIN;
    if (k == TurretPrey::BOMBER_CRAB && _near_structure(creature->get_global_position(), 6.0))
        s -= 100.0;
    else if (attacking_structure(creature))
        s -= 50.0;
    // This adds to the bonus above: for a sniper, a golem 20 away that attacks a structure scores
    // 20 - 50 - 15 = -45.
    if (sniper && k == TurretPrey::GOLEM) s -= 15.0;
    return s;
}

// The share of the reload already done: with a reload of 1.6 s and 0.4 s left it is 0.75. The
// floor of 0.01 prevents a division by zero, and the clamp absorbs a cooldown that has run below
// zero.
double Turret::reload_progress() const {
    if (!_reloading) return 1.0;
    return std::clamp(1.0 - _cooldown / std::max(stats().reload, 0.01), 0.0, 1.0);
}

// Scores the enemies in range and returns the best, or null when none qualifies. The current
// target is scored in the same pass, so it can be held against a rival that is only slightly
// better.
eng::Node3D* Turret::_search(double range) {
    ++_searches;
    const bool sniper = stats().spec == "sniper";
    const Vec3 me = get_global_position();
    eng::Node3D* cur = _aim.get();
    eng::Node3D* best = nullptr;
    double best_s = 0.0, keep_s = 0.0;
    bool kept = false;
    for (eng::Node* n : group("enemies")) {
        auto* e = dynamic_cast<eng::Node3D*>(n);
        TurretPrey* p = prey(e);
        // Testing p also covers a group member that is not a Node3D: e is then null, and so is p.
        if (!p || !p->is_targetable() || !p->turret_ok()) continue;
        const double d = eng::flat_distance(e->get_global_position(), me);
        if (d > range) continue;
        const double s = target_score(e, d, sniper);
        if (e == cur) {
            keep_s = s;
            kept = true;
        }
        if (!best || s < best_s) {
            best = e;
            best_s = s;
        }
    }
    // Without this margin two creatures at nearly equal scores would make the head swing between
    // them from search to search. The current target is kept only if it passed the filters above,
    // so one that left the range is let go.
    if (cur && kept && keep_s - best_s < KEEP_MARGIN) return cur;
    return best;
}

// Finds the nearest prey for a side bolt within 0.45 rad, about 26 degrees, of its direction.
// Unlike _search it ignores threat scores and measures the distance in three dimensions, from the
// bolt's start.
eng::Node3D* Turret::_fan_target(const Vec3& from, const Vec3& dir, const std::vector<eng::Node3D*>& exclude, double range) const {
    eng::Node3D* best = nullptr;
    double best_d = 0.0;
    for (eng::Node* n : group("enemies")) {
        auto* e = dynamic_cast<eng::Node3D*>(n);
        TurretPrey* p = prey(e);
        if (!p || !p->is_targetable() || !p->turret_ok() || std::find(exclude.begin(), exclude.end(), e) != exclude.end()) continue;
        const Vec3 v = aim_point(e) - from;
        const double d = glm::length(v);
        // A creature almost at the start point has no usable direction, and skipping it also keeps
        // the division below away from zero.
        if (d > range || d < 0.1) continue;
        if (glm::dot(v / static_cast<float>(d), dir) < std::cos(0.45f)) continue;
        if (!best || d < best_d) {
            best = e;
            best_d = d;
        }
    }
    return best;
}

// The order matters here: bar and ring come first so that they hide even on a dead turret, then
// the web, then the split between client and authority, and only the latter searches and fires.
void Turret::_process(double delta) {
    Structure::_process(delta);
    _hover = std::max(_hover - delta, 0.0);
    const bool shown = _hover > 0.0 && !_dead;
    if (_ring) {
        _ring->set_visible(shown);
        if (shown) _ring->set_ring(get_global_position(), static_cast<float>(stats().range), Color(1.0f, 0.85f, 0.5f));
    }
    if (_bar) {
        _bar->set_visible(shown);
        if (shown) _update_bar();
    }
    const GameState* gs = GameState::get();
    if (_dead || (gs && gs->game_over)) return;
    // The web runs down on each peer, before the client branch. Its early return also stops the
    // cooldown, the search and the animation, so a reload interrupted by a web goes on afterwards
    // from where it stood.
    if (_web > 0.0) {
        _web -= delta;
        if (_cocoon) _cocoon->rotate_y(static_cast<float>(0.4 * delta));
        if (_web <= 0.0) clear_web(false);
        return;
    }
    _cooldown -= delta;
    // The share of the remaining angle covered in this frame: 0.15 at 60 frames a second. The cap
    // at 1 stops a frame longer than about 0.11 s from swinging the head past its goal.
    const float k9 = static_cast<float>(std::min(9.0 * delta, 1.0));
    const NetLink* net = NetLink::get();
    // A client never searches or fires by itself. It animates the reload and eases towards the
    // last angles received, which hides the gaps between aim messages.
    if (net && net->is_client()) {
        _animate(delta);
        _head_yaw += wrap_angle(_net_yaw - _head_yaw) * k9;
        _head_pitch += (_net_pitch - _head_pitch) * k9;
        _pose();
        return;
    }
    _scan -= delta;
    _animate(delta);
    const Stats s = stats();
    eng::Node3D* a = _aim.get();
    // With no aim the timer alone decides, so a quiet night does not scan every frame; a lost aim
    // (freed or no longer targetable) is replaced at once.
    const bool lost = _aimed && (!a || !targetable(a));
    if (_scan <= 0.0 || lost) {
        _scan = SEARCH_EVERY;
        _aim = _search(s.range);
        a = _aim.get();
        _aimed = a != nullptr;
    }
    const Vec3 muzzle = get_global_position() + Vec3(0.0f, MUZZLE_UP, 0.0f);
    if (!a) {
        // With nothing to shoot at, the head turns slowly, one round in about 21 s, and levels
        // out.
        _head_yaw = wrap_angle(_head_yaw + 0.3 * delta);
        _head_pitch += (0.0 - _head_pitch) * std::min(3.0 * delta, 1.0);
        _pose();
        return;
    }
    const Vec3 d = aim_point(a) - muzzle;
    // The angle in the world less the turret's own rotation, because the yaw pivot is a child of
    // the turret. An angle of zero looks along +z.
    const double want = wrap_angle(std::atan2(d.x, d.z) - get_rotation().y);
    _head_yaw = wrap_angle(_head_yaw + wrap_angle(want - _head_yaw) * k9);
    // A target above the muzzle gives a negative pitch, since a positive turn about x tips the +z
    // front downwards.
    const double pitch = -std::atan2(d.y, std::hypot(d.x, d.z));
    _head_pitch += (pitch - _head_pitch) * k9;
    _pose();
    // A shot needs the yaw within 0.25 rad, about 14 degrees, of the target; pitch is not tested.
    // The cooldown keeps falling below zero while there is no target, so a rested turret shoots as
    // soon as it is lined up.
    if (_cooldown <= 0.0 && std::fabs(wrap_angle(want - _head_yaw)) < 0.25) _fire(s);
}

// The main bolt flies from the front of the head straight at the aim point, not along the head, so
// the last few degrees of turning cost no accuracy. A volley adds one bolt to each side.
void Turret::_fire(const Stats& s) {
    _cooldown = s.reload;
    eng::Node3D* a = _aim.get();
    if (!a) return;
    const double wy = get_rotation().y + _head_yaw;
    const Vec3 fwd(static_cast<float>(std::sin(wy)), 0.0f, static_cast<float>(std::cos(wy)));
    const Vec3 muzzle = get_global_position() + Vec3(0.0f, MUZZLE_UP, 0.0f);
    const Vec3 start = muzzle + fwd * 0.6f;
    // The fallback to fwd covers a target that stands exactly on the start point, where the
    // difference has no direction.
    const Vec3 dir = eng::safe_normalize(aim_point(a) - start, fwd);
    std::vector<Shot> shots{{start, dir, 1.2, a}};
    if (s.bolts > 1) {
        // Targets already taken are passed on as exclusions, so the bolts of one volley spread
        // over different creatures. A side bolt that finds none still flies its fan direction,
        // with a null target.
        std::vector<eng::Node3D*> chosen{a};
        const Vec3 side_axis(fwd.z, 0.0f, -fwd.x);
        for (int side : {-1, 1}) {
            // Turned by 0.22 rad about the vertical and shifted 0.12 towards the same side, so the
            // side bolts part from the middle one and do not cross it. They also live shorter,
            // 0.55 against 1.2.
            const Vec3 fd = eng::Basis::from_axis_angle(Vec3(0, 1, 0), static_cast<float>(side) * 0.22f).m * dir;
            eng::Node3D* t = _fan_target(start, fd, chosen, s.range);
            if (t) chosen.push_back(t);
            shots.push_back({start + side_axis * (0.12f * static_cast<float>(side)), fd, 0.55, t});
        }
    }
    for (const Shot& sh : shots) _make_bolt(sh, s, false);
    NetLink* net = NetLink::get();
    if (net && net->active && net->is_host && net_id > 0) {
        eng::Array list;
        for (const Shot& sh : shots) {
            // A node pointer means nothing on another peer, so the target travels as its net id,
            // with 0 for a bolt that has none.
            TurretPrey* p = prey(sh.target);
            list.push_back(eng::Array{sh.start, sh.dir, sh.life, p ? p->prey_net_id() : 0});
        }
        net->to_all(msg::TURRET_FIRE, {{"id", net_id}, {"shots", list}, {"yaw", _head_yaw}, {"pitch", _head_pitch}});
    }
    _shot_fx(s);
}

// Fills in the bolt completely before launching it. It hangs under the run's world and not under
// the turret, so the turning and scaling of the turret do not carry it along; without a world no
// bolt is made.
void Turret::_make_bolt(const Shot& shot, const Stats& s, bool cosmetic) {
    const GameState* gs = GameState::get();
    eng::Node3D* world = run_world();
    if (!world) return;
    auto* b = world->add<Bolt>(std::clamp(gs->turret_level, 0, 2));
    b->target = shot.target;
    b->damage = s.damage;
    b->from = get_global_position();
    b->shooter = _body;
    b->pierce = s.pierce;
    b->golem_k = s.golem_k;
    b->owner_peer = owner_peer;
    b->life = shot.life;
    b->cosmetic = cosmetic;
    b->launch(shot.start, shot.dir);
}

// Puts the model into its state just after a shot: string released, no bolt loaded, clicks back at
// zero. The caller must also set _cooldown before the next _animate, which would otherwise read a
// finished reload and end it at once.
void Turret::_shot_fx(const Stats& s) {
    _say("bow", s.bolts > 1 ? 1.5f : -1.0f);
    _reloading = true;
    _draw = 0.0;
    _bolt_in = 0.0;
    _clicks = 0;
    _recoil = s.bolts > 1 ? 1.25 : 1.0;
    _pose();
}

// Turns the reload progress into string, crank and bolt values and lets the limbs follow as a
// spring. It must run after the cooldown has been reduced, and _pose must follow for the result to
// show.
void Turret::_animate(double delta) {
    if (_reloading) {
        const double p = reload_progress();
        // The string is drawn between 12 and 70 per cent of the reload, smoothed at both ends.
        // With a reload of 1.6 s that is from 0.19 s to 1.12 s.
        double q = std::clamp((p - 0.12) / 0.58, 0.0, 1.0);
        q = q * q * (3.0 - 2.0 * q);
        // Five steps over the draw, the last when q reaches 1. A long frame may pass several steps
        // but plays one click.
        const int clicks = static_cast<int>(q * 5.0);
        if (clicks > _clicks) {
            _clicks = clicks;
            if (Sfx* sfx = Sfx::get()) sfx->play_at("ratchet", get_global_position() + Vec3(0.0f, 1.2f, 0.0f), -14.0f, 0.1f);
        }
        // The increments of q add up to 1 over a reload, so the crank makes two and a half turns
        // each time, whatever the frame rate.
        if (q > _draw) _crank_turn -= (q - _draw) * 2.5 * eng::TAU;
        _draw = q;
        // The bolt slides in between 72 and 94 per cent, after the string is fully drawn. Its
        // sound plays once, in the first frame where k rises above zero while _bolt_in is still
        // zero.
        const double k = std::clamp((p - 0.72) / 0.22, 0.0, 1.0);
        if (k > 0.0 && _bolt_in <= 0.0)
            if (Sfx* sfx = Sfx::get()) sfx->play_at("bolt_load", get_global_position() + Vec3(0.0f, 1.2f, 0.0f), -10.0f, 0.08f);
        _bolt_in = k;
        if (p >= 1.0) {
            _reloading = false;
            _draw = _bolt_in = 1.0;
        }
    }
    const double target = LIMB_REST + (LIMB_DRAWN - LIMB_REST) * _draw;
    // A damped spring: the pull of 900 is strong against the damping of 16, so a released limb
    // shoots past its rest angle and quivers before it settles. The exponential damping keeps its
    // sign on long frames, too.
    _limb_v += (target - _limb) * 900.0 * delta;
    _limb_v *= std::exp(-16.0 * delta);
    _limb += _limb_v * delta;
    _recoil = std::max(_recoil - 4.0 * delta, 0.0);
}

// The limb's end in the crossbow's frame. The 0.06 must equal the pivot offset set in
// _rebuild_model, and the angle is measured so that a growing value carries the tip towards +z on
// both sides; otherwise the strings would leave the tips.
Vec3 Turret::limb_tip(float side, float y, float pivot_z, float len, float angle) {
    return Vec3(side * (0.06f + std::cos(angle) * len), y, pivot_z + std::sin(angle) * len);
}

// The middle of the string. At _draw 0 it lies level with the tips, so the string is straight; at
// 1 it has reached NOCK_Z. An index without a bow gives the zero vector.
Vec3 Turret::nock_point(int bow) const {
    if (bow < 0 || bow >= static_cast<int>(_bows.size())) return Vec3(0.0f);
    const Bow& b = _bows[static_cast<size_t>(bow)];
    const float tip_z = limb_tip(1.0f, b.y, b.pivot_z, b.len, static_cast<float>(_limb)).z;
    return Vec3(0.0f, b.y + 0.035f, tip_z + (NOCK_Z - tip_z) * static_cast<float>(_draw));
}

// Copies the animation values to the nodes and advances nothing, so it may be called repeatedly in
// a frame. Nodes not built yet are skipped.
void Turret::_pose() {
    if (_yaw_pivot) _yaw_pivot->set_rotation(Vec3(0.0f, static_cast<float>(_head_yaw), 0.0f));
    if (_pitch_pivot) _pitch_pivot->set_rotation(Vec3(static_cast<float>(_head_pitch), 0.0f, 0.0f));
    // Squared, the kick fades quickly at first and then gently: at half the recoil a quarter of
    // the movement is left.
    const float r = static_cast<float>(_recoil * _recoil);
    if (_bow) {
        _bow->set_position(Vec3(0.0f, 0.0f, -0.14f * r));
        _bow->set_rotation(Vec3(-0.18f * r, 0.0f, 0.0f));
    }
    const float a = static_cast<float>(_limb);
    for (size_t i = 0; i < _bows.size(); ++i) {
        const Bow& b = _bows[i];
        const Vec3 nock = nock_point(static_cast<int>(i));
        for (int k = 0; k < 2; ++k) {
            const float side = k == 0 ? 1.0f : -1.0f;
            if (b.limb[k]) b.limb[k]->set_rotation(Vec3(0.0f, -side * a, 0.0f));
            if (!b.string[k]) continue;
            // A thin box from the limb's tip to the nock.
            const Vec3 tip = limb_tip(side, b.y, b.pivot_z, b.len, a);
            const Vec3 d = nock - tip;
            // The floor keeps the division below away from zero if tip and nock ever meet. The
            // string mesh is one unit long on z, so scaling z by len makes it span the gap
            // exactly.
            const float len = std::max(glm::length(d), 1e-3f);
            b.string[k]->set_transform(Transform3D(
                eng::Basis::looking_at(d / len) * eng::Basis::from_scale(Vec3(1.0f, 1.0f, len)), (tip + nock) * 0.5f));
        }
    }
    if (_crank) _crank->set_rotation(Vec3(static_cast<float>(_crank_turn), 0.0f, 0.0f));
    if (_loaded) {
        _loaded->set_visible(_bolt_in > 0.0);
        // At the start of loading the bolt hangs 0.22 above and 0.18 behind its seat with its
        // pitch turned by 0.6 rad; as u falls to zero it settles into the groove.
        const float u = static_cast<float>(1.0 - _bolt_in);
        _loaded->set_position(Vec3(0.0f, 0.06f, NOCK_Z + BOLT_LEN / 2.0f) + Vec3(0.0f, 0.22f, -0.18f) * (u * u));
        _loaded->set_rotation(Vec3(-u * 0.6f, 0.0f, 0.0f));
    }
}

namespace {

eng::MeshRef box_mesh(const Vec3& size) { return PrimitiveMesh::mesh(PrimitiveMesh::box(size)); }
eng::MeshRef cyl_mesh(float top, float bottom, float h, int sides = 8) {
    return PrimitiveMesh::mesh(PrimitiveMesh::cylinder(top, bottom, h, sides));
}
// Along z (the crossbow's length) instead of the vertical.
const eng::Basis ALONG_Z = eng::Basis::from_euler(Vec3(eng::PI / 2.0f, 0.0f, 0.0f));
// Along x (across the stock).
const eng::Basis ALONG_X = eng::Basis::from_euler(Vec3(0.0f, 0.0f, eng::PI / 2.0f));

// The materials every turret wears: those that flash as each turret's own copy only while it flashes.
struct ModelKit {
    std::shared_ptr<eng::StandardMaterial> crystal = [] {
        auto m = eng::StandardMaterial::create(Color(0.55f, 0.9f, 1.0f, 0.85f));
        m->transparency = eng::Transparency::ALPHA;
        m->emission_enabled = true;
        m->emission = Color(0.25f, 0.8f, 1.0f);
        m->emission_energy = 2.5f;
        m->roughness = 0.05f;
        return m;
    }();
    std::shared_ptr<eng::StandardMaterial> string = [] {
        auto m = eng::StandardMaterial::create(Color(0.92f, 0.9f, 0.82f));
        m->roughness = 0.8f;
        return m;
    }();
    std::shared_ptr<eng::StandardMaterial> glowing_string = [] {
        auto m = eng::StandardMaterial::create(Color(0.7f, 0.95f, 1.0f));
        m->emission_enabled = true;
        m->emission = Color(0.3f, 0.8f, 1.0f);
        m->emission_energy = 1.2f;
        return m;
    }();
    eng::MeshRef string_piece = box_mesh(Vec3(0.008f, 0.008f, 1.0f));
    std::shared_ptr<eng::StandardMaterial> wood =
        Structure::flash_ready(ProcTex::mat(Color(0.48f, 0.32f, 0.18f), "planks", 0.85f, 1.5f));
    std::shared_ptr<eng::StandardMaterial> dark =
        Structure::flash_ready(ProcTex::mat(Color(0.3f, 0.2f, 0.12f), "wood", 0.85f, 1.5f));
    std::shared_ptr<eng::StandardMaterial> metal = [] {
        auto m = ProcTex::mat(Color(0.36f, 0.37f, 0.4f), "metal", 0.32f, 2.0f);
        m->metallic = 0.85f;
        return Structure::flash_ready(m);
    }();
    // The limbs of each level, in its tint.
    std::array<std::shared_ptr<eng::StandardMaterial>, 3> limb = [] {
        std::array<std::shared_ptr<eng::StandardMaterial>, 3> out;
        for (int l = 0; l < 3; ++l) {
            auto m = eng::StandardMaterial::create(Turret::LEVELS[static_cast<size_t>(l)].tint);
            m->roughness = l == 0 ? 0.6f : (l == 1 ? 0.3f : 0.15f);
            m->metallic = l == 0 ? 0.0f : (l == 1 ? 0.85f : 0.3f);
            if (l == 2) {
                m->emission_enabled = true;
                m->emission = Color(0.2f, 0.65f, 1.0f);
                m->emission_energy = 0.6f;
            }
            out[static_cast<size_t>(l)] = Structure::flash_ready(m);
        }
        return out;
    }();
};

// Made at the first call and then kept, so turrets point at the same materials and a change to one
// of them shows on every turret wearing it.
const ModelKit& model_kit() {
    static const ModelKit k;
    return k;
}

eng::OmniLight3D* cyan_light(eng::Node3D* parent, const Vec3& at, float energy, float reach) {
    auto* l = parent->add<eng::OmniLight3D>();
    l->light_color = Color(0.35f, 0.8f, 1.0f);
    l->light_energy = energy;
    l->omni_range = reach;
    l->shadow_enabled = false;
    l->set_position(at);
    return l;
}

// A shared mesh worn by a part of this turret: drawn with every other turret's as one.
eng::MeshInstance3D* wear(eng::Node3D* parent, const eng::MeshRef& mesh, const char* name) {
    auto* mi = parent->add<eng::MeshInstance3D>(name);
    mi->mesh = mesh;
    return mi;
}

// The parts under `root` merged into one mesh in root's frame (each material a surface).
eng::MeshRef merged(eng::Node3D& root) {
    // Only the mesh is passed on. The callers' roots are local nodes that vanish with their scope,
    // so nothing may keep a pointer to the merged instance.
    eng::MeshInstance3D* mi = MeshMerge::merge(&root);
    return mi ? mi->mesh : nullptr;
}

}  // namespace

// The rigid pieces of one level and specialisation, each merged once for every turret: the crossbow's
// fixed body, a limb of each side in its pivot's frame, the crank, the decor on the legs and hub.
struct Turret::Shapes {
    // The measures of a bow are kept beside the meshes because the limb pivots and the strings are
    // placed from them for each turret.
    struct BowAt {
        float y, pivot_z, len;
    };
    std::vector<BowAt> bows;
    // The decor stays null at the first level, which is why _rebuild_model tests it before use.
    eng::MeshRef fixed, crank, decor;
    eng::MeshRef limb[2];  // left (+x), right
};

const Turret::Shapes& Turret::_shapes(int l, const std::string& spec) {
    // Filled on demand, one entry per look, such as "0:" or "2:sniper". A map leaves its elements
    // in place when others are added, so references handed out earlier remain valid.
    static std::map<std::string, Shapes> made;
    const bool sniper = l == 2 && spec == "sniper", shotgun = l == 2 && spec == "shotgun";
    const std::string key = std::to_string(l) + (sniper ? ":sniper" : (shotgun ? ":shotgun" : ":"));
    if (auto it = made.find(key); it != made.end()) return it->second;
    Shapes& sh = made[key];
    const ModelKit& kit = model_kit();
    const eng::MaterialRef wood = kit.wood, dark = kit.dark, metal = kit.metal, limb = kit.limb[static_cast<size_t>(l)];
    const eng::MaterialRef riser = l == 0 ? dark : metal;

    eng::Node3D fixed;
    // Both stocks end at z = -0.35, where the crank fits: 0.1 - 0.45 and 0.3 - 0.65. The sniper's
    // extra length goes to the front only, up to 0.95 instead of 0.55.
    const float stock_len = sniper ? 1.3f : 0.9f, stock_z = sniper ? 0.3f : 0.1f;
    _part(&fixed, box_mesh(Vec3(shotgun ? 0.16f : 0.12f, 0.09f, stock_len)), wood,
          Transform3D(eng::Basis(), Vec3(0.0f, -0.01f, stock_z)));
    // Grooves: pairs of thin dark rails on top.
    const float rail = shotgun ? 0.006f : 0.01f;
    for (float gx : shotgun ? std::vector<float>{-0.05f, 0.0f, 0.05f} : std::vector<float>{0.0f})
        for (float sx : {-0.012f, 0.012f})
            _part(&fixed, box_mesh(Vec3(rail, rail, 0.6f)), dark, Transform3D(eng::Basis(), Vec3(gx + sx, 0.045f, 0.25f)));
    // The nock block the string is latched behind.
    _part(&fixed, box_mesh(Vec3(0.05f, 0.03f, 0.04f)), metal, Transform3D(eng::Basis(), Vec3(0.0f, 0.05f, NOCK_Z - 0.04f)));
    // Bows: a riser and two limbs on pivots 0.06 to each side.
    for (float y : shotgun ? std::vector<float>{0.03f, -0.09f} : std::vector<float>{0.0f}) {
        // The two bows of the shotgun have equal length, so the one pair of limb meshes built
        // below, from the first bow's length, fits both.
        const Shapes::BowAt b{y, sniper ? 0.68f : LIMB_PIVOT_Z, sniper ? 0.52f : (l == 0 ? LIMB_LEN : 0.46f)};
        sh.bows.push_back(b);
        _part(&fixed, box_mesh(Vec3(0.14f, 0.08f, 0.08f)), riser, Transform3D(eng::Basis(), Vec3(0.0f, y, b.pivot_z)));
    }
    // A limb: two segments (inner 0.55 of the length, outer 0.5, overlapping), a band, the tip's cap.
    const float len = sh.bows.front().len;
    // Each limb is modelled with its pivot at the origin, so turning the pivot bends it at the
    // root. With a length of 0.46 the inner segment covers 0 to 0.253 and the outer 0.23 to 0.46.
    for (int k = 0; k < 2; ++k) {
        const float side = k == 0 ? 1.0f : -1.0f;
        eng::Node3D pivot;
        _part(&pivot, box_mesh(Vec3(0.55f * len, 0.035f, 0.03f)), limb,
              Transform3D(eng::Basis(), Vec3(side * 0.275f * len, 0.0f, 0.0f)));
        _part(&pivot, box_mesh(Vec3(0.5f * len, 0.03f, 0.025f)), limb,
              Transform3D(eng::Basis(), Vec3(side * 0.75f * len, 0.0f, 0.0f)));
        if (l >= 1)
            _part(&pivot, box_mesh(Vec3(0.025f, 0.045f, 0.04f)), metal,
                  Transform3D(eng::Basis(), Vec3(side * 0.45f * len, 0.0f, 0.0f)));
        const eng::MaterialRef cap = l == 0 ? dark : (l == 1 ? metal : eng::MaterialRef(kit.crystal));
        _part(&pivot, box_mesh(Vec3(0.035f, 0.045f, 0.035f)), cap, Transform3D(eng::Basis(), Vec3(side * len, 0.0f, 0.0f)));
        // The turn about z lays the cone on its side with the point outwards, mirrored for the
        // other limb by side.
        if (l == 2)
            _part(&pivot, cyl_mesh(0.0f, 0.018f, 0.08f, 5), kit.crystal,
                  Transform3D(eng::Basis::from_euler(Vec3(0.0f, 0.0f, -side * eng::PI / 2.0f)),
                              Vec3(side * (len + 0.05f), 0.0f, 0.0f)));
        sh.limb[k] = merged(pivot);
    }
    // Front guard: a board at first, then a riveted shield with bands round the stock.
    if (l == 0) {
        _part(&fixed, box_mesh(Vec3(0.32f, 0.22f, 0.03f)), dark, Transform3D(eng::Basis(), Vec3(0.0f, 0.05f, 0.05f)));
    } else {
        const float w = shotgun ? 0.5f : 0.42f;
        // Back board and rivets are placed relative to this transform, so the whole shield leans
        // as one piece.
        const Transform3D shield(eng::Basis::from_euler(Vec3(-0.18f, 0.0f, 0.0f)), Vec3(0.0f, 0.06f, 0.05f));
        _part(&fixed, box_mesh(Vec3(w, 0.3f, 0.025f)), metal, shield);
        _part(&fixed, box_mesh(Vec3(w + 0.04f, 0.34f, 0.015f)), dark,
              shield * Transform3D(eng::Basis(), Vec3(0.0f, 0.0f, -0.016f)));
        for (float rx : {-1.0f, 1.0f})
            for (float ry : {-1.0f, 1.0f})
                _part(&fixed, cyl_mesh(0.014f, 0.014f, 0.012f, 6), dark,
                      shield * Transform3D(ALONG_Z, Vec3(rx * (w / 2.0f - 0.04f), ry * 0.11f, 0.015f)));
        const float bw = shotgun ? 0.18f : 0.14f;
        for (float bz : {-0.2f, 0.15f})
            _part(&fixed, box_mesh(Vec3(bw, 0.11f, 0.03f)), metal, Transform3D(eng::Basis(), Vec3(0.0f, -0.01f, bz)));
    }
    // Scope: a tube with a lens at each end on two mounts (its light is each turret's own).
    if (l == 2 && !shotgun) {
        // _rebuild_model repeats these lengths and offsets to put the scope's light in front of
        // the lens; a change here must be made there as well.
        const float slen = sniper ? 0.55f : 0.26f, rad = sniper ? 0.04f : 0.03f, z = sniper ? 0.22f : 0.12f;
        _part(&fixed, cyl_mesh(rad, rad, slen), metal, Transform3D(ALONG_Z, Vec3(0.0f, 0.15f, z)));
        for (float end : {-1.0f, 1.0f})
            _part(&fixed, cyl_mesh(rad * 0.85f, rad * 0.85f, 0.012f), kit.crystal,
                  Transform3D(ALONG_Z, Vec3(0.0f, 0.15f, z + end * (slen / 2.0f + 0.004f))));
        for (float m : {-0.3f, 0.3f})
            _part(&fixed, box_mesh(Vec3(0.02f, 0.1f, 0.02f)), metal, Transform3D(eng::Basis(), Vec3(0.0f, 0.095f, z + m * slen)));
        if (sniper) {
            const float front = stock_z + stock_len / 2.0f;
            _part(&fixed, box_mesh(Vec3(0.1f, 0.1f, 0.08f)), metal, Transform3D(eng::Basis(), Vec3(0.0f, -0.01f, front)));
            _part(&fixed, box_mesh(Vec3(0.05f, 0.05f, 0.1f)), metal,
                  Transform3D(eng::Basis::from_euler(Vec3(0.0f, 0.0f, eng::PI / 4.0f)), Vec3(0.0f, -0.08f, front)));
        }
    }
    // Parts have to be hung on fixed before this point, since the merged mesh is taken once and
    // cached.
    sh.fixed = merged(fixed);
    // The crank wheel with its handle, in the wheel's frame.
    eng::Node3D crank;
    const eng::MaterialRef crank_mat = l == 0 ? dark : metal;
    // Modelled round the origin with its axle along x, the axis about which _pose turns the wheel.
    _part(&crank, cyl_mesh(0.06f, 0.06f, 0.02f, 10), crank_mat, Transform3D(ALONG_X, Vec3(0.0f)));
    _part(&crank, box_mesh(Vec3(0.012f, 0.1f, 0.012f)), crank_mat, Transform3D(ALONG_X, Vec3(0.0f)));
    _part(&crank, cyl_mesh(0.012f, 0.012f, 0.05f, 6), dark, Transform3D(ALONG_X, Vec3(0.035f, 0.045f, 0.0f)));
    sh.crank = merged(crank);
    // Base decor from the second level: rings on the legs and a collar, then crystals round the hub.
    if (l >= 1) {
        eng::Node3D decor;
        for (int i = 0; i < 3; ++i) {
            const float a = eng::TAU * static_cast<float>(i) / 3.0f;
            // Foot and top are the same points as for the legs in _build; the rings sit on the
            // legs only while the two agree.
            const Vec3 foot(std::cos(a) * 0.42f, 0.0f, std::sin(a) * 0.42f), top(0.0f, 1.05f, 0.0f);
            const eng::Basis along = eng::Basis::looking_at(eng::safe_normalize(top - foot, Vec3(0, 1, 0)), Vec3(1, 0, 0)) *
                                     eng::Basis::from_euler(Vec3(-eng::PI / 2.0f, 0.0f, 0.0f));
            for (float t : {0.15f, 0.55f}) {
                // The leg narrows from 0.06 at the foot to 0.04 at the top, and the ring stands
                // 0.012 proud of it: 0.069 at t = 0.15 and 0.061 at t = 0.55.
                const float rad = 0.06f + (0.04f - 0.06f) * t + 0.012f;
                _part(&decor, cyl_mesh(rad, rad, 0.03f, 8), metal, Transform3D(along, foot + (top - foot) * t));
            }
        }
        _part(&decor, cyl_mesh(0.19f, 0.2f, 0.05f, 10), metal, Transform3D(eng::Basis(), Vec3(0.0f, 1.0f, 0.0f)));
        if (l == 2) {
            for (int i = 0; i < 4; ++i) {
                const float a = eng::TAU * static_cast<float>(i) / 4.0f + eng::PI / 4.0f;
                // Tall and short crystals alternate. Half the height is added to the position
                // below, so both kinds start from the same level on the hub.
                const float h = i % 2 ? 0.2f : 0.16f;
                const Vec3 out(std::cos(a), 0.0f, std::sin(a));
                // Leaning outward: tipped about the tangent.
                const eng::Basis lean = eng::Basis::looking_at(eng::safe_normalize(out * 0.35f + Vec3(0, 1, 0)), out);
                _part(&decor, cyl_mesh(0.0f, 0.03f, h, 5), kit.crystal,
                      Transform3D(lean * eng::Basis::from_euler(Vec3(-eng::PI / 2.0f, 0.0f, 0.0f)),
                                  out * 0.16f + Vec3(0.0f, 1.17f + h / 2.0f, 0.0f)));
            }
        }
        sh.decor = merged(decor);
    }
    return sh;
}

// A leg of the tripod and the hub, the same at every level.
const Turret::BaseMeshes& Turret::_base_meshes() {
    static const BaseMeshes m{PrimitiveMesh::mesh(PrimitiveMesh::cylinder(0.04f, 0.06f, 1.15f, 6)),
                              PrimitiveMesh::mesh(PrimitiveMesh::cylinder(0.16f, 0.18f, 0.16f, 8))};
    return m;
}

// Builds what stays the same for the turret's life, then leaves the level's parts to
// _rebuild_model. Both pivots must exist before that call, because the crossbow is hung on the
// pitch pivot.
void Turret::_build() {
    const ModelKit& kit = model_kit();
    for (const auto& m : {kit.wood, kit.dark, kit.metal}) _kind_flash_mat(m);
    // Each leg its own instance of the one leg (not merged): the wood's grain lies in the leg's frame.
    const BaseMeshes& base = _base_meshes();
    for (int i = 0; i < 3; ++i) {
        const float a = eng::TAU * static_cast<float>(i) / 3.0f;
        const Vec3 foot(std::cos(a) * 0.42f, 0.0f, std::sin(a) * 0.42f), top(0.0f, 1.05f, 0.0f);
        const Vec3 mid = (foot + top) * 0.5f;
        // The cylinder stands along y, so it is tipped by a quarter turn to lie along the line
        // from foot to top.
        const eng::Basis b = eng::Basis::looking_at(eng::safe_normalize(top - foot, Vec3(0, 1, 0)), Vec3(1, 0, 0)) *
                             eng::Basis::from_euler(Vec3(-eng::PI / 2.0f, 0.0f, 0.0f));
        _part(this, base.leg, kit.wood, Transform3D(b, mid));
    }
    _part(this, base.hub, kit.dark, Transform3D(eng::Basis(), Vec3(0.0f, 1.05f, 0.0f)));
    _yaw_pivot = add<eng::Node3D>("Yaw");
    _yaw_pivot->set_position(Vec3(0.0f, 1.15f, 0.0f));
    _pitch_pivot = _yaw_pivot->add<eng::Node3D>("Pitch");
    _rebuild_model();
    _ring = add<RangeRing>();
    _ring->hide();
    _make_bar();
    _add_body(eng::Shape3D::box(Vec3(0.7f, 1.5f, 0.7f)), Vec3(0.0f, 0.75f, 0.0f));
    if (GameState* gs = GameState::get()) gs->upgraded.connect(this, [this](std::string w) { _on_upgraded(w); });
    _pose();
}

// Replaces the crossbow and the decor by those of the current level and specialisation; legs, hub,
// pivots, bar and body stay. Head angles and reload values are members, so an upgrade in
// mid-reload does not reset them.
void Turret::_rebuild_model() {
    const GameState* gs = GameState::get();
    const int l = std::clamp(gs ? gs->turret_level : 0, 0, 2);
    const std::string spec = l == 2 && gs ? gs->turret_spec : "";
    // _on_upgraded builds its key in the same way and compares the two; a different format here
    // would make each upgrade signal rebuild the model.
    _model_key = std::to_string(l) + ":" + (gs ? gs->turret_spec : "");
    // The old limb material must be taken off the flash list before _limb_mat is overwritten
    // below, while the pointer still names it.
    if (_limb_mat) _drop_kind_flash_mat(_limb_mat.get());
    if (_bow) _bow->queue_free();
    if (_decor) _decor->queue_free();
    // The entries point into the crossbow just queued for deletion, so they go before anything can
    // pose them.
    _bows.clear();
    const bool sniper = spec == "sniper", shotgun = spec == "shotgun";
    const ModelKit& kit = model_kit();
    const Shapes& sh = _shapes(l, spec);
    _limb_mat = kit.limb[static_cast<size_t>(l)];
    _kind_flash_mat(_limb_mat);

    _bow = _pitch_pivot->add<eng::Node3D>("Crossbow");
    wear(_bow, sh.fixed, "Fixed");
    for (const Shapes::BowAt& at : sh.bows) {
        Bow b;
        b.y = at.y;
        b.pivot_z = at.pivot_z;
        b.len = at.len;
        for (int k = 0; k < 2; ++k) {
            const float side = k == 0 ? 1.0f : -1.0f;
            auto* pivot = _bow->add<eng::Node3D>(k == 0 ? "LimbL" : "LimbR");
            // The same 0.06 as in limb_tip, and side +1 is the first limb in both places.
            pivot->set_position(Vec3(side * 0.06f, at.y, at.pivot_z));
            wear(pivot, sh.limb[k], "Limb");
            b.limb[k] = pivot;
            // Two halves per bow, one from each tip to the nock. The transform is only a
            // placeholder until the _pose at the end stretches them.
            b.string[k] = _part(_bow, kit.string_piece, l == 2 ? kit.glowing_string : kit.string, Transform3D(), false);
        }
        _bows.push_back(b);
    }
    if (l == 2 && !shotgun) {
        // The light sits 0.02 beyond the front end of the tube: at z = 0.515 for the sniper and
        // 0.27 for the plain third level.
        const float len = sniper ? 0.55f : 0.26f, z = sniper ? 0.22f : 0.12f;
        cyan_light(_bow, Vec3(0.0f, 0.15f, z + len / 2.0f + 0.02f), sniper ? 0.5f : 0.35f, 1.4f);
    }
    // The crank wheel at the back; it turns as the string is wound.
    _crank = _bow->add<eng::Node3D>("Crank");
    _crank->set_position(Vec3(shotgun ? 0.105f : 0.085f, -0.01f, -0.25f));
    wear(_crank, sh.crank, "Wheel");
    // The loaded bolts along the stock: the side ones only for a volley.
    _loaded = _bow->add<eng::Node3D>("Loaded");
    for (int i = 0; i < 3; ++i) {
        // The middle bolt comes first, so stopping here leaves just that one for a turret that
        // shoots a single bolt.
        if (i > 0 && stats().bolts <= 1) break;
        auto* mi = _loaded->add<eng::MeshInstance3D>();
        mi->mesh = Bolt::bolt_mesh();
        const float x = i == 0 ? 0.0f : (i == 1 ? -0.05f : 0.05f);
        const float yaw = i == 0 ? 0.0f : (i == 1 ? 0.06f : -0.06f);
        mi->set_transform(Transform3D(eng::Basis::from_euler(Vec3(0.0f, eng::PI + yaw, 0.0f)), Vec3(x, 0.0f, 0.0f)));
    }
    _decor = add<eng::Node3D>("Decor");
    if (sh.decor) wear(_decor, sh.decor, "Rings");
    if (l == 2) cyan_light(_decor, Vec3(0.0f, 1.15f, 0.0f), 0.4f, 2.2f);
    _redress_kind_flash();
    _pose();
}

namespace {

const float BAR_W = 0.9f, BAR_H = 0.11f;

// Without a depth test the bar shows through the model, and distance no longer orders its pieces.
// The priority does that instead: border 2, back 3, fills 4.
std::shared_ptr<eng::StandardMaterial> bar_mat(const Color& c, int priority) {
    auto m = eng::StandardMaterial::create(c);
    m->unshaded = true;
    m->transparency = eng::Transparency::ALPHA;
    m->no_depth_test = true;
    m->cast_shadows = false;
    m->cull = eng::CullMode::DISABLED;
    m->render_priority = priority;
    return m;
}

// The shared pieces: a unit quad whose left edge is its origin, and the fixed colours.
struct BarKit {
    eng::MeshRef quad = PrimitiveMesh::mesh([] {
        eng::SurfaceArrays a = PrimitiveMesh::quad(eng::Vec2(1.0f, 1.0f));
        // Moves the quad from -0.5..0.5 to 0..1 on x, so scaling a fill shortens it from the right
        // and leaves its left edge in place.
        for (Vec3& p : a.positions) p.x += 0.5f;
        return a;
    }());
    std::shared_ptr<eng::StandardMaterial> border = bar_mat(Color(0.0f, 0.0f, 0.0f, 0.85f), 2);
    std::shared_ptr<eng::StandardMaterial> back = bar_mat(Color(0.05f, 0.07f, 0.1f, 0.7f), 3);
    std::shared_ptr<eng::StandardMaterial> loading = bar_mat(Color(0.35f, 0.7f, 1.0f, 0.95f), 4);
    std::shared_ptr<eng::StandardMaterial> ready = bar_mat(Color(1.0f, 0.85f, 0.35f, 0.95f), 4);
};

const BarKit& bar_kit() {
    static const BarKit k;
    return k;
}

}  // namespace

void Turret::_make_bar() {
    const BarKit& k = bar_kit();
    _bar = add<eng::Node3D>("Bar");
    _bar->set_position(Vec3(0.0f, 1.95f, 0.0f));
    auto piece = [&](eng::Node3D* parent, const std::shared_ptr<eng::StandardMaterial>& m, float x, float y, float w, float h) {
        auto* mi = _part(parent, k.quad, m, Transform3D(eng::Basis::from_scale(Vec3(w, h, 1.0f)), Vec3(x, y, 0.0f)), false);
        return mi;
    };
    // The border is 2 per cent of the width and 12 per cent of the height, leaving an inner area
    // of 0.864 by 0.0836. The reload strip takes 62 per cent of that height and the hit points get
    // the rest below it.
    const float bx = BAR_W * 0.02f, by = BAR_H * 0.12f;
    piece(_bar, k.border, -BAR_W / 2.0f, 0.0f, BAR_W, BAR_H);
    const float iw = BAR_W - 2.0f * bx, ih = BAR_H - 2.0f * by, x0 = -BAR_W / 2.0f + bx;
    const float reload_h = ih * 0.62f, hp_h = ih - reload_h;
    piece(_bar, k.back, x0, (ih - reload_h) / 2.0f, iw, reload_h);
    piece(_bar, k.back, x0, -(ih - hp_h) / 2.0f, iw, hp_h);
    // Each fill hangs on its own node at the left edge, and _update_bar scales that node; the
    // fill's own transform already holds its full size.
    _bar_reload = _bar->add<eng::Node3D>("Reload");
    _bar_reload->set_position(Vec3(x0, (ih - reload_h) / 2.0f, 0.0f));
    _bar_reload_mi = piece(_bar_reload, k.ready, 0.0f, 0.0f, iw, reload_h);
    _bar_hp = _bar->add<eng::Node3D>("Hp");
    _bar_hp->set_position(Vec3(x0, -(ih - hp_h) / 2.0f, 0.0f));
    // The hit-point colour changes with the damage, so this material belongs to the one turret and
    // does not come from the shared kit.
    _bar_hp_mat = bar_mat(Color(0.45f, 0.85f, 0.35f, 0.95f), 4);
    piece(_bar_hp, _bar_hp_mat, 0.0f, 0.0f, iw, hp_h);
    _bar->hide();
}

void Turret::_update_bar() {
    if (auto w = eng::World3D::of(this))
        if (const eng::Camera3D* cam = w->get_camera()) {
            // Turns the bar to the camera through its global transform, so the turret's own
            // rotation does not matter. A camera at the same point gives no direction and leaves
            // the bar as it is.
            const Vec3 at = _bar->get_global_position();
            const Vec3 to = cam->get_global_position();
            if (glm::length(to - at) > 1e-3f) _bar->set_global_transform(Transform3D(eng::Basis::looking_at(at - to), at));
        }
    const double p = reload_progress();
    // The floor of 0.001 keeps an empty bar from being scaled to zero, which would leave a
    // transform that cannot be inverted.
    _bar_reload->set_scale(Vec3(static_cast<float>(std::max(p, 0.001)), 1.0f, 1.0f));
    _bar_reload_mi->material_override = _reloading ? bar_kit().loading : bar_kit().ready;
    const double h = hp_ratio();
    _bar_hp->set_scale(Vec3(static_cast<float>(std::max(h, 0.001)), 1.0f, 1.0f));
    // Fully green from three quarters of the hit points upwards and fully red from one quarter
    // down; at one half g is 0.5, an even mix.
    const float g = static_cast<float>(std::clamp((h - 0.25) * 2.0, 0.0, 1.0));
    _bar_hp_mat->albedo_color = Color(0.9f + (0.45f - 0.9f) * g, 0.25f + (0.85f - 0.25f) * g, 0.2f + (0.35f - 0.2f) * g, 0.95f);
}

void Turret::_on_upgraded(const std::string& what) {
    if (what != "turret" || _dead) return;
    const GameState* gs = GameState::get();
    const int l = std::clamp(gs ? gs->turret_level : 0, 0, 2);
    const std::string key = std::to_string(l) + ":" + (gs ? gs->turret_spec : "");
    // A signal that changes neither level nor specialisation keeps the model and skips the bounce
    // and the debris.
    if (key == _model_key) {
        if (_limb_mat) _limb_mat->albedo_color = stats().tint;
        return;
    }
    _rebuild_model();
    _pose();
    // Starts out of shape and lets the tween spring back to normal size, so the new model seems to
    // pop up.
    set_scale(Vec3(0.9f, 1.12f, 0.9f));
    create_tween()
        ->tween_property(static_cast<eng::Node3D*>(this), &eng::Node3D::get_scale, &eng::Node3D::set_scale, Vec3(1.0f), 0.35)
        .set_trans(eng::Trans::ELASTIC)
        .set_ease(eng::Ease::OUT);
    debris(get_global_position() + Vec3(0.0f, 1.2f, 0.0f), 18, stats().tint.lightened(0.3f));
}

// Borrows the damage flash for repairs: the flash materials turn green, and a quarter of a second
// later the timer gives them their red back for the next hit.
void Turret::repair_fx() {
    _say("build", 0.0f);
    for (auto& m : _flash_mats) m->emission = Color(0.4f, 1.0f, 0.45f);
    _set_flash(0.8);
    // The turret may be gone when the timer fires, so the callback holds a handle and checks it.
    eng::Handle<Turret> self(this);
    if (eng::SceneTree* t = get_tree())
        t->create_timer(0.25)->timeout.connect(this, [self] {
            if (Turret* tu = self.get())
                for (auto& m : tu->_flash_mats) m->emission = FLASH_RED;
        });
    auto tw = create_tween();
    tw->tween_property(static_cast<eng::Node3D*>(this), &eng::Node3D::get_scale, &eng::Node3D::set_scale, Vec3(1.06f, 0.94f, 1.06f), 0.06);
    tw->tween_property(static_cast<eng::Node3D*>(this), &eng::Node3D::get_scale, &eng::Node3D::set_scale, Vec3(1.0f), 0.2)
        .set_trans(eng::Trans::BACK)
        .set_ease(eng::Ease::OUT);
}

// Repairs for the player at this peer and returns whether it worked, with a text and its colour.
// The wood is spent after the checks, so a dead or whole turret costs nothing; one missing half a
// point or less counts as whole.
Turret::RepairResult Turret::axe_repair() {
    if (_dead) return {false, "", Color(1, 1, 1)};
    if (hp >= max_hp - 0.5) return {false, "Турель цела", Color(0.85f, 0.9f, 0.95f)};
    GameState* gs = GameState::get();
    if (!gs) return {false, "", Color(1, 1, 1)};
    const bool builder = gs->role == "builder";
    const Cost cost = repair_cost(gs->role);
    const double frac = builder ? 0.5 : REPAIR_FRAC;
    const int wood = cost.get("wood");
    if (!gs->spend(cost)) return {false, fmt_num("Нужно %.0f дерева", wood), Color(1.0f, 0.55f, 0.45f)};
    gs->stat_add("repairs");
    NetLink* net = NetLink::get();
    double gain = 0.0;
    if (net && net->is_client()) {
        // The client adds the gain at once, limited to what is missing: a builder's 0.5 of 90 is
        // 45, but a turret at 60 gets 30. The host receives the fraction and the price paid.
        gain = std::min(max_hp * frac, max_hp - hp);
        hp += gain;
        net->to_host(msg::TURRET_REPAIR, {{"id", net_id}, {"fraction", frac}, {"paid", cost.to_variant()}});
        // The repair effect plays when the host's "srep" comes back.
    } else {
        const double before = hp;
        repair(frac);
        // Taken as a difference, so the text shows the points really added.
        gain = hp - before;
        repair_fx();
        if (net && net->active && net_id > 0) {
            net->to_all(msg::STRUCT_REPAIRED, {{"id", net_id}});
            // The members' copies take the new hit points now, not at the next second's report.
            if (ReplicationLink* r = ReplicationLink::live()) r->send_structures();
        }
    }
    return {true, fmt_num("+%.0f  починка ", std::round(gain)) + fmt_num("(−%.0f дерева)", wood), Color(0.55f, 1.0f, 0.55f)};
}

// Carries out a repair without charging anything. False tells the caller that nothing was
// repaired, by the same half-point rule as in axe_repair.
bool Turret::host_repair(double frac) {
    if (_dead || hp >= max_hp - 0.5) return false;
    repair(frac);
    repair_fx();
    return true;
}

void Turret::web_up(double sec) {
    if (_dead || !(sec > 0.0)) return;
    const bool was = _web > 0.0;
    // A new web can lengthen the time but never shorten it: 5 s on top of 3 left gives 5, while 5
    // s on top of 8 left stays at 8.
    _web = std::max(_web, sec);
    if (!_cocoon) {
        _cocoon = add<eng::Node3D>("Cocoon");
        _cocoon->set_position(Vec3(0.0f, 1.15f, 0.0f));
        auto shell = eng::StandardMaterial::create(Color(0.94f, 0.94f, 0.97f, 0.6f));
        shell->transparency = eng::Transparency::ALPHA;
        shell->cull = eng::CullMode::DISABLED;
        shell->cast_shadows = false;
        _part(_cocoon, PrimitiveMesh::mesh(PrimitiveMesh::sphere(0.75f, 1.7f, 14, 8)), shell, Transform3D(), false);
        auto ring = eng::StandardMaterial::create(Color(1.0f, 1.0f, 1.0f, 0.85f));
        ring->transparency = eng::Transparency::ALPHA;
        ring->cast_shadows = false;
        for (int i = 0; i < 4; ++i) {
            // Each ring is 5 per cent larger than the one before and turned differently, so they
            // wind round the shell and do not coincide.
            const float s = std::pow(1.05f, static_cast<float>(i));
            _part(_cocoon, PrimitiveMesh::mesh(PrimitiveMesh::torus(0.72f, 0.78f, 20, 4)), ring,
                  Transform3D(eng::Basis::from_euler(Vec3(0.5f * i, 0.8f * i, 0.3f * i)) * eng::Basis::from_scale(Vec3(s)), Vec3(0.0f)), false);
        }
        _cocoon->hide();
    }
    // Webbing a turret that already stands in a full cocoon only extends the time; the growth and
    // the floating text are not repeated.
    if (!was || !_cocoon->is_visible() || _cocoon->get_scale().x < 0.5f) {
        _cocoon->show();
        _cocoon->set_scale(Vec3(0.2f));
        _cocoon->create_tween()
            ->tween_property(_cocoon, &eng::Node3D::get_scale, &eng::Node3D::set_scale, Vec3(1.0f), 0.3)
            .set_trans(eng::Trans::BACK)
            .set_ease(eng::Ease::OUT);
        FloatText3D::spawn(get_global_position() + Vec3(0.0f, 2.3f, 0.0f), "Турель в паутине! Ударь, чтобы освободить", Color(0.9f, 0.9f, 1.0f), 1.0f);
    }
}

// Frees the turret at once, since _process looks only at _web, while the cocoon still flattens for
// a quarter of a second. It is then hidden and kept for the next web. Sound and text are for a
// player's blow, not for a web that ran out.
void Turret::clear_web(bool by_player) {
    _web = 0.0;
    if (_cocoon && _cocoon->is_visible()) {
        eng::Node3D* c = _cocoon;
        auto tw = c->create_tween();
        tw->tween_property(c, &eng::Node3D::get_scale, &eng::Node3D::set_scale, Vec3(1.3f, 0.05f, 1.3f), 0.25);
        eng::Handle<eng::Node3D> h(c);
        tw->tween_callback([h] {
            if (eng::Node3D* n = h.get()) n->hide();
        });
    }
    if (by_player) {
        _say("build", -4.0f);
        FloatText3D::spawn(get_global_position() + Vec3(0.0f, 2.0f, 0.0f), "Паутина сорвана", Color(0.85f, 0.95f, 1.0f), 0.9f);
    }
}

// The striking player sees the web go without waiting for an answer. A client reports it to the
// host, a host tells the others, and a solo game sends nothing.
void Turret::player_unweb() {
    NetLink* net = NetLink::get();
    if (net && net->is_client())
        net->to_host(msg::WEB_CLEAR, {{"id", net_id}});
    else if (net && net->active && net_id > 0)
        net->to_all(msg::WEB_CLEARED, {{"id", net_id}});
    clear_web(true);
}

// Only stores the goal; _process on a client moves the head there by degrees.
void Turret::net_aim(double yaw, double pitch) {
    _net_yaw = yaw;
    _net_pitch = pitch;
}

void Turret::net_fire(double yaw, double pitch, const std::vector<Shot>& shots) {
    if (_dead) return;
    // The head jumps to the host's angles, and the stored goal is set with it; otherwise the
    // easing would pull the head back to an older aim right after the shot.
    _head_yaw = _net_yaw = yaw;
    _head_pitch = _net_pitch = pitch;
    const Stats s = stats();
    for (const Shot& sh : shots) _make_bolt(sh, s, true);
    _shot_fx(s);
    // A client's cooldown does not lead to a shot; it is set so that the reload animation and the
    // bar run as on the host.
    _cooldown = s.reload;
}

void Turret::destroy() {
    // The ring and bar disappear here and not only at the next _process, before the base class
    // begins the destruction.
    if (_ring) _ring->hide();
    if (_bar) _bar->hide();
    Structure::destroy();
}

}  // namespace game
