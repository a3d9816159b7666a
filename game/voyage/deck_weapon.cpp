/*
 * Runs what the deck weapons share: finding creatures through scene groups, turning the yoke and
 * barrel, counting down the reload and stepping the shots' effects. Each frame goes through the
 * effects first, then the reload, then the subclass's _tick, and last the turn toward the target
 * that pick_target names. Effect nodes belong to the scene tree; the weapon keeps handles to them
 * and asks for their release when their step ends or the weapon leaves the tree.
 */
#include "game/voyage/deck_weapon.h"

#include <algorithm>
#include <cmath>

#include "engine/core/rng.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/scene/scene_tree.h"
#include "game/core/run_links.h"
#include "game/creatures/enemy.h"
#include "game/visual/proc_tex.h"
#include "game/voyage/voyage.h"

namespace game {

using eng::Vec3;

DeckWeapon::DeckWeapon(const char* name) : eng::Node3D(name) {}

DeckWeapon::~DeckWeapon() = default;

bool DeckWeapon::near(const Vec3& p) const { return glm::length(p - get_global_position()) < USE_DIST; }

Voyage* DeckWeapon::voyage() { return Voyage::inst.get(); }

float DeckWeapon::level_dist(const Vec3& a, const Vec3& b) { return eng::flat_distance(a, b); }

// Has no distance limit, so a weapon that asks for the monster may aim at it from anywhere;
// without a voyage there is none.
Enemy* DeckWeapon::monster() const {
    const eng::SceneTree* tree = get_tree();
    if (!tree || !voyage()) return nullptr;
    for (eng::Node* n : tree->get_nodes_in_group("boss")) {
        auto* e = dynamic_cast<Enemy*>(n);
        if (e && e->net_kind == "kraken" && e->is_alive() && e->is_targetable() && !e->is_ascent()) return e;
    }
    return nullptr;
}

std::vector<Enemy*> DeckWeapon::tentacles_near(const Vec3& from, float reach) const {
    std::vector<Enemy*> out;
    const eng::SceneTree* tree = get_tree();
    if (!tree) return out;
    for (eng::Node* n : tree->get_nodes_in_group("tentacles")) {
        auto* e = dynamic_cast<Enemy*>(n);
        if (e && e->is_alive() && e->is_targetable() && glm::length(e->get_global_position() - from) <= reach) out.push_back(e);
    }
    return out;
}

eng::MeshInstance3D* DeckWeapon::_part(eng::Node3D* parent, eng::SurfaceArrays arrays, const eng::StandardMaterialRef& mat,
                                       const eng::Transform3D& xf) {
    auto* mi = parent->add<eng::MeshInstance3D>();
    mi->mesh = eng::PrimitiveMesh::mesh(std::move(arrays), mat);
    mi->set_transform(xf);
    return mi;
}

// A quarter turn about x carries the mesh's own +y axis to +z, the way the barrels point.
eng::Transform3D DeckWeapon::_along(const Vec3& p) {
    return eng::Transform3D(eng::Basis::from_euler(Vec3(eng::PI * 0.5f, 0.0f, 0.0f)), p);
}

eng::Transform3D DeckWeapon::_across(const Vec3& p) {
    return eng::Transform3D(eng::Basis::from_euler(Vec3(0.0f, 0.0f, -eng::PI * 0.5f)), p);
}

DeckWeapon::Mats DeckWeapon::make_mats(const eng::Color& wood, const eng::Color& iron, float iron_rough, float metallic) {
    Mats m{ProcTex::mat(wood, "wood", 0.85f), ProcTex::mat(iron, "metal", iron_rough)};
    m.iron->metallic = metallic;
    return m;
}

Enemy* DeckWeapon::_best(const std::vector<Enemy*>& cands, const std::function<double(Enemy*)>& score) {
    Enemy* best = nullptr;
    double best_score = 0.0;
    for (Enemy* e : cands) {
        const double s = score(e);
        // The test on best lets the first candidate in whatever its score, which matters for
        // negative ones: a lone tentacle scored -12 would lose to the initial 0. The strict
        // comparison leaves ties with the earlier one.
        if (!best || s > best_score) {
            best = e;
            best_score = s;
        }
    }
    return best;
}

void DeckWeapon::_credit(Enemy* e, int shooter) {
    // A shooter of 0 or less leaves the earlier attacker's name in place.
    if (e && shooter > 0) e->last_attacker = shooter;
}

eng::Node* DeckWeapon::_fx_parent() const {
    if (eng::Node3D* world = run_world()) return world;
    return get_parent();
}

void DeckWeapon::_add_fx(eng::Node3D* node, Step step) {
    // Queued apart because a step may itself add effects, as the cannon ball's does when it
    // blasts; growing _fx then would invalidate the reference _process is using.
    _new_fx.push_back({eng::Handle<eng::Node3D>(node), 0.0, std::move(step)});
}

void DeckWeapon::smoke(const Vec3& at, int n, float s) {
    eng::Node* parent = _fx_parent();
    if (!parent) return;
    eng::Rng& r = eng::Rng::global();
    const eng::MeshRef mesh = eng::PrimitiveMesh::mesh(eng::PrimitiveMesh::sphere(0.3f * s, 0.6f * s, 8, 4));
    for (int i = 0; i < n; ++i) {
        // The puffs share one mesh, but each needs its own material because its step fades the
        // alpha there.
        auto mat = eng::StandardMaterial::create(eng::Color(0.75f, 0.74f, 0.72f, 0.6f));
        mat->unshaded = true;
        mat->transparency = eng::Transparency::ALPHA;
        mat->cast_shadows = false;
        auto* puff = parent->add<eng::MeshInstance3D>("Smoke");
        puff->mesh = mesh;
        puff->material_override = mat;
        puff->cast_shadow = eng::ShadowCasting::OFF;
        puff->set_as_top_level(true);
        const Vec3 start =
            at + Vec3(r.randf_range(-0.3f, 0.3f) * s, r.randf_range(0.0f, 0.4f) * s, r.randf_range(-0.3f, 0.3f) * s);
        const Vec3 end = start + Vec3(r.randf_range(-1.0f, 1.0f), r.randf_range(0.6f, 1.6f), r.randf_range(-1.0f, 1.0f)) * s;
        puff->set_global_position(start);
        _add_fx(puff, [start, end, mat](eng::Node3D& node, double age) {
            // Halfway, at 0.7 s, k is 0.5: the puff has gone half its way, is 1.8 times its size
            // and has alpha 0.3.
            const float k = static_cast<float>(std::min(age / 1.4, 1.0));
            node.set_global_position(start + (end - start) * k);
            node.set_scale(Vec3(1.0f + 1.6f * k));
            mat->albedo_color.a = 0.6f * (1.0f - k);
            return age < 1.4;
        });
    }
}

void DeckWeapon::_process(double delta) {
    for (size_t i = 0; i < _fx.size();) {
        Fx& f = _fx[i];
        f.age += delta;
        eng::Node3D* node = f.node.get();
        // A node freed elsewhere gives null and its step is not called. The index advances only
        // for survivors, since erasing moves the next effect into the same slot.
        if (node && f.step(*node, f.age)) {
            ++i;
            continue;
        }
        if (node) node->queue_free();
        _fx.erase(_fx.begin() + static_cast<long>(i));
    }
    for (Fx& f : _new_fx) _fx.push_back(std::move(f));
    _new_fx.clear();

    // Counted down before _tick, so a subclass sees the end of the reload in the frame it happens.
    reload_left = std::max(reload_left - delta, 0.0);
    _tick(delta);

    const Rest rest = _rest();
    // Outside the fight, or with no target, the weapon drifts back to its resting yaw and a level
    // barrel.
    float want_yaw = rest.yaw, want_pitch = 0.0f;
    const Voyage* v = voyage();
    if (v && v->state == Voyage::FIGHT)
        if (const std::optional<Aim> aim = pick_target()) {
            const Vec3 q = to_local(aim->point) - rest.pivot;
            want_yaw = std::atan2(q.x, q.z);
            // Negated because a positive turn about x dips +z. A point 3 up and 4 ahead gives
            // about -0.64 rad, which the cannon's limit cuts to -0.5.
            want_pitch = -std::atan2(q.y, std::hypot(q.x, q.z));
        }
    // The share of the remaining angle covered this frame: rate 3 at 1/60 s gives 0.05. The cap at
    // 1 keeps a long frame from overshooting.
    const float w = static_cast<float>(std::min(rest.rate * delta, 1.0));
    _yaw = eng::wrapf(eng::lerp_angle(_yaw, want_yaw, w), -eng::PI, eng::PI);
    _pitch += (std::clamp(want_pitch, rest.pitch_lo, rest.pitch_hi) - _pitch) * w;
    if (_yoke) _yoke->set_rotation(Vec3(0.0f, _yaw, 0.0f));
    if (_barrel) _barrel->set_rotation(Vec3(_pitch, 0.0f, 0.0f));
}

// Effects may hang under the run's world and outlive the weapon; nothing would step them any more,
// so both lists are released here.
void DeckWeapon::_exit_tree() {
    for (std::vector<Fx>* list : {&_fx, &_new_fx}) {
        for (Fx& f : *list)
            if (eng::Node3D* n = f.node.get()) n->queue_free();
        list->clear();
    }
}

}  // namespace game
