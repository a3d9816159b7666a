/*
 * Gives the boar its stats, moods, sounds, model and movements on top of Beast. A wild boar's
 * quiet moods run through _calm(), which turns to a warning when a player comes near and to
 * provoke() when the player stays close; provoke() then carries the anger through the herd. A
 * night boar has its speed chosen in _process() just before Beast acts on it. _animate() reads the
 * mood and the walking speed to pose the parts that _build_model() stored, and die() decides
 * whether meat is left behind.
 */
#include "game/creatures/boar.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "engine/core/rng.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/standard_material.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/tween.h"
#include "game/build/structure.h"
#include "game/core/run_links.h"
#include "game/core/services.h"
#include "game/creatures/enemy_spawner.h"
#include "game/gather/log3d.h"
#include "game/core/net_link.h"

namespace game {

using eng::Color;
using eng::Vec3;

namespace {

using eng::PI;

// The map is filled on the first call and then shared, so changing a material in it shows on each
// boar that uses it directly. A name missing from the map would come back as a null pointer,
// because operator[] inserts an empty entry.
std::shared_ptr<eng::StandardMaterial> mat(const std::string& name) {
    static std::map<std::string, std::shared_ptr<eng::StandardMaterial>> mats;
    if (mats.empty()) {
        auto make = Enemy::matte;
        mats["hide"] = make(Color(0.33f, 0.25f, 0.19f), 0.95f);
        mats["bristle"] = make(Color(0.17f, 0.13f, 0.1f), 1.0f);
        mats["snout"] = make(Color(0.55f, 0.4f, 0.36f), 0.8f);
        mats["tusk"] = make(Color(0.92f, 0.88f, 0.76f), 0.5f);
        auto eye = make(Color(0.9f, 0.2f, 0.1f), 0.4f);
        eye->emission_enabled = true;
        eye->emission = Color(1.0f, 0.2f, 0.1f);
        eye->emission_energy = 2.0f;
        mats["eye"] = eye;
    }
    return mats[name];
}

}  // namespace

Boar::Boar() { set_name("Boar"); }

// The cast turns both a null creature and one of another type into null. Home and herd are written
// after spawn_kind() returns, so code that runs inside that call can't rely on them.
Boar* Boar::spawn_wild(EnemySpawner& sp, const Vec3& at, const Vec3& home_at, int herd_index) {
    auto* b = dynamic_cast<Boar*>(sp.spawn_kind("boar", at));
    if (!b) return nullptr;
    b->home = home_at;
    b->herd = herd_index;
    return b;
}

// Stats grow with the days after the first, and day 1 or lower gives the base values. On day 6 k
// is 5, so hp is 6 + 8 = 14 and damage 9 + 6 = 15. `wild` is read here, so it must have its final
// value before this call.
void Boar::setup(int day) {
    const double k = std::max(day - 1, 0);
    display_name = "Кабан";
    max_hp = hp = 6.0 + 1.6 * k;
    // The cap of 4.6 applies before the random factor, so a fast boar can still reach about 4.97.
    base_speed = std::min(3.6 + 0.08 * k, 4.6) * eng::Rng::global().randf_range(0.92f, 1.08f);
    charge_speed = 6.6;
    speed = wild ? charge_speed : base_speed;
    calm_speed = 0.9;
    damage = 9.0 + 1.2 * k;
    structure_mult = wild ? 1.0 : 3.0;
    player_bias = 2.6;
    attack_range = 1.4;
    hit_range = 2.0;
    windup_time = 0.3;
    recover_time = 0.9;
    coin_min = 2;
    coin_max = 3;
    body_size = Vec3(0.9f, 0.85f, 1.5f);
    body_offset = Vec3(0.0f, 0.5f, 0.0f);
    _aim_height = 0.5f;
    knockback = 4.0;
    rise_speed = 1.6;
    leash = 26.0;
    roam_r = 7.0;
    anger_time = 10.0;
    warn_time = 1.3;
    bits_color = Color(0.35f, 0.28f, 0.22f);
}

// ---- moods ----

void Boar::provoke() {
    // The mood must be read before the base call, which may change it. Only a change into ANGRY is
    // passed on; without that test two herd-mates would provoke each other without end.
    const bool was_angry = mode == ANGRY;
    Beast::provoke();
    if (was_angry || !wild || mode != ANGRY || herd < 0) return;
    // The anger runs through the herd: each newly angry boar passes it on to mates near it.
    eng::SceneTree* tree = get_tree();
    if (!tree) return;
    const Vec3 me = get_global_position();
    // The call is recursive, so anger can travel further than HERD_CHAIN. With mates in a line at
    // 0, 15 and 30 m, the first rouses the second and the second rouses the third, though the
    // third is out of the first one's reach.
    for (eng::Node* n : tree->get_nodes_in_group("enemies"))
        if (auto* b = dynamic_cast<Boar*>(n);
            b && b != this && b->wild && b->herd == herd && eng::flat_distance(b->get_global_position(), me) < HERD_CHAIN)
            b->provoke();
}

void Boar::_calm(double delta) {
    eng::Node3D* np = nullptr;
    const double nd = nearest_player_d(&np);
    if (mode == WARN) {
        if (np) _face(np->get_global_position(), delta);
        _animate(delta, 0.0);
        // The warning starts within 6 m but is dropped only beyond 10 m, so a player at the edge
        // doesn't make the mood flicker. With no living player the distance is infinite, which
        // ends the warning here as well.
        if (nd > ALERT_R + 4.0)
            set_mode(CALM);
        else if (_mode_t >= warn_time) {
            // Once the warning has lasted warn_time, a player within 4.5 m is charged. One between
            // 4.5 and 10 m sends the boar back to CALM, from where it can warn again.
            if (nd < CHARGE_R)
                provoke();
            else
                set_mode(CALM);
        }
        return;
    }
    // The leash test measures from the player to home, not to the boar, so a player outside the
    // home range is ignored even when close to a boar at its border.
    if (np && nd < ALERT_R && eng::flat_distance(np->get_global_position(), home) < leash) {
        set_mode(WARN);
        _animate(delta, 0.0);
        return;
    }
    _roam(delta);
}

void Boar::_on_mode(M m) {
    if (m == WARN) _say("boar", -2.0f);
    if (m == ANGRY) _say("boar", 3.0f);
}

void Boar::_on_hit_landed() { _say("boar", 0.0f); }

void Boar::_process(double delta) {
    // A night boar rams structures at charge speed from close by and runs at its own speed otherwise.
    if (!net_puppet && !wild && state == CHASE && _target_valid(target.get())) {
        // The target's radius is taken off, so the 8 m count from a structure's edge: one of
        // radius 2 triggers the charge from under 10 m. The speed has to be set before
        // Beast::_process() for it to count in the same frame.
        auto* st = dynamic_cast<Structure*>(target.get());
        speed = st && eng::flat_distance(st->get_global_position(), get_global_position()) - _target_radius(st) < NIGHT_CHARGE
                    ? charge_speed
                    : base_speed;
    }
    Beast::_process(delta);
}

void Boar::_on_spawned() {
    if (wild) return;
    _say("boar", 0.0f);
    const Vec3 p = get_global_position();
    IslandLink* isl = run_island();
    const float ground = isl ? isl->height_at(p) : p.y;
    _bits(Vec3(p.x, ground + 0.3f, p.z), 8, Color(0.4f, 0.32f, 0.2f));
}

void Boar::die() {
    // Without this guard a second call would drop a second piece of meat.
    if (state == DEAD) return;
    const int owner = _loot_owner();
    Enemy::die();
    const NetLink* net = NetLink::get();
    eng::Rng& r = eng::Rng::global();
    // Wild boars give meat without a draw. In a networked game the choice depends on net_id alone,
    // so peers agree: id 2 gives 113 % 100 = 13, below 40, so meat, while id 1 gives 60 and none.
    // The 40 in night_meat() and MEAT_NIGHT are the same chance and must change together.
    const bool meat = wild || (net && net->active ? night_meat(net_id) : r.randf() < MEAT_NIGHT);
    eng::Node3D* world = run_world();
    if (!meat || !world) return;
    auto* m = world->add<Log3D>("meat");
    m->owner_peer = owner;
    m->set_global_position(get_global_position() + Vec3(0.0f, _aim_height + 0.2f, 0.0f));
    m->velocity = Vec3(r.randf_range(-1.6f, 1.6f), r.randf_range(3.5f, 5.0f), r.randf_range(-1.6f, 1.6f));
}

// ---- the look ----

void Boar::_build_model() {
    auto hide = _kind_flash_mat(mat("hide"));
    _torso = _model->add<eng::Node3D>("Torso");
    _torso->set_position(Vec3(0.0f, 0.6f, 0.0f));
    _part(_torso, eng::PrimitiveMesh::sphere(0.38f, 0.76f, 12, 6), hide, Vec3(0.0f), Vec3(1.0f, 0.95f, 1.75f));
    // The bristle ridge along the back.
    for (int i = 0; i < 5; ++i) {
        // Heights run 0.32, 0.34, 0.32, 0.30, 0.28 from front to back, so the ridge peaks at the
        // second bristle.
        auto* b = _part(_torso, eng::PrimitiveMesh::prism(Vec3(0.1f, 0.14f, 0.22f), 0.5f), mat("bristle"),
                        Vec3(0.0f, 0.34f - 0.02f * std::abs(i - 1), 0.42f - 0.2f * i));
        b->cast_shadow = eng::ShadowCasting::OFF;
    }
    _snout = _torso->add<eng::Node3D>("Snout");
    _snout->set_position(Vec3(0.0f, 0.02f, 0.6f));
    _part(_snout, eng::PrimitiveMesh::sphere(0.24f, 0.46f, 10, 5), hide, Vec3(0.0f, 0.0f, 0.12f), Vec3(0.9f, 0.9f, 1.25f));
    auto* disc = _part(_snout, eng::PrimitiveMesh::cylinder(0.1f, 0.12f, 0.12f, 10, 1), mat("snout"), Vec3(0.0f, -0.06f, 0.42f));
    disc->set_rotation(Vec3(PI / 2.0f, 0.0f, 0.0f));
    for (int s = -1; s <= 1; s += 2) {
        auto* tusk = _part(_snout, eng::PrimitiveMesh::cone(0.025f, 0.16f, 6), mat("tusk"), Vec3(0.1f * s, -0.08f, 0.34f));
        tusk->set_rotation(Vec3(0.0f, 0.0f, -0.5f * s));
        auto* eye = _part(_snout, eng::PrimitiveMesh::sphere(0.03f, 0.06f, 6, 3), mat("eye"), Vec3(0.11f * s, 0.1f, 0.26f));
        eye->cast_shadow = eng::ShadowCasting::OFF;
        auto* ear = _part(_snout, eng::PrimitiveMesh::prism(Vec3(0.1f, 0.14f, 0.04f), 0.5f), mat("bristle"),
                          Vec3(0.13f * s, 0.22f, 0.02f));
        ear->set_rotation(Vec3(-0.3f, 0.0f, -0.4f * s));
    }
    const eng::MeshRef leg = limb_mesh(0.42f, 0.07f);
    int i = 0;
    for (float z : {0.38f, -0.42f})
        for (int s = -1; s <= 1; s += 2) {
            // The mesh hangs below its pivot, so turning the pivot swings the leg from the hip.
            // The loops fill _legs as front -x, front +x, hind -x, hind +x, an order _animate()
            // relies on.
            auto* pivot = _model->add<eng::Node3D>("Leg");
            pivot->set_position(Vec3(0.19f * s, 0.45f, z));
            auto* mi = pivot->add<eng::MeshInstance3D>();
            mi->mesh = leg;
            mi->material_override = mat("bristle");
            mi->set_position(Vec3(0.0f, -0.21f, 0.0f));
            _legs[static_cast<size_t>(i++)] = pivot;
        }
}

void Boar::_animate(double delta, double v) {
    const float t = static_cast<float>(_t);
    // The gait phase runs on even at a standstill, but the amplitude is then 0 and the legs stay
    // straight. At speed 1.5 the amplitude is 0.5, so the legs swing up to 0.3 rad; from speed 3
    // up they swing the full 0.6.
    _gait += delta * (2.0 + 3.2 * v);
    const float amp = static_cast<float>(std::clamp(v / 3.0, 0.0, 1.0));
    const float sw = std::sin(static_cast<float>(_gait)) * 0.6f * amp;
    // Diagonal legs move together: front left with hind right.
    const float swing[4] = {sw, -sw, -sw, sw};
    for (size_t i = 0; i < _legs.size(); ++i)
        if (_legs[i]) _legs[i]->set_rotation(Vec3(swing[i], 0.0f, 0.0f));
    if (_torso) _torso->set_position(Vec3(0.0f, 0.6f + std::fabs(std::sin(static_cast<float>(_gait))) * 0.04f * amp, 0.0f));
    const bool grazing = wild && mode == CALM && v < 0.2;
    // _dig eases between 0 and 1 in half a second, so the head sinks and lifts smoothly when
    // grazing starts or stops.
    _dig = grazing ? std::min(_dig + 2.0 * delta, 1.0) : std::max(_dig - 2.0 * delta, 0.0);
    float dip = static_cast<float>(_dig) * (0.45f + 0.1f * std::sin(5.0f * t));
    if (mode == WARN) {
        dip += 0.12f * std::sin(18.0f * t);
        // The pawing leg overwrites the swing set above, so this has to come after the leg loop.
        if (_legs[0]) _legs[0]->set_rotation(Vec3(-std::fabs(std::sin(9.0f * t)) * 0.7f, 0.0f, 0.0f));
    }
    if (_snout) _snout->set_rotation(Vec3(dip, 0.0f, 0.0f));
}

void Boar::_windup_anim(eng::Tween& tw) {
    tw.tween_property(_model, &eng::Node3D::get_rotation, &eng::Node3D::set_rotation, Vec3(0.25f, 0.0f, 0.0f), windup_time);
}

void Boar::_strike_anim(eng::Tween& tw) {
    // The tween steps hold a handle instead of the raw pointer, so a step that runs after the
    // model is gone does nothing. The lunge takes 0.08 s to move 0.45 forward, and the chained
    // second part brings the model back to zero in 0.3 s.
    eng::Handle<eng::Node3D> m(_model);
    tw.tween_method<double>(
        [m](const double& k) {
            if (auto* n = m.get()) {
                n->set_rotation(Vec3(static_cast<float>(-0.3 * k), 0.0f, 0.0f));
                n->set_position(Vec3(0.0f, 0.0f, static_cast<float>(0.45 * k)));
            }
        },
        0.0, 1.0, 0.08);
    tw.chain().tween_method<double>(
        [m](const double& k) {
            if (auto* n = m.get()) {
                n->set_rotation(Vec3(static_cast<float>(-0.3 * (1.0 - k)), 0.0f, 0.0f));
                n->set_position(Vec3(0.0f, 0.0f, static_cast<float>(0.45 * (1.0 - k))));
            }
        },
        0.0, 1.0, 0.3);
}

void Boar::_death_anim() { _roll_over_death(0.4, 1.0, 0.4); }

}  // namespace game
