/*
 * Runs a translucent enemy that burns in light, circles its target and blinks across gaps. Each
 * frame _process lets the base class act, fades the body in, then either counts down a blink or
 * handles light damage. A blink goes from blink_spot to start_blink, waits out _blink_t, and ends
 * in _jump; a negative _blink_t means that none is under way. Copies follow the same steps through
 * net_ability and show the burning without losing health. _alpha is the shared visibility that
 * spawning, blinking and dying all change through _set_alpha.
 */
#include "game/creatures/shadow_wraith.h"

#include <algorithm>
#include <cmath>

#include "engine/core/rng.h"
#include "engine/render/cpu_particles3d.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/standard_material.h"
#include "engine/render/surface_builder.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/tween.h"
#include "game/build/structure.h"
#include "game/core/game_state.h"
#include "game/core/services.h"
#include "game/core/settings.h"
#include "game/net/message_table.h"
#include "game/net/msg_creatures.h"
#include "game/visual/proc_tex.h"
#include "game/world/flood.h"

namespace game {

using eng::Color;
using eng::Vec3;

namespace {

using eng::PI;
const Color ROBE(0.05f, 0.03f, 0.09f, 1.0f);

// The structures whose light burns a wraith now (the rule of light_at).
std::vector<Structure*> lit_lights() {
    std::vector<Structure*> out;
    eng::SceneTree* tree = eng::SceneTree::current();
    // Without a current scene tree the list is empty, which callers treat as darkness.
    if (!tree) return out;
    for (eng::Node* n : tree->get_nodes_in_group("lights"))
        if (auto* s = dynamic_cast<Structure*>(n); s && s->is_alive() && s->light_radius > 0.0 && s->light_k() >= 0.5)
            out.push_back(s);
    return out;
}

Vec3 flat(Vec3 v) {
    v.y = 0.0f;
    return v;
}

// The cloak, turned from its profile; the hem hangs ragged, the same on every wraith.
eng::MeshRef cloak_mesh() {
    // Built on the first call and shared from then on. The fixed seed makes the random hem come
    // out the same in every run.
    static eng::MeshRef mesh;
    if (mesh) return mesh;
    constexpr int SEG = 18, RINGS = 8;
    const float prof[RINGS][2] = {{0.05f, 1.56f}, {0.2f, 1.5f},  {0.29f, 1.38f}, {0.3f, 1.2f},
                                  {0.31f, 0.95f}, {0.36f, 0.7f}, {0.43f, 0.45f}, {0.5f, 0.2f}};
    eng::Rng rng(7341);
    float hang[SEG];
    for (int s = 0; s < SEG; ++s) hang[s] = s % 2 == 0 ? 0.32f : rng.randf_range(0.0f, 0.12f);
    // Ring RINGS is the ragged hem below the last ring.
    auto at = [&](int ring, int s) {
        // Wrapping the index makes segment 18 the same point as segment 0, which closes the seam.
        s %= SEG;
        const float a = 2.0f * PI * static_cast<float>(s) / SEG;
        // The hem borrows the last profile ring and lowers it by hang. At segment 0 the height is
        // 0.2 - 0.32 = -0.12, while odd segments drop by 0.12 at most, which gives the zigzag
        // edge.
        const int i = std::min(ring, RINGS - 1);
        float r = prof[i][0] * (1.0f + 0.05f * std::sin(3.0f * a + static_cast<float>(i)));
        float y = prof[i][1];
        if (i == RINGS - 1 && s % 2 == 0) r += 0.06f;
        if (ring == RINGS) y -= hang[s];
        const float lean = -0.03f * static_cast<float>(i) / (RINGS - 1);
        return Vec3(std::sin(a) * r, y, std::cos(a) * r + lean);
    };
    eng::SurfaceBuilder sb;
    sb.begin();
    for (int ring = 0; ring < RINGS; ++ring)
        for (int s = 0; s < SEG; ++s) {
            // Each cell between two rings becomes two triangles that share the diagonal from a to
            // c. The last pass joins ring 7 to the hem.
            const Vec3 a = at(ring, s), b = at(ring + 1, s), c = at(ring + 1, s + 1), d = at(ring, s + 1);
            for (const Vec3& p : {a, b, c, a, c, d}) sb.add_vertex(p);
        }
    sb.generate_normals();
    mesh = eng::PrimitiveMesh::mesh(sb.commit_arrays());
    return mesh;
}

// A rag: a narrow strip that narrows to a point below its top.
eng::MeshRef rag_mesh() {
    static eng::MeshRef mesh;
    if (mesh) return mesh;
    eng::SurfaceBuilder sb;
    sb.begin();
    // The top edge lies at height zero, so turning the rag's node swings the strip from where it
    // is attached.
    const Vec3 tl(-0.05f, 0.0f, 0.0f), tr(0.05f, 0.0f, 0.0f), ml(-0.04f, -0.22f, -0.01f), mr(0.04f, -0.22f, -0.01f),
        tip(0.01f, -0.42f, -0.02f);
    for (const Vec3& p : {tl, ml, mr, tl, mr, tr, ml, tip, mr}) sb.add_vertex(p);
    sb.generate_normals();
    mesh = eng::PrimitiveMesh::mesh(sb.commit_arrays());
    return mesh;
}

eng::MeshInstance3D* piece(eng::Node3D* parent, const eng::MeshRef& mesh, const eng::MaterialRef& m, const Vec3& pos) {
    auto* mi = parent->add<eng::MeshInstance3D>();
    mi->mesh = mesh;
    mi->material_override = m;
    mi->cast_shadow = eng::ShadowCasting::OFF;
    mi->set_position(pos);
    return mi;
}

// Soft smoke of camera-facing dots that fade from `c` to nothing.
eng::CpuParticles3D* smoke(eng::Node3D* parent, const char* name, int n, float life, float radius, const Color& c, float pull) {
    auto* e = parent->add<eng::CpuParticles3D>(name);
    const Settings* st = Settings::get();
    // At least four dots remain however low the particle setting is; without settings the full
    // count is used.
    e->amount = std::max(4, static_cast<int>(n * (st ? st->particle_mult() : 1.0)));
    e->lifetime = life;
    e->emission_shape = eng::EmissionShape::SPHERE;
    e->emission_sphere_radius = radius;
    e->direction = Vec3(0.0f, 1.0f, 0.0f);
    e->spread = 40.0f;
    e->gravity = Vec3(0.0f, pull, 0.0f);
    e->initial_velocity_min = 0.1f;
    e->initial_velocity_max = 0.4f;
    e->scale_amount_min = 0.4f * 0.7f;
    e->scale_amount_max = 0.4f * 1.4f;
    // The end colour keeps the same red, green and blue, so a dot loses only its opacity and does
    // not shift in hue.
    e->color_ramp.stops = {{0.0f, c}, {1.0f, Color(c.r, c.g, c.b, 0.0f)}};
    e->material_override = Structure::smoke_material(32);
    return e;
}

}  // namespace

ShadowWraith::ShadowWraith() { set_name("ShadowWraith"); }

void ShadowWraith::setup(int day) {
    display_name = "Тень";
    max_hp = hp = hp_of(day);
    speed = base_speed_of(day) * eng::Rng::global().randf_range(0.92f, 1.08f);
    damage = 6.0 + day;
    structure_mult = 0.6;
    attack_range = 1.4;
    hit_range = 1.9;
    keep_away = 0.8;
    windup_time = 0.28;
    recover_time = 0.55;
    coin_min = 1;
    coin_max = 2;
    player_bias = 0.4;
    rise_speed = 1.4;
    body_size = Vec3(0.8f, 1.7f, 0.8f);
    body_offset = Vec3(0.0f, 0.95f, 0.0f);
    _aim_height = 1.0f;
    knockback = 7.5;
    bits_color = Color(0.25f, 0.15f, 0.35f);
    ++_flank_n;
    // An odd _flank_n gives -1 and an even one +1. The sign sets the side to which _extra_steer
    // circles and the angle that blink_spot tries second.
    _flank = _flank_n % 2 == 0 ? 1.0 : -1.0;
    _blink_cd = eng::Rng::global().randf_range(2.5f, 5.0f);
}

void ShadowWraith::_build_model() {
    // The robe and the face are every wraith's, faded per copy through its parts' modulate, so the
    // see-through pass draws each part of neighbouring wraiths at once; the eyes glow per copy.
    static const std::shared_ptr<eng::StandardMaterial> shared_robe = [] {
        auto robe = eng::StandardMaterial::create(ROBE);
        ProcTex::apply(robe, "cloth", 0.8f);
        robe->albedo_color = Color(ROBE.r, ROBE.g, ROBE.b, 0.9f);
        robe->roughness = 0.95f;
        robe->rim_enabled = true;
        robe->rim = 0.6f;
        robe->rim_tint = 0.7f;
        robe->cull = eng::CullMode::DISABLED;
        robe->transparency = eng::Transparency::ALPHA;
        robe->cast_shadows = false;
        return robe;
    }();
    static const std::shared_ptr<eng::StandardMaterial> face = [] {
        auto m = eng::StandardMaterial::create(Color(0.0f, 0.0f, 0.0f));
        m->unshaded = true;
        m->transparency = eng::Transparency::ALPHA;
        return m;
    }();
    auto robe_mat = _kind_flash_mat(shared_robe);
    _eye_mat = eng::StandardMaterial::create(Color(0.8f, 0.7f, 1.0f));
    _eye_mat->emission_enabled = true;
    _eye_mat->emission = Color(0.75f, 0.6f, 1.0f);
    _eye_mat->emission_energy = 4.0f;
    _eye_mat->transparency = eng::Transparency::ALPHA;
    _glow_mat = eye_glow(Color(0.75f, 0.6f, 1.0f, 0.55f));
    // Each entry pairs a material with its opacity at full visibility, so _set_alpha(0.5) gives
    // the glow 0.275 and the eyes 0.5.
    _mats_list = {{_eye_mat, 1.0f}, {_glow_mat, 0.55f}};
    auto part = [&](eng::Node3D* parent, const eng::MeshRef& mesh, const eng::MaterialRef& m, const Vec3& pos) {
        eng::MeshInstance3D* mi = piece(parent, mesh, m, pos);
        // Parts with a shared material are collected here to be faded by modulate. The eyes are
        // made with piece() directly because their own materials are faded instead; doing both
        // would dim them twice.
        if (m == robe_mat || m == face) _faded.push_back(mi);
        return mi;
    };
    auto sphere = [](const char* key, float r, float h) {
        return _kind_mesh(key, [r, h] { return eng::PrimitiveMesh::sphere(r, h, 10, 5); });
    };
    auto cone = [](const char* key, float r, float h, int sides) {
        return _kind_mesh(key, [r, h, sides] { return eng::PrimitiveMesh::cone(r, h, sides); });
    };

    _robe = _model->add<eng::Node3D>("Robe");
    part(_robe, cloak_mesh(), robe_mat, Vec3(0.0f));
    part(_robe, sphere("wraith_hood", 0.19f, 0.36f), robe_mat, Vec3(0.0f, 1.5f, -0.02f));
    auto* peak = part(_robe, cone("wraith_peak", 0.1f, 0.3f, 8), robe_mat, Vec3(0.0f, 1.7f, -0.1f));
    peak->set_rotation(Vec3(-0.7f, 0.0f, 0.0f));
    auto* f = part(_robe, sphere("wraith_face", 0.13f, 0.22f), face, Vec3(0.0f, 1.47f, 0.08f));
    f->set_scale(Vec3(1.0f, 1.0f, 0.7f));
    const eng::MeshRef eye = _kind_mesh("wraith_eye", [] { return eng::PrimitiveMesh::sphere(0.022f, 0.044f, 6, 3); });
    const eng::MeshRef glow = _kind_mesh("wraith_glow", [] { return eng::PrimitiveMesh::quad(eng::Vec2(0.26f)); });
    for (int s = -1; s <= 1; s += 2) {
        piece(_robe, eye, _eye_mat, Vec3(0.05f * s, 1.48f, 0.17f));
        piece(_robe, glow, _glow_mat, Vec3(0.05f * s, 1.48f, 0.19f));
    }
    const eng::MeshRef sleeve = limb_mesh(0.36f, 0.07f), fore = limb_mesh(0.3f, 0.045f);
    const eng::MeshRef claw = cone("wraith_claw", 0.015f, 0.12f, 5);
    for (int i = 0; i < 2; ++i) {
        const float s = i == 0 ? -1.0f : 1.0f;
        auto* arm = _robe->add<eng::Node3D>("Arm");
        arm->set_position(Vec3(0.27f * s, 1.3f, 0.02f));
        // The sleeve is 0.36 long and hangs half of that below the shoulder node, and the elbow
        // node sits at its far end. Turning either node therefore bends the arm at the joint.
        part(arm, sleeve, robe_mat, Vec3(0.0f, -0.18f, 0.0f));
        auto* elbow = arm->add<eng::Node3D>("Elbow");
        elbow->set_position(Vec3(0.0f, -0.36f, 0.0f));
        part(elbow, fore, robe_mat, Vec3(0.0f, -0.15f, 0.0f));
        for (int k = -1; k <= 1; ++k) {
            auto* c = part(elbow, claw, robe_mat, Vec3(0.025f * k, -0.33f, 0.0f));
            c->set_rotation(Vec3(PI, 0.0f, 0.25f * k));
        }
        _arms[static_cast<size_t>(i)] = arm;
        _elbows[static_cast<size_t>(i)] = elbow;
    }
    for (int k = 0; k < 5; ++k) {
        // The five angles run from PI - 0.6 to PI + 0.6, a fan across the back, since the face
        // looks along positive z. The extra PI in the rotation turns each rag to suit its place on
        // the hem.
        const float a = PI + (static_cast<float>(k) - 2.0f) * 0.3f;
        auto* rag = _robe->add<eng::Node3D>("Rag");
        rag->set_position(Vec3(std::sin(a) * 0.48f, 0.22f, std::cos(a) * 0.48f));
        rag->set_rotation(Vec3(0.0f, a + PI, 0.0f));
        part(rag, rag_mesh(), robe_mat, Vec3(0.0f));
        _rags[static_cast<size_t>(k)] = rag;
    }
    _smoke = smoke(_model, "Smoke", 14, 1.2f, 0.3f, Color(0.12f, 0.08f, 0.18f, 0.5f), 0.6f);
    _smoke->set_position(Vec3(0.0f, 0.4f, 0.0f));
    _trail = smoke(_model, "Trail", 10, 0.9f, 0.35f, Color(0.08f, 0.04f, 0.14f, 0.55f), 0.2f);
    _trail->set_position(Vec3(0.0f, 0.15f, 0.0f));
    _trail->set_emitting(false);
    // Comes last, when both fade lists are filled, so that no part is left visible before the
    // fade-in starts.
    _set_alpha(0.0);
}

void ShadowWraith::_set_alpha(double a) {
    _alpha = std::clamp(a, 0.0, 1.0);
    for (Fading& f : _mats_list) f.mat->albedo_color.a = static_cast<float>(_alpha) * f.base;
    for (eng::MeshInstance3D* mi : _faded) mi->set_modulate(Color(1.0f, 1.0f, 1.0f, static_cast<float>(_alpha)));
}

void ShadowWraith::_on_spawned() {
    _say("shadow", 0.0f);
    _set_alpha(0.0);
    _bits(get_global_position() + Vec3(0.0f, 1.0f, 0.0f), 10, bits_color);
}

// ---- the frame ----

void ShadowWraith::_process(double delta) {
    Enemy::_process(delta);
    // A dead wraith must leave here: the fade-in below would raise the opacity that _fade_out is
    // lowering.
    if (state == DEAD) return;
    if (_alpha < 1.0 && _blink_t < 0.0) _set_alpha(_alpha + _fade_speed * delta);
    _hiss_cd -= delta;
    _eyes(delta);
    const Vec3 me = get_global_position();
    if (net_puppet) {
        if (_blink_t >= 0.0) {
            _blink_t -= delta;
            _set_alpha(_alpha - 2.4 * delta);
            // If the host's "blinked" has not come by now, the copy fades back in where it stands.
            if (_blink_t < 0.0) _fade_speed = 2.5;
        }
        if (state != RISING && Structure::light_at(me) > 0.0) _burn_fx(delta);
        return;
    }
    GameState* gs = GameState::get();
    if (!run_island() || !gs || !gs->player_node()) return;
    if (_blink_t >= 0.0) {
        if (is_stunned()) {
            // _blink_cd is still spent after a cancelled blink, so another can start as soon as
            // the wraith is chasing again.
            _blink_t = -1.0;  // called off; it stays where it is
            _set_alpha(std::max(_alpha, 0.6));
        } else {
            _blink_t -= delta;
            _set_alpha(_alpha - 2.4 * delta);
            if (_blink_t < 0.0) _jump();
        }
        // Light does no damage here and does not push the wraith while a blink is counting down.
        return;
    }
    _blink_cd -= delta;
    if (_blink_cd <= 0.0 && state == CHASE && !gs->game_over) {
        const Vec3 q = blink_spot();
        if (is_spot(q))
            start_blink(q);
        else
            _blink_cd = eng::Rng::global().randf_range(0.6f, 1.2f);
    }
    if (state == RISING) return;
    const double light = Structure::light_at(me);
    if (light <= 0.0) return;
    // Burning takes health directly, without going through hit(). At light 0.5 the loss is 1.2 +
    // 1.25 = 2.45 per second, and the fixed 1.2 makes even faint light hurt.
    hp -= delta * (1.2 + 2.5 * light);
    _burn_fx(delta);
    const Vec3 away = away_from_light(me);
    if (glm::length(away) > 0.0f) {
        const Vec3 want = away * 3.5f;
        // Moves _vel toward 3.5 units per second away from the light, changing it by at most 20
        // per second each second; from rest that takes about 0.18 s. Snapping to want when it is
        // within one step prevents overshoot and a division by zero.
        const Vec3 d = want - _vel;
        const float l = glm::length(d), step = static_cast<float>(20.0 * delta);
        _vel = l <= step ? want : _vel + d / l * step;
    }
    // Health was lowered outside hit(), so death has to be checked here.
    if (hp <= 0.0) die();
}

void ShadowWraith::_burn_fx(double delta) {
    // Taking the maximum keeps a brighter flash, such as one from a fresh blow, from being cut
    // short.
    _flash = std::max(_flash, 0.4);
    _burn_t -= delta;
    if (_burn_t <= 0.0) {
        _burn_t = 0.25;
        _bits(get_global_position() + Vec3(0.0f, 1.0f, 0.0f), 4, Color(1.0f, 0.6f, 0.3f));
    }
    // _hiss_cd is counted down in _process even in the dark, so stepping in and out of a light
    // does not repeat the sound at once.
    if (_hiss_cd <= 0.0) {
        _say("fizz", -2.0f);
        _hiss_cd = 1.4;
    }
}

void ShadowWraith::_eyes(double delta) {
    const double want = (state == WINDUP || _blink_t >= 0.0) ? 3.0 : 1.0;
    // The factor is capped at 1 so that a long frame lands on the wanted value and does not shoot
    // past it.
    _eye_k += (want - _eye_k) * std::min(10.0 * delta, 1.0);
    double k = _eye_k;
    // Below half health the eyes drop to a quarter of their brightness for the first quarter of
    // each cycle, seven cycles a second.
    if (hp_ratio() < 0.5 && std::fmod(_t * 7.0, 1.0) < 0.25) k *= 0.25;
    if (_eye_mat) _eye_mat->emission_energy = static_cast<float>(4.0 * k);
    // _set_alpha writes this opacity too, so whichever of the two runs last in a frame decides the
    // glow.
    if (_glow_mat) _glow_mat->albedo_color.a = static_cast<float>(_alpha * 0.55 * std::clamp(k, 0.2, 2.0));
}

Vec3 ShadowWraith::away_from_light(const Vec3& p) {
    Structure* near = nullptr;
    float best = 0.0f;
    for (Structure* s : lit_lights()) {
        const float d = eng::flat_distance(s->get_global_position(), p);
        if (!near || d < best) {
            near = s;
            best = d;
        }
    }
    // A zero vector tells the caller that no light is burning. Right on top of a light there is no
    // direction to take, so positive x is used and the division by best is avoided.
    if (!near) return Vec3(0.0f);
    if (best < 0.01f) return Vec3(1.0f, 0.0f, 0.0f);
    return flat(p - near->get_global_position()) / best;
}

// ---- the blink ----

Vec3 ShadowWraith::blink_spot() const {
    eng::Node3D* t = target.get();
    IslandLink* isl = run_island();
    if (!isl || !_target_valid(t)) return no_spot();
    const Vec3 tp = t->get_global_position();
    const Vec3 from = flat(get_global_position() - tp);
    const float dist = glm::length(from);
    // Too near, a blink gains nothing over walking; too far, it is out of reach.
    if (dist < BLINK_MIN || dist > BLINK_MAX) return no_spot();
    const float b = std::atan2(from.x, from.z), fl = static_cast<float>(_flank);
    const float r = static_cast<float>(BLINK_LAND + _target_radius(t));
    // Angle b points from the target back to the wraith, so the near side is tried first. Next
    // come 0.6 radians to the flank side, the same to the other side, and 1.2 to the flank side;
    // the first spot that passes is taken.
    for (float a : {b, b + 0.6f * fl, b - 0.6f * fl, b + 1.2f * fl}) {
        Vec3 q = tp + Vec3(std::sin(a), 0.0f, std::cos(a)) * r;
        q.y = isl->height_at(q);
        // Water up to 0.6 deep is accepted, but a lit spot is refused because the wraith would
        // start burning on arrival.
        if (q.y < Flood::cur - 0.6 || Structure::light_at(q) > 0.0) continue;
        return q;
    }
    return no_spot();
}

void ShadowWraith::start_blink(const Vec3& q) {
    _blink_to = q;
    _blink_t = BLINK_TELL;
    // WINDUP keeps _process from choosing another blink and makes _eyes flare as a warning; _jump
    // puts the state back to CHASE.
    state = WINDUP;
    _say("whoosh", -2.0f);
    _tell_fx(q);
    if (ReplicationLink* ng = _host_link()) ng->enemy_event(this, proto::msg::ENEMY_ABILITY, {{"ability", "blink"}, {"to", q}});
}

void ShadowWraith::_tell_fx(const Vec3& q) {
    _bits(q + Vec3(0.0f, 0.6f, 0.0f), 12, Color(0.3f, 0.15f, 0.45f));
    eng::Node3D* world = run_world();
    if (!world) return;
    // The puff belongs to the world and not to the wraith, because it marks the landing place
    // while the wraith is still elsewhere.
    auto* puff = smoke(world, "BlinkPuff", 16, 0.8f, 0.45f, Color(0.1f, 0.05f, 0.18f, 0.7f), 0.6f);
    puff->one_shot = true;
    puff->explosiveness = 0.6f;
    puff->initial_velocity_min = 0.0f;
    puff->initial_velocity_max = 0.9f;
    puff->set_global_position(q + Vec3(0.0f, 0.5f, 0.0f));
    eng::Handle<eng::CpuParticles3D> h(puff);
    auto tw = puff->create_tween();
    // Two seconds outlast the 0.8 s life of the dots, so the emitter is removed after the smoke
    // has gone. The handle covers the case where it was freed earlier.
    tw->tween_interval(2.0);
    tw->tween_callback([h] {
        if (auto* p = h.get()) p->queue_free();
    });
}

void ShadowWraith::_jump() {
    // Thrown before the move, so the bits mark the place it leaves.
    _bits(get_global_position() + Vec3(0.0f, 1.0f, 0.0f), 10, bits_color);
    set_global_position(_blink_to);
    _blink_cd = eng::Rng::global().randf_range(5.0f, 8.0f);
    // From 0.25 at 2.5 per second the wraith is fully visible again after 0.3 s.
    _set_alpha(0.25);
    _fade_speed = 2.5;
    _say("shadow", 2.0f);
    state = CHASE;
    // For one second _extra_steer returns nothing, so the wraith neither shies from light nor
    // circles after landing.
    _rush = 1.0;
    if (ReplicationLink* ng = _host_link())
        ng->enemy_event(this, proto::msg::ENEMY_ABILITY, {{"ability", "blinked"}, {"to", _blink_to}});
}

bool ShadowWraith::net_ability(const std::string& word, const Message& m) {
    if (state == DEAD) return false;
    if (word == "blink") {
        const Vec3 q = m.point("to");
        // A copy runs only the timer and the dimming; it does not move until "blinked" arrives
        // with the final position.
        _blink_t = BLINK_TELL;
        _say("whoosh", -2.0f);
        _tell_fx(q);
        return true;
    }
    if (word == "blinked") {
        const Vec3 q = m.point("to");
        _bits(get_global_position() + Vec3(0.0f, 1.0f, 0.0f), 10, bits_color);
        set_global_position(q);
        // The network position is moved along with the node so that the two agree after the jump.
        _net_pos = q;
        _blink_t = -1.0;
        _set_alpha(0.25);
        _fade_speed = 2.5;
        _say("shadow", 2.0f);
        return true;
    }
    return false;
}

// ---- steering ----

Vec3 ShadowWraith::_extra_steer(double delta) {
    if (_rush > 0.0) {
        _rush -= delta;
        return Vec3(0.0f);
    }
    const Vec3 me = get_global_position();
    Vec3 push(0.0f);
    bool near = false;
    for (Structure* s : lit_lights()) {
        const Vec3 d = flat(me - s->get_global_position());
        const float dist = glm::length(d), reach = static_cast<float>(s->light_radius) + 1.5f;
        if (dist > 0.001f && dist < reach) {
            // The push starts 1.5 outside the light's radius and grows inward. For a radius of 5
            // it is 0.8 at distance 5.75 and 1.6 at distance 5. A wraith exactly on the light is
            // skipped because it has no direction.
            push += d / dist * ((reach - dist) / 1.5f * 1.6f);
            near = true;
        }
    }
    eng::Node3D* t = target.get();
    if (t) {
        const Vec3 to = flat(t->get_global_position() - me);
        const float dd = glm::length(to);
        if (dd > 3.5f && dd < 22.0f) {
            // A vector at right angles to the line to the target makes it circle. The strength
            // rises from nothing at 3.5 to 0.75 at 9.5, so it comes straight in at close range.
            const Vec3 side = Vec3(-to.z, 0.0f, to.x) / dd * static_cast<float>(_flank);
            push += side * (std::clamp((dd - 3.5f) / 6.0f, 0.0f, 1.0f) * 0.75f);
        }
    }
    if (near && t && Structure::light_at(t->get_global_position()) > 0.0) {
        // Time spent held off by a light while the target stands in light adds up. After 8 seconds
        // the wraith rushes for 4, ignoring the lights; otherwise the sum drains at the same rate.
        _lurk += delta;
        if (_lurk > 8.0) {
            _lurk = 0.0;
            _rush = 4.0;
            _say("shadow", 4.0f);
        }
    } else {
        _lurk = std::max(_lurk - delta, 0.0);
    }
    const float l = glm::length(push);
    // The cap keeps several overlapping lights from adding up to a huge push.
    return l > 1.6f ? push / l * 1.6f : push;
}

// ---- the blow ----

void ShadowWraith::_on_hit_landed() {
    _say("shadow_hit", 0.0f);
    eng::Node3D* me = run_player();
    if (!me) return;
    // A copy judges by distance whether the local player was struck, with 0.8 of slack on top of
    // hit_range, 2.7 in all. Elsewhere the wraith's own target answers it.
    const bool mine =
        net_puppet ? eng::flat_distance(me->get_global_position(), get_global_position()) < hit_range + 0.8 : target.get() == me;
    if (mine) ScreenDark::darken(DARK_HIT);
}

// ---- the look ----

void ShadowWraith::_animate(double delta, double v) {
    if (!_robe) return;
    const float t = static_cast<float>(_t);
    // The position is read back and only its height changed, so the forward and backward motion
    // from the attack tweens survives the hovering.
    Vec3 p = _robe->get_position();
    p.y = 0.25f + 0.08f * std::sin(2.4f * t);
    _robe->set_position(p);
    Vec3 r = _robe->get_rotation();
    r.x += (static_cast<float>(std::clamp(0.06 * v, 0.0, 0.3)) - r.x) * static_cast<float>(std::min(6.0 * delta, 1.0));
    r.z = 0.04f * std::sin(1.7f * t);
    _robe->set_rotation(r);
    // In the other states the arms are left alone, because the windup and strike tweens pose them.
    if (state == CHASE || state == RISING) {
        for (size_t i = 0; i < 2; ++i) {
            if (!_arms[i]) continue;
            const float swing = 0.2f * std::sin(3.0f * t + static_cast<float>(i) * PI);
            _arms[i]->set_rotation(Vec3(-0.75f - 0.05f * static_cast<float>(v) + swing, 0.0f, 0.0f));
            _elbows[i]->set_rotation(Vec3(-0.3f, 0.0f, 0.0f));
        }
        for (size_t k = 0; k < _rags.size(); ++k)
            if (_rags[k]) {
                Vec3 rr = _rags[k]->get_rotation();
                // Faster movement lifts the rags further out behind, up to 0.9 extra from speed 5.
                // The offset of 1.3 per rag keeps them from flapping together.
                rr.x = 0.25f + static_cast<float>(std::clamp(0.18 * v, 0.0, 0.9)) + 0.12f * std::sin(7.0f * t + 1.3f * k);
                _rags[k]->set_rotation(rr);
            }
    }
    if (_trail) _trail->set_emitting(v > 0.5 && _alpha > 0.3);
}

void ShadowWraith::_windup_anim(eng::Tween& tw) {
    for (size_t i = 0; i < 2; ++i) {
        tw.tween_property(_arms[i], &eng::Node3D::get_rotation, &eng::Node3D::set_rotation, Vec3(-1.9f, 0.0f, 0.0f), windup_time);
        tw.tween_property(_elbows[i], &eng::Node3D::get_rotation, &eng::Node3D::set_rotation, Vec3(0.9f, 0.0f, 0.0f),
                          windup_time);
    }
    eng::Handle<eng::Node3D> robe(_robe);
    tw.tween_method<double>(
        [robe](const double& z) {
            if (auto* n = robe.get()) {
                Vec3 p = n->get_position();
                p.z = static_cast<float>(z);
                // Only z is written, which leaves the height to _animate.
                n->set_position(p);
            }
        },
        0.0, -0.25, windup_time);
}

void ShadowWraith::_strike_anim(eng::Tween& tw) {
    for (size_t i = 0; i < 2; ++i) {
        tw.tween_property(_arms[i], &eng::Node3D::get_rotation, &eng::Node3D::set_rotation, Vec3(0.4f, 0.0f, 0.0f), 0.1)
            .set_trans(eng::Trans::QUAD)
            .set_ease(eng::Ease::IN);
        tw.tween_property(_elbows[i], &eng::Node3D::get_rotation, &eng::Node3D::set_rotation, Vec3(0.05f, 0.0f, 0.0f), 0.1);
    }
    eng::Handle<eng::Node3D> robe(_robe);
    auto set_z = [robe](const double& z) {
        if (auto* n = robe.get()) {
            Vec3 p = n->get_position();
            p.z = static_cast<float>(z);
            n->set_position(p);
        }
    };
    tw.tween_method<double>(set_z, -0.25, 0.35, 0.08);
    // The delay equals the length of the lunge, so the return from 0.35 to 0 begins when the lunge
    // ends. The lunge itself starts at -0.25, where the windup left the robe.
    tw.tween_method<double>(set_z, 0.35, 0.0, 0.3).set_delay(0.08);
}

void ShadowWraith::_stop_smoke() {
    if (_smoke) _smoke->set_emitting(false);
    if (_trail) _trail->set_emitting(false);
}

void ShadowWraith::_fade_out(double seconds, void (*pose)(eng::Node3D& model, float k)) {
    _stop_smoke();
    eng::Handle<ShadowWraith> self(this);
    // The fade starts from the present opacity, so a wraith killed in the middle of a blink does
    // not flash up to full first.
    const double a0 = _alpha;
    auto tw = create_tween();
    tw->tween_method<double>(
          [self, a0, pose](const double& k) {
              if (ShadowWraith* w = self.get()) {
                  w->_set_alpha(a0 * (1.0 - k));
                  pose(*w->_model, static_cast<float>(k));
              }
          },
          0.0, 1.0, seconds)
        .set_trans(eng::Trans::SINE);
    // Freeing the node is the last step of the tween, so both ways of dying must go through here
    // to be removed.
    tw->tween_callback([self] {
        if (ShadowWraith* w = self.get()) w->queue_free();
    });
}

void ShadowWraith::_death_anim() {
    _bits(get_global_position() + Vec3(0.0f, 1.0f, 0.0f), 20, Color(0.55f, 0.45f, 0.8f));
    // The body spreads and sinks flat: halfway through, its scale is 1.3 wide and 0.6 high. The
    // lambda captures nothing, as the plain function pointer requires.
    _fade_out(0.6, [](eng::Node3D& m, float k) { m.set_scale(glm::mix(Vec3(1.0f), Vec3(1.6f, 0.2f, 1.6f), k)); });
}

void ShadowWraith::_crumble_anim() {
    _say("shadow_die", -6.0f);
    // Here the shape is kept and the model drifts up by 1.5 while it fades.
    _fade_out(1.4, [](eng::Node3D& m, float k) { m.set_position(Vec3(0.0f, 1.5f * k, 0.0f)); });
}

}  // namespace game
