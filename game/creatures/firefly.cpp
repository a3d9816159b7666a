/*
 * Runs a flying creature that steers itself instead of calling Enemy::_process. Each frame
 * _process ages the timers, lets _choose_goal pick a lit torch or else a player, turns that into a
 * goal point, eases _fly_vel toward it and writes the position. Time spent close over a torch
 * gathers in _douse_t, which also drives the glow and the hum and is what _net_extra hands out. A
 * network copy takes _copy_frame instead: it reads that same value back and only moves, glows and
 * hums, without choosing, dousing or biting.
 */
#include "game/creatures/firefly.h"

#include <algorithm>
#include <cmath>

#include "engine/core/rng.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/omni_light3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/standard_material.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/tween.h"
#include "game/build/torch.h"
#include "game/core/game_state.h"
#include "game/core/services.h"
#include "game/sound/sound_bank.h"
#include "game/world/flood.h"

namespace game {

using eng::Color;
using eng::Vec3;

namespace {

using eng::PI;

// `v` moved toward `to` by at most `step`.
Vec3 approach(const Vec3& v, const Vec3& to, float step) {
    const Vec3 d = to - v;
    const float l = glm::length(d);
    // The early return also covers l == 0, so the division never sees a zero length. It lands
    // exactly on `to` instead of overshooting.
    return l <= step ? to : v + d / l * step;
}

// Its hum: a wavering saw at about 210 Hz. It draws no noise, so adding it moves no other clip.
void buzz(float* o, int n) {
    SoundBank::Glide g;
    for (int i = 0; i < n; ++i) {
        double td = i * SoundBank::INV_RATE;
        float t = static_cast<float>(td);
        // The pitch swings between 192 and 228 Hz, about five times a second (31 radians a
        // second).
        g(210.0 + 18.0 * SoundBank::sin_rad(31.0 * td));
        float v = g.saw() * 0.5f + g.harmonic(2.0) * 0.2f;
        // The last sine makes the loudness flutter between 0.4 and 1.0, about 22 times a second.
        // The fade reaches its end at 0.7, the same figure add_voices registers, so the two should
        // change together.
        o[i] = v * SoundBank::rise(0.0f, 0.1f, t) * SoundBank::fade(0.5f, 0.7f, t) *
               (0.7f + 0.3f * SoundBank::sin_rad(140.0f * t)) * 0.35f;
    }
}

}  // namespace

void Firefly::add_voices() { SoundBank::add({{"buzz", 0.7, buzz}}); }

Firefly::Firefly() { set_name("Firefly"); }

void Firefly::setup(int day) {
    eng::Rng& r = eng::Rng::global();
    display_name = "Светлячок";
    max_hp = hp = hp_of(day);
    // The random factor comes after the cap in base_speed_of. From day 12 the base is 5.2, so
    // single fireflies fly at 4.68 to 5.72.
    speed = base_speed_of(day) * r.randf_range(0.9f, 1.1f);
    damage = damage_of(day);
    coin_min = 1;
    coin_max = 2;
    _aim_height = 0.0f;
    body_size = Vec3(0.7f, 0.55f, 0.7f);
    // No offset: the node's origin is the middle of the body, not its feet, so every height in
    // _process is measured from the body's centre.
    body_offset = Vec3(0.0f);
    knockback = 7.0;
    bits_color = Color(1.0f, 0.95f, 0.4f);
    // A random start angle, so a swarm neither circles, weaves nor pulses in step.
    _orbit = r.randf_range(0.0f, 2.0f * PI);
}

Torch* Firefly::goal_torch() const { return _goal_torch.get(); }

// Accepts null, so callers can pass a handle's get() straight in, even when the torch is gone.
bool Firefly::_torch_ok(const Torch* t) { return t && t->is_inside_tree() && t->is_lit(); }

// ---- the look ----

void Firefly::_build_model() {
    // Starts almost invisible; _grow scales it up while it is RISING.
    _model->set_scale(Vec3(0.01f));
    _body_root = _model->add<eng::Node3D>("Body");
    // Shared by every firefly (each one's belly glows on its own).
    static const auto dark_mat = eng::StandardMaterial::create(Color(0.16f, 0.14f, 0.12f));
    static const auto wing = [] {
        auto m = eng::StandardMaterial::create(Color(0.85f, 0.9f, 1.0f, 0.45f));
        m->unshaded = true;
        m->transparency = eng::Transparency::ALPHA;
        m->cull = eng::CullMode::DISABLED;
        m->cast_shadows = false;
        return m;
    }();
    auto dark = _kind_flash_mat(dark_mat);
    auto sphere = [&](float r, float h, const eng::MaterialRef& m, const Vec3& at) {
        auto* mi = _body_root->add<eng::MeshInstance3D>();
        mi->mesh = _shared_mesh(eng::PrimitiveMesh::sphere(r, h, 10, 5));
        mi->material_override = m;
        mi->set_position(at);
        return mi;
    };
    sphere(0.11f, 0.22f, dark, Vec3(0.0f, 0.0f, 0.17f));
    sphere(0.13f, 0.26f, dark, Vec3(0.0f));
    // Made anew for each firefly because _glow rewrites its emission every frame. A shared one
    // would make all bellies follow whichever firefly was updated last.
    _belly_mat = eng::StandardMaterial::create(Color(0.85f, 1.0f, 0.35f));
    _belly_mat->emission_enabled = true;
    _belly_mat->emission = Color(0.8f, 1.0f, 0.3f);
    _belly_mat->emission_energy = 3.0f;
    auto* belly = sphere(0.15f, 0.36f, _belly_mat, Vec3(0.0f, -0.02f, -0.24f));
    belly->set_rotation(Vec3(80.0f * PI / 180.0f, 0.0f, 0.0f));
    belly->cast_shadow = eng::ShadowCasting::OFF;
    const eng::MeshRef antenna = limb_mesh(0.2f, 0.008f);
    for (int s = -1; s <= 1; s += 2) {
        auto* a = _body_root->add<eng::MeshInstance3D>();
        a->mesh = antenna;
        a->material_override = dark;
        a->set_position(Vec3(0.04f * s, 0.1f, 0.3f));
        a->set_rotation(Vec3(0.9f, 0.0f, -0.3f * s));
    }
    const eng::MeshRef quad = _shared_mesh(eng::PrimitiveMesh::quad(eng::Vec2(0.42f, 0.2f)));
    for (int i = 0; i < 2; ++i) {
        const float s = i == 0 ? -1.0f : 1.0f;
        auto* pivot = _body_root->add<eng::Node3D>("Wing");
        pivot->set_position(Vec3(0.08f * s, 0.09f, 0.0f));
        auto* w = pivot->add<eng::MeshInstance3D>();
        w->mesh = quad;
        w->material_override = wing;
        w->cast_shadow = eng::ShadowCasting::OFF;
        // 0.21 is half the quad's width of 0.42, so the inner edge lies on the pivot and turning
        // the pivot flaps the wing as if hinged there.
        w->set_position(Vec3(0.21f * s, 0.0f, -0.03f));
        w->set_rotation(Vec3(-PI / 2.0f, 0.0f, 0.0f));
        _wings[static_cast<size_t>(i)] = {pivot, s};
    }
    _light = _body_root->add<eng::OmniLight3D>("Glow");
    _light->light_color = Color(0.8f, 1.0f, 0.4f);
    _light->omni_range = 3.5f;
    _light->shadow_enabled = false;
    _light->set_position(Vec3(0.0f, -0.02f, -0.24f));
}

void Firefly::_glow() {
    // At rest the glow wavers between 0.5 and 1.0. While dousing it climbs steadily with _douse_t,
    // up to 1 + 1.5 * 1.4 = 3.1 just before the torch goes out.
    const double g = _douse_t > 0.0 ? 1.0 + 1.5 * _douse_t : 0.75 + 0.25 * std::sin(7.0 * _t + _orbit);
    if (_belly_mat) _belly_mat->emission_energy = static_cast<float>(3.0 * g);
    // Once dead, the light's energy belongs to the fading tween of _death_anim or _crumble_anim,
    // and writing it here would undo the fade.
    if (_light && state != DEAD) _light->light_energy = static_cast<float>(g);
}

// Works from _t, not from the passed delta, so _t must be advanced before the call. `v` only tips
// the nose down, reaching the full 0.35 radians at a speed of about 5.8.
void Firefly::_animate(double, double v) {
    const float t = static_cast<float>(_t);
    for (const Wing& w : _wings)
        if (w.pivot) w.pivot->set_rotation(Vec3(0.0f, 0.0f, w.side * 0.6f * std::sin(55.0f * t)));
    if (_body_root) {
        _body_root->set_position(Vec3(0.0f, 0.06f * std::sin(6.0f * t), 0.0f));
        _body_root->set_rotation(Vec3(static_cast<float>(std::clamp(0.06 * v, 0.0, 0.35)), 0.0f, 0.0f));
    }
    _glow();
}

void Firefly::_on_spawned() {
    _say("buzz", -2.0f);
    state = RISING;
}

void Firefly::_grow(double delta) {
    _born += delta;
    // Full size is 1.4, reached after 0.6 s; at 0.3 s the scale is 0.7.
    _model->set_scale(Vec3(static_cast<float>(std::min(_born / 0.6, 1.0) * 1.4)));
}

void Firefly::_buzz(double delta, bool hovering) {
    _buzz_t -= delta;
    if (_buzz_t > 0.0) return;
    // While hovering the hum restarts every 0.35 s, before the 0.7 s clip has ended, so the calls
    // overlap into a denser sound than in plain flight.
    _buzz_t = hovering ? 0.35 : eng::Rng::global().randf_range(0.6f, 1.0f);
    _say("buzz", hovering ? -1.0f : -6.0f);
}

// ---- the frame ----

void Firefly::_process(double delta) {
    _t += delta;
    if (net_puppet) {
        _copy_frame(delta);
        return;
    }
    GameState* gs = GameState::get();
    IslandLink* isl = run_island();
    if (!isl || !gs || !gs->player_node() || state == DEAD) return;
    if (is_stunned()) {
        // A stunned firefly hangs where it is, since this branch never sets the position. Braking
        // the stored velocity means it has to pick up speed again afterwards.
        _fly_vel = approach(_fly_vel, Vec3(0.0f), static_cast<float>(14.0 * delta));
        _animate(delta, 0.0);
        stun_left = std::max(stun_left - delta, 0.0);
        if (stun_left <= 0.0 && state == RECOVER) state = CHASE;
        return;
    }
    _fade_flash(delta);
    _animate(delta, glm::length(_fly_vel));
    if (state == RISING) {
        _grow(delta);
        if (_born >= 0.6) state = CHASE;
        return;
    }
    _bite_cd -= delta;
    _retarget -= delta;
    // Chooses again when the timer runs out, or at once when the torch went out or left the scene,
    // or when a target that is not a goal torch is no longer valid.
    if (_retarget <= 0.0 || (_goal_torch.get() && !_torch_ok(_goal_torch.get())) ||
        (!_goal_torch && target.get() && !_target_valid(target.get()))) {
        _retarget = eng::Rng::global().randf_range(0.4f, 0.7f);
        _choose_goal();
    }
    const Vec3 me = get_global_position();
    Vec3 goal;
    bool hovering = false;
    if (Torch* t = _goal_torch.get(); _torch_ok(t)) {
        goal = t->get_global_position() + Vec3(0.0f, static_cast<float>(HOVER_H), 0.0f);
        // Within 1.0 of the hover point the douse timer runs; outside it drains at the same rate.
        // After 1.0 s of hovering and 0.4 s pushed away, 0.6 s is left, so 0.8 s more is needed.
        if (glm::length(goal - me) < 1.0f) {
            hovering = true;
            _douse_t += delta;
            if (_douse_t >= DOUSE_NEED) {
                t->douse();
                _douse_t = 0.0;
                _goal_torch.reset();
                _retarget = 0.3;
            }
        } else {
            _douse_t = std::max(_douse_t - delta, 0.0);
        }
    } else {
        _douse_t = 0.0;
        // A structure still held as target is never bitten; the nearest player is taken instead.
        // With no prey, `p` lies 1.4 below the firefly, so the dart's goal is its own position and
        // it stays about where it is.
        eng::Node3D* prey =
            _target_valid(target.get()) && !dynamic_cast<Structure*>(target.get()) ? target.get() : gs->nearest_player(me, true);
        const Vec3 p = prey ? prey->get_global_position() : me - Vec3(0.0f, 1.4f, 0.0f);
        // _bite_cd switches between two moves: above zero it circles at radius 3.5, a lap in about
        // four seconds, and at zero it dives to just over the prey's head. It starts at zero, so
        // the first approach is a dive.
        if (_bite_cd > 0.0) {
            _orbit += 1.6 * delta;
            goal = p + Vec3(3.5f * static_cast<float>(std::cos(_orbit)), 2.2f, 3.5f * static_cast<float>(std::sin(_orbit)));
        } else {
            goal = p + Vec3(0.0f, 1.4f, 0.0f);
            if (prey && glm::length(goal - me) < 0.9f && !gs->game_over) {
                gs->damage_node(prey, damage, me);
                _say("snap", -4.0f);
                _bite_cd = eng::Rng::global().randf_range(1.8f, 2.6f);
            }
        }
    }
    const Vec3 to = goal - me;
    const float l = glm::length(to);
    // Speed falls off inside 1.5 of the goal but not below 30%: at 0.75 away it is half. While
    // hovering the pull grows with the distance, so it settles instead of circling the point.
    Vec3 want =
        hovering ? to * 3.0f : (l > 1e-4f ? to / l * static_cast<float>(speed * std::clamp(l / 1.5, 0.3, 1.0)) : Vec3(0.0f));
    const float t = static_cast<float>(_t), o = static_cast<float>(_orbit);
    const float w = hovering ? 0.15f : std::clamp(l / 2.0f, 0.15f, 1.0f) * 0.6f;
    want += Vec3(std::sin(3.1f * t + o), 0.6f * std::sin(4.3f * t), std::cos(2.7f * t + o)) * w;
    // The change is limited to 9 a second, which gives wide turns: reversing from 4 one way to 4
    // the other takes about 0.9 s. _vel is kept apart so that it fades at its own rate without the
    // steering fighting it.
    _fly_vel = approach(_fly_vel, want, static_cast<float>(9.0 * delta));
    _vel = approach(_vel, Vec3(0.0f), static_cast<float>(6.0 * delta));
    Vec3 next = me + (_fly_vel + _vel) * static_cast<float>(delta);
    // Over flooded ground it keeps above the water too, not only above the sea floor.
    const float floor = std::max(isl->height_at(next), static_cast<float>(Flood::cur)) + static_cast<float>(FLOOR);
    // Only lifts, never pulls down. The height is sampled at the next position, so a rising slope
    // is cleared before it is entered.
    next.y = std::max(next.y, floor);
    set_global_position(next);
    const float fs = glm::length(Vec3(_fly_vel.x, 0.0f, _fly_vel.z));
    // Below this speed the direction is mostly weave, and following it would make the body twitch
    // round while it hovers.
    if (fs > 0.3f) {
        Vec3 r = get_rotation();
        r.y = eng::lerp_angle(r.y, std::atan2(_fly_vel.x, _fly_vel.z), static_cast<float>(std::min(6.0 * delta, 1.0)));
        set_rotation(r);
    }
    _buzz(delta, hovering);
}

void Firefly::_copy_frame(double delta) {
    if (state == DEAD) return;
    _fade_flash(delta);
    // The received value is what _net_extra returned on the sending side, so _glow and _buzz act
    // here exactly as they do there.
    _douse_t = std::max(_net_extra_v, 0.0);
    if (_born < 0.6) _grow(delta);
    _animate(delta, _puppet_move(delta));
    _buzz(delta, _douse_t > 0.0);
}

void Firefly::_choose_goal() {
    // Sticks with a torch that is still good even if another is now nearer; otherwise it could
    // flit between two and finish neither.
    if (Torch* t = _goal_torch.get(); _torch_ok(t)) {
        target = t;
        return;
    }
    _goal_torch.reset();
    const Vec3 me = get_global_position();
    Torch* best = nullptr;
    float best_d = static_cast<float>(TORCH_REACH);
    if (eng::SceneTree* tree = get_tree())
        for (eng::Node* n : tree->get_nodes_in_group("torches"))
            if (auto* t = dynamic_cast<Torch*>(n); _torch_ok(t)) {
                const float d = eng::flat_distance(t->get_global_position(), me);
                if (d < best_d) {
                    best_d = d;
                    best = t;
                }
            }
    if (best) {
        _goal_torch = best;
        target = best;
        return;
    }
    GameState* gs = GameState::get();
    target = gs ? gs->nearest_player(me, true) : nullptr;
}

// ---- the end ----

// Its light goes out as it falls or flies off.
void Firefly::_death_anim() {
    // The tween may outlive the light, so it holds a handle and checks it at each step rather than
    // keeping the raw pointer.
    eng::Handle<eng::OmniLight3D> light(_light);
    const float e0 = _light ? _light->light_energy : 0.0f;
    _fall_and_vanish(0.5, 0.4, 0.3, [light, e0](eng::Tween& tw) {
        tw.tween_method<double>(
            [light](const double& e) {
                if (auto* l = light.get()) l->light_energy = static_cast<float>(e);
            },
            e0, 0.0, 0.6);
    });
}

void Firefly::_crumble_anim() {
    eng::Handle<eng::OmniLight3D> light(_light);
    // The fade starts from the energy at this moment, so a light swollen by dousing dims without a
    // jump.
    const float e0 = _light ? _light->light_energy : 0.0f;
    _rise_and_vanish(6.0, 1.5, [light, e0](eng::Tween& tw) {
        tw.tween_method<double>(
            [light](const double& e) {
                if (auto* l = light.get()) l->light_energy = static_cast<float>(e);
            },
            e0, 0.0, 1.2);
    });
}

}  // namespace game
