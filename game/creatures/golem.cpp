/*
 * Drives a heavy walker with two special attacks on top of Enemy's ordinary walk and blow.
 * _process runs the base first, then either plays out the special named in _sp, counted down by
 * _sp_t, or waits out _sp_rec, or picks a new slam or throw. The host decides, deals damage and
 * sends ability events; net_ability replays those on the copies, where net_puppet skips choices
 * and harm but keeps poses, sounds and dust. A throw hands over to GolemBoulder, which flies a
 * fixed arc by itself. Held and thrown rocks share one mesh and material, so the switch does not
 * show.
 */
#include "game/creatures/golem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/rng.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/standard_material.h"
#include "engine/render/surface_builder.h"
#include "engine/scene/scene_tree.h"
#include "engine/scene/subtree.h"
#include "engine/scene/tween.h"
#include "game/build/range_ring.h"
#include "game/build/structure.h"
#include "game/core/capabilities.h"
#include "game/core/game_state.h"
#include "game/core/services.h"
#include "game/gather/log3d.h"
#include "game/net/message_table.h"
#include "game/net/msg_creatures.h"
#include "game/sound/sfx.h"
#include "game/visual/burst.h"
#include "game/visual/float_text_3d.h"
#include "game/visual/proc_tex.h"
#include "game/world/flood.h"

namespace game {

using eng::Color;
using eng::Vec3;

namespace {

using eng::PI;
const Color TEAL(0.25f, 1.0f, 0.85f);
const Color ORANGE(1.0f, 0.45f, 0.1f);
const Color GREY(0.5f, 0.5f, 0.52f);
// Size and seed together form the key in boulder_mesh, so _held and the flying rock get the very
// same cached mesh.
const Vec3 HELD_SIZE(0.75f, 0.65f, 0.7f);
constexpr int HELD_SEED = 91;

float ground_at(const Vec3& p) {
    IslandLink* isl = run_island();
    // With no island the point counts as lying on the ground, so callers need no check of their
    // own.
    return isl ? isl->height_at(p) : p.y;
}

std::shared_ptr<eng::StandardMaterial> stone_mat() {
    static std::shared_ptr<eng::StandardMaterial> m;
    if (!m) m = ProcTex::mat(GREY, "stone", 0.95f);
    return m;
}

void play_at(const char* sound, const Vec3& at, float db) {
    if (Sfx* sfx = Sfx::get()) sfx->play_at(sound, at, db);
}

// Players within a flat `r` (and `dy` in height) of `at` take `dmg`; structures within `r` + half
// their reach take `sdmg`. Damage only on the authority.
void area_damage(const Vec3& at, double r, double dy, double dmg, double sdmg) {
    GameState* gs = GameState::get();
    if (!gs) return;
    for (eng::Node* n : gs->alive_players())
        if (auto* p = dynamic_cast<eng::Node3D*>(n)) {
            const Vec3 pp = p->get_global_position();
            if (eng::flat_distance(pp, at) < r && std::fabs(pp.y - at.y) < dy) gs->damage_node(p, dmg, at);
        }
    eng::SceneTree* tree = eng::SceneTree::current();
    if (!tree || !(sdmg > 0.0)) return;
    // Collects first and strikes afterwards, because damage may remove structures while the group
    // is being walked. Handles and the second is_alive() check skip one that an earlier hit in the
    // same blast has already brought down.
    std::vector<eng::Handle<Structure>> hit;
    for (eng::Node* n : tree->get_nodes_in_group("structures"))
        if (auto* s = dynamic_cast<Structure*>(n);
            s && s->is_alive() && eng::flat_distance(s->get_global_position(), at) < r + 0.5 * s->reach_radius(at))
            hit.emplace_back(s);
    for (auto& h : hit)
        if (Structure* s = h.get(); s && s->is_alive()) s->take_damage(sdmg, at);
}

}  // namespace

// ---- the boulder mesh ----

eng::MeshRef Golem::boulder_mesh(const Vec3& size, int seed) {
    // Every input goes into the key, since a missing one would hand out the wrong rock. The cached
    // mesh is shared, so a caller must not alter it.
    char key[96];
    std::snprintf(key, sizeof key, "%g_%g_%g_%d", size.x, size.y, size.z, seed);
    auto it = _boulders.find(key);
    if (it != _boulders.end()) return it->second;
    // A private generator seeded from the argument: the shape depends on size and seed, and the
    // game's global random sequence is left untouched.
    eng::Rng r(static_cast<uint64_t>(seed));
    constexpr int RINGS = 5, SEG = 7;
    const Vec3 half = size * 0.5f;
    Vec3 ring[RINGS - 1][SEG];
    for (int i = 1; i < RINGS; ++i)
        for (int s = 0; s < SEG; ++s) {
            // Four rings at 36, 72, 108 and 144 degrees from the top; the two poles are added
            // below as single points.
            const float polar = PI * static_cast<float>(i) / RINGS;
            // Every second ring is turned by half a segment, so the corners interlock like
            // brickwork instead of lining up in columns.
            const float az = 2.0f * PI * (static_cast<float>(s) + (i % 2 == 0 ? 0.5f : 0.0f)) / SEG;
            const Vec3 dir(std::sin(polar) * std::cos(az), std::cos(polar), std::sin(polar) * std::sin(az));
            // Each corner is pushed in or out on its own, between 0.84 and 1.1 of the ellipsoid,
            // so the rock can stick out slightly past `size`.
            ring[i - 1][s] = dir * r.randf_range(0.84f, 1.1f) * half;
        }
    const Vec3 top(r.randf_range(-0.08f, 0.08f) * size.x, 0.5f * size.y * r.randf_range(0.85f, 1.0f), 0.0f);
    const Vec3 bottom(0.0f, -0.5f * size.y * r.randf_range(0.85f, 1.0f), r.randf_range(-0.08f, 0.08f) * size.z);
    eng::SurfaceBuilder sb;
    sb.begin();
    auto tri = [&sb](const Vec3& a, const Vec3& b, const Vec3& c) {
        sb.add_vertex(a);
        sb.add_vertex(b);
        sb.add_vertex(c);
    };
    for (int s = 0; s < SEG; ++s) {
        // Wraps the last segment back to the first and so closes the rock.
        const int n = (s + 1) % SEG;
        tri(top, ring[0][n], ring[0][s]);
        // Three bands of two triangles each plus one at either pole make 8 per segment, 56 in all.
        // Neighbouring triangles run their shared edge in opposite directions, which keeps all
        // faces turned the same way; swapping two corners would flip one.
        for (int i = 0; i < RINGS - 2; ++i) {
            tri(ring[i][s], ring[i][n], ring[i + 1][n]);
            tri(ring[i][s], ring[i + 1][n], ring[i + 1][s]);
        }
        tri(bottom, ring[RINGS - 2][s], ring[RINGS - 2][n]);
    }
    sb.generate_normals();
    eng::MeshRef m = eng::PrimitiveMesh::mesh(sb.commit_arrays());
    _boulders[key] = m;
    return m;
}

// ---- the golem ----

Golem::Golem() { set_name("Golem"); }

void Golem::setup(int day) {
    eng::Rng& r = eng::Rng::global();
    // Kept because _build_model takes the number of crystals from it, so setup has to come before
    // the model is built.
    _day = day;
    display_name = "Каменный голем";
    max_hp = hp = hp_of(day);
    speed = speed_of(day);
    damage = damage_of(day);
    structure_mult = 1.6;
    attack_range = 1.8;
    hit_range = 2.6;
    keep_away = 1.4;
    windup_time = 0.8;
    recover_time = 1.3;
    coin_min = 8;
    coin_max = 10;
    player_bias = 1.4;
    rise_speed = 0.7;
    body_size = Vec3(1.6f, 2.6f, 1.2f);
    // Half of the 2.6 body height, so the hit box stands on the node's origin at the feet.
    body_offset = Vec3(0.0f, 1.3f, 0.0f);
    _aim_height = 1.4f;
    knockback = 1.2;
    bits_color = GREY;
    // The first slam and throw are both delayed, and by random amounts, so a new golem does not
    // open with a special and several do not act in unison.
    _slam_cd = r.randf_range(2.5f, 4.5f);
    _throw_cd = r.randf_range(3.0f, 6.0f);
}

void Golem::_build_model() {
    eng::Rng& r = eng::Rng::global();
    auto stone = _kind_flash_mat(stone_mat());
    // The glow and crystal materials belong to this golem alone, because _update_glow recolours
    // them by its own health and rage. Stone and moss never change that way and start from shared
    // ones.
    _glow_mat = eng::StandardMaterial::create(TEAL);
    _glow_mat->emission_enabled = true;
    _glow_mat->emission = TEAL;
    _glow_mat->emission_energy = 2.5f;
    _crystal_mat = eng::StandardMaterial::create(Color(0.55f, 0.95f, 0.9f));
    _crystal_mat->emission_enabled = true;
    _crystal_mat->emission = TEAL;
    _crystal_mat->emission_energy = 1.2f;
    static const auto moss = eng::StandardMaterial::create(Color(0.25f, 0.42f, 0.18f));
    auto rock = [&](eng::Node3D* parent, const Vec3& size, const Vec3& at) {
        auto* mi = parent->add<eng::MeshInstance3D>();
        // Six seeds per width keep the cache small while rocks still differ: a width of 0.5 uses
        // seeds 50 to 55.
        mi->mesh = boulder_mesh(size, static_cast<int>(r.randi() % 6u) + static_cast<int>(100.0f * size.x));
        mi->material_override = stone;
        mi->set_position(at);
        return mi;
    };
    auto box = [&](eng::Node3D* parent, const Vec3& size, const eng::MaterialRef& m, const Vec3& at) {
        auto* mi = parent->add<eng::MeshInstance3D>();
        mi->mesh = _shared_mesh(eng::PrimitiveMesh::box(size));
        mi->material_override = m;
        mi->set_position(at);
        return mi;
    };
    for (int i = 0; i < 2; ++i) {
        const float s = i == 0 ? -1.0f : 1.0f;
        auto* leg = _model->add<eng::Node3D>("Leg");
        leg->set_position(Vec3(0.35f * s, 1.0f, 0.0f));
        rock(leg, Vec3(0.42f, 0.55f, 0.42f), Vec3(0.0f, -0.26f, 0.0f));
        // The knee hangs from the leg, so a swing at the hip carries the shin and foot along, and
        // _animate only has to add the bend.
        auto* knee = leg->add<eng::Node3D>("Knee");
        knee->set_position(Vec3(0.0f, -0.52f, 0.0f));
        rock(knee, Vec3(0.38f, 0.5f, 0.38f), Vec3(0.0f, -0.2f, 0.0f));
        rock(knee, Vec3(0.45f, 0.2f, 0.55f), Vec3(0.0f, -0.42f, 0.06f));
        _legs[static_cast<size_t>(i)] = leg;
        _knees[static_cast<size_t>(i)] = knee;
    }
    _torso = _model->add<eng::Node3D>("Torso");
    _torso->set_position(Vec3(0.0f, 1.0f, 0.0f));
    rock(_torso, Vec3(1.2f, 0.95f, 0.8f), Vec3(0.0f, 0.55f, 0.0f));
    rock(_torso, Vec3(0.5f, 0.45f, 0.5f), Vec3(0.0f, 1.22f, 0.08f));
    for (int s = -1; s <= 1; s += 2) box(_torso, Vec3(0.12f, 0.035f, 0.04f), _glow_mat, Vec3(0.1f * s, 1.25f, 0.32f));
    box(_torso, Vec3(0.05f, 0.4f, 0.03f), _glow_mat, Vec3(0.12f, 0.6f, 0.4f))->set_rotation(Vec3(0.0f, 0.0f, 0.4f));
    box(_torso, Vec3(0.04f, 0.3f, 0.03f), _glow_mat, Vec3(-0.2f, 0.45f, 0.39f))->set_rotation(Vec3(0.0f, 0.0f, -0.3f));
    for (int s = -1; s <= 1; s += 2) {
        auto* tuft = _torso->add<eng::MeshInstance3D>();
        tuft->mesh = _shared_mesh(eng::PrimitiveMesh::sphere(0.16f, 0.16f, 7, 3));
        tuft->material_override = moss;
        tuft->set_position(Vec3(0.45f * s, 1.0f, -0.05f));
    }
    _crystals = crystals_of(_day);
    const eng::MeshRef crystal = _shared_mesh(eng::PrimitiveMesh::prism(Vec3(0.1f, 0.32f, 0.1f)));
    for (int k = 0; k < _crystals; ++k) {
        auto* c = _torso->add<eng::MeshInstance3D>("Crystal");
        c->mesh = crystal;
        c->material_override = _crystal_mat;
        // Centres the row at a spacing of 0.13: three crystals stand at -0.13, 0 and 0.13, and a
        // single one at 0.
        const float x = (static_cast<float>(k) - (_crystals - 1) * 0.5f) * 0.13f;
        c->set_position(Vec3(x, 0.95f, -0.38f));
        c->set_rotation(Vec3(-0.5f, 0.0f, x * 0.8f));
    }
    for (int i = 0; i < 2; ++i) {
        const float s = i == 0 ? -1.0f : 1.0f;
        // The arms and the held boulder are children of the torso, so a lean set by _pose moves
        // them with it.
        auto* arm = _torso->add<eng::Node3D>("Arm");
        arm->set_position(Vec3(0.78f * s, 0.9f, 0.0f));
        rock(arm, Vec3(0.35f, 0.6f, 0.35f), Vec3(0.0f, -0.28f, 0.0f));
        rock(arm, Vec3(0.32f, 0.55f, 0.32f), Vec3(0.0f, -0.78f, 0.02f));
        rock(arm, Vec3(0.45f, 0.4f, 0.45f), Vec3(0.0f, -1.15f, 0.05f));
        _arms[static_cast<size_t>(i)] = arm;
    }
    auto* held = _torso->add<eng::MeshInstance3D>("Held");
    held->mesh = boulder_mesh(HELD_SIZE, HELD_SEED);
    held->material_override = stone_mat();
    held->set_position(Vec3(0.0f, 2.0f, 0.15f));
    held->hide();
    _held = held;
    _ring = add<RangeRing>();
    _ring->hide();
}

// The boulder's visibility is itself the state; there is no separate flag to keep in step.
bool Golem::holding() const { return _held && _held->is_visible(); }

void Golem::_on_spawned() {
    _say("splash", 2.0f);
    const Vec3 p = get_global_position();
    // Water sprays only where the ground is at most 0.2 above the sea, and it starts at the
    // surface, not at the golem's feet.
    if (ground_at(p) <= Flood::cur + 0.2)
        _bits(Vec3(p.x, static_cast<float>(Flood::cur + 0.05), p.z), 30, Color(0.8f, 0.92f, 1.0f, 0.9f));
    if (Sfx* sfx = Sfx::get()) sfx->play("golem", -2.0f);
}

// ---- poses and effects ----

void Golem::_pose(double arms, double torso, double seconds, double back_after) {
    // The old pose has to stop first, or two tweens would pull the same arms and torso in
    // different directions.
    if (_pose_tw) _pose_tw->kill();
    _pose_tw = create_tween();
    _pose_tw->set_parallel(true);
    for (eng::Node3D* a : _arms)
        _pose_tw->tween_property(a, &eng::Node3D::get_rotation, &eng::Node3D::set_rotation,
                                 Vec3(static_cast<float>(arms), 0.0f, 0.0f), seconds);
    _pose_tw->tween_property(_torso, &eng::Node3D::get_rotation, &eng::Node3D::set_rotation,
                             Vec3(static_cast<float>(torso), 0.0f, 0.0f), seconds);
    // The chained step brings back only the torso, and only after the parallel moves are done. The
    // arms stay as posed until _animate takes them over again.
    if (back_after > 0.0)
        _pose_tw->chain().tween_property(_torso, &eng::Node3D::get_rotation, &eng::Node3D::set_rotation, Vec3(0.0f), back_after);
}

void Golem::_dust(const Vec3& at, int amount) {
    Burst::chips(at, amount, Color(0.55f, 0.5f, 0.42f),
                 {.lifetime = 0.8f,
                  .spread = 80.0f,
                  .speed_min = 1.0f,
                  .speed_max = 3.0f,
                  .gravity = Vec3(0, -6, 0),
                  .scale_min = 0.8f,
                  .scale_max = 1.8f,
                  .free_after = 2.0},
                 true, 4);
}

void Golem::_footstep(int foot) {
    // The caller passes a running count of half steps; its lowest bit picks the leg, so 6 means
    // leg 0 and 7 means leg 1.
    eng::Node3D* leg = _legs[static_cast<size_t>(foot & 1)];
    const Vec3 at = leg ? leg->get_global_position() : get_global_position();
    const Vec3 on(at.x, ground_at(at) + 0.05f, at.z);
    play_at("stomp", on, -4.0f);
    _dust(on, 6);
    shake_near(on, 0.25, 14.0);
}

void Golem::_update_glow() {
    const double hurt = 1.0 - hp_ratio();
    // Damage alone tints it at most 40% toward orange; rage makes it fully orange. At half health
    // the mix is 0.2 and the energy wavers around 2.5 + 2 = 4.5.
    const Color c = TEAL.lerp(ORANGE, rage ? 1.0f : static_cast<float>(hurt * 0.4));
    const double pulse = rage ? std::sin(_t * 7.0) * 1.2 : std::sin(_t * 2.0) * 0.8;
    if (_glow_mat) {
        _glow_mat->albedo_color = c;
        _glow_mat->emission = c;
        if (state != DEAD) _glow_mat->emission_energy = static_cast<float>(2.5 + 4.0 * hurt + pulse);
    }
    if (_crystal_mat) _crystal_mat->emission_energy = static_cast<float>(1.2 + 1.5 * hurt);
}

// ---- the frame ----

void Golem::_process(double delta) {
    // The base goes first because it may change `state`; the checks below must see the new value.
    Enemy::_process(delta);
    if (state == DEAD) return;
    _update_glow();
    // `rage` is set inside _enrage and keeps this from firing again, which matters because the
    // stat changes there multiply.
    if (!rage && hp_ratio() < RAGE_AT && hp > 0.0) _enrage();
    // While a special runs this block always returns, so the cooldowns below stand still and no
    // second special can begin.
    if (!_sp.empty()) {
        if (is_stunned()) {
            _cancel_special(true);
            return;
        }
        _sp_t -= delta;
        if (_sp == "throw") {
            if (eng::Node3D* t = _throw_at.get(); t && t->is_inside_tree()) {
                // Only the local player's own body moves here by itself: the others' avatars are aimed
                // at where they stand.
                const Vec3 tp = t->get_global_position();
                Vec3 v = t == run_player() && delta > 0.0 ? (tp - _last_aim) / static_cast<float>(delta) : Vec3(0.0f);
                v.y = 0.0f;
                const float vl = glm::length(v);
                // The cap stops a sudden jump of the player from throwing the aim far off. With
                // the 0.35 s lead in _release, the shot leads by at most 2.1.
                _aim_vel = vl > 6.0f ? v / vl * 6.0f : v;
                _last_aim = tp;
                const Vec3 to = tp - get_global_position();
                Vec3 r = get_rotation();
                r.y = eng::lerp_angle(r.y, std::atan2(to.x, to.z), static_cast<float>(std::min(6.0 * delta, 1.0)));
                set_rotation(r);
            }
        } else if (_ring) {
            // Quantised, so the ring is rebuilt a few times a pulse rather than every frame.
            const float g = 0.3f + 0.3f * std::round(std::fabs(std::sin(12.0 * _t)) * 6.0f) / 6.0f;
            _ring->set_ring(get_global_position(), static_cast<float>(SLAM_R), Color(1.0f, g, 0.15f));
        }
        // Copies time the slam themselves from the start event. For a throw their timer is set far
        // too long to run out, so the release waits for the host's message.
        if (_sp_t <= 0.0) {
            if (_sp == "slam")
                _slam_impact();
            else
                _release();
        }
        return;
    }
    if (net_puppet) return;
    GameState* gs = GameState::get();
    if (!gs) return;
    // The rest after a special has its own timer. The state goes back to CHASE only if it is still
    // RECOVER, so another change made meanwhile is kept.
    if (_sp_rec > 0.0) {
        _sp_rec -= delta;
        if (_sp_rec <= 0.0 && state == RECOVER) state = CHASE;
        return;
    }
    _slam_cd -= delta;
    _throw_cd -= delta;
    // The cooldowns have already been counted down above, so they go on running during ordinary
    // blows; only the choice waits for CHASE.
    if (state != CHASE || gs->game_over) return;
    const Vec3 me = get_global_position();
    if (_slam_cd <= 0.0)
        for (eng::Node* n : gs->alive_players())
            if (auto* p = dynamic_cast<eng::Node3D*>(n)) {
                const Vec3 pp = p->get_global_position();
                // The trigger is 0.6 tighter than the damage radius. A player standing right at
                // its edge must cover that much ground during the warning to get clear. Slam is
                // tested before throw, so it wins when both are ready.
                if (eng::flat_distance(pp, me) < SLAM_R - 0.6 && std::fabs(pp.y - me.y) < 2.0) {
                    start_slam();
                    return;
                }
            }
    if (_throw_cd <= 0.0) {
        eng::Node3D* best = nullptr;
        float best_d = 0.0f;
        for (eng::Node* n : gs->alive_players())
            if (auto* p = dynamic_cast<eng::Node3D*>(n)) {
                const float d = eng::flat_distance(p->get_global_position(), me);
                if (d > THROW_MIN && d < THROW_MAX && (!best || d < best_d)) {
                    best = p;
                    best_d = d;
                }
            }
        if (best)
            start_throw(best);
        else
            _throw_cd = eng::Rng::global().randf_range(0.8f, 1.5f);
    }
}

// ---- the slam ----

void Golem::start_slam() {
    if (_held) _held->hide();  // a lift cut short by the slam drops its boulder
    // Rage shortens both the warning and the cooldown, so 7 to 9.5 s becomes about 5.3 to 7.1 s.
    const double k = rage ? 0.75 : 1.0;
    _sp = "slam";
    _sp_t = SLAM_TELL * k;
    state = WINDUP;
    if (!net_puppet) _slam_cd = eng::Rng::global().randf_range(7.0f, 9.5f) * k;
    if (_ring) {
        _ring->show();
        _ring->set_ring(get_global_position(), static_cast<float>(SLAM_R), Color(1.0f, 0.35f, 0.15f));
    }
    _say("golem", 4.0f);
    // Uses _sp_t, so it must come after the timer is set. The raise takes 80% of the warning, and
    // the arms then stay up for the rest.
    _pose(-3.0, -0.3, 0.8 * _sp_t);
    if (ReplicationLink* ng = _host_link()) ng->enemy_event(this, proto::msg::ENEMY_ABILITY, {{"ability", "slam"}});
}

void Golem::_slam_impact() {
    // Cleared before anything else, so the special counts as over and _process cannot strike a
    // second time.
    _sp.clear();
    if (_ring) _ring->hide();
    _pose(-0.7, 0.4, 0.12, 0.7);
    const Vec3 at = get_global_position();
    play_at("stomp", at, 6.0f);
    play_at("break", at, 0.0f);
    Burst::chips(at + Vec3(0.0f, 0.2f, 0.0f), 28, Color(0.55f, 0.5f, 0.42f),
                 {.shape = eng::EmissionShape::SPHERE,
                  .sphere_radius = 1.2f,
                  .direction = Vec3(0, 0.4f, 0),
                  .spread = 90.0f,
                  .speed_min = 3.0f,
                  .speed_max = 6.0f,
                  .gravity = Vec3(0, -5, 0),
                  .scale_min = 1.0f,
                  .scale_max = 2.2f,
                  .free_after = 2.0},
                 true, 12);
    shake_near(at, 1.0, 20.0);
    if (net_puppet) return;
    // With structure_mult at 1.6, 0.5 * 1.6 = 0.8, so players and structures take the same share:
    // 8 each for a damage of 10.
    area_damage(at, SLAM_R, 2.2, 0.8 * damage, 0.5 * damage * structure_mult);
    state = RECOVER;
    _sp_rec = 1.5 * (rage ? 0.7 : 1.0);
}

// ---- the throw ----

void Golem::start_throw(eng::Node3D* player) {
    const double k = rage ? 0.75 : 1.0;
    _sp = "throw";
    _sp_t = THROW_TELL * (rage ? 0.8 : 1.0);
    // Has to be set before _lift, which reads the target's position from it.
    _throw_at = player;
    state = WINDUP;
    _throw_cd = eng::Rng::global().randf_range(9.0f, 13.0f) * k;
    _lift();
    if (ReplicationLink* ng = _host_link()) ng->enemy_event(this, proto::msg::ENEMY_ABILITY, {{"ability", "lift"}});
}

void Golem::_lift() {
    if (_held) {
        _held->show();
        _held->set_scale(Vec3(0.3f));
        // The rock swells from 0.3 to full size in 0.35 s, well inside the pose of 0.5 s, as if
        // torn out of the ground.
        auto tw = create_tween();
        tw->tween_property(_held, &eng::Node3D::get_scale, &eng::Node3D::set_scale, Vec3(1.0f), 0.35);
    }
    const Vec3 fwd = get_global_basis().z();
    _dust(get_global_position() + Vec3(fwd.x, 0.1f, fwd.z) * 0.8f, 10);
    _say("stone", 2.0f);
    _pose(-3.1, -0.25, 0.5);
    // Starting from the target's present position keeps the first speed measured in _process from
    // spanning the gap to an old point. Copies have no target here and skip the aiming.
    _last_aim = _throw_at.get() ? _throw_at->get_global_position() : Vec3(0.0f);
    _aim_vel = Vec3(0.0f);
}

void Golem::_release() {
    _sp.clear();
    // The flight starts where the held rock is seen, so the hand-over has no jump. The fallback of
    // 3.0 is the height at which _held hangs: 1.0 for the torso plus 2.0.
    const Vec3 start = _held ? _held->get_global_position() : get_global_position() + Vec3(0.0f, 3.0f, 0.0f);
    if (_held) _held->hide();
    _pose(-0.4, 0.3, 0.15, 0.5);
    _say("whoosh", 2.0f);
    // On a copy only the pose and the hidden boulder matter; net_ability then launches the rock
    // with the host's own numbers.
    if (net_puppet) return;
    Vec3 land;
    if (eng::Node3D* t = _throw_at.get(); t && t->is_inside_tree()) {
        // Leads the target by 0.35 s of its measured walk, not by the full flight time, so a
        // player who keeps moving can outrun the rock.
        land = t->get_global_position() + _aim_vel * 0.35f;
    } else {
        const Vec3 fwd = get_global_basis().z();
        // With the target gone it throws 12 ahead. The tiny z keeps normalize from dividing by
        // zero if the forward vector has no flat part.
        land = get_global_position() + glm::normalize(Vec3(fwd.x, 0.0f, fwd.z) + Vec3(0.0f, 0.0f, 1e-6f)) * 12.0f;
    }
    // The ground height is set before the distance is measured, so the flight time takes slopes
    // into account.
    land.y = ground_at(land);
    const double flight = flight_of(glm::length(land - start));
    GolemBoulder::throw_rock(start, land, flight, 0.7 * damage, 0.5 * damage * structure_mult, true);
    // Start, landing point and flight time describe the whole arc, so copies need no further
    // updates while the rock is in the air.
    if (ReplicationLink* ng = _host_link())
        ng->enemy_event(this, proto::msg::ENEMY_ABILITY,
                        {{"ability", "throw"}, {"start", start}, {"land", land}, {"flight", flight}});
    _throw_at.reset();
    state = RECOVER;
    _sp_rec = 1.0;
}

// ---- cancel, rage, the end ----

void Golem::_cancel_special(bool tell) {
    // Must be read before the clearing below. Without it every death would replay the neutral pose
    // even when no special was running.
    const bool had = !_sp.empty() || holding();
    _sp.clear();
    _throw_at.reset();
    if (_ring) _ring->hide();
    if (_held) _held->hide();
    if (!had) return;
    _pose(0.0, 0.0, 0.3);
    // The copies hide a lifted boulder and play no slam that never came.
    if (tell)
        if (ReplicationLink* ng = _host_link()) ng->enemy_event(this, proto::msg::ENEMY_ABILITY, {{"ability", "cancel"}});
}

void Golem::_enrage() {
    rage = true;
    if (!net_puppet) {
        // Only the deciding side changes its numbers: windup_time goes from 0.8 to 0.6 and
        // recover_time from 1.3 to 0.91. Sounds, sparks and text run on copies too.
        speed *= 1.35;
        windup_time *= 0.75;
        recover_time *= 0.7;
    }
    _say("golem", 6.0f);
    const Vec3 p = get_global_position();
    play_at("golem_die", p, -4.0f);
    _bits(p + Vec3(0.0f, 1.6f, 0.0f), 16, ORANGE);
    FloatText3D::spawn(p + Vec3(0.0f, 3.1f, 0.0f), "ЯРОСТЬ!", Color(1.0f, 0.55f, 0.15f), 1.2f);
}

bool Golem::net_ability(const std::string& word, const Message& m) {
    // An event that arrives after death is refused, so a dead golem cannot raise a rock or start a
    // slam.
    if (state == DEAD) return false;
    if (word == "slam") {
        start_slam();
        return true;
    }
    if (word == "lift") {
        // The name is "throw", not "lift", because _process knows the lifting stage by that name.
        _sp = "throw";
        _sp_t = 99.0;  // until the host's release
        _lift();
        return true;
    }
    if (word == "throw") {
        _release();
        // Zero damage and `deal` false make this rock scenery only; the host's own rock does the
        // harm.
        GolemBoulder::throw_rock(m.point("start"), m.point("land"), m.real("flight"), 0.0, 0.0, false);
        return true;
    }
    if (word == "cancel") {
        _cancel_special(false);
        return true;
    }
    return false;
}

void Golem::_windup_anim(eng::Tween& tw) {
    // The raise lasts exactly windup_time, so changing that value changes the visible warning with
    // it.
    for (eng::Node3D* a : _arms)
        tw.tween_property(a, &eng::Node3D::get_rotation, &eng::Node3D::set_rotation, Vec3(-2.6f, 0.0f, 0.0f), windup_time);
    tw.tween_property(_torso, &eng::Node3D::get_rotation, &eng::Node3D::set_rotation, Vec3(-0.2f, 0.0f, 0.0f), windup_time);
}

void Golem::_strike_anim(eng::Tween&) {
    _pose(-0.9, 0.35, 0.14, 0.6);
    const Vec3 fwd = get_global_basis().z();
    Vec3 front = get_global_position() + glm::normalize(Vec3(fwd.x, 0.0f, fwd.z) + Vec3(0.0f, 0.0f, 1e-6f)) * 1.4f;
    front.y = ground_at(front);
    _dust(front + Vec3(0.0f, 0.1f, 0.0f), 10);
    play_at("stomp", front, 4.0f);
    shake_near(front, 0.8, 16.0);
    if (net_puppet) return;
    // The blow splashes every other player near its front, whether or not the target was reached.
    GameState* gs = GameState::get();
    if (!gs) return;
    for (eng::Node* n : gs->alive_players())
        if (auto* p = dynamic_cast<eng::Node3D*>(n);
            p && p != target.get() && eng::flat_distance(p->get_global_position(), front) < 2.4f)
            gs->damage_node(p, 0.6 * damage, get_global_position());
}

// Dust, sound and shake already come from _strike_anim, hit or miss, so a landed blow adds nothing
// more.
void Golem::_on_hit_landed() {}

void Golem::die() {
    // The base may be asked to kill it again; leaving here keeps a second set of stones from
    // dropping.
    if (state == DEAD) return;
    // Ends the special before the base takes over, so no ring or lifted rock stays visible through
    // the death animation.
    _cancel_special(false);
    Enemy::die();
    eng::Node3D* world = run_world();
    if (!world) return;
    eng::Rng& r = eng::Rng::global();
    const int owner = _loot_owner();
    // Three to five stones, tossed up from the body's middle with a random sideways push.
    const int n = 3 + static_cast<int>(r.randi() % 3u);
    for (int i = 0; i < n; ++i) {
        auto* s = world->add<Log3D>("stone");
        s->owner_peer = owner;
        s->set_global_position(get_global_position() + Vec3(0.0f, 1.2f, 0.0f));
        s->velocity = Vec3(r.randf_range(-2.0f, 2.0f), r.randf_range(3.5f, 5.5f), r.randf_range(-2.0f, 2.0f));
    }
}

void Golem::crumble() {
    // Unlike die(), this drops no stones; it only clears a special in progress.
    if (state != DEAD) _cancel_special(false);
    Enemy::crumble();
}

void Golem::_death_anim() {
    if (_glow_mat) _glow_mat->emission_energy = 6.0f;
    eng::Rng& r = eng::Rng::global();
    std::vector<eng::MeshInstance3D*> pieces;
    eng::walk_subtree(_model, [&](eng::Node* n) {
        if (n == _held) return false;  // the boulder in its hands falls as one
        if (auto* mi = dynamic_cast<eng::MeshInstance3D*>(n)) pieces.push_back(mi);
        return true;
    });
    // A shuffle from the back: each place swaps with a random one at or before it. The index sets
    // the fall delay below, so the body breaks up in a different order each time.
    for (size_t i = pieces.size(); i > 1; --i) std::swap(pieces[i - 1], pieces[r.randi() % static_cast<uint32_t>(i)]);
    eng::Handle<Golem> self(this);
    auto tw = create_tween();
    tw->set_parallel(true);
    eng::Handle<eng::Node3D> model(_model);
    tw->tween_method<double>(
        [model](const double& k) {
            if (auto* m = model.get()) m->set_position(Vec3(static_cast<float>(std::sin(k * 60.0) * 0.05), 0.0f, 0.0f));
        },
        0.0, 1.0, 0.24);
    for (size_t k = 0; k < pieces.size(); ++k) {
        eng::Handle<eng::MeshInstance3D> h(pieces[k]);
        // World positions are taken before the shaking starts and used throughout, so the pieces
        // fall independently of the limbs they hang from.
        const Vec3 from = pieces[k]->get_global_position();
        Vec3 to = from + Vec3(r.randf_range(-1.4f, 1.4f), 0.0f, r.randf_range(-1.4f, 1.4f));
        to.y = ground_at(to) + 0.15f;
        const Vec3 spin(r.randf_range(-4.0f, 4.0f), r.randf_range(-4.0f, 4.0f), r.randf_range(-4.0f, 4.0f));
        const Vec3 rot0 = pieces[k]->get_rotation();
        tw->tween_method<double>(
              [h, from, to, spin, rot0](const double& t) {
                  if (auto* mi = h.get()) {
                      // Sideways travel is finished at t = 0.625, while the height goes on
                      // bouncing until 1, so pieces come to rest instead of sliding as they hop.
                      Vec3 p = glm::mix(from, to, static_cast<float>(std::min(t * 1.6, 1.0)));
                      p.y = from.y + (to.y - from.y) * static_cast<float>(eng::ease_value(eng::Trans::BOUNCE, eng::Ease::OUT, t));
                      mi->set_global_position(p);
                      mi->set_rotation(rot0 + spin * static_cast<float>(t));
                  }
              },
              0.0, 1.0, r.randf_range(0.5f, 0.9f))
            .set_delay(0.24 + std::min(0.025 * static_cast<double>(k), 0.6));
    }
    // Each chained step waits for everything before it: the rubble lies for 1.2 s, is pressed
    // flat, and only then is the golem removed.
    tw->chain().tween_interval(1.2);
    tw->chain().tween_property(_model, &eng::Node3D::get_scale, &eng::Node3D::set_scale, Vec3(1.0f, 0.01f, 1.0f), 0.6);
    tw->chain().tween_callback([self] {
        if (Golem* g = self.get()) g->queue_free();
    });
}

void Golem::_crumble_anim() {
    _say("golem_die", -4.0f);
    _bits(get_global_position() + Vec3(0.0f, 0.5f, 0.0f), 20, Color(0.82f, 0.71f, 0.5f));
    eng::Handle<Golem> self(this);
    const Vec3 start = get_position();
    auto tw = create_tween();
    tw->tween_method<double>(
        [self, start](const double& k) {
            // Sinks by 2.8, a little more than the body height of 2.6, then frees itself.
            if (Golem* g = self.get()) g->set_position(start - Vec3(0.0f, static_cast<float>(2.8 * k), 0.0f));
        },
        0.0, 1.0, 2.2);
    tw->tween_callback([self] {
        if (Golem* g = self.get()) g->queue_free();
    });
}

void Golem::_animate(double delta, double v) {
    const double before = _walk;
    // The step phase runs faster with speed but never stops, which leaves a faint sway at rest. At
    // v = 1.5 it advances 3.2 a second, or about one step a second.
    _walk += delta * (0.8 + 1.6 * v);
    const float amp = static_cast<float>(std::clamp(v / 1.5, 0.1, 1.0));
    const float w = static_cast<float>(_walk);
    for (size_t i = 0; i < 2; ++i) {
        const float ph = w + static_cast<float>(i) * PI;
        if (_legs[i]) _legs[i]->set_rotation(Vec3(std::sin(ph) * 0.4f * amp, 0.0f, 0.0f));
        // The max keeps the knee from bending backwards; for half of the cycle the leg is
        // straight.
        if (_knees[i]) _knees[i]->set_rotation(Vec3(std::max(std::sin(ph + 1.2f), 0.0f) * 0.55f * amp, 0.0f, 0.0f));
        // The arms swing only when nothing else owns them. Without these checks the walk would
        // overwrite a raised pose every frame.
        if ((state == CHASE || state == RISING) && _sp.empty() && _arms[i] && (!_pose_tw || !_pose_tw->is_running()))
            _arms[i]->set_rotation(Vec3(-std::sin(ph) * 0.3f * amp, 0.0f, 0.0f));
    }
    _model->set_position(Vec3(0.0f, std::fabs(std::sin(w)) * 0.06f * amp, 0.0f));
    _model->set_rotation(Vec3(0.0f, 0.0f, std::sin(w) * 0.05f * amp));
    const int half = static_cast<int>(std::floor(_walk / PI));
    // One step falls each time the phase passes a multiple of PI: going from 3.10 to 3.18 changes
    // the count from 0 to 1. The amp limit silences steps at speeds of 0.45 or less.
    if (half != static_cast<int>(std::floor(before / PI)) && amp > 0.3f && state != RISING) _footstep(half);
}

// ---- the boulder ----

GolemBoulder::GolemBoulder() : eng::Node3D("GolemBoulder") {}

GolemBoulder* GolemBoulder::throw_rock(const Vec3& from, const Vec3& to, double flight, double damage, double structure_dmg,
                                       bool deal) {
    eng::Node3D* world = run_world();
    if (!world) return nullptr;
    auto b = std::make_unique<GolemBoulder>();
    b->from = from;
    b->to = to;
    // position_at and _process divide by the flight time, so it must never be zero.
    b->flight = std::max(flight, 0.05);
    b->damage = damage;
    b->structure_dmg = structure_dmg;
    b->deal = deal;
    GolemBoulder* raw = b.get();
    // The fields are filled in before this call because _enter_tree reads `to` for the ring. The
    // world owns the boulder from here on, hence the raw pointer taken beforehand; the caller must
    // not delete it.
    world->add_child(std::move(b));
    raw->set_global_position(from);
    return raw;
}

Vec3 GolemBoulder::position_at(double t) const {
    const float k = static_cast<float>(std::clamp(t / flight, 0.0, 1.0));
    // Longer throws arc higher: over a distance of 10 the peak adds 2.5 + 1.8 = 4.3 halfway. The
    // sine is zero at both ends, so the path meets `from` and `to`.
    const float h = 2.5f + 0.18f * glm::length(to - from);
    return glm::mix(from, to, k) + Vec3(0.0f, std::sin(k * PI) * h, 0.0f);
}

void GolemBoulder::_enter_tree() {
    // Entering the tree again must not add a second rock and ring.
    if (_rock) return;
    auto* rock = add<eng::MeshInstance3D>("Rock");
    rock->mesh = Golem::boulder_mesh(HELD_SIZE, HELD_SEED);
    rock->material_override = stone_mat();
    _rock = rock;
    _ring = add<RangeRing>();
    _ring->set_ring(to, static_cast<float>(RADIUS), Color(1.0f, 0.3f, 0.2f, 0.35f));
}

void GolemBoulder::_process(double delta) {
    if (_landed) return;
    _t += delta;
    set_global_position(position_at(_t));
    if (_rock) {
        Vec3 r = _rock->get_rotation();
        r += Vec3(4.0f, 2.5f, 1.0f) * static_cast<float>(delta);
        _rock->set_rotation(r);
    }
    // The ring grows more solid as the rock nears. Rounding the opacity to tenths gives only a
    // handful of different colours over the flight.
    const double k = std::clamp(_t / flight, 0.0, 1.0);
    if (_ring)
        _ring->set_ring(to, static_cast<float>(RADIUS),
                        Color(1.0f, 0.3f, 0.2f, static_cast<float>(std::round((0.35 + 0.65 * k) * 10.0) / 10.0)));
    if (k >= 1.0) _land();
}

void GolemBoulder::_land() {
    // Stops any further _process call from landing the rock again and dealing its damage twice.
    _landed = true;
    Burst::chips(to + Vec3(0.0f, 0.3f, 0.0f), 18, GREY,
                 {.lifetime = 0.9f,
                  .spread = 75.0f,
                  .speed_min = 2.5f,
                  .speed_max = 5.5f,
                  .gravity = Vec3(0, -12, 0),
                  .scale_min = 1.0f,
                  .scale_max = 2.4f,
                  .free_after = 2.0},
                 true, 6);
    play_at("stone", to, 4.0f);
    play_at("stomp", to, 2.0f);
    Golem::shake_near(to, 0.6, 12.0);
    // Centred on the planned landing point, the same one the ring showed, so the warning and the
    // blast match.
    if (deal) area_damage(to, RADIUS, 2.5, damage, structure_dmg);
    queue_free();
}

}  // namespace game
