/*
 * Builds a boulder from seeded draws and takes it through standing, broken and growing back. Blows
 * enter through hit(): a client plays the effects and passes the blow to the host, any other peer
 * goes on to apply_hit(), which takes the hit points and breaks the rock at zero. The net_ methods
 * replay what was decided elsewhere and check the state first, so a word that no longer fits it
 * does nothing. _process() runs while a shake or a broken rock's timer needs it, and one tween at
 * a time, held in _anim, moves the model.
 */
#include "game/gather/rock3d.h"
#include "game/gather/regrowth.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/physics/shape3d.h"
#include "engine/physics/static_body3d.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/standard_material.h"
#include "engine/scene/tween.h"
#include "game/core/capabilities.h"
#include "game/core/game_state.h"
#include "game/core/services.h"
#include "game/core/settings.h"
#include "game/visual/burst.h"
#include "game/gather/log3d.h"
#include "game/core/net_link.h"
#include "game/net/msg_gather.h"
#include "game/sound/sfx.h"
#include "game/visual/mesh_merge.h"
#include "game/visual/proc_tex.h"

namespace game {

using eng::Basis;
using eng::Color;
using eng::MeshInstance3D;
using eng::MeshRef;
using eng::PrimitiveMesh;
using eng::Transform3D;
using eng::Vec3;

namespace msg = proto::msg;

namespace {

// An infinite timer does not count down and stays above zero, so regrowth::step() returns before
// it can regrow.
constexpr double NEVER = std::numeric_limits<double>::infinity();

struct Kit {
    MeshRef boulder, pebble;
    eng::MaterialRef greys[4], ore_rock, vein;
};

const Kit& kit() {
    static Kit k;
    // The boulder mesh doubles as the mark that the kit is built; later calls return the same
    // meshes and materials, which all rocks share.
    if (k.boulder) return k;
    k.boulder = PrimitiveMesh::mesh(PrimitiveMesh::sphere(0.5f, 0.8f, 7, 4));
    k.pebble = PrimitiveMesh::mesh(PrimitiveMesh::sphere(0.12f, 0.16f, 5, 3));
    const Color greys[4] = {{0.44f, 0.43f, 0.4f}, {0.4f, 0.4f, 0.42f}, {0.48f, 0.45f, 0.41f}, {0.37f, 0.38f, 0.4f}};
    for (int i = 0; i < 4; ++i) k.greys[i] = ProcTex::mat(greys[i], "stone", 0.92f);
    k.ore_rock = ProcTex::mat(Color(0.42f, 0.33f, 0.28f), "stone", 0.85f);
    auto vein = eng::StandardMaterial::create(Color(0.72f, 0.38f, 0.16f));
    vein->metallic = 0.6f;
    vein->roughness = 0.4f;
    vein->emission_enabled = true;
    vein->emission = Color(0.35f, 0.14f, 0.04f);
    k.vein = vein;
    return k;
}

// Half away from zero, as the yields are defined.
int round_half_away(double x) { return static_cast<int>(x < 0.0 ? -std::floor(-x + 0.5) : std::floor(x + 0.5)); }

}  // namespace

Rock3D::Rock3D() : eng::Node3D("Rock3D"), _regrow_at(NEVER) {}
Rock3D::~Rock3D() = default;

Rock3D::Values Rock3D::values_for(float s, bool ore_vein) {
    // Size 1 gives 6 hit points; an ore rock of that size gets 9.6, rounded to 10.
    const int plain_hp = round_half_away(3.0 + 3.0 * s);
    Values v;
    v.radius = 0.55f * s + 0.2f;
    if (ore_vein) {
        // Scales the hit points after their first rounding: size 0.5 gives 4.5, then 5, then 8,
        // while 4.5 itself would lead to 7.
        v.hp = round_half_away(plain_hp * 1.6);
        v.stones = 1;
        v.ore = s > 1.25f ? 3 : 2;
    } else {
        v.hp = plain_hp;
        // The cast cuts the fraction off: size 1.4 gives 2 + 2 = 4 stones, size 1.5 gives 5.
        v.stones = 2 + static_cast<int>(2.0f * s);
        v.ore = 0;
    }
    return v;
}

// With no hit points to divide by, the ratio is 0.
double Rock3D::hp_ratio() const { return max_hp > 0.0 ? eng::clampf(static_cast<float>(hp / max_hp), 0.0f, 1.0f) : 0.0; }

void Rock3D::setup(float s, eng::Rng& rng, bool ore_vein) {
    size = s;
    const Values v = values_for(s, ore_vein);
    max_hp = hp = v.hp;
    stones = v.stones;
    ore = v.ore;
    radius = v.radius;
    add_to_group("rocks");
    if (ore_vein) add_to_group("ore_rocks");
    // Comes last, because the build reads size for the look and radius for the collider.
    _build(rng, ore_vein);
}

// x, then y, then z, each uniform in its range: seeded draws in a fixed order, the same on every peer.
Vec3 Rock3D::_draw_vec(eng::Rng& rng, const Vec3& lo, const Vec3& hi) {
    // One statement for each draw: C++ leaves the order of call arguments open, so drawing inside
    // the Vec3 call could swap the axes between compilers.
    const float x = rng.randf_range(lo.x, hi.x);
    const float y = rng.randf_range(lo.y, hi.y);
    const float z = rng.randf_range(lo.z, hi.z);
    return Vec3(x, y, z);
}

void Rock3D::_build(eng::Rng& rng, bool ore_vein) {
    const Kit& k = kit();
    const float s = size;
    // An ore rock takes no number here, so the two looks use the generator differently from this
    // draw on.
    const eng::MaterialRef mat = ore_vein ? k.ore_rock : k.greys[rng.randi() % 4u];
    _model = add<eng::Node3D>("Model");
    auto part = [this](const MeshRef& m, const eng::MaterialRef& mt, const Transform3D& xf, eng::Node3D* parent) {
        auto* mi = parent->add<MeshInstance3D>();
        mi->mesh = m;
        mi->material_override = mt;
        mi->set_transform(xf);
    };
    if (ore_vein) {
        for (int i = 0; i < 7; ++i) {
            // The angle a goes around the rock and e rises from its side, which sets the veins on
            // a flattened dome.
            const float a = rng.randf() * eng::TAU;
            const float e = rng.randf_range(0.15f, 0.9f);
            const Vec3 at = Vec3(std::cos(a) * std::cos(e) * 0.55f, 0.25f + std::sin(e) * 0.42f, std::sin(a) * std::cos(e) * 0.55f) * s;
            const Vec3 sc = _draw_vec(rng, Vec3(1.0f, 0.5f, 0.8f), Vec3(2.2f, 0.9f, 1.6f)) * s;
            const Vec3 rot = _draw_vec(rng, Vec3(0.0f), Vec3(1.0f, eng::TAU, 1.0f));
            part(k.pebble, k.vein, Transform3D(Basis::from_euler(rot) * Basis::from_scale(sc), at), _model);
        }
    }
    const int parts = 2 + static_cast<int>(rng.randi() % 3u);
    for (int i = 0; i < parts; ++i) {
        float kk = 1.0f;
        Vec3 off(0.0f);
        // The first boulder keeps its full size and the centre; the one to three others are
        // smaller and pushed aside.
        if (i > 0) {
            kk = rng.randf_range(0.45f, 0.75f);
            off = _draw_vec(rng, Vec3(-0.45f, -0.1f, -0.45f), Vec3(0.45f, 0.1f, 0.45f)) * s;
        }
        const Vec3 rot = _draw_vec(rng, Vec3(-0.4f, 0.0f, -0.4f), Vec3(0.4f, eng::TAU, 0.4f));
        const Vec3 sc = _draw_vec(rng, Vec3(0.9f, 0.6f, 0.9f), Vec3(1.3f, 0.95f, 1.2f)) * (s * kk * 1.2f);
        part(k.boulder, mat, Transform3D(Basis::from_euler(rot) * Basis::from_scale(sc), off + Vec3(0.0f, 0.22f * s * kk, 0.0f)), _model);
    }
    _rubble = add<eng::Node3D>("Rubble");
    for (int i = 0; i < 5; ++i) {
        const float a = rng.randf() * eng::TAU;
        const float d = rng.randf_range(0.1f, 0.5f) * s;
        const float sc = rng.randf_range(0.7f, 1.4f);
        part(k.pebble, mat, Transform3D(Basis::from_scale(Vec3(sc)), Vec3(std::cos(a), 0.02f, std::sin(a)) * d), _rubble);
    }
    Settings* st = Settings::get();
    _boulder = MeshMerge::merge(_model);
    if (MeshInstance3D* rm = MeshMerge::merge(_rubble, eng::ShadowCasting::OFF); rm && st) st->far_cull(rm);
    if (_boulder && st) st->far_cull(_boulder);
    // Stays hidden until _show_rubble() swaps it for the model.
    _rubble->hide();

    _body = add<eng::StaticBody3D>("Body");
    // The cylinder reaches from 0.05 * s below the origin to 0.85 * s above it, so its foot goes a
    // little into the ground.
    _body->add_shape(eng::Shape3D::cylinder(radius, 0.9f * s), Transform3D(Basis(), Vec3(0.0f, 0.4f * s, 0.0f)));
    _body->set_collision_layer(BODY_LAYER);
    _body->set_collision_mask(0);
    // Leads from the physics body back to its rock.
    _body->set_meta("rock", this);
    set_process(false);
}

bool Rock3D::collider_on() const { return _body && _body->get_collision_layer() == BODY_LAYER; }

// Switches the layer and keeps the shape, so the collider can come back without being rebuilt.
void Rock3D::_set_body(bool on) {
    if (_body) _body->set_collision_layer(on ? BODY_LAYER : collision_layer::NONE);
}

// ---- hits ----

void Rock3D::hit(double damage, const Vec3& from, const Vec3& point) {
    if (state != ALIVE) return;
    NetLink* net = NetLink::get();
    if (net && net->is_client()) {
        // The client's guess stays above zero: its copy stands until the host's word breaks it.
        hp = std::max(hp - damage, 0.01);
        _hit_fx(point);
        net->to_host(msg::ROCK_HIT, {{"id", net_id}, {"damage", damage}, {"from", from}, {"at", point}});
        return;
    }
    apply_hit(damage, from, point, net && net->active ? net->my_id : -1);
}

void Rock3D::apply_hit(double damage, const Vec3& from, const Vec3& point, int by) {
    if (state != ALIVE) return;
    hp -= damage;
    _hit_fx(point);
    NetLink* net = NetLink::get();
    const bool networked = net && net->active;
    if (networked) {
        // A felling blow reports 0: however far below it went, the copy falls by its own word.
        net->send(by > 1 ? -by : 0, msg::ROCK_FX, {{"id", net_id}, {"hp", std::max(hp, 0.0)}, {"from", from}, {"at", point}});
    }
    // The effect word goes out before the break word, since net_fx() ignores a rock that no longer
    // stands.
    if (hp <= 0.0) {
        _break(by);
        if (networked) net->to_all(msg::ROCK_BREAK, {{"id", net_id}, {"by", by}});
    }
}

void Rock3D::net_fx(double new_hp, const Vec3& /*from*/, const Vec3& point) {
    if (state != ALIVE) return;
    // A reported 0 becomes 0.01, and the rock stands on until net_break().
    hp = std::max(new_hp, 0.01);
    _hit_fx(point);
}

void Rock3D::net_break(int owner) {
    if (state != ALIVE) return;
    hp = 0.0;
    _break(owner);
}

void Rock3D::_chips(int amount, const Color& color, const Vec3& at) {
    Burst::chips(at, amount, color,
                 {.lifetime = 0.9f, .explosiveness = 0.95f, .spread = 60.0f, .speed_min = 2.0f, .speed_max = 4.5f,
                  .gravity = Vec3(0.0f, -16.0f, 0.0f), .spin = 400.0f, .scale_min = 0.6f, .scale_max = 1.4f,
                  .free_after = 2.0},
                 true);
}

void Rock3D::_hit_fx(const Vec3& point) {
    _shake = 1.0;
    set_process(true);
    if (Sfx* sfx = Sfx::get()) sfx->play("stone", 0.0f, 0.12f);
    _chips(10, Color(0.6f, 0.6f, 0.6f), point);
}

// ---- break and regrowth ----

void Rock3D::net_broken() {
    if (state != ALIVE) return;
    hp = 0.0;
    _become_broken();
    if (_anim) _anim->kill();
    // The flat pose in which the tween of _break() ends, taken at once; a tween still running
    // would move the model away from it.
    _model->set_scale(Vec3(1.2f, 0.05f, 1.2f));
    _show_rubble();
}

void Rock3D::_become_broken() {
    state = BROKEN;
    set_process(true);
    // Each peer draws its own time from the global generator, apart from the seeded look; the
    // deciding peer's timer is the one that counts.
    _regrow_at = _drowned ? NEVER : eng::Rng::global().randf_range(static_cast<float>(REGROW_MIN), static_cast<float>(REGROW_MAX));
    _set_body(false);
    _changed();
    GroundObstacle::mark_changed();
}

void Rock3D::_break(int owner) {
    _break_owner = owner;
    _become_broken();
    if (Sfx* sfx = Sfx::get()) sfx->play("golem_die", -6.0f, 0.1f);
    GameState* gs = GameState::get();
    if (gs)
        if (auto* p = gs->player_link()) p->shake(0.35);
    const Vec3 base = get_global_position();
    _chips(26, Color(0.62f, 0.6f, 0.56f), base + Vec3(0.0f, 0.4f * size, 0.0f));
    if (eng::Node3D* world = run_world()) {
        eng::Rng& rng = eng::Rng::global();
        // Ore comes first: with ore 2 and stones 1, pieces 0 and 1 are ore and piece 2 is stone.
        for (int i = 0; i < ore + stones; ++i) {
            auto* log = world->add<Log3D>(i < ore ? "ore" : "stone");
            log->owner_peer = owner;
            log->set_global_position(base + Vec3(0.0f, 0.6f * size, 0.0f));
            log->velocity = Vec3(rng.randf_range(-2.0f, 2.0f), rng.randf_range(3.0f, 5.0f), rng.randf_range(-2.0f, 2.0f));
        }
    }
    _shake = 0.0;
    // _process() sways the model only while the rock stands, so a shake cut short here would leave
    // it off centre.
    _model->set_position(Vec3(0.0f));
    eng::Handle<Rock3D> h(this);
    if (_anim) _anim->kill();
    _anim = create_tween();
    _anim->tween_property(_model, &eng::Node3D::get_scale, &eng::Node3D::set_scale, Vec3(1.2f, 0.05f, 1.2f), 0.25)
        .set_trans(eng::Trans::BACK)
        .set_ease(eng::Ease::IN);
    _anim->tween_callback([h] {
        // The rock may be gone when the tween ends, so the callback asks the handle instead of
        // using a plain pointer.
        if (Rock3D* r = h.get()) r->_show_rubble();
    });
}

void Rock3D::_show_rubble() {
    _model->hide();
    _rubble->show();
}

void Rock3D::_regrow() {
    state = GROWING;
    _regrow_at = NEVER;
    hp = max_hp;
    _rubble->hide();
    _model->show();
    // Starts nearly flat. While the state is GROWING the collider stays off and blows are ignored;
    // both change when the tween ends.
    _model->set_transform(Transform3D(Basis::from_scale(Vec3(1.0f, 0.05f, 1.0f)), Vec3(0.0f)));
    if (Sfx* sfx = Sfx::get()) sfx->play("stone", -14.0f, 0.2f);
    eng::Handle<Rock3D> h(this);
    if (_anim) _anim->kill();
    _anim = create_tween();
    _anim->tween_property(_model, &eng::Node3D::get_scale, &eng::Node3D::set_scale, Vec3(1.0f), GROW_TIME)
        .set_trans(eng::Trans::ELASTIC)
        .set_ease(eng::Ease::OUT);
    _anim->tween_callback([h] {
        Rock3D* r = h.get();
        if (!r || r->_drowned) return;
        r->state = ALIVE;
        r->_set_body(true);
        r->_changed();
        GroundObstacle::mark_changed();
    });
}

void Rock3D::net_regrow() {
    if (state != BROKEN || _drowned) return;
    _regrow();
}

void Rock3D::drown() {
    if (_drowned) return;
    _drowned = true;
    _regrow_at = NEVER;
    // A rock already broken needs no more than the stopped timer. A standing or growing one sinks
    // first, and BROKEN with an infinite timer is then its last state.
    if (state == ALIVE || state == GROWING) {
        state = BROKEN;
        _set_body(false);
        _changed();
        GroundObstacle::mark_changed();
        _model->show();
        eng::Handle<Rock3D> h(this);
        if (_anim) _anim->kill();
        _anim = create_tween();
        _anim->tween_property(_model, &eng::Node3D::get_position, &eng::Node3D::set_position, Vec3(0.0f, -0.9f * size, 0.0f), 3.0)
            .set_trans(eng::Trans::SINE)
            .set_ease(eng::Ease::IN);
        _anim->tween_callback([h] {
            if (Rock3D* r = h.get()) r->_show_rubble();
        });
    }
}

// ---- per frame ----

void Rock3D::_process(double delta) {
    if (_shake > 0.0) {
        // A full shake of 1 fades in a quarter of a second, and its sway starts at 0.05.
        _shake = std::max(0.0, _shake - 4.0 * delta);
        const double t = GameState::now();
        if (state == ALIVE) _model->set_position(Vec3(std::sin(50.0 * t), 0.0, std::cos(43.0 * t)) * static_cast<float>(_shake * 0.05));
    }
    if (state == BROKEN) {
        regrowth::step(_regrow_at, delta, get_global_position(), regrow_clearance(), msg::ROCK_GROW, net_id,
                       [this] { _regrow(); });
        // Leaves the frame calls on: without them the timer would stand still.
        return;
    }
    if (_shake <= 0.0) set_process(false);
}

}  // namespace game
