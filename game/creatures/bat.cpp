/*
 * Flies an enemy bat of two sorts: a wild one hangs at its roost until an intruder or a hit wakes
 * it and flies back when no player is near its home, while a night one grows in, hunts a player
 * and shuns light. _process() picks a goal each frame, steers _fly_vel towards it and poses the
 * model; a net_puppet follows received state in _copy_frame() instead. The roosting flag ties this
 * together: wake() clears it, landing sets it, and posing and squeaking obey it.
 */
#include "game/creatures/bat.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/rng.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/standard_material.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/tween.h"
#include "game/build/structure.h"
#include "game/core/game_state.h"
#include "game/core/services.h"
#include "game/creatures/enemy_spawner.h"
#include "game/world/flood.h"

namespace game {

using eng::Color;
using eng::Vec3;

namespace {

using eng::PI;

// All four are made on the first call and shared by the bats, so changing one changes it for them
// all.
std::shared_ptr<eng::StandardMaterial> shared_mat(int which) {
    static std::shared_ptr<eng::StandardMaterial> fur, wing, eye, glow;
    if (!fur) {
        fur = eng::StandardMaterial::create(Color(0.2f, 0.16f, 0.16f));
        fur->roughness = 1.0f;
        wing = eng::StandardMaterial::create(Color(0.13f, 0.1f, 0.11f));
        wing->cull = eng::CullMode::DISABLED;
        wing->cast_shadows = false;
        eye = eng::StandardMaterial::create(Color(1.0f, 0.25f, 0.2f));
        eye->emission_enabled = true;
        eye->emission = Color(1.0f, 0.25f, 0.2f);
        eye->emission_energy = 2.5f;
        eye->cast_shadows = false;
        // The eyes alone are a pixel or two at ten metres: a soft red halo shows a bat against the night sky.
        glow = Enemy::eye_glow(Color(1.0f, 0.3f, 0.22f, 0.7f));
    }
    return which == 0 ? fur : which == 1 ? wing : which == 2 ? eye : glow;
}

}  // namespace

Bat::Bat() { set_name("Bat"); }

// Null when the spawner returns nothing or something other than a Bat.
Bat* Bat::spawn_roosting(EnemySpawner& sp, const Vec3& roost, float roof_h) {
    auto* b = dynamic_cast<Bat*>(sp.spawn_kind("bat", roost));
    if (!b) return nullptr;
    b->set_global_position(roost);
    IslandLink* isl = run_island();
    // home is the ground under the roost, not the roost itself. Without an island it is worked out
    // from the roof height: a roost at y 5 with roof_h 3 gives 2.35.
    b->home = Vec3(roost.x, isl ? isl->height_at(roost) : roost.y - roof_h + 0.35f, roost.z);
    b->roof = roof_h;
    b->roosting = true;
    return b;
}

void Bat::setup(int day) {
    eng::Rng& r = eng::Rng::global();
    // Days after the first; a day below 1 acts as day 1. On day 5 k is 4, which gives 2.4 health
    // and 6.4 damage.
    const double k = std::max(day - 1, 0);
    display_name = "Летучая мышь";
    max_hp = hp = 1.2 + 0.3 * k;
    // The base stops growing at 6.4, reached at k = 15, but the random tenth comes after that cap,
    // so a bat can reach about 7.
    speed = std::min(5.2 + 0.08 * k, 6.4) * r.randf_range(0.9f, 1.1f);
    damage = 4.0 + 0.6 * k;
    coin_min = coin_max = 1;
    _aim_height = 0.0f;
    body_size = Vec3(0.8f, 0.45f, 0.6f);
    body_offset = Vec3(0.0f);
    knockback = 8.0;
    bits_color = Color(0.25f, 0.2f, 0.22f);
    // wild has to be set before setup() runs for this to take effect.
    roosting = wild;
    _orbit = r.randf_range(0.0f, 2.0f * PI);
}

void Bat::_enter_tree() {
    Enemy::_enter_tree();
    // The origin stands for a home not yet set; one given earlier is kept.
    if (home == Vec3(0.0f)) home = get_global_position();
}

// ---- the look ----

void Bat::_build_model() {
    // _animate() turns and moves this node while _grow() scales _model above it, so neither
    // overwrites the other.
    _body_root = _model->add<eng::Node3D>("Body");
    auto fur = _kind_flash_mat(shared_mat(0));
    auto sphere = [&](float r, float h, const eng::MaterialRef& m, const Vec3& at) {
        auto* mi = _body_root->add<eng::MeshInstance3D>();
        mi->mesh = _shared_mesh(eng::PrimitiveMesh::sphere(r, h, 10, 5));
        mi->material_override = m;
        mi->set_position(at);
        return mi;
    };
    sphere(0.12f, 0.24f, fur, Vec3(0.0f))->set_scale(Vec3(1.0f, 1.0f, 1.25f));
    sphere(0.08f, 0.16f, fur, Vec3(0.0f, 0.03f, 0.17f));
    const eng::MeshRef glow = _kind_mesh("bat_glow", [] { return eng::PrimitiveMesh::quad(eng::Vec2(0.16f)); });
    const eng::MeshRef ear = _shared_mesh(eng::PrimitiveMesh::prism(Vec3(0.05f, 0.08f, 0.02f), 0.5f));
    for (int s = -1; s <= 1; s += 2) {
        auto* e = _body_root->add<eng::MeshInstance3D>();
        e->mesh = ear;
        e->material_override = fur;
        e->set_position(Vec3(0.04f * s, 0.12f, 0.16f));
        auto* eye = sphere(0.016f, 0.032f, shared_mat(2), Vec3(0.035f * s, 0.05f, 0.235f));
        eye->cast_shadow = eng::ShadowCasting::OFF;
        auto* halo = _body_root->add<eng::MeshInstance3D>();
        halo->mesh = glow;
        halo->material_override = shared_mat(3);
        halo->cast_shadow = eng::ShadowCasting::OFF;
        halo->set_position(Vec3(0.035f * s, 0.05f, 0.25f));
    }
    const eng::MeshRef membrane = _shared_mesh(eng::PrimitiveMesh::prism(Vec3(0.42f, 0.015f, 0.26f), 0.0f));
    for (int i = 0; i < 2; ++i) {
        const float s = i == 0 ? -1.0f : 1.0f;
        auto* pivot = _body_root->add<eng::Node3D>("Wing");
        pivot->set_position(Vec3(0.09f * s, 0.02f, 0.0f));
        auto* w = pivot->add<eng::MeshInstance3D>();
        w->mesh = membrane;
        w->material_override = shared_mat(1);
        w->cast_shadow = eng::ShadowCasting::OFF;
        // Half the membrane's 0.42 width puts its inner edge on the pivot, so turning the pivot
        // flaps the wing from the shoulder.
        w->set_position(Vec3(0.21f * s, 0.0f, -0.02f));
        w->set_scale(Vec3(s, 1.0f, 1.0f));
        _wings[static_cast<size_t>(i)] = {pivot, s};
    }
}

// The pose comes from _t and roosting alone; the arguments are ignored.
void Bat::_animate(double, double) {
    if (!_body_root) return;
    const float t = static_cast<float>(_t);
    if (roosting) {
        // Hanging upside down, wings folded.
        _body_root->set_rotation(Vec3(0.0f, 0.0f, PI));
        _body_root->set_position(Vec3(0.0f));
        for (const Wing& w : _wings)
            if (w.pivot) w.pivot->set_rotation(Vec3(0.0f, 0.0f, w.side * -1.2f));
        return;
    }
    _body_root->set_rotation(Vec3(0.0f));
    _body_root->set_position(Vec3(0.0f, 0.05f * std::sin(12.0f * t), 0.0f));
    // 24 radians a second is nearly four beats, each swinging about 52 degrees either way; the
    // body bobs at half that rate.
    const float beat = 0.9f * std::sin(24.0f * t);
    for (const Wing& w : _wings)
        if (w.pivot) w.pivot->set_rotation(Vec3(0.0f, 0.0f, w.side * beat));
}

void Bat::_on_spawned() {
    if (wild) {
        // A wild bat skips growing in. While it roosts this state has no effect, since _process()
        // returns before any movement.
        state = CHASE;
        return;
    }
    state = RISING;
    // Not zero, since a zero scale makes a transform that cannot be inverted; _grow() keeps the
    // same floor.
    _model->set_scale(Vec3(0.01f));
}

void Bat::_grow(double delta) {
    _born += delta;
    _model->set_scale(Vec3(static_cast<float>(std::max(std::min(_born / 0.5, 1.0), 0.01))));
}

void Bat::_squeak_tick(double delta) {
    if (roosting) return;
    _squeak -= delta;
    if (_squeak > 0.0) return;
    _squeak = eng::Rng::global().randf_range(1.2f, 3.0f);
    _say("bat", -8.0f);
}

// ---- waking ----

void Bat::wake() {
    if (!roosting) return;
    // Cleared before the neighbours are woken: each calls wake() in turn, and this flag is what
    // ends the chain. Waking can so spread from bat to bat well past CHAIN_R.
    roosting = false;
    _say("bat", 0.0f);
    // Random waits keep a roused group from biting all at the same moment.
    _bite_cd = eng::Rng::global().randf_range(0.3f, 1.2f);
    eng::SceneTree* tree = get_tree();
    if (!tree) return;
    const Vec3 me = get_global_position();
    // Gathered first and held by handle, so a bat that is gone by its turn is skipped.
    std::vector<eng::Handle<Bat>> near;
    for (eng::Node* n : tree->get_nodes_in_group("enemies"))
        if (auto* b = dynamic_cast<Bat*>(n);
            b && b != this && b->roosting && eng::flat_distance(b->get_global_position(), me) < CHAIN_R)
            near.emplace_back(b);
    for (auto& h : near)
        if (Bat* b = h.get()) b->wake();
}

void Bat::hit_raw(double dmg, const Vec3& from, const Vec3& point, double kb, bool critical) {
    // Comes before the damage, so a hit that kills still rouses the neighbours.
    if (is_targetable()) wake();
    Enemy::hit_raw(dmg, from, point, kb, critical);
}

// The leash is measured from home, but the nearest player is chosen from the bat's own place. A
// player who leaves the home area stops being prey, however close the bat is.
eng::Node3D* Bat::_intruder() const {
    const GameState* gs = GameState::get();
    if (!gs) return nullptr;
    eng::Node3D* best = nullptr;
    float best_d = std::numeric_limits<float>::infinity();
    const Vec3 me = get_global_position();
    for (eng::Node* n : gs->alive_players()) {
        auto* p = dynamic_cast<eng::Node3D*>(n);
        if (!p || eng::flat_distance(p->get_global_position(), home) > LEASH) continue;
        const float d = glm::length(p->get_global_position() - me);
        if (d < best_d) {
            best_d = d;
            best = p;
        }
    }
    return best;
}

// Of the lights whose radius covers p, the one with the nearest centre; height is ignored. Null
// when none reaches p.
Structure* Bat::shy_light(const Vec3& p) {
    GameState* gs = GameState::get();
    eng::SceneTree* tree = gs ? gs->get_tree() : nullptr;
    if (!tree) return nullptr;
    Structure* best = nullptr;
    double best_d = std::numeric_limits<double>::infinity();
    // Only a light that shines counts: a doused torch is no reason to keep away.
    for (eng::Node* n : tree->get_nodes_in_group("lights")) {
        auto* s = dynamic_cast<Structure*>(n);
        if (!s || !s->is_alive() || s->light_radius <= 0.0 || s->light_k() < 0.5) continue;
        const double d = eng::flat_distance(s->get_global_position(), p);
        if (d < s->light_radius && d < best_d) {
            best_d = d;
            best = s;
        }
    }
    return best;
}

// ---- the frame ----

void Bat::_process(double delta) {
    // Advanced before the early returns because puppets are posed by it too.
    _t += delta;
    if (net_puppet) {
        _copy_frame(delta);
        return;
    }
    GameState* gs = GameState::get();
    IslandLink* isl = run_island();
    if (!isl || !gs || !gs->player_node() || state == DEAD) return;
    Vec3 me = get_global_position();
    if (is_stunned()) {
        // A stunned bat sinks and flutters low.
        _fly_vel = eng::move_toward(_fly_vel, Vec3(0.0f, -2.0f, 0.0f), static_cast<float>(10.0 * delta));
        me += _fly_vel * static_cast<float>(delta);
        me.y = std::max(me.y, isl->height_at(me) + 0.4f);
        set_global_position(me);
        _animate(delta, 0.0);
        // Nothing below runs during a stun, so the wait before the next bite stands still as well.
        stun_left = std::max(stun_left - delta, 0.0);
        if (stun_left <= 0.0 && state == RECOVER) state = CHASE;
        return;
    }
    _fade_flash(delta);
    if (state == RISING) {
        _grow(delta);
        // There is no return here: a rising bat already steers and flies while it grows.
        if (_born >= 0.5) state = CHASE;
    }
    eng::Node3D* prey = nullptr;
    if (wild) {
        prey = _intruder();
        if (roosting) {
            _animate(delta, 0.0);
            // An intruder inside the leash but beyond WAKE_R leaves the bat asleep. One woken here
            // goes on to fly in this same frame.
            if (prey && glm::length(prey->get_global_position() - me) < WAKE_R) wake();
            if (roosting) return;
        }
    } else {
        eng::Node3D* t = target.get();
        // Stays with its present target while that player lives, even if another is nearer.
        prey = t && gs->is_player_alive(t) ? t : gs->nearest_player(me, true);
    }
    _bite_cd -= delta;
    Vec3 goal;
    if (!prey) {
        goal = roost_point();
        // Within half a metre the bat is put exactly on the roost and its speed cleared, so it
        // hangs still.
        if (wild && glm::length(goal - me) < 0.5f) {
            roosting = true;
            _fly_vel = Vec3(0.0f);
            set_global_position(goal);
            _animate(delta, 0.0);
            return;
        }
    } else {
        target = prey;
        const Vec3 pp = prey->get_global_position();
        // While the bite timer runs, the goal circles 3.2 m out and 2 m up. Once it has run out
        // the goal drops to just above the prey, and a bite within 0.85 m starts the timer again.
        if (_bite_cd > 0.0) {
            _orbit += 2.2 * delta;
            goal = pp + Vec3(3.2f * static_cast<float>(std::cos(_orbit)), 2.0f, 3.2f * static_cast<float>(std::sin(_orbit)));
        } else {
            goal = pp + Vec3(0.0f, 1.35f, 0.0f);
            if (glm::length(goal - me) < 0.85f && !gs->game_over) {
                gs->damage_node(prey, damage, me);
                _say("bat", -3.0f);
                _bite_cd = eng::Rng::global().randf_range(1.6f, 2.4f);
            }
        }
        // A night bat keeps out of lit ground: it circles just outside the light's rim. The goal steps
        // round the rim from where the bat is, so it never whirls faster than the bat can follow (a goal
        // swung round with its orbit would make it cut straight through the light).
        if (!wild && Structure::light_at(goal) > SHY_LIGHT)
            if (Structure* s = shy_light(goal)) {
                // For a light radius of 6 the goal lies 7 m from the centre, RIM_STEP further
                // round than the bat is now.
                const Vec3 c = s->get_global_position();
                const float a = std::atan2(me.z - c.z, me.x - c.x) + RIM_STEP;
                goal =
                    c + Vec3(std::cos(a), 0.0f, std::sin(a)) * static_cast<float>(s->light_radius + 1.0) + Vec3(0.0f, 2.5f, 0.0f);
                // Keeps the timer running while the goal is on lit ground, so the bat goes on
                // circling instead of diving at lit prey.
                _bite_cd = std::max(_bite_cd, 0.5);
            }
    }
    const Vec3 to = goal - me;
    const float l = glm::length(to);
    const float t = static_cast<float>(_t), o = static_cast<float>(_orbit);
    // Slows near the goal: 0.6 m away gives half speed, and 0.35 of it is the least. The length
    // test avoids dividing by zero.
    Vec3 want = l > 1e-4f ? to / l * static_cast<float>(speed * std::clamp(l / 1.2, 0.35, 1.0)) : Vec3(0.0f);
    want += Vec3(1.6f * std::sin(5.3f * t + o), 0.9f * std::sin(7.1f * t), 1.6f * std::cos(4.7f * t + o));
    _fly_vel = eng::move_toward(_fly_vel, want, static_cast<float>(11.0 * delta));
    // Added on top of the steering and left to die away by itself, so steering never has to cancel
    // it.
    _vel = eng::move_toward(_vel, Vec3(0.0f), static_cast<float>(6.0 * delta));
    Vec3 next = me + (_fly_vel + _vel) * static_cast<float>(delta);
    // Held above the ground or the flood, whichever is higher. The roof limit comes after this and
    // wins if the two conflict.
    next.y = std::max(next.y, std::max(isl->height_at(next), static_cast<float>(Flood::cur)) + 0.6f);
    // Under the cave's roof near home.
    if (wild && eng::flat_distance(next, home) < 9.0f)
        next.y = std::min(next.y, isl->height_at(home) + static_cast<float>(roof) - 0.3f);
    set_global_position(next);
    const float fs = glm::length(Vec3(_fly_vel.x, 0.0f, _fly_vel.z));
    // At very low speed the direction of travel swings wildly, so the bat keeps the heading it
    // has.
    if (fs > 0.3f) {
        Vec3 r = get_rotation();
        // The factor is held to 1 so that a long frame cannot turn the bat past its heading.
        r.y = eng::lerp_angle(r.y, std::atan2(_fly_vel.x, _fly_vel.z), static_cast<float>(std::min(8.0 * delta, 1.0)));
        set_rotation(r);
    }
    _animate(delta, fs);
    _squeak_tick(delta);
}

void Bat::_copy_frame(double delta) {
    if (state == DEAD) return;
    _fade_flash(delta);
    // The flag arrives as a number, so anything above one half counts as roosting.
    roosting = _net_extra_v > 0.5;
    // The call that takes _born to 0.5 also sets full scale, so growth can stop there.
    if (!wild && _born < 0.5) _grow(delta);
    _animate(delta, _puppet_move(delta));
    _squeak_tick(delta);
}

// ---- the end ----

void Bat::_death_anim() { _fall_and_vanish(0.45, 0.4, 0.3); }

void Bat::_crumble_anim() { _rise_and_vanish(8.0, 1.5); }

}  // namespace game
