/*
 * Builds, moves, merges and collects resource pickups. Entering the tree joins the group and
 * builds a look from shared meshes; after that _process ages the pickup and takes one of three
 * paths a frame: the pull toward a body, lying at rest, or free flight. Coming to rest runs the
 * cap, and lying long enough runs a single merge; both scan the group, so they see only pickups in
 * this peer's tree. Arrival at the body credits the local GameState when is_mine() holds and
 * otherwise just frees the node.
 */
#include "game/gather/log3d.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "engine/core/rng.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/scene/scene_tree.h"
#include "engine/render/standard_material.h"
#include "engine/scene/tween.h"
#include "game/core/game_state.h"
#include "game/core/net_link.h"
#include "game/core/resource_kinds.h"
#include "game/core/services.h"
#include "game/sound/sfx.h"
#include "game/visual/float_text_3d.h"
#include "game/visual/proc_tex.h"

namespace game {

using eng::Color;
using eng::MeshRef;
using eng::PrimitiveMesh;
using eng::StandardMaterial;
using eng::Vec3;

namespace {

StandardMaterial* glow(StandardMaterial* m, const Color& c, float energy) {
    m->emission_enabled = true;
    m->emission = c;
    m->emission_energy = energy;
    return m;
}

// by_kind must contain "stone": _build_look falls back to it through at(), which throws on a
// missing key.
struct Shared {
    MeshRef log_body, log_caps, bigwood_body, coin;
    std::map<std::string, MeshRef> by_kind;
};

// Built once: every pickup shares these meshes and materials.
const Shared& shared() {
    static Shared sh;
    // log_body doubles as the mark that the set is built, so it has to be filled on the first call
    // or everything would be built again.
    if (sh.log_body) return sh;
    auto bark = StandardMaterial::create(Color(0.48f, 0.32f, 0.19f));
    bark->roughness = 0.9f;
    auto caps = StandardMaterial::create(Color(0.86f, 0.7f, 0.47f));
    caps->roughness = 0.85f;
    sh.log_body = PrimitiveMesh::mesh(PrimitiveMesh::cylinder(0.16f, 0.16f, 0.9f, 10, 1, false, false), bark);
    // The caps are 0.02 longer than the bark and 0.015 smaller in radius, so their end faces do
    // not lie in the same plane as the bark's ends. Both log kinds use this mesh.
    sh.log_caps = PrimitiveMesh::mesh(PrimitiveMesh::cylinder(0.145f, 0.145f, 0.92f, 10), caps);
    auto big = StandardMaterial::create(Color(0.62f, 0.42f, 0.22f));
    big->roughness = 0.85f;
    glow(big.get(), Color(1.0f, 0.7f, 0.3f), 0.35f);
    sh.bigwood_body = PrimitiveMesh::mesh(PrimitiveMesh::cylinder(0.16f, 0.16f, 0.9f, 10, 1, false, false), big);
    auto gold = StandardMaterial::create(Color(1.0f, 0.78f, 0.3f));
    gold->metallic = 0.8f;
    gold->roughness = 0.3f;
    glow(gold.get(), Color(1.0f, 0.7f, 0.2f), 0.6f);
    sh.coin = PrimitiveMesh::mesh(PrimitiveMesh::cylinder(0.1f, 0.1f, 0.03f, 14), gold);

    auto plain = [](const Color& c, float rough = 0.9f) {
        auto m = StandardMaterial::create(c);
        m->roughness = rough;
        return m;
    };
    sh.by_kind["sand"] = PrimitiveMesh::mesh(PrimitiveMesh::sphere(0.16f, 0.22f, 8, 4), plain(Color(0.86f, 0.75f, 0.52f)));
    sh.by_kind["stone"] = PrimitiveMesh::mesh(PrimitiveMesh::sphere(0.15f, 0.26f, 5, 3), plain(Color(0.55f, 0.55f, 0.56f)));
    auto resin = plain(Color(0.9f, 0.55f, 0.12f), 0.15f);
    glow(resin.get(), Color(0.6f, 0.3f, 0.05f), 0.5f);
    sh.by_kind["resin"] = PrimitiveMesh::mesh(PrimitiveMesh::sphere(0.13f, 0.2f, 8, 4), resin);
    sh.by_kind["peat"] = PrimitiveMesh::mesh(PrimitiveMesh::box(Vec3(0.3f, 0.14f, 0.2f)), plain(Color(0.22f, 0.15f, 0.09f)));
    auto ore = plain(Color(0.55f, 0.32f, 0.2f), 0.7f);
    ore->metallic = 0.45f;
    ProcTex::apply(ore, "stone", 2.0f);
    sh.by_kind["ore"] = PrimitiveMesh::mesh(PrimitiveMesh::sphere(0.16f, 0.26f, 5, 3), ore);
    auto silk = plain(Color(0.95f, 0.95f, 0.98f));
    silk->rim_enabled = true;
    silk->rim = 0.6f;
    glow(silk.get(), Color(0.7f, 0.75f, 0.85f), 0.35f);
    sh.by_kind["silk"] = PrimitiveMesh::mesh(PrimitiveMesh::sphere(0.14f, 0.24f, 8, 4), silk);
    auto honey = plain(Color(1.0f, 0.7f, 0.12f), 0.4f);
    glow(honey.get(), Color(1.0f, 0.7f, 0.12f), 0.6f);
    sh.by_kind["honey"] = PrimitiveMesh::mesh(PrimitiveMesh::cylinder(0.13f, 0.13f, 0.1f, 6), honey);
    sh.by_kind["meat"] = PrimitiveMesh::mesh(PrimitiveMesh::box(Vec3(0.28f, 0.13f, 0.2f)), plain(Color(0.72f, 0.2f, 0.18f)));
    auto eggs = plain(Color(0.86f, 0.84f, 0.72f));
    glow(eggs.get(), Color(0.86f, 0.84f, 0.72f), 0.15f);
    sh.by_kind["eggs"] = PrimitiveMesh::mesh(PrimitiveMesh::sphere(0.08f, 0.21f, 8, 4), eggs);
    auto berries = plain(Color(0.85f, 0.1f, 0.2f), 0.5f);
    glow(berries.get(), Color(0.85f, 0.1f, 0.2f), 0.4f);
    sh.by_kind["berries"] = PrimitiveMesh::mesh(PrimitiveMesh::sphere(0.06f, 0.12f, 8, 4), berries);
    auto hide = plain(Color(0.36f, 0.24f, 0.15f));
    glow(hide.get(), Color(0.36f, 0.24f, 0.15f), 0.1f);
    sh.by_kind["hide"] = PrimitiveMesh::mesh(PrimitiveMesh::box(Vec3(0.55f, 0.12f, 0.4f)), hide);
    return sh;
}

}  // namespace

// A kind without a resource entry gets one piece and white text.
Log3D::Look Log3D::look_of(const std::string& kind) {
    // Kinds without a mesh of their own ("wood", "bigwood", "coins") are drawn apart.
    if (const ResourceKind* r = GameState::resource(kind)) return {r->pieces, r->text};
    return {1, Color(1, 1, 1)};
}

std::string Log3D::collect_text(const std::string& kind, int n) {
    if (kind == "coins") return n == 1 ? std::string("+1 монета") : "+" + std::to_string(n) + " монеты";
    return "+" + std::to_string(n) + " " + GameState::display_name(kind);
}

// _build_look is called by hand because these nodes are not in a tree, where _enter_tree would do
// it. Should the set be added to one later, _visual is already set and nothing is built twice.
std::unique_ptr<eng::Node> Log3D::every_kind() {
    auto all = std::make_unique<eng::Node>("Pickups");
    for (const ResourceKind& r : RESOURCES) all->add<Log3D>(r.key)->_build_look();
    return all;
}

// Without an active link each pickup counts as local, whatever its owner. With one, owner 3 is
// local on peer 3 alone, while a negative owner makes the copy local on whichever peer holds it.
bool Log3D::is_mine() const {
    const NetLink* net = NetLink::get();
    return owner_peer < 0 || !net || !net->active || owner_peer == net->my_id;
}

eng::Node3D* Log3D::target_body() const {
    if (is_mine()) {
        return run_player();
    }
    const ReplicationLink* r = ReplicationLink::live();
    return r ? r->player_node(owner_peer) : nullptr;
}

void Log3D::_enter_tree() {
    add_to_group(GROUP);
    if (!_visual) _build_look();
}

void Log3D::_build_look() {
    const Shared& sh = shared();
    eng::Rng& rng = eng::Rng::global();
    // The old look is only queued for removal, so _visual is pointed at the new node right away
    // and the old one is not touched again.
    if (_visual) _visual->queue_free();
    // Recorded before the early returns below; otherwise _process would see a changed kind and
    // rebuild coins and logs on every frame.
    _look_kind = kind;
    _visual = add<eng::Node3D>("Visual");
    _visual->set_rotation(Vec3(0.0f, rng.randf() * eng::TAU, 0.0f));
    _spin = Vec3(rng.randf_range(-4.0f, 4.0f), rng.randf_range(-3.0f, 3.0f), 0.0f);
    auto piece = [this](const MeshRef& m) {
        auto* mi = _visual->add<eng::MeshInstance3D>();
        mi->mesh = m;
        return mi;
    };
    if (kind == "coins") {
        // The quarter turn stands the coin on its rim. It is set on the mesh inside _visual, so
        // levelling _visual when the pickup comes to rest leaves the coin upright.
        piece(sh.coin)->set_rotation(Vec3(eng::PI * 0.5f, 0.0f, 0.0f));
        _spin = Vec3(0.0f, rng.randf_range(4.0f, 7.0f), 0.0f);
        return;
    }
    if (kind == "wood" || kind == "bigwood") {
        const bool big = kind == "bigwood";
        auto* body = piece(big ? sh.bigwood_body : sh.log_body);
        auto* caps = piece(sh.log_caps);
        for (auto* mi : {body, caps}) mi->set_rotation(Vec3(0.0f, 0.0f, eng::PI * 0.5f));
        // The log already lies along x, so x stretches its length, from 0.9 to 1.71, and y and z
        // its radius, from 0.16 to 0.336.
        if (big) _visual->set_scale(Vec3(1.9f, 2.1f, 2.1f));
        return;
    }
    auto it = sh.by_kind.find(kind);
    const MeshRef& mesh = it != sh.by_kind.end() ? it->second : sh.by_kind.at("stone");
    const int pieces = look_of(kind).pieces;
    // An unknown kind borrows the stone mesh, and so is turned at random as stone is.
    const bool turned = kind == "stone" || kind == "ore" || it == sh.by_kind.end();
    for (int i = 0; i < pieces; ++i) {
        auto* mi = piece(mesh);
        // The first piece stays centred at full size; the others are smaller and shifted by at
        // most 0.08 on an axis, so the pieces read as one heap.
        if (i > 0) {
            mi->set_position(Vec3(rng.randf_range(-0.08f, 0.08f), rng.randf_range(-0.03f, 0.03f), rng.randf_range(-0.08f, 0.08f)));
            mi->set_scale(Vec3(rng.randf_range(0.6f, 0.85f)));
        }
        if (turned) mi->set_rotation(Vec3(rng.randf() * eng::TAU, rng.randf() * eng::TAU, 0.0f));
    }
}

// Without an island the terrain counts as height 0, which puts the resting level at GROUND_LIFT,
// 0.16.
float Log3D::_ground() const {
    const IslandLink* island = run_island();
    return (island ? island->height_at(get_global_position()) : 0.0f) + GROUND_LIFT;
}

void Log3D::_process(double delta) {
    // kind is a public field and may change after the look was built.
    if (kind != _look_kind) _build_look();
    const float dt = static_cast<float>(delta);
    _age += delta;
    const bool mine = is_mine();
    eng::Node3D* body = target_body();
    // The age runs from the pickup's start, not from the loss of its body: a copy already 40 s old
    // goes on the first frame without one. The owner's own copy is never dropped here.
    if (!mine && !body && _age > ORPHAN_AGE) {
        queue_free();
        return;
    }
    Vec3 pos = get_global_position();
    auto spin_by = [this](const Vec3& r) {
        if (_visual) _visual->set_rotation(_visual->get_rotation() + r);
    };
    if (body && _age > MAGNET_AGE) {
        const Vec3 aim = body->get_global_position() + Vec3(0.0f, 0.9f, 0.0f);
        const float d = glm::length(aim - pos);
        if (d < MAGNET) {
            // Rest ends here so that, if the body moves out of range, the pickup falls again from
            // where it is. The pull leaves velocity alone, so the fall resumes with the old value.
            _rest = false;
            // The pull is 14 m/s close by and 4 at the rim, and grows with age. At 1.6 m and an
            // age of 2 s it is 9 * 1.6 = 14.4 m/s.
            const float pull = eng::lerp(14.0f, 4.0f, d / MAGNET) * (1.0f + 0.3f * static_cast<float>(_age));
            // The step is capped at d so a long frame cannot overshoot the body, and the test
            // keeps the division away from zero.
            if (d > 1e-5f) set_global_position(pos + (aim - pos) / d * std::min(pull * dt, d));
            spin_by(_spin * (2.0f * dt));
            // d was measured before this frame's step, so a pickup that has just come within 0.6
            // is taken on the next frame.
            if (d < 0.6f) {
                if (mine)
                    _collect();
                else
                    queue_free();
            }
            return;
        }
    }
    if (kind == "coins") spin_by(Vec3(0.0f, 3.0f * dt, 0.0f));
    const float ground = _ground();
    if (_rest) {
        if (!_merge_tried && _age >= MERGE_AGE) {
            // Set even when no partner is found, because _merge accepts only partners that carry
            // this mark. Of two neighbouring logs, the first to reach 20 s finds nobody and stays;
            // the second then joins it.
            _merge_tried = true;
            _merge();
            // A merged pickup is already on its way out, so it must not go on to be moved.
            if (is_queued_for_deletion()) return;
        }
        const float want = ground + 0.04f * std::sin(2.5f * static_cast<float>(_age));
        // The factor is held to 1 so that a frame longer than 0.25 s lands on the target instead
        // of beyond it. The ground is read anew each frame, so a resting pickup follows it.
        pos.y = eng::lerp(pos.y, want, std::min(4.0f * dt, 1.0f));
        set_global_position(pos);
        return;
    }
    velocity.y -= GRAVITY * dt;
    pos += velocity * dt;
    spin_by(_spin * dt);
    if (pos.y < ground) {
        pos.y = ground;
        // A landing at 6 m/s rebounds at 2.1, the next at about 0.74, which is below the
        // threshold, so the third landing rests.
        if (-velocity.y > BOUNCE_SPEED) {
            velocity.y = -velocity.y * 0.35f;
            velocity.x *= 0.6f;
            velocity.z *= 0.6f;
            _spin *= 0.5f;
        } else {
            // Must come before _keep_to_cap, which counts only resting pickups and has to include
            // this one.
            _rest = true;
            _keep_to_cap();
            if (_visual) {
                const Vec3 r = _visual->get_rotation();
                // Takes out the tilt over a quarter of a second and keeps the heading it landed
                // with.
                create_tween()->tween_property(_visual, &eng::Node3D::get_rotation, &eng::Node3D::set_rotation,
                                               Vec3(0.0f, r.y, 0.0f), 0.25);
            }
        }
    }
    set_global_position(pos);
}

void Log3D::_merge() {
    eng::SceneTree* tree = get_tree();
    if (!tree) return;
    const Vec3 at = get_global_position();
    Log3D* into = nullptr;
    for (eng::Node* n : tree->get_nodes_in_group(GROUP)) {
        auto* o = dynamic_cast<Log3D*>(n);
        // A pickup queued for deletion must be passed over, or the count handed to it would vanish
        // with it.
        if (!o || o == this || !o->_rest || !o->_merge_tried || o->is_queued_for_deletion()) continue;
        if (o->kind != kind || o->owner_peer != owner_peer || glm::length(o->get_global_position() - at) > MERGE_RADIUS) continue;
        if (!into || o->_age > into->_age) into = o;
    }
    if (!into) return;
    // The whole count moves, so a pickup that has absorbed others passes them on too.
    into->count += count;
    queue_free();
}

void Log3D::_keep_to_cap() {
    eng::SceneTree* tree = get_tree();
    if (!tree) return;
    Log3D* oldest = nullptr;
    int resting = 0;
    for (eng::Node* n : tree->get_nodes_in_group(GROUP)) {
        auto* o = dynamic_cast<Log3D*>(n);
        if (!o || !o->_rest || o->is_queued_for_deletion()) continue;
        ++resting;
        if (o != this && (!oldest || o->_age > oldest->_age)) oldest = o;
    }
    // Removing one is enough, as this runs each time a pickup comes to rest: the 151st pushes the
    // number over and one goes. The newcomer is never the one chosen.
    if (resting > CAP && oldest) oldest->queue_free();
}

void Log3D::_collect() {
    GameState* gs = GameState::get();
    if (gs) {
        // A gain of 2 on a pickup holding 3 credits 6. The lower bound makes a count of 0 or less
        // still worth one pickup.
        const int n = gs->gain(kind) * std::max(count, 1);
        gs->add_resource(kind, n);
        const bool coins = kind == "coins";
        // Coins are added as a resource but kept out of the gathering statistics.
        if (!coins) gs->stat_add(kind, n);
        if (Sfx* sfx = Sfx::get()) sfx->play(coins ? "coin" : "pickup", -4.0f, coins ? 0.08f : 0.12f);
        FloatText3D::spawn(get_global_position() + Vec3(0.0f, 0.4f, 0.0f), collect_text(kind, n), look_of(kind).text);
    }
    queue_free();
}

}  // namespace game
