// PlayerFP's swings: charging, the swing motion, what the blow strikes when it lands, and digging.
#include <algorithm>
#include <cmath>

#include "engine/core/rng.h"
#include "engine/input/input.h"
#include "engine/physics/ray_cast3d.h"
#include "engine/render/camera3d.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/tween.h"
#include "game/build/torch.h"
#include "game/build/turret.h"
#include "game/creatures/enemy.h"
#include "game/creatures/spider_nest.h"
#include "game/creatures/spider_web.h"
#include "game/creatures/firefly.h"
#include "game/creatures/shadow_wraith.h"
#include "game/core/net_link.h"
#include "game/core/services.h"
#include "game/core/game_state.h"
#include "game/core/settings.h"
#include "game/visual/burst.h"
#include "game/gather/forage.h"
#include "game/gather/log3d.h"
#include "game/gather/rock3d.h"
#include "game/gather/tree3d.h"
#include "game/player/player_fp.h"
#include "game/sound/sfx.h"
#include "game/visual/float_text_3d.h"

namespace game {

using eng::Color;
using eng::Vec3;

namespace {

constexpr float DEG = eng::PI / 180.0f;
// The pose code writes angles in degrees, while the rest constants it adds them to are in radians,
// so every angle goes through here before the sum.
Vec3 deg(float x, float y, float z) { return Vec3(x, y, z) * DEG; }

// Lookup table for dig_refusal: a material with no row can be dug, so a new undiggable material
// needs a row here. The colour serves the floating text, and for "water", which has no text, it
// tints the splash of chips in _dig.
const PlayerFP::DigRefusal REFUSALS[] = {
    {"deep", "stone", -8.0f, "Глубже не прокопать", Color(0.9f, 0.9f, 0.9f)},
    {"rock", "stone", -8.0f, "Мешает валун — разбей киркой (3)", Color(0.85f, 0.9f, 0.95f)},
    {"camp", "stone", -10.0f, "У костра копать нельзя", Color(1.0f, 0.55f, 0.5f)},
    {"filling", "dig", -12.0f, "Яма засыпается…", Color(0.9f, 0.8f, 0.6f)},
    {"crag", "stone", -8.0f, "Скала — не прокопать", Color(0.85f, 0.9f, 0.95f)},
    {"roots", "chop2", -10.0f, "Мешают корни", Color(0.9f, 0.8f, 0.6f)},
    {"water", "dig", -10.0f, nullptr, Color(0.75f, 0.85f, 0.95f)},
};

// Wind-up and strike poses of the tool pivot, in radians.
struct Poses {
    Vec3 windup, strike;
};
// The shovel poses and both wide poses are offsets from the rest pose, but the plain and charged
// strokes of the axe and pick are absolute angles, so changing AXE_REST leaves those two as they
// are. A wide axe swing turns from -72° to 78° about y, a 150° sweep; a plain one pitches from 22°
// to -95°.
Poses poses_of(int tool, bool charged, bool wide) {
    if (tool == 1) {
        const Vec3 r = PlayerFP::SHOVEL_REST;
        if (wide) return {r + deg(0, -65, 15), r + deg(-8, 75, -22)};
        return {r + deg(22, 0, 0), r + deg(-16, 6, 0)};
    }
    const Vec3 r = PlayerFP::AXE_REST;
    if (wide) return {r + deg(5, -72, 18), r + deg(-10, 78, -30)};
    return {deg(22, -20, 8), charged ? deg(-100, 10, -25) : deg(-95, 10, -25)};
}

// One motion of the tool pivot: a turn and a move together.
void tween_pose(eng::Tween& tw, eng::Node3D* pivot, const Vec3& rot, const Vec3& pos, double time, eng::Trans tr,
                eng::Ease ea) {
    // The turn is queued as a new step and parallel() joins the move to it. Without that, the
    // pivot would finish turning before it began to move, and each phase would last twice its
    // time.
    tw.tween_property(pivot, &eng::Node3D::get_rotation, &eng::Node3D::set_rotation, rot, time).set_trans(tr).set_ease(ea);
    tw.parallel()
        .tween_property(pivot, &eng::Node3D::get_position, &eng::Node3D::set_position, pos, time)
        .set_trans(tr)
        .set_ease(ea);
}

}  // namespace

// ---- rules ----

const PlayerFP::DigRefusal* PlayerFP::dig_refusal(const std::string& material) {
    for (const DigRefusal& r : REFUSALS)
        if (material == r.material) return &r;
    return nullptr;
}

double PlayerFP::creature_damage(int tool, int level, bool golem, const std::string& role, double dmg_mult,
                                 double whet_mult) {
    // Clamping comes before the conversion to size_t, as a negative level would otherwise wrap to
    // a huge index.
    const size_t lv = static_cast<size_t>(std::clamp(level, 0, 3));
    double d = 0.0;
    if (tool == 0)
        d = AXES[lv].damage;
    else if (tool == 2)
        d = PICKS[lv].combat * (golem ? 2.0 : 1.0);
    else
        d = std::max(0.5 * SHOVELS[lv].speed, 0.5);
    // The role bonus applies on top of any tool. A pick with combat 3 against a golem gives 3 * 2
    // = 6, and 7.2 in a hunter's hands. A shovel of speed 0.8 would give 0.4 and is raised to the
    // 0.5 floor before the bonus.
    if (role == "hunter") d *= 1.2;
    return d * dmg_mult * whet_mult;
}

// ---- the attack step ----

bool PlayerFP::_can_attack() const {
    // _charging is deliberately absent from the test, because _attack_step asks again during a
    // charge and cancels it on a false answer. _swinging blocks new blows until the last callback
    // of the swing clears it.
    const GameState* gs = GameState::get();
    return gs && !_dead && !gs->building && !_swinging && !_switching && gs->aim_ok();
}

// What is under the aim decides how the button works. On a tree, a rock or diggable ground,
// holding it repeats plain swings. Elsewhere a fresh press starts a charge: letting go early gives
// a plain swing, and holding for CHARGE_TIME gives the charged one without waiting for the
// release.
void PlayerFP::_attack_step(double delta) {
    eng::Input& in = eng::Input::get();
    const GameState* gs = GameState::get();
    const bool menu = gs && gs->menu_open;
    bool held = !menu && in.is_action_pressed("attack");
    bool fresh = !menu && in.is_action_just_pressed("attack");
    // Unlike held and fresh, the release is read even with a menu open or a spent click, so that
    // letting go there still clears the charged latch.
    const bool released = in.is_action_just_released("attack");
    if (_held_click) {
        // a click that captured the mouse or placed a building does nothing until it is let go
        if (in.is_action_pressed("attack")) held = fresh = false;
        else _held_click = false;
    }
    const bool possible = _can_attack();
    // 2.
    if (held && possible && !_charging && !_charged_latch) {
        // This branch needs only a held button, so the next swing starts in the first step after
        // the previous one ends. The latch in the condition above keeps a button still held after
        // a charged blow from starting another swing.
        if (aim_tree.get() || aim_rock.get() || !aim_dig.empty())
            _swing(false);
        else if (fresh)
            _begin_charge();
    }
    // 3.
    if (_charging) {
        if (!_can_attack()) {
            _cancel_charge();
        } else {
            // A charge begun earlier in this same step already gains its first delta here. At 60
            // steps a second the 0.7 s fill in about 42 steps. The full charge is tested before
            // the release, so letting go in the very step that fills it still gives the charged
            // blow.
            _charge_time += delta;
            if (_charge_time >= CHARGE_TIME) {
                _charging = false;
                _charged_latch = true;
                _swing(true);
            } else if (released) {
                _charging = false;
                _swing(false);
            }
        }
    }
    // 4.
    if (released) _charged_latch = false;
}

void PlayerFP::_begin_charge() {
    const GameState* gs = GameState::get();
    const int tool = gs ? gs->tool : 0;
    // The state is set before the pivot is looked up: a missing pivot costs the charge its motion,
    // not its effect.
    _charging = true;
    _charge_time = 0.0;
    // A return motion left by _cancel_charge may still be running on the same pivot, and two
    // tweens would fight over its pose.
    if (_charge_tween) _charge_tween->kill();
    eng::Node3D* pivot = tool_pivot(tool);
    if (!pivot) return;
    _charge_tween = create_tween();
    _charge_tween->set_parallel(true);
    _charge_tween
        ->tween_property(pivot, &eng::Node3D::get_rotation, &eng::Node3D::set_rotation,
                         _pivot_rest(tool) + deg(28, -12, 8), CHARGE_TIME)
        .set_trans(eng::Trans::SINE)
        .set_ease(eng::Ease::OUT);
    _charge_tween->tween_property(pivot, &eng::Node3D::get_position, &eng::Node3D::set_position,
                                  Vec3(0.08f, 0.08f, 0.12f), CHARGE_TIME);
}

void PlayerFP::_cancel_charge() {
    // The old state is kept because it decides about the return motion. With no charge running,
    // the call only resets the timer and stops the tween, and leaves the pivot where it is.
    // _charged_latch is not touched, so it still waits for the release.
    const bool was = _charging;
    _charging = false;
    _charge_time = 0.0;
    if (_charge_tween) _charge_tween->kill();
    _charge_tween.reset();
    if (!was) return;
    const GameState* gs = GameState::get();
    const int tool = gs ? gs->tool : 0;
    eng::Node3D* pivot = tool_pivot(tool);
    if (!pivot) return;
    _charge_tween = create_tween();
    _charge_tween->set_parallel(true);
    _charge_tween->tween_property(pivot, &eng::Node3D::get_rotation, &eng::Node3D::set_rotation, _pivot_rest(tool), 0.12);
    _charge_tween->tween_property(pivot, &eng::Node3D::get_position, &eng::Node3D::set_position, Vec3(0.0f), 0.12);
}

// Plays one blow as a chain of tween steps: wind-up, whoosh and trail, strike, then a callback
// that lands the blow through _impact and builds the rest of the motion from its result. Nothing
// is struck at the time of the call.
void PlayerFP::_swing(bool charged) {
    GameState* gs = GameState::get();
    if (!gs) return;
    _swinging = true;
    if (ReplicationLink* r = ReplicationLink::live()) r->local_swing(charged);
    _charge_time = 0.0;
    if (_charge_tween) _charge_tween->kill();
    _charge_tween.reset();
    // The limit of MAX_DIG_STEPS is per swing, so the count restarts here, while dig_progress
    // carries over.
    _dig_steps = 0;

    const int tool = std::clamp(gs->tool, 0, 2);
    // Two counted hits make the next swing wide. With hits at 10.0 and 10.8 the window runs to
    // 12.15, so a swing begun at 12.0 is wide. The choice is made once and captured by the
    // callbacks, so the window may run out before the blow lands.
    const bool wide = !charged && _combo_hits >= 2 && GameState::now() <= _combo_until;
    // All phases are fractions of this time. An axe of speed 1 has t = 0.55 s: wind-up 0.4t and
    // strike 0.18t land the blow after about 0.32 s. A charged one lands after 0.27t, about 0.15
    // s, since the charge has already drawn the tool back.
    const double t = tool == 1 ? SWING_TIME * 1.1 / gs->shovel().speed
                               : SWING_TIME / (tool == 0 ? gs->axe().speed : gs->pick().speed);
    const Poses p = poses_of(tool, charged, wide);
    eng::Node3D* pivot = tool_pivot(tool);
    if (!pivot) {
        // No tween will run to clear the flag, so it is undone here; left set, it would block
        // every later attack.
        _swinging = false;
        return;
    }
    const bool shovel = tool == 1;
    const bool loud = charged || wide;
    // The callbacks run later, when the player or the pivot may be gone, so they hold handles and
    // test them instead of capturing plain pointers.
    eng::Handle<PlayerFP> self(this);
    eng::Handle<eng::Node3D> piv(pivot);

    if (_swing_tween) _swing_tween->kill();
    auto tw = create_tween();
    _swing_tween = tw;
    auto move = [&tw, pivot](const Vec3& rot, const Vec3& pos, double time, eng::Trans tr, eng::Ease ea) {
        tween_pose(*tw, pivot, rot, pos, time, tr, ea);
    };
    // wind-up
    if (shovel)
        move(p.windup, Vec3(0.0f, 0.08f, 0.14f), t * (charged ? 0.12 : 0.38), eng::Trans::SINE, eng::Ease::OUT);
    else
        move(p.windup, Vec3(0.08f, 0.0f, -0.02f), t * (charged ? 0.12 : 0.4), eng::Trans::SINE, eng::Ease::OUT);
    tw->tween_callback([shovel, loud] {
        if (!shovel)
            _sfx("whoosh", loud ? -3.0f : -8.0f, 0.15f);
        else if (loud)
            _sfx("whoosh", -4.0f, 0.15f);
    });
    // The trail starts after the wind-up, so it follows only the strike and what comes after,
    // until _trail_stop.
    tw->tween_callback([self, loud] {
        if (PlayerFP* pl = self.get()) pl->_trail_start(loud);
    });
    // strike
    if (shovel)
        move(p.strike, Vec3(-0.04f, -0.1f, -0.3f), t * 0.16, eng::Trans::QUAD, eng::Ease::IN);
    else
        move(p.strike, Vec3(-0.12f, -0.05f, -0.2f), t * (charged ? 0.15 : 0.18), eng::Trans::QUAD, eng::Ease::IN);
    tw->tween_callback([self, piv, charged, wide, shovel, p, t, tool] {
        PlayerFP* pl = self.get();
        eng::Node3D* pv = piv.get();
        if (!pl || !pv) return;
        bool contact = false;
        pl->_impact(charged, wide, contact);
        // the rest of the motion depends on what the blow met
        auto rest = pl->create_tween();
        // The stored tween is replaced, so that killing _swing_tween stops the motion now running
        // and not the finished first half.
        pl->_swing_tween = rest;
        auto mv = [&rest, pv](const Vec3& rot, const Vec3& pos, double time, eng::Trans tr, eng::Ease ea) {
            tween_pose(*rest, pv, rot, pos, time, tr, ea);
        };
        // On contact the tool springs back by 12° (18° if charged) against the stroke and pauses
        // for 0.04t; on a miss it carries on a little past the strike pose.
        if (contact) {
            mv(p.strike + deg(charged ? 18.0f : 12.0f, 0, 0), Vec3(0.03f, 0.04f, charged ? 0.1f : 0.07f), t * 0.09,
               eng::Trans::BACK, eng::Ease::OUT);
            rest->tween_interval(t * 0.04);
        } else {
            mv(p.strike + (shovel ? deg(-8, 0, 0) : deg(-14, 6, -6)), Vec3(-0.15f, -0.09f, -0.24f), t * 0.12,
               eng::Trans::SINE, eng::Ease::OUT);
        }
        rest->tween_callback([self] {
            if (PlayerFP* q = self.get()) q->_trail_stop();
        });
        const Vec3 r = pl->_pivot_rest(tool);
        if (shovel) {
            mv(r + deg(10, 0, -8), Vec3(0.02f, 0.02f, -0.1f), t * 0.2, eng::Trans::SINE, eng::Ease::IN_OUT);
            mv(r, Vec3(0.0f), t * 0.25, eng::Trans::SINE, eng::Ease::OUT);
        } else {
            mv(r, Vec3(0.0f), t * 0.32, eng::Trans::SINE, eng::Ease::OUT);
        }
        // This callback is what allows the next attack. Code that kills the tween before it gets
        // here has to clear _swinging itself.
        rest->tween_callback([self] {
            if (PlayerFP* q = self.get()) q->_swinging = false;
        });
    });
}

// ---- impact ----

// ---- creatures ----

const char* PlayerFP::strike_sound(const Enemy* e) {
    if (!e) return "weapon_shell";
    if (e->prey_kind() == TurretPrey::GOLEM) return "weapon_stone";
    if (dynamic_cast<const ShadowWraith*>(e) || dynamic_cast<const Firefly*>(e)) return "weapon_air";
    return "weapon_shell";
}

int PlayerFP::_strike_creature(Enemy* e, const Vec3& point, double factor, double kb, bool crits) {
    GameState* gs = GameState::get();
    if (!gs || !e || !e->is_alive() || !e->is_targetable()) return 0;
    const int tool = gs->tool;
    double dmg = creature_damage(tool,
                                 gs->level_of(tool == 0   ? "axe"
                                              : tool == 1 ? "shovel"
                                                          : "pick"),
                                 e->prey_kind() == TurretPrey::GOLEM, gs->role, gs->dmg_mult, gs->whet_mult());
    // Kept for _creature_feedback, which plays one sound per blow. After a sweep over several
    // creatures it is the sound of the last one struck.
    _struck_sound = strike_sound(e);
    const bool crit = crits && eng::Rng::global().randf() < CRIT_CHANCE;
    if (crit) dmg *= 2.0;
    dmg *= factor;
    // The statistic counts at most the health left, so it has to be taken before the hit. A blow
    // of 10, critical and charged, deals 10 * 2 * 2.5 = 50, but on a creature with 12 hp it adds
    // 12.
    gs->stat_add("dmg", std::min(dmg, e->hp));
    e->hit(dmg, get_global_position(), point, kb, crit);
    // Only the shovel stuns, and only a survivor; factor is above 1 just for a charged blow, which
    // stuns longer.
    if (tool == 1 && e->is_alive()) e->stun(factor > 1.0 ? 1.4 : 1.0);
    return crit ? 2 : 1;
}

void PlayerFP::_creature_feedback(int result, bool heavy) {
    GameState* gs = GameState::get();
    if (result == 0 || !gs) return;
    const int tool = gs->tool;
    const int lv = gs->level_of(tool == 0 ? "axe" : tool == 1 ? "shovel" : "pick");
    if (Sfx* sfx = Sfx::get()) {
        // Each tier sounds louder and lower. A heavy blow at tier 2 plays at -7 + 4 + 3 = 0 dB
        // with 1.12 - 0.16 - 0.1 = 0.86 as the last argument.
        sfx->play(_struck_sound, static_cast<float>(-7 + 2 * lv + (heavy ? 3 : 0)), 0.04f,
                  static_cast<float>(1.12 - 0.08 * lv - (heavy ? 0.1 : 0.0)));
        if (result == 2)
            sfx->play("critical", 0.0f, 0.03f);
        else if (heavy)
            sfx->play("weapon_heavy", -1.0f, 0.03f);
    }
    Settings* s = Settings::get();
    NetLink* net = NetLink::get();
    if ((!net || !net->active) && s && s->get_v("hit_stop").as_bool(true))
        gs->hit_stop(heavy ? 0.09 : result == 2 ? 0.07 : 0.05);
    // Heavy is tested before critical, so a charged critical shakes like any heavy blow.
    shake(heavy ? 0.55f : result == 2 ? 0.4f : 0.3f);
    _recoil = heavy ? 1.0f : 0.75f;
}

Enemy* PlayerFP::_assist_target() const {
    eng::SceneTree* tree = get_tree();
    if (!tree || !_camera) return nullptr;
    const Vec3 eye = _camera->get_global_position();
    const Vec3 fwd = -_camera->get_global_basis().z();
    Enemy* best = nullptr;
    float best_d = 0.0f;
    for (eng::Node* n : tree->get_nodes_in_group("enemies")) {
        auto* e = dynamic_cast<Enemy*>(n);
        if (!e || !e->is_targetable()) continue;
        const Vec3 v = e->get_global_position() + Vec3(0.0f, e->aim_height(), 0.0f) - eye;
        const float d = glm::length(v);
        // The lower bound keeps the division below away from zero.
        if (d > REACH + 0.4f || d < 1e-4f) continue;
        // A cosine of 0.88 is a cone of about 28° around the view. Among the creatures inside it
        // the nearest wins, not the best centred. Obstacles are not considered here; _impact
        // compares the distance with what the ray met.
        if (glm::dot(v / d, fwd) <= 0.88f) continue;
        if (!best || d < best_d) {
            best = e;
            best_d = d;
        }
    }
    return best;
}

bool PlayerFP::_sweep() {
    eng::SceneTree* tree = get_tree();
    if (!tree || !_camera) return false;
    Vec3 fwd = -_camera->get_global_basis().z();
    fwd.y = 0.0f;
    // Looking straight up or down leaves no horizontal heading to sweep along, so the swing falls
    // back to an ordinary blow.
    if (glm::length(fwd) < 1e-4f) return false;
    fwd = glm::normalize(fwd);
    const Vec3 me = get_global_position();
    int best = 0;
    // The creatures are gathered first, so the group is no longer being walked when the blows
    // land.
    std::vector<Enemy*> all;
    for (eng::Node* n : tree->get_nodes_in_group("enemies"))
        if (auto* e = dynamic_cast<Enemy*>(n)) all.push_back(e);
    for (Enemy* e : all) {
        if (!e->is_targetable()) continue;
        Vec3 d = e->get_global_position() - me;
        d.y = 0.0f;
        const float l = glm::length(d);
        // Height is ignored. The arc reaches 3.2 + 0.6 = 3.8 units and, with a cosine of 0.2,
        // about 78° to each side. One critical among the struck is enough to make the shared
        // feedback critical.
        if (l < 0.01f || l > REACH + 0.6f || glm::dot(d / l, fwd) < 0.2f) continue;
        best = std::max(best, _strike_creature(e, e->get_global_position() + Vec3(0.0f, e->aim_height() + 0.05f, 0.0f), 1.0, 1.6, true));
    }
    if (best == 0) return false;
    if (Sfx* sfx = Sfx::get()) sfx->play("whoosh", -3.0f, 0.06f);
    _creature_feedback(best, true);
    return true;
}

// Resolves the blow in a fixed order: webs, the wide sweep, the aim assist, then whatever the ray
// met, told apart by the collider's metadata. contact only steers the tool's rebound and is
// separate from the combo: a tree gives contact yet resets the combo, since only creature hits
// build it.
void PlayerFP::_impact(bool charged, bool wide, bool& contact) {
    contact = false;
    GameState* gs = GameState::get();
    if (!gs || !_ray) return;
    const double factor = charged ? CHARGED_DAMAGE : 1.0, kb = charged ? 2.4 : 1.0;
    // Every swing cuts the webs just ahead, whatever else it meets.
    if (SpiderWeb::count() > 0) {
        // Despite its name this is the camera's backward axis, hence the minus signs on the next
        // line. With a vertical view the flattened vector vanishes and -Z is used.
        const Vec3 fwd = _camera->get_global_basis().z();
        const Vec3 f = eng::safe_normalize(Vec3(-fwd.x, 0.0f, -fwd.z), Vec3(0.0f, 0.0f, -1.0f));
        if (SpiderWeb::cut_near(get_global_position() + f) > 0)
            FloatText3D::spawn(get_global_position() + f * 1.4f + Vec3(0.0f, 0.6f, 0.0f), "Паутина разрезана",
                               Color(0.9f, 0.92f, 1.0f), 0.8f);
    }
    // A sweep that strikes nobody does not end the blow: it goes on below as a single one, still
    // marked wide, so it resets the combo even on a hit.
    if (wide && _sweep()) {
        _combo_register(true, charged, true);
        contact = true;
        return;
    }
    // The blow lands some time after the button was pressed, so the ray is cast anew from where
    // the player looks now.
    const bool ray_hit = _ray->force_raycast_update();
    eng::CollisionObject3D* c = ray_hit ? _ray->get_collider() : nullptr;
    if (!c || !c->get_meta_as<Enemy>("enemy")) {
        // The aim assist: a creature close to the crosshair takes the blow unless something nearer stands in front.
        if (Enemy* e = _assist_target()) {
            const Vec3 eye = _camera->get_global_position();
            // With a rock met at 1.5 units and a creature at 2.5, the rock takes the blow; with
            // nothing on the ray, the creature does.
            if (!c || glm::length(e->get_global_position() - eye) < glm::length(_ray->get_collision_point() - eye)) {
                const int r = _strike_creature(e, e->get_global_position() + Vec3(0.0f, e->aim_height() + 0.05f, 0.0f), factor, kb, true);
                _creature_feedback(r, charged);
                _combo_register(r > 0, charged, wide);
                contact = r > 0;
                return;
            }
        }
    }
    if (!c) {
        _combo_register(false, charged, wide);
        return;
    }
    const Vec3 point = _ray->get_collision_point();
    const int tool = gs->tool;
    IslandLink* island = _island();
    if (auto* e = c->get_meta_as<Enemy>("enemy")) {
        const int r = _strike_creature(e, point, factor, kb, true);
        _creature_feedback(r, charged);
        _combo_register(r > 0, charged, wide);
        contact = r > 0;
        return;
    }
    if (auto* st = c->get_meta_as<Structure>("structure")) {
        // The player's tools never damage structures: they relight, free and repair them.
        if (!st->is_alive()) return;
        auto* turret = dynamic_cast<Turret*>(st);
        auto* torch = dynamic_cast<Torch*>(st);
        // The order matters: a webbed turret is freed by any tool, and only once it is free does
        // the axe repair it.
        if (turret && turret->is_webbed()) {
            turret->player_unweb();
            shake(0.15f);
        } else if (torch && torch->is_doused()) {
            torch->relight();
            FloatText3D::spawn(point + Vec3(0.0f, 0.3f, 0.0f), "Факел зажжён", Color(1.0f, 0.75f, 0.4f));
        } else if (turret && tool == 0) {
            // The sound for a refused repair is picked by comparing the returned text word for
            // word, so a new wording in Turret must be copied here or an intact turret will sound
            // like an error.
            const Turret::RepairResult r = turret->axe_repair();
            if (!r.text.empty()) FloatText3D::spawn(point + Vec3(0.0f, 0.35f, 0.0f), r.text, r.color, r.ok ? 0.9f : 0.8f);
            if (r.ok)
                shake(0.15f);
            else
                _sfx(r.text == "Турель цела" ? "wood_hit" : "error", -10.0f, 0.1f);
        } else {
            _sfx("wood_hit", -14.0f, 0.2f);
        }
    } else if (auto* nest = c->get_meta_as<SpiderNest>("nest")) {
        if (!nest->is_alive()) return;  // broken: no contact, the combo stays
        // Tools other than the axe deal a flat 1.5, which a charge raises to 3.75.
        const double dmg = (tool == 0 ? gs->axe().damage : 1.5) * factor;
        nest->hit(dmg, point);
        FloatText3D::spawn(point + Vec3(0.0f, 0.3f, 0.0f), "-" + damage_text(dmg), Color(0.92f, 0.92f, 1.0f), 0.8f);
        shake(0.2f);
    } else if (auto* rock = c->get_meta_as<Rock3D>("rock")) {
        if (!rock->is_solid()) return;  // broken: no contact, the combo stays
        if (tool == 2) {
            // The charge factor is not applied to rocks or, below, to trees: a charged swing that
            // lands on one deals the plain amount.
            rock->hit(gs->pick().rock * (gs->role == "miner" ? 1.4 : 1.0), get_global_position(), point);
            shake(0.3f);
        } else {
            _sfx("stone", -6.0f, 0.2f);
            _dust(point, Color(0.6f, 0.6f, 0.6f), 4);
            FloatText3D::spawn(point, "Нужна кирка (3)", Color(0.85f, 0.9f, 0.95f));
        }
    } else if (auto* tree = c->get_meta_as<Tree3D>("tree")) {
        if (!tree->is_choppable()) return;  // felled: no contact, the combo stays
        if (tool == 0) {
            tree->hit(gs->axe().damage * (gs->role == "lumber" ? 1.35 : 1.0), get_global_position(), point);
            shake(0.25f);
        } else {
            _sfx("chop2", -10.0f, 0.2f);
            FloatText3D::spawn(point, "Нужен топор (1)", Color(1.0f, 0.85f, 0.7f));
        }
    } else if (auto* spot = c->get_meta_as<Forage>("harvest")) {
        if (spot->hit(point)) shake(0.15f);
    } else if (c->has_meta("terrain") && island) {
        if (tool == 1 || tool == 2) {
            _dig(point);
        } else {
            _sfx("dig", -10.0f, 0.2f);
            _dust(point, Color(0.8f, 0.7f, 0.5f), 5);
        }
    } else {
        return;  // nothing the blow can act on: a miss without contact
    }
    // Reached by blows on anything but a creature, so hitting a tree or the ground between two
    // creature hits starts the combo over.
    _combo_register(false, charged, wide);
    contact = true;
}

// ---- combo ----

void PlayerFP::_combo_register(bool hit, bool charged, bool wide) {
    // A wide or charged hit resets the count as a miss does, so the cycle is plain, plain, wide
    // and then from zero again.
    if (!hit || charged || wide) {
        _combo_hits = 0;
        return;
    }
    ++_combo_hits;
    _combo_until = GameState::now() + COMBO_WINDOW;
    // Shown exactly when the second hit is counted, as that makes the next swing wide. The text is
    // placed 1.4 units ahead of the camera and a little below its centre.
    if (_combo_hits == 2 && _camera) {
        const eng::Transform3D xf = _camera->get_global_transform();
        FloatText3D::spawn(xf.origin - xf.basis.z() * 1.4f - xf.basis.y() * 0.25f, "x3 — размах!",
                           Color(1.0f, 0.82f, 0.35f), 0.55f);
    }
}

void PlayerFP::_combo_expire() {
    // _swing checks the window on its own, so this only brings the count itself back to zero for
    // those who read combo_hits().
    if (_combo_hits > 0 && GameState::now() > _combo_until) _combo_hits = 0;
}

// ---- digging ----

void PlayerFP::_dig(const Vec3& point) {
    GameState* gs = GameState::get();
    IslandLink* island = _island();
    if (!gs || !island) return;
    // A refusal returns before the progress is touched, so a blow at refused ground does not lose
    // what was gathered elsewhere.
    const std::string mat = island->dig_material(point);
    if (const DigRefusal* r = dig_refusal(mat)) {
        _sfx(r->sound, r->volume_db, 0.2f);
        if (mat == "camp") island->flash_no_dig();
        if (r->text) FloatText3D::spawn(point + Vec3(0.0f, 0.3f, 0.0f), r->text, r->color);
        if (mat == "water") _dust(point, r->color, 8);
        return;
    }
    // floor is needed for negative coordinates: x = -0.3 gives -0.4 and cell -1, while a bare cast
    // would give 0 and merge the cells on both sides of the origin.
    const eng::IVec2 key(static_cast<int>(std::floor(point.x / DIG_CELL)), static_cast<int>(std::floor(point.z / DIG_CELL)));
    // Progress belongs to one cell and one material; aiming at another cell drops the part of a
    // step already dug.
    if (key != _dig_key || mat != _dig_mat) {
        dig_progress = 0.0;
        _dig_key = key;
        _dig_mat = mat;
    }
    const ToolTier& digger = gs->digger();
    dig_progress += mat == "stone" ? digger.stone : digger.sand;
    if (mat == "stone") {
        _dust(point, Color(0.55f, 0.55f, 0.56f), 9);
        _sfx("stone", -3.0f, 0.15f);
        shake(0.2f);
    } else {
        _dust(point, mat == "peat" ? Color(0.28f, 0.2f, 0.12f) : Color(0.82f, 0.71f, 0.5f), 14);
        _sfx("dig", -2.0f, 0.15f);
        shake(0.12f);
    }
    // Whole steps, at most four a swing however fast the tool
    while (dig_progress >= 0.999 && _dig_steps < MAX_DIG_STEPS) {
        // The 0.999 threshold absorbs rounding: ten swings of 0.1 add up to just under 1. A rate
        // of 2.5 digs two steps and keeps 0.5 for the next swing; a rate of 5.5 stops at four
        // steps, 1.28 units deep, and carries 1.5 over.
        dig_progress -= 1.0;
        ++_dig_steps;
        island->dig(point, DIG_STEP);
        _drop(mat, point);
        // The material is read again after each step, as the step may have opened another layer.
        // The pickup above still uses the old name, since that is what was dug. On a change the
        // leftover progress is dropped, so speed gained in soft ground does not cut into stone.
        const std::string now = island->dig_material(point);
        if (now != mat) {
            dig_progress = 0.0;
            _dig_mat = now;
            if (now == "stone")
                FloatText3D::spawn(point + Vec3(0.0f, 0.5f, 0.0f), "Камень!", Color(0.85f, 0.9f, 0.95f));
            break;
        }
    }
}

// One pickup of what was dug, owned by nobody so the local player collects it.
void PlayerFP::_drop(const std::string& kind, const Vec3& point) {
    eng::Node3D* world = run_world();
    if (!world) return;
    eng::Rng& r = eng::Rng::global();
    const Vec3 to = get_global_position() - point;
    // A point straight below the player has no horizontal direction; the zero fallback then leaves
    // only the random part of the throw.
    const Vec3 flat = eng::safe_normalize(Vec3(to.x, 0.0f, to.z), Vec3(0.0f));
    auto* log = world->add<Log3D>(kind);
    log->set_global_position(point + Vec3(0.0f, 0.25f, 0.0f));
    const float k = r.randf_range(0.6f, 1.4f);
    // The pickup pops up and drifts toward the player at 0.6 to 1.4, with up to 0.8 of scatter on
    // each horizontal axis.
    log->velocity = flat * k + Vec3(r.randf_range(-0.8f, 0.8f), r.randf_range(3.5f, 4.5f), r.randf_range(-0.8f, 0.8f));
}

void PlayerFP::_dust(const Vec3& at, const Color& col, int pieces) {
    Burst::chips(at + Vec3(0.0f, 0.05f, 0.0f), pieces, col,
                 {.lifetime = 0.9f,
                  .explosiveness = 0.95f,
                  .direction = Vec3(0.0f, 1.0f, 0.0f),
                  .spread = 50.0f,
                  .speed_min = 1.5f,
                  .speed_max = 3.5f,
                  .gravity = Vec3(0.0f, -12.0f, 0.0f),
                  .spin = 400.0f,
                  .scale_min = 0.6f,
                  .scale_max = 1.4f,
                  .mesh = Burst::chip_mesh(),
                  .free_after = 2.0},
                 true);
}

}  // namespace game
