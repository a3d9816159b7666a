/*
 * Runs the crab boss on top of CrabZombie, which does the walking and the ordinary strike. On the
 * authority a mode goes from WALK to AIM, DASH, DAZED and back; WALK leaves the frame to the base
 * class, while the others run their own timer here. The shield depends on the mode, and hit()
 * scales a blow by it before the base takes the damage. A copy on another peer decides nothing: it
 * reads the mode from the snapshots and plays the matching sounds and poses. The fight ends in
 * die(), which rewards the players, or in crumble(), which does not.
 */
#include "game/creatures/king_crab.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/rng.h"
#include "engine/core/text.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/standard_material.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/tween.h"
#include "game/build/structure.h"
#include "game/core/game_state.h"
#include "game/core/services.h"
#include "game/creatures/boss_kit.h"
#include "game/net/message_table.h"
#include "game/net/msg_creatures.h"
#include "game/sound/sfx.h"
#include "game/visual/float_text_3d.h"
#include "game/world/flood.h"

namespace game {

using eng::Color;
using eng::Vec3;

namespace {

using eng::TAU;
const Color SAND(0.82f, 0.71f, 0.5f);
const Color GOLD(1.0f, 0.78f, 0.2f);

void play_flat(const char* sound, float db, float pitch_rand = 0.0f) {
    if (Sfx* sfx = Sfx::get()) sfx->play(sound, db, pitch_rand);
}

// Eases an arm's pitch toward `x`.
void pose_arm(eng::Node3D* arm, float x, float k) {
    if (!arm) return;
    Vec3 r = arm->get_rotation();
    // k is the share of the remaining gap closed in this call: from 0 toward -1.1 with k = 0.5 the
    // arm goes to -0.55, then -0.825.
    r.x += (x - r.x) * k;
    arm->set_rotation(r);
}

}  // namespace

KingCrab::KingCrab() { set_name("KingCrab"); }

KingCrab::Stats KingCrab::stats_of(int day, int players) {
    // Whole-number division: day 5 gives 0, day 10 gives 1, day 15 gives 2, and earlier days stay
    // at 0. Before the team factor, day 10 means 400 hit points, speed 2.55 and damage 34.
    const int k = std::max(day / 5 - 1, 0);
    return {(220.0 + 180.0 * k) * BossKit::team_mult(players), 2.3 + 0.25 * k, 26.0 + 8.0 * k};
}

void KingCrab::setup(int day) {
    // The base goes first, so that the values below replace its own.
    CrabZombie::setup(day);
    // Asked for one player, because the team's factor is applied to the hit points below; passing
    // the real count here would apply it twice.
    const Stats s = stats_of(day, 1);
    display_name = NAME;
    max_hp = hp = s.hp * BossKit::team_mult();
    speed = s.speed;
    damage = s.damage;
    structure_mult = 1.5;
    attack_range = 2.4;
    hit_range = 3.3;
    keep_away = 2.0;
    windup_time = 0.6;
    recover_time = 0.9;
    coin_min = 30;
    coin_max = 36;
    player_bias = 0.8;
    rise_speed = 0.8;
    body_size = Vec3(3.2f, 1.9f, 3.2f);
    body_offset = Vec3(0.0f, 1.2f, 0.2f);
    _aim_height = 1.5f;
    knockback = 0.5;
    bits_color = Color(0.7f, 0.18f, 0.12f);
}

// ---- the body ----

void KingCrab::_build_model() {
    // Set before the base builds the body, so the colour is in place by then.
    _shell_colour = Color(0.62f, 0.12f, 0.08f);
    CrabZombie::_build_model();
    // The crown hangs under the model and grows with it: its height of 0.66 ends up at 1.98.
    _model->set_scale(Vec3(SIZE));
    // The shield claw: the right arm, grown and drawn in before the face.
    if (eng::Node3D* shield = _claws[1]) {
        shield->set_scale(Vec3(1.9f, 1.9f, 1.6f));
        Vec3 p = shield->get_position();
        p.x = 0.12f;
        shield->set_position(p);
    }
    // Made once and shared by every king crab, as are the two meshes that use it.
    static std::shared_ptr<eng::StandardMaterial> gold = [] {
        auto m = eng::StandardMaterial::create(GOLD);
        m->metallic = 0.85f;
        m->roughness = 0.3f;
        m->emission_enabled = true;
        m->emission = GOLD;
        m->emission_energy = 0.35f;
        return m;
    }();
    static eng::MeshRef ring = eng::PrimitiveMesh::mesh(eng::PrimitiveMesh::torus(0.14f, 0.17f, 16, 6), gold);
    static eng::MeshRef spike = eng::PrimitiveMesh::mesh(eng::PrimitiveMesh::cone(0.035f, 0.11f, 6), gold);
    _crown = _model->add<eng::Node3D>("Crown");
    _crown->set_position(Vec3(0.0f, 0.66f, 0.04f));
    auto* band = _crown->add<eng::MeshInstance3D>();
    band->mesh = ring;
    band->set_scale(Vec3(1.0f, 0.7f, 1.0f));
    for (int i = 0; i < 5; ++i) {
        const float a = TAU * static_cast<float>(i) / 5.0f;
        auto* s = _crown->add<eng::MeshInstance3D>();
        s->mesh = spike;
        // Five spikes, 72 degrees apart, on a radius midway between the ring's 0.14 and 0.17.
        s->set_position(Vec3(std::sin(a) * 0.155f, 0.06f, std::cos(a) * 0.155f));
    }
}

void KingCrab::_animate(double delta, double move_speed) {
    CrabZombie::_animate(delta, move_speed);
    const M m = shown_mode();
    // Capped at 1, so a frame longer than an eighth of a second snaps to the pose and does not
    // overshoot it.
    const float k = static_cast<float>(std::min(8.0 * delta, 1.0));
    if (m == AIM || m == DASH) {
        for (eng::Node3D* arm : _claws) pose_arm(arm, -1.1f, k);
    } else if (state == CHASE || state == RISING || m == DAZED || !is_shield_up()) {
        // The shield before the face while it is up; hanging when it is down.
        pose_arm(_claws[1], is_shield_up() ? -0.3f : 0.6f, k);
    }
    if (m == AIM) {
        Vec3 p = _model->get_position();
        // The absolute value makes it shiver upward only, never into the ground.
        p.y = static_cast<float>(std::fabs(std::sin(30.0 * _t)) * 0.04);
        _model->set_position(p);
    } else if (m == DAZED) {
        Vec3 r = _model->get_rotation();
        r.z = static_cast<float>(std::sin(9.0 * _t) * 0.08);
        _model->set_rotation(r);
    }
}

void KingCrab::_enter_tree() {
    // Read before the base call, after which the model exists. Only the first entry joins the
    // group, so a crab that die() or crumble() took out of it is not listed again by re-entering
    // the tree.
    const bool first = _model == nullptr;
    CrabZombie::_enter_tree();
    if (first) add_to_group("boss");
}

void KingCrab::_on_spawned() {
    _say("splash", 6.0f);
    const Vec3 p = get_global_position();
    // The spray rises from the water's surface, not from the height of the crab's own feet.
    _bits(Vec3(p.x, static_cast<float>(Flood::cur + 0.05), p.z), 40, Color(0.8f, 0.92f, 1.0f, 0.9f));
    play_flat("horn", 0.0f);
    if (GameState* gs = GameState::get())
        gs->banner.emit("Краб-Король!", "Спереди щит-клешня — бей в бока и спину. Прячься от рывка за деревья",
                        Color(1.0f, 0.45f, 0.3f));
}

// ---- the shield ----

Vec3 KingCrab::facing() const {
    const float yaw = get_rotation().y;
    // Yaw 0 looks along +Z, which matches the atan2(x, z) used to turn it while aiming.
    return Vec3(std::sin(yaw), 0.0f, std::cos(yaw));
}

bool KingCrab::is_shield_up() const {
    // A copy needs no stun test: _net_extra() sends DAZED for a stunned crab as well.
    if (net_puppet) return _puppet_mode != DAZED;
    return mode != DAZED && !is_stunned();
}

double KingCrab::shield_mult(const Vec3& from) const {
    Vec3 to = from - get_global_position();
    to.y = 0.0f;
    const float l = glm::length(to);
    if (l < 0.01f) return 1.0;
    const double d = glm::dot(facing(), to / l);
    // d is the cosine of the angle off its nose. Below -0.5 is the rear third of the circle, where
    // the bonus holds even with the shield up; above 0.35 is within about 70 degrees of the front.
    // A blow of 50 counts 10 from straight ahead, 50 from the side and 62.5 from behind. An
    // attacker standing right on it has no direction and gets 1.
    if (d < -0.5) return BACK_MULT;
    return is_shield_up() && d > 0.35 ? FRONT_MULT : 1.0;
}

void KingCrab::hit(double dmg, const Vec3& from, const Vec3& point, double kb, bool critical) {
    if (!is_targetable()) return;
    const double m = shield_mult(from);
    // The timer spaces the notice out to one in 0.6 seconds; the reduction itself applies to every
    // blow.
    if (m < 1.0 && _block_txt <= 0.0) {
        _block_txt = 0.6;
        FloatText3D::spawn(point + Vec3(0.0f, 0.5f, 0.0f), "БЛОК — бей сбоку!", Color(0.8f, 0.85f, 0.95f), 1.1f);
        _say("stone", -2.0f);
    }
    // The shield's factor enters here and not in hit_raw(), so damage handed straight to hit_raw()
    // passes the shield.
    CrabZombie::hit(dmg * m, from, point, kb * 0.3, critical);
}

void KingCrab::hit_raw(double dmg, const Vec3& from, const Vec3& point, double kb, bool critical) {
    CrabZombie::hit_raw(dmg, from, point, kb, critical);
    // Tested after the base has taken the damage, so the ratio is the new one and a crab killed by
    // this blow calls no one. Copies leave the call to the host.
    if (state != DEAD && !net_puppet) _summon_test();
}

void KingCrab::_summon_test() {
    const double r = hp_ratio();
    const int want = r <= 0.34 ? 2 : (r <= 0.67 ? 1 : 0);
    // A single blow from 80 to 30 percent makes both calls at once. The count goes up before the
    // call is tried and never comes down, so a call that fails is not repeated and healing cannot
    // earn another.
    while (_summons < want) {
        ++_summons;
        if (!BossKit::call_helpers(*this, "crab", 4.0f)) continue;
        play_flat("horn", -4.0f, 0.1f);
        FloatText3D::spawn(get_global_position() + Vec3(0.0f, 3.2f, 0.0f), "Король зовёт свиту!", Color(1.0f, 0.5f, 0.35f), 1.3f);
    }
}

void KingCrab::stun(double duration) {
    // Short for a boss; a copy passes the whole length on and the host shortens it.
    CrabZombie::stun(net_puppet ? duration : duration * 0.3);
}

// ---- the charge ----

void KingCrab::_enter(M m, double seconds) {
    // Each mode also sets the base class's state, so code that looks only at the state sees a
    // chase, a windup or a recovery. The wait for the next charge is drawn on entering WALK and so
    // counts from the end of the daze.
    mode = m;
    _mode_t = seconds;
    switch (m) {
        case WALK:
            state = CHASE;
            _charge_cd = eng::Rng::global().randf_range(7.0f, 11.0f);
            break;
        case AIM:
            state = WINDUP;
            _say("crab_click", 6.0f);
            play_flat("golem", -6.0f, 0.1f);
            break;
        case DASH:
            state = WINDUP;
            // Emptied for each dash, so a player can be trampled once by every one of them.
            _dash_hit.clear();
            _say("stomp", 6.0f);
            break;
        case DAZED:
            state = RECOVER;
            _dazed_fx();
            break;
    }
}

void KingCrab::_dazed_fx() {
    FloatText3D::spawn(get_global_position() + Vec3(0.0f, 3.0f, 0.0f), "ОТКРЫТ!", Color(1.0f, 0.9f, 0.3f), 1.4f);
    _bits(get_global_position() + Vec3(0.0f, 0.6f, 0.0f), 20, SAND);
}

eng::Node3D* KingCrab::charge_candidate() const {
    GameState* gs = GameState::get();
    const Vec3 me = get_global_position();
    eng::Node3D* best = nullptr;
    float best_d = std::numeric_limits<float>::infinity();
    if (gs)
        for (eng::Node* n : gs->alive_players())
            if (auto* p = dynamic_cast<eng::Node3D*>(n)) {
                const float d = eng::flat_distance(p->get_global_position(), me);
                // Both limits are strict, and a player closer than 6 is passed over in favour of
                // one farther off inside the band.
                if (d > CHARGE_MIN && d < CHARGE_MAX && d < best_d) {
                    best_d = d;
                    best = p;
                }
            }
    // Any player in the band comes before a structure, however near; a structure counts only if it
    // is already the target.
    if (best) return best;
    auto* st = dynamic_cast<Structure*>(target.get());
    if (st && _target_valid(st)) {
        const float d = eng::flat_distance(st->get_global_position(), me);
        if (d > CHARGE_MIN && d < CHARGE_MAX) return st;
    }
    return nullptr;
}

void KingCrab::try_charge() {
    _charge_cd = 1.0;  // a failed try comes again a second later
    eng::Node3D* c = charge_candidate();
    if (!c) return;
    // The aim in _process() follows `target`, so the candidate has to become the target before the
    // mode changes.
    target = c;
    _enter(AIM, AIM_TIME);
}

void KingCrab::_process(double delta) {
    _block_txt = std::max(_block_txt - delta, 0.0);
    if (net_puppet) {
        _puppet_update(delta);
        return;
    }
    GameState* gs = GameState::get();
    // _dash() uses the island without a test of its own, so this check has to stay ahead of the
    // modes.
    if (!run_island() || !gs || !gs->player_node() || state == DEAD || state == RISING) {
        CrabZombie::_process(delta);
        return;
    }
    // A stun breaks off any move; the cooldown runs on and the stun's end brings the chase.
    if (is_stunned() && mode != WALK) mode = WALK;
    if (mode == WALK) {
        CrabZombie::_process(delta);
        _charge_cd -= delta;
        // The wait also runs down during strikes and may pass zero; the charge then starts once
        // the crab is back in the chase.
        if (_charge_cd <= 0.0 && state == CHASE && !gs->game_over && !is_stunned()) try_charge();
        return;
    }
    // The base's _process() is not called in these modes, so the clock and the hit flash are
    // advanced here.
    _t += delta;
    _fade_flash(delta);
    _mode_t -= delta;
    switch (mode) {
        case AIM: {
            if (eng::Node3D* t = target.get(); _target_valid(t)) {
                Vec3 to = t->get_global_position() - get_global_position();
                if (glm::length(Vec3(to.x, 0.0f, to.z)) > 0.01f) {
                    Vec3 r = get_rotation();
                    r.y = eng::lerp_angle(r.y, std::atan2(to.x, to.z), static_cast<float>(std::min(5.0 * delta, 1.0)));
                    set_rotation(r);
                }
            }
            _animate(delta, 0.0);
            if (_mode_t <= 0.0) {
                // The direction is fixed at the end of the aim and not corrected later, which is
                // what lets a player step aside. If the target was lost, the crab charges the way
                // it last faced.
                _dash_dir = facing();
                _enter(DASH, DASH_TIME);
            }
            break;
        }
        case DASH: _dash(delta); break;
        case DAZED:
            _animate(delta, 0.0);
            if (_mode_t <= 0.0) _enter(WALK);
            break;
        case WALK: break;
    }
}

// Tests the next point in order for deep water, obstacles and structures, and only then moves
// there and tramples players, so whatever stops the crab leaves it where it stood. A run that
// meets nothing covers about 18 in its 1.3 seconds.
void KingCrab::_dash(double delta) {
    _animate(delta, 6.0);
    const Vec3 me = get_global_position();
    shake_near(me, 0.2, 14.0);
    IslandLink* isl = run_island();
    Vec3 next = me + _dash_dir * static_cast<float>(DASH_SPEED * delta);
    if (isl->height_at(next) < Flood::cur - 1.6) {
        _enter(DAZED, DAZE_END);
        return;
    }
    const Grid& grid = _trees();
    // Cells are 4 wide. floor() is needed for negative places: -0.5 belongs to cell -1, while a
    // plain cast would give 0. The neighbouring cells are searched too, since something within
    // reach may lie across a border.
    const int cx = static_cast<int>(std::floor(next.x / 4.0f)), cz = static_cast<int>(std::floor(next.z / 4.0f));
    for (int i = -1; i <= 1; ++i)
        for (int j = -1; j <= 1; ++j) {
            auto it = grid.find({cx + i, cz + j});
            if (it == grid.end()) continue;
            for (const Vec3& p : it->second)
                if (eng::flat_distance(p, next) < DASH_REACH) {
                    _crash(DAZE_OBSTACLE);
                    return;
                }
        }
    if (eng::SceneTree* tree = get_tree())
        for (eng::Node* n : tree->get_nodes_in_group("structures")) {
            auto* st = dynamic_cast<Structure*>(n);
            if (!st || !st->is_alive() || eng::flat_distance(st->get_global_position(), next) >= st->radius + DASH_REACH)
                continue;
            // The two factors of 1.5 make 2.25 times its damage, 58.5 on day 5. Only the first
            // structure found is struck, because the crash ends the dash.
            st->take_damage(damage * structure_mult * 1.5, me);
            _crash(DAZE_STRUCTURE);
            return;
        }
    next.y = isl->height_at(next);
    set_global_position(next);
    if (GameState* gs = GameState::get())
        for (eng::Node* n : gs->alive_players()) {
            auto* p = dynamic_cast<eng::Node3D*>(n);
            if (!p || _dash_hit.count(p) || eng::flat_distance(p->get_global_position(), next) >= DASH_HIT) continue;
            _dash_hit.insert(p);
            // The blow is placed 2 behind the crab along its run, not at its middle. On day 5 it
            // is worth 33.8.
            gs->damage_node(p, 1.3 * damage, next - _dash_dir * 2.0f);
        }
    if (_mode_t <= 0.0) _enter(DAZED, DAZE_END);
}

void KingCrab::_crash(double daze) {
    const Vec3 at = get_global_position() + _dash_dir * 2.0f + Vec3(0.0f, 1.0f, 0.0f);
    _crash_fx(at);
    // Carries only the effect's place. The daze itself reaches the copies as the mode in the
    // snapshots.
    if (ReplicationLink* ng = _host_link()) ng->enemy_event(this, proto::msg::ENEMY_ABILITY, {{"ability", "crash"}, {"at", at}});
    _enter(DAZED, daze);
}

void KingCrab::_crash_fx(const Vec3& at) {
    _say("stomp", 8.0f);
    _bits(at, 24, SAND);
    shake_near(get_global_position(), 0.7, 18.0, false);
}

bool KingCrab::net_ability(const std::string& word, const Message& m) {
    if (state == DEAD || word != "crash") return false;
    _crash_fx(m.point("at"));
    return true;
}

// ---- the strike ----

void KingCrab::_strike_anim(eng::Tween& tw) {
    CrabZombie::_strike_anim(tw);
    _say("stomp", 2.0f);
    // A copy plays the swing and the sound, but damage is dealt on the authority alone.
    if (net_puppet) return;
    // The great claw sweeps past the one it aimed at.
    GameState* gs = GameState::get();
    if (!gs) return;
    // The sweep covers a circle of 2.6 round a point 2 ahead, and costs those caught in it half
    // its damage.
    const Vec3 me = get_global_position(), front = me + facing() * 2.0f;
    for (eng::Node* n : gs->alive_players())
        if (auto* p = dynamic_cast<eng::Node3D*>(n);
            p && p != target.get() && eng::flat_distance(p->get_global_position(), front) < 2.6f)
            gs->damage_node(p, 0.5 * damage, me);
}

// ---- the copy ----

void KingCrab::_puppet_update(double delta) {
    if (state != DEAD) {
        // The value arrives as a plain number, so it is rounded and held to 0 to 3 before it
        // becomes a mode.
        const M shown = static_cast<M>(std::clamp(static_cast<int>(std::lround(_net_extra_v)), 0, 3));
        // Sounds and effects belong to the change of mode; without this test they would start
        // again each frame.
        if (shown != _puppet_mode) {
            if (shown == DAZED) _dazed_fx();
            if (shown == AIM) _say("crab_click", 6.0f);
            if (shown == DASH) _say("stomp", 6.0f);
            _puppet_mode = shown;
        }
    }
    CrabZombie::_process(delta);
    if (state != DEAD && _puppet_mode == DASH) shake_near(get_global_position(), 0.2, 14.0);
}

// ---- the end ----

void KingCrab::die() {
    // A second call must not pay the reward and the armour again.
    if (state == DEAD) return;
    remove_from_group("boss");
    CrabZombie::die();
    GameState* gs = GameState::get();
    if (!gs) return;
    // Starting from 1.0, the first kill gives 0.8 and the second 0.6, where it stays; the text
    // then shows 20, 40 and again 40 percent.
    gs->armor_mult = std::max(gs->armor_mult - 0.2, 0.6);
    const int pct = static_cast<int>(std::lround((1.0 - gs->armor_mult) * 100.0));
    BossKit::reward(*this, 2.0f, "shell",
                    eng::format("Панцирь Короля: урон по тебе −%d%%", pct) + "  •  Трофей: Панцирь Короля (обшивка корабля)");
}

void KingCrab::_death_anim() { BossKit::flip_and_sink(*this, 1.6f); }

void KingCrab::crumble() {
    if (state == DEAD) return;
    remove_from_group("boss");
    if (GameState* gs = GameState::get())
        gs->banner.emit("Краб-Король ушёл в море", "Он вернётся через 5 ночей — сильнее", Color(1.0f, 0.6f, 0.45f));
    CrabZombie::crumble();
}

void KingCrab::_crumble_anim() {
    _say("splash", 4.0f);
    BossKit::sink_away(*this);
}

}  // namespace game
