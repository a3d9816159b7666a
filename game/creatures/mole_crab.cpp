/*
 * Runs a crab with two modes, chosen by the burrowed flag. While it is set, the body is hidden,
 * _process bypasses Enemy::_process, and _tunnel moves the node below the terrain with a mound and
 * dust above it. _surface clears the flag and hands the frame back to the base class; _burrow sets
 * it again. Both restart the reburrow cooldown and report the change when there is a host link,
 * and a copy reaches the same two methods through net_mole.
 */
#include "game/creatures/mole_crab.h"

#include <algorithm>
#include <cmath>

#include "engine/core/rng.h"
#include "engine/render/cpu_particles3d.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/standard_material.h"
#include "engine/scene/tween.h"
#include "game/core/run_links.h"
#include "game/core/services.h"
#include "game/net/msg_creatures.h"
#include "game/visual/burst.h"
#include "game/visual/float_text_3d.h"

namespace game {

using eng::Color;
using eng::Vec3;

namespace {

const Color EARTH(0.6f, 0.48f, 0.32f);
const Vec3 MOUND_SCALE(1.0f, 0.55f, 1.2f);

}  // namespace

MoleCrab::MoleCrab() { set_name("MoleCrab"); }

// The base setup runs first so that the mole's own figures replace the crab's. On day 5 hp is 5 +
// 1.4 * 2 = 7.8 and damage is 12 + 1.5 * 2 = 15. The random factor varies the speed by up to 8
// percent either way.
void MoleCrab::setup(int day) {
    CrabZombie::setup(day);
    display_name = NAME;
    max_hp = hp = hp_of(day);
    speed = base_speed_of(day) * eng::Rng::global().randf_range(0.92f, 1.08f);
    damage = damage_of(day);
    structure_mult = 0.7;
    player_bias = 1.25;
    coin_min = 3;
    coin_max = 5;
    bits_color = Color(0.45f, 0.33f, 0.22f);
}

void MoleCrab::_build_model() {
    // Filled in only when empty, so a colour chosen before this call is kept.
    if (!_shell_colour) _shell_colour = Color(0.3f, 0.22f, 0.15f);
    CrabZombie::_build_model();
    for (eng::Node3D* arm : _claws)
        if (arm) arm->set_scale(Vec3(1.35f, 0.9f, 1.25f));
    _model->hide();
    // One mound mesh and material for every mole, so all their mounds are one draw.
    static const std::shared_ptr<eng::StandardMaterial> earth = [] {
        auto m = eng::StandardMaterial::create(Color(0.5f, 0.38f, 0.25f));
        m->roughness = 1.0f;
        return m;
    }();
    _mound = _kind_part(this, _kind_mesh("mole_mound", [] { return eng::PrimitiveMesh::sphere(0.55f, 0.5f, 12, 6); }), earth,
                        Vec3(0.0f));
    _mound->set_name("Mound");
    _mound->set_scale(MOUND_SCALE);
    // The node travels UNDER_DEPTH below the ground, so a local height of 0.75 + 0.02 puts the
    // mound's centre 0.02 above the surface.
    _mound->set_position(Vec3(0.0f, UNDER_DEPTH + 0.02f, 0.0f));
    _dust_p = add<eng::CpuParticles3D>("Dust");
    _dust_p->amount = Burst::chip_count(14, 4);
    _dust_p->lifetime = 0.8f;
    _dust_p->direction = Vec3(0.0f, 1.0f, 0.0f);
    _dust_p->spread = 50.0f;
    _dust_p->initial_velocity_min = 1.0f;
    _dust_p->initial_velocity_max = 2.2f;
    _dust_p->gravity = Vec3(0.0f, -8.0f, 0.0f);
    _dust_p->scale_amount_min = 0.6f;
    _dust_p->scale_amount_max = 1.2f;
    _dust_p->color = EARTH;
    _dust_p->color_ramp.stops = {{0.0f, Color(1, 1, 1, 1)}, {1.0f, Color(1, 1, 1, 0)}};
    _dust_p->mesh = Burst::chip_mesh();
    _dust_p->cast_shadow = eng::ShadowCasting::OFF;
    _dust_p->set_position(_mound->get_position());
}

void MoleCrab::_on_spawned() { _say("burrow", 0.0f); }

bool MoleCrab::is_targetable() const { return !burrowed && Enemy::is_targetable(); }

void MoleCrab::hit(double dmg, const Vec3& from, const Vec3& point, double kb, bool critical) {
    // Blows on a burrowed mole are dropped. One held in a pit takes half as much again, so 10
    // becomes 15.
    if (!is_targetable()) return;
    Enemy::hit(is_stuck() ? dmg * 1.5 : dmg, from, point, kb, critical);
}

// ---- the frame ----

void MoleCrab::_process(double delta) {
    if (state == DEAD) {
        Enemy::_process(delta);  // the flash of the killing blow fades
        return;
    }
    if (net_puppet) {
        if (burrowed) {
            _t += delta;
            _puppet_move(delta);
            _mound_anim(delta);
            return;
        }
        Enemy::_process(delta);
        if (is_stuck()) _shake();
        return;
    }
    if (burrowed) {
        // Enemy::_process is skipped while burrowed, so the clock that drives the mound's sway is
        // advanced here.
        _t += delta;
        _tunnel(delta);
        return;
    }
    if (stuck > 0.0) {
        // The timer also runs during RISING, whose state is left alone. Once the mole would chase,
        // it is held in RECOVER until the timer reaches zero, and only then released to CHASE.
        stuck = std::max(stuck - delta, 0.0);
        if (state == CHASE) state = RECOVER;  // it cannot strike from the pit
        if (stuck <= 0.0 && state == RECOVER) state = CHASE;
    }
    Enemy::_process(delta);
    if (stuck > 0.0) _shake();
    _reburrow_cd -= delta;
    eng::Node3D* t = target.get();
    if (_reburrow_cd <= 0.0 && state == CHASE && stuck <= 0.0 && _target_valid(t) &&
        eng::flat_distance(t->get_global_position(), get_global_position()) - _target_radius(t) > REBURROW_DIST)
        _burrow();
}

void MoleCrab::_shake() {
    Vec3 r = _model->get_rotation();
    // The shaking dies down over the last second: with 0.5 s left the swing is 0.06 instead of
    // 0.12. A copy does not count stuck down, so it shakes at full strength.
    const double left = net_puppet ? 1.0 : std::min(stuck, 1.0);
    r.z = static_cast<float>(std::sin(18.0 * _t) * 0.12 * left);
    _model->set_rotation(r);
}

void MoleCrab::_tunnel(double delta) {
    IslandLink* isl = run_island();
    if (!isl || !run_player()) return;
    _mound_anim(delta);
    _retarget -= delta;
    if (_retarget <= 0.0 || !_target_valid(target.get())) {
        _retarget = eng::Rng::global().randf_range(0.5f, 0.9f);
        _pick_target();
    }
    eng::Node3D* t = target.get();
    if (!_target_valid(t)) return;
    const Vec3 me = get_global_position();
    Vec3 to = t->get_global_position() - me;
    to.y = 0.0f;
    const float dist = glm::length(to);
    const Vec3 dir = to / std::max(dist, 0.001f);
    const float vl = glm::length(_vel);
    // Any push still in _vel is braked by 9 units per second each second; the floor of zero keeps
    // it from reversing, and the outer test avoids dividing by zero.
    if (vl > 0.0f) _vel *= std::max(vl - static_cast<float>(9.0 * delta), 0.0f) / vl;
    const Vec3 move = dir * static_cast<float>(speed * 1.25) + _avoid(t) * static_cast<float>(speed * 0.6) + _vel;
    Vec3 next = me + move * static_cast<float>(delta);
    next.y = isl->height_at(next) - UNDER_DEPTH;  // no water rule under the ground
    set_global_position(next);
    const float mv = glm::length(Vec3(move.x, 0.0f, move.z));
    if (mv > 0.01f) {
        Vec3 r = get_rotation();
        r.y = eng::lerp_angle(r.y, std::atan2(move.x, move.z), static_cast<float>(std::min(6.0 * delta, 1.0)));
        set_rotation(r);
    }
    // The pit is tested before the distance to the target, so a mole that meets both at once comes
    // up trapped.
    if (isl->height_at(next) > 0.3f && isl->dug_at(next) > PIT_DEPTH) {
        _surface(true);
        return;
    }
    if (eng::flat_distance(t->get_global_position(), next) - _target_radius(t) < SURFACE_DIST) _surface(false);
}

void MoleCrab::_mound_anim(double delta) {
    if (!_mound) return;
    const double t = _t;
    // The absolute value keeps the bob upward, between 0.77 and 0.82, so the mound does not dip
    // under the soil.
    _mound->set_position(Vec3(0.0f, UNDER_DEPTH + 0.02f + static_cast<float>(std::fabs(std::sin(9.0 * t)) * 0.05), 0.0f));
    _mound->set_rotation(Vec3(0.0f, 0.0f, static_cast<float>(std::sin(5.0 * t) * 0.2)));
    if (_dust_p) _dust_p->set_position(_mound->get_position());
    _dig_snd -= delta;
    if (_dig_snd <= 0.0) {
        _dig_snd = eng::Rng::global().randf_range(0.45f, 0.7f);
        _say("burrow", -6.0f);
    }
}

void MoleCrab::_surface(bool trapped) {
    if (ReplicationLink* ng = _host_link())
        ng->enemy_event(this, proto::msg::ENEMY_MOLE, {{"burrowed", false}, {"trapped", trapped}});
    burrowed = false;
    _model->show();
    if (_mound) _mound->hide();
    if (_dust_p) _dust_p->set_emitting(false);
    // The node is still UNDER_DEPTH down here, so 0.95 places the clods about 0.2 above the
    // ground.
    _bits(get_global_position() + Vec3(0.0f, 0.95f, 0.0f), 22, EARTH);
    _say("dig", 0.0f);
    state = RISING;
    rise_speed = 3.5;
    // The cooldown does not run underground, so each surfacing gives the full 8 seconds before it
    // may dig in again.
    _reburrow_cd = REBURROW_CD;
    if (trapped) {
        stuck = STUCK_TIME;
        FloatText3D::spawn(get_global_position() + Vec3(0.0f, 1.95f, 0.0f), "Застрял в яме!", Color(1.0f, 0.85f, 0.4f));
    }
}

void MoleCrab::_burrow() {
    if (ReplicationLink* ng = _host_link())
        ng->enemy_event(this, proto::msg::ENEMY_MOLE, {{"burrowed", true}, {"trapped", false}});
    burrowed = true;
    state = CHASE;
    // A blow in progress must not play on once the body is hidden.
    if (_strike_tw) _strike_tw->kill();
    _model->hide();
    if (_mound) _mound->show();
    if (_dust_p) _dust_p->set_emitting(true);
    _bits(get_global_position() + Vec3(0.0f, 0.3f, 0.0f), 16, EARTH);
    _say("burrow", 0.0f);
    _reburrow_cd = REBURROW_CD;
}

void MoleCrab::net_mole(bool is_burrowed, bool trapped) {
    // A repeated message for the mode it is already in is ignored; otherwise it would replay the
    // effects and restart the cooldown.
    if (state == DEAD || is_burrowed == burrowed) return;
    if (is_burrowed)
        _burrow();
    else
        _surface(trapped);
}

void MoleCrab::_crumble_anim() {
    // A burrowed mole's body is hidden, so the mound is flattened in its place. The base animation
    // is not called on that path, so the tween's last step has to free the node.
    if (!burrowed || !_mound) {
        Enemy::_crumble_anim();
        return;
    }
    if (_dust_p) _dust_p->set_emitting(false);
    eng::Handle<MoleCrab> self(this);
    auto tw = create_tween();
    // Flattened and spread a little: (1.2, 0.01, 1.4) for the mole's own mound.
    const Vec3 s = _mound->get_scale();
    tw->tween_property(static_cast<eng::Node3D*>(_mound), &eng::Node3D::get_scale, &eng::Node3D::set_scale,
                       Vec3(s.x * 1.2f, 0.01f, s.z * (1.4f / 1.2f)), 1.0);
    tw->tween_callback([self] {
        if (MoleCrab* m = self.get()) m->queue_free();
    });
}

}  // namespace game
