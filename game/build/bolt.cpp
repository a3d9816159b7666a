/*
 * Flies a bolt through the world and shows its shaft, fletching and trail. launch sets place and
 * heading, then each step does one of two things: a flying bolt ages, steers or droops, sweeps the
 * path ahead and moves, while a stuck one quivers, shrinks and frees itself. Creature hits go
 * through _strike, which uses the bolt up or, when it pierces, looks for the next target; scenery
 * hits go through _stick, which switches step to its stuck branch. Once _freed is set, step does
 * nothing more.
 */
#include "game/build/bolt.h"

#include <array>
#include <cmath>

#include "engine/physics/collision_object3d.h"
#include "engine/physics/physics_world.h"
#include "engine/render/camera3d.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/standard_material.h"
#include "engine/render/world3d.h"
#include "engine/scene/scene_tree.h"
#include "game/core/capabilities.h"
#include "game/core/run_links.h"
#include "game/core/services.h"
#include "game/core/settings.h"
#include "game/visual/burst.h"
#include "game/core/net_link.h"
#include "game/sound/sfx.h"
#include "game/core/collision_layers.h"

namespace game {

using eng::Color;
using eng::Vec3;

namespace {

TurretPrey* prey(eng::Node3D* n) { return dynamic_cast<TurretPrey*>(n); }

// A node that is not Living counts as live; null does not.
bool live(eng::Node3D* n) {
    auto* l = dynamic_cast<Living*>(n);
    return n && (!l || l->is_alive());
}

std::shared_ptr<eng::StandardMaterial> trail_mat() {
    static std::shared_ptr<eng::StandardMaterial> m = [] {
        auto mat = eng::StandardMaterial::create(Color(1, 1, 1));
        mat->unshaded = true;
        mat->transparency = eng::Transparency::ALPHA;
        mat->blend = eng::BlendMode::ADD;
        mat->vertex_color_use_as_albedo = true;
        mat->cull = eng::CullMode::DISABLED;
        mat->cast_shadows = false;
        return mat;
    }();
    return m;
}

const Color FLETCH[3] = {Color(0.85f, 0.82f, 0.75f), Color(0.75f, 0.8f, 0.85f), Color(0.5f, 0.9f, 1.0f)};
const Color TRAIL[3] = {Color(1.0f, 0.8f, 0.5f), Color(0.95f, 0.95f, 1.0f), Color(0.4f, 0.85f, 1.0f)};

}  // namespace

Bolt::Bolt() : eng::Node3D("Bolt") {}
Bolt::Bolt(int t) : eng::Node3D("Bolt"), tier(t) {}

eng::Color Bolt::fletch_color(int tier) { return FLETCH[std::clamp(tier, 0, 2)]; }

// Built once for all tiers and shared: altering a plate or its material alters every bolt of that
// tier. Tiers outside 0 to 2 take the nearest one.
const eng::MeshRef& Bolt::fletch_plate(int tier) {
    static const std::array<eng::MeshRef, 3> plates = [] {
        std::array<eng::MeshRef, 3> out;
        for (int t = 0; t < 3; ++t) {
            auto m = eng::StandardMaterial::create(fletch_color(t));
            m->cull = eng::CullMode::DISABLED;
            out[static_cast<size_t>(t)] = eng::PrimitiveMesh::mesh(eng::PrimitiveMesh::box(Vec3(0.07f, 0.004f, 0.09f)), m);
        }
        return out;
    }();
    return plates[static_cast<size_t>(std::clamp(tier, 0, 2))];
}

eng::MeshRef Bolt::bolt_mesh() {
    static eng::MeshRef m = [] {
        auto mat = eng::StandardMaterial::create(Color(0.55f, 0.42f, 0.28f));
        mat->emission_enabled = true;
        mat->emission = Color(1.0f, 0.75f, 0.4f);
        mat->emission_energy = 0.4f;
        eng::SurfaceArrays a = eng::PrimitiveMesh::cylinder(0.015f, 0.015f, 0.55f, 5);
        // Laid along -z, the bolt's forward.
        for (Vec3& p : a.positions) p = Vec3(p.x, -p.z, -p.y);
        for (Vec3& n : a.normals) n = Vec3(n.x, -n.z, -n.y);
        return eng::PrimitiveMesh::mesh(std::move(a), mat);
    }();
    return m;
}

eng::Basis Bolt::facing(const Vec3& dir) {
    // looking_at needs an up vector that is not parallel to dir, so in nearly vertical flight x
    // replaces y.
    const Vec3 up = std::fabs(dir.y) >= 0.99f ? Vec3(1.0f, 0.0f, 0.0f) : Vec3(0.0f, 1.0f, 0.0f);
    return eng::Basis::looking_at(dir, up);
}

void Bolt::_enter_tree() {
    // Entering the tree again would otherwise add a second set of parts.
    if (find_child("Shaft", false)) return;
    auto* shaft = add<eng::MeshInstance3D>("Shaft");
    shaft->mesh = bolt_mesh();
    shaft->cast_shadow = eng::ShadowCasting::OFF;
    const eng::MeshRef& plate = fletch_plate(tier);
    _fletch = std::static_pointer_cast<eng::StandardMaterial>(plate->surface_get_material(0));
    for (int i = 0; i < 2; ++i) {
        auto* f = add<eng::MeshInstance3D>("Fletch");
        f->mesh = plate;
        f->cast_shadow = eng::ShadowCasting::OFF;
        f->set_transform(eng::Transform3D(eng::Basis::from_euler(Vec3(0.0f, 0.0f, i * eng::PI / 2.0f)), Vec3(0.0f, 0.0f, 0.22f)));
    }
    _trail_mi = add<eng::MeshInstance3D>("Trail");
    // The trail's points are in world space, so it must not move with the bolt.
    _trail_mi->set_as_top_level(true);
    _trail_mi->material_override = trail_mat();
    _trail_mi->cast_shadow = eng::ShadowCasting::OFF;
}

void Bolt::launch(const Vec3& pos, const Vec3& dir) {
    _dir = eng::safe_normalize(dir, Vec3(0.0f, 0.0f, -1.0f));
    set_global_transform(eng::Transform3D(facing(_dir), pos));
}

bool Bolt::_homing() const {
    eng::Node3D* t = target.get();
    return t && live(t);
}

void Bolt::step(double delta) {
    if (_freed) return;
    const float dt = static_cast<float>(delta);
    // A negative _stuck means still flying; from 0 on it is the seconds since the bolt stuck.
    if (_stuck >= 0.0) {
        _stuck += delta;
        // The quiver fades from 1 to 0 in a quarter of a second. It turns the saved rest basis,
        // not the current one, so the turns do not add up.
        _wobble = std::max(_wobble - 4.0 * delta, 0.0);
        const float q = static_cast<float>(std::sin(_stuck * 70.0) * 0.09 * _wobble);
        eng::Basis b = _stuck_basis.rotated(_stuck_basis.x(), q);
        if (_stuck > STICK_TIME) {
            // Shrinks over 0.4 s once STICK_TIME has passed: 0.2 s in, k is 0.5. The floor of
            // 0.001 below keeps the scale above zero.
            const float k = static_cast<float>(std::max(0.0, 1.0 - (_stuck - STICK_TIME) / 0.4));
            b = b * eng::Basis::from_scale(Vec3(std::max(k, 0.001f)));
            if (k <= 0.0f) {
                _freed = true;
                queue_free();
                return;
            }
        }
        set_global_transform(eng::Transform3D(b, get_global_position()));
        if (!_points.empty()) _points.erase(_points.begin());
        _trail();
        return;
    }
    life -= delta;
    if (life <= 0.0) {
        _freed = true;
        queue_free();
        return;
    }
    const Vec3 pos = get_global_position();
    if (eng::Node3D* t = target.get(); t && live(t)) {
        TurretPrey* p = prey(t);
        const Vec3 aim = t->get_global_position() + Vec3(0.0f, p ? p->aim_height() : 0.5f, 0.0f);
        const Vec3 d = aim - pos;
        if (glm::length(d) < 0.6f) {
            if (_hit.count(t)) {
                target.reset();
            } else if (_strike(t, pos)) {
                return;
            }
        }
        // Read again, since the code above may have dropped or replaced the target.
        if (eng::Node3D* t2 = target.get(); t2 && glm::length(d) > 1e-5f) {
            // Share of the turn taken in this step: at 60 steps a second it is 12 / 60 = 0.2, so
            // the heading stays 80% old. The cap stops overshoot on long steps.
            const float k = std::min(12.0f * dt, 1.0f);
            _dir = eng::safe_normalize(_dir * (1.0f - k) + glm::normalize(d) * k, _dir);
        }
    } else if (!(pierce && !_hit.empty())) {
        // Bolts without a live target droop, except a piercing one that has already hit something,
        // which flies straight on.
        _dir = eng::safe_normalize(_dir + Vec3(0.0f, -0.35f * dt, 0.0f), _dir);
    }
    const Vec3 next = pos + _dir * SPEED * dt;
    // Checked before the move, so a fast bolt does not skip past a thin body between two
    // positions.
    if (_sweep(pos, next)) return;
    set_global_transform(eng::Transform3D(facing(_dir), next));
    if (const IslandLink* is = run_island()) {
        const float h = is->height_at(next);
        // This height check also stops homing bolts, which _sweep lets through the ground.
        if (next.y < h - 0.05f) {
            _stick(Vec3(next.x, h, next.z), "ground");
            return;
        }
    }
    _points.push_back(next);
    if (static_cast<int>(_points.size()) > TRAIL_POINTS) _points.erase(_points.begin());
    _trail();
}

bool Bolt::_sweep(const Vec3& a, const Vec3& b) {
    eng::SceneTree* tree = get_tree();
    eng::PhysicsWorld* pw = tree ? eng::PhysicsWorld::of(tree) : nullptr;
    if (!pw) return false;
    const bool homing = _homing();
    eng::RayQuery q;
    q.from = a;
    // Reaches 0.25 past the next centre, close to the tip at half the shaft's length, 0.275.
    q.to = b + _dir * 0.25f;
    q.mask = collision_layer::SOLID_STRUCK;
    if (shooter) q.exclude.push_back(shooter);
    // Each round excludes the body just met and casts again from the same start. An unguided
    // piercing bolt that meets a structure, a creature and then a rock needs three rays; after
    // four bodies it flies on.
    for (int i = 0; i < 4; ++i) {
        const eng::RayHit h = pw->intersect_ray(q);
        if (!h) return false;
        if (auto* e = h.collider->get_meta_as<eng::Node3D>("enemy")) {
            TurretPrey* p = prey(e);
            if (p && p->is_targetable() && !_hit.count(e) && _strike(e, h.position)) return true;
        } else if (!h.collider->has_meta("structure") && !homing) {
            _stick(h.position, h.collider->has_meta("tree") ? "tree" : (h.collider->has_meta("rock") ? "rock" : "ground"));
            return true;
        }
        q.exclude.push_back(h.collider);
    }
    return false;
}

// Returns true when the bolt is used up. It hits a given creature at most once, and a cosmetic
// bolt is freed at first contact without dealing damage, even when it pierces.
bool Bolt::_strike(eng::Node3D* creature, const Vec3& point) {
    if (_hit.count(creature)) return false;
    _hit.insert(creature);
    if (cosmetic) {
        _freed = true;
        queue_free();
        return true;
    }
    TurretPrey* p = prey(creature);
    if (p) {
        const NetLink* net = NetLink::get();
        if (net && net->active) p->set_last_attacker(owner_peer > 0 ? owner_peer : 0);
        p->bolt_hit(damage * (p->prey_kind() == TurretPrey::GOLEM ? golem_k : 1.0), from, point);
    }
    if (!pierce) {
        _freed = true;
        queue_free();
        return true;
    }
    if (target.get() == creature) target.reset();
    // Levels a falling bolt, so it goes on toward creatures behind instead of into the ground.
    // _next_in_line reads this heading, so the levelling has to come first.
    _dir.y = std::max(_dir.y, 0.0f);
    _dir = eng::safe_normalize(_dir, Vec3(0.0f, 0.0f, -1.0f));
    target = _next_in_line(point);
    return false;
}

// Picks the nearest targetable creature not yet hit, within 15 units and 0.3 radians of the
// heading, seen from above. One 10 ahead and 3 aside is at 0.29 and counts; 4 aside is at 0.38 and
// does not.
eng::Node3D* Bolt::_next_in_line(const Vec3& p) const {
    eng::SceneTree* tree = get_tree();
    if (!tree) return nullptr;
    const eng::Vec2 hd(_dir.x, _dir.z);
    if (glm::length(hd) < 1e-4f) return nullptr;
    const eng::Vec2 fwd = glm::normalize(hd);
    eng::Node3D* best = nullptr;
    float best_d = 15.0f;
    for (eng::Node* n : tree->get_nodes_in_group("enemies")) {
        auto* e = dynamic_cast<eng::Node3D*>(n);
        TurretPrey* pr = prey(e);
        if (!e || !pr || !pr->is_targetable() || _hit.count(e)) continue;
        const Vec3 c = e->get_global_position();
        const eng::Vec2 v(c.x - p.x, c.z - p.z);
        const float d = glm::length(v);
        if (d < 0.2f || d > best_d) continue;
        if (glm::dot(v / d, fwd) < std::cos(0.3f)) continue;
        best_d = d;
        best = e;
    }
    return best;
}

void Bolt::_stick(const Vec3& point, const char* kind) {
    _stuck = 0.0;
    const bool rock = std::string(kind) == "rock";
    const float depth = rock ? 0.08f : 0.17f;
    _stuck_basis = facing(_dir);
    // Half the shaft is 0.275, so the centre sits 0.195 behind the surface point on rock and 0.105
    // behind it elsewhere.
    set_global_transform(eng::Transform3D(_stuck_basis, point - _dir * (0.275f - depth)));
    _wobble = 1.0;
    if (Sfx* sfx = Sfx::get()) {
        if (std::string(kind) == "tree") sfx->play_at("bolt_thunk", point, -6.0f, 0.15f);
        else if (rock) sfx->play_at("stone", point, -12.0f, 0.15f);
        else sfx->play_at("dig", point, -12.0f, 0.15f);
    }
    const Color col = std::string(kind) == "tree" ? Color(0.55f, 0.4f, 0.25f) : (rock ? Color(0.6f, 0.6f, 0.62f) : Color(0.75f, 0.65f, 0.45f));
    Burst::chips(point, 7, col,
                 {.lifetime = 0.45f, .explosiveness = 0.95f,
                  .direction = eng::safe_normalize(-_dir + Vec3(0.0f, 0.5f, 0.0f), Vec3(0, 1, 0)), .spread = 50.0f,
                  .speed_min = 1.0f, .speed_max = 2.4f, .gravity = Vec3(0.0f, -9.0f, 0.0f), .scale_min = 0.4f,
                  .scale_max = 0.8f, .free_after = 1.0},
                 false, 3);
}

void Bolt::_trail() {
    if (!_trail_mi) return;
    _trail_mi->set_global_transform(eng::Transform3D());
    const size_t n = _points.size();
    // One point makes no ribbon, and _trail_strip divides by n - 1.
    if (n < 2) {
        _trail_mi->mesh.reset();
        return;
    }
    Vec3 eye = get_global_position() + Vec3(0.0f, 1.0f, 0.0f);
    if (auto w = eng::World3D::of(this))
        if (const eng::Camera3D* cam = w->get_camera()) eye = cam->get_global_position();
    _trail_mi->mesh = eng::PrimitiveMesh::mesh(_trail_strip(_points, eye, tier));
}

// Makes two vertices per point, so 3 points give 6 vertices and 4 triangles. The points run from
// oldest to newest, and there must be at least 2.
eng::SurfaceArrays Bolt::_trail_strip(const std::vector<Vec3>& points, const Vec3& eye, int tier) {
    const size_t n = points.size();
    const int t = std::clamp(tier, 0, 2);
    eng::SurfaceArrays s;
    for (size_t i = 0; i < n; ++i) {
        const Vec3 along = points[std::min(i + 1, n - 1)] - points[i > 0 ? i - 1 : 0];
        // Lies across both the path and the line to the eye, so the ribbon faces the viewer; x
        // steps in when the two are parallel.
        const Vec3 side = eng::safe_normalize(glm::cross(along, eye - points[i]), Vec3(1, 0, 0));
        const float k = static_cast<float>(i) / static_cast<float>(n - 1);
        const float hw = 0.035f * (0.3f + 0.7f * k) * (t == 2 ? 1.3f : 1.0f);
        // Fades with the square of k: in tier 0 the newest point gets 0.55 and the middle one
        // 0.1375.
        const float a = k * k * (0.55f + 0.15f * static_cast<float>(t));
        const Color c(TRAIL[t].r * a, TRAIL[t].g * a, TRAIL[t].b * a, a);
        for (float sg : {-1.0f, 1.0f}) {
            s.positions.push_back(points[i] + side * hw * sg);
            s.normals.push_back(Vec3(0, 1, 0));
            s.colors.push_back(c);
        }
    }
    for (uint32_t i = 0; i + 1 < n; ++i) {
        const uint32_t v = i * 2;
        for (uint32_t idx : {v, v + 1, v + 2, v + 1, v + 3, v + 2}) s.indices.push_back(idx);
    }
    return s;
}

// Makes a two-point tier 0 ribbon with the shared trail material, outside any tree; the caller
// owns it.
std::unique_ptr<eng::MeshInstance3D> Bolt::trail_pattern() {
    auto mi = std::make_unique<eng::MeshInstance3D>("BoltTrail");
    mi->mesh = eng::PrimitiveMesh::mesh(_trail_strip({Vec3(0.0f), Vec3(0.0f, 0.0f, -1.0f)}, Vec3(0.0f, 1.0f, 0.0f), 0));
    mi->material_override = trail_mat();
    mi->cast_shadow = eng::ShadowCasting::OFF;
    return mi;
}

}  // namespace game
