/*
 * Builds the trader's boat from primitive shapes and moves it between the open sea and its
 * mooring. place sets the target, the heading, the starting point offshore and the first mode;
 * _process advances the clocks, turns SAILING_IN into MOORED and frees the node when SAILING_OUT
 * is over. _pose then derives position, rocking, bell, figure and lamp from the mode and the
 * clocks, so no transform is accumulated from frame to frame. leave starts the way out. The hull
 * and the figure are each merged into one mesh that the boats share.
 */
#include "game/trade/merchant_boat.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/render/mesh_instance3d.h"
#include "engine/render/omni_light3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/standard_material.h"
#include "game/core/game_state.h"
#include "game/trade/merchant.h"
#include "game/visual/mesh_merge.h"
#include "game/visual/proc_tex.h"
#include "game/world/flood.h"

namespace game {

using eng::Color;
using eng::MaterialRef;
using eng::PrimitiveMesh;
using eng::SurfaceArrays;
using eng::Vec3;

namespace {

constexpr float LEAN = 0.22f;  // the sides lean outward

struct Mats {
    eng::StandardMaterialRef wood, dark, cloth, stripe, brass, coat, skin, beard, hat, flame;
};

// Made on the first call and kept until the program ends. The parts refer to these shared
// materials, so changing one at run time would show on each part that uses it.
const Mats& mats() {
    static const Mats m = [] {
        Mats x;
        x.wood = ProcTex::mat(Color(0.36f, 0.24f, 0.15f), "wood");
        x.dark = ProcTex::mat(Color(0.2f, 0.13f, 0.08f), "wood");
        x.cloth = ProcTex::mat(Color(0.86f, 0.8f, 0.66f), "cloth");
        x.stripe = ProcTex::mat(Color(0.7f, 0.25f, 0.18f), "cloth");
        x.cloth->cull = x.stripe->cull = eng::CullMode::DISABLED;
        x.brass = ProcTex::mat(Color(0.55f, 0.45f, 0.25f), "metal", 0.45f);
        x.brass->metallic = 0.7f;
        x.coat = ProcTex::mat(Color(0.36f, 0.43f, 0.5f), "cloth");
        x.skin = eng::StandardMaterial::create(Color(0.86f, 0.66f, 0.52f));
        x.skin->roughness = 0.8f;
        x.beard = ProcTex::mat(Color(0.93f, 0.92f, 0.88f), "cloth");
        x.hat = ProcTex::mat(Color(0.36f, 0.23f, 0.12f), "cloth");
        x.flame = eng::StandardMaterial::create(Color(1.0f, 0.8f, 0.45f));
        x.flame->unshaded = true;
        x.flame->emission_enabled = true;
        x.flame->emission = Color(1.0f, 0.7f, 0.35f);
        x.flame->emission_energy = 2.0f;
        // The lantern's light sits at the centre of the flame, so a shadow from the sphere would
        // make no sense.
        x.flame->cast_shadows = false;
        return x;
    }();
    return m;
}

// Position and rotation (in radians) are relative to root. The node is returned for callers that
// go on to change it, as _build does with the flame.
eng::MeshInstance3D* part(eng::Node3D* root, SurfaceArrays a, const MaterialRef& m, const Vec3& at,
                          const Vec3& rot = Vec3(0.0f)) {
    auto* mi = root->add<eng::MeshInstance3D>();
    mi->mesh = PrimitiveMesh::mesh(std::move(a), m);
    mi->set_position(at);
    mi->set_rotation(rot);
    return mi;
}

// The bow points to +z and x runs across. _pose keeps y = 0 close to the water level, so the floor
// at -0.18 lies below it.
void build_hull(eng::Node3D* r) {
    const Mats& m = mats();
    const float half_pi = static_cast<float>(eng::TAU / 4.0);
    part(r, PrimitiveMesh::box(Vec3(1.1f, 0.08f, 4.2f)), m.dark, Vec3(0.0f, -0.18f, 0.0f));
    // s mirrors a part across the keel. The lean changes sign with it: at s = 1 the turn of -0.22
    // about z carries the top edge towards +x, outward.
    for (float s : {-1.0f, 1.0f}) {
        part(r, PrimitiveMesh::box(Vec3(0.06f, 0.62f, 4.5f)), m.wood, Vec3(s * 0.66f, 0.1f, 0.0f), Vec3(0.0f, 0.0f, -s * LEAN));
        part(r, PrimitiveMesh::box(Vec3(0.1f, 0.06f, 4.6f)), m.dark, Vec3(s * 0.74f, 0.42f, 0.0f));
    }
    // Angled boards close the bow and stern; a raised stem and a post stand above them.
    part(r, PrimitiveMesh::box(Vec3(1.45f, 0.62f, 0.06f)), m.wood, Vec3(0.0f, 0.12f, 2.3f), Vec3(0.5f, 0.0f, 0.0f));
    part(r, PrimitiveMesh::box(Vec3(1.45f, 0.62f, 0.06f)), m.wood, Vec3(0.0f, 0.12f, -2.26f), Vec3(-0.35f, 0.0f, 0.0f));
    part(r, PrimitiveMesh::box(Vec3(0.1f, 1.1f, 0.12f)), m.dark, Vec3(0.0f, 0.45f, 2.52f), Vec3(0.3f, 0.0f, 0.0f));
    part(r, PrimitiveMesh::box(Vec3(0.1f, 0.8f, 0.1f)), m.dark, Vec3(0.0f, 0.35f, -2.38f), Vec3(-0.2f, 0.0f, 0.0f));
    for (float z : {-1.5f, -0.2f, 1.2f}) part(r, PrimitiveMesh::box(Vec3(1.4f, 0.05f, 0.22f)), m.wood, Vec3(0.0f, 0.28f, z));
    // The awning: two cloth halves on four posts, red-striped along the eaves and across.
    for (float s : {-1.0f, 1.0f}) {
        for (float z : {-1.3f, 0.3f}) part(r, PrimitiveMesh::cylinder(0.03f, 0.03f, 1.4f, 6), m.dark, Vec3(s * 0.62f, 1.0f, z));
        // Each half falls away from the ridge. Its outer edge comes to about x = 0.34 + 0.37 *
        // cos(0.38) = 0.68 and y = 1.62, where the eaves strip hangs.
        const Vec3 rot(0.0f, 0.0f, -s * 0.38f);
        part(r, PrimitiveMesh::box(Vec3(0.74f, 0.025f, 1.9f)), m.cloth, Vec3(s * 0.34f, 1.76f, -0.5f), rot);
        part(r, PrimitiveMesh::box(Vec3(0.05f, 0.12f, 1.94f)), m.stripe, Vec3(s * 0.69f, 1.58f, -0.5f), rot);
        // The cross stripes lie 0.01 higher than the cloth and are a little thicker, so they stand
        // out of it instead of sharing its surface.
        for (float z : {-1.2f, -0.5f, 0.2f})
            part(r, PrimitiveMesh::box(Vec3(0.75f, 0.03f, 0.14f)), m.stripe, Vec3(s * 0.34f, 1.77f, z), rot);
    }
    // The load: two stacked crates, two hooped barrels, loose planks, a roll of cloth and an oar.
    part(r, PrimitiveMesh::box(Vec3(0.55f, 0.45f, 0.5f)), m.wood, Vec3(0.12f, 0.08f, 1.62f));
    part(r, PrimitiveMesh::box(Vec3(0.42f, 0.36f, 0.4f)), m.dark, Vec3(0.08f, 0.48f, 1.64f), Vec3(0.0f, 0.3f, 0.0f));
    for (const Vec3& at : {Vec3(-0.3f, 0.1f, -1.9f), Vec3(0.24f, 0.1f, -1.84f)}) {
        part(r, PrimitiveMesh::cylinder(0.2f, 0.2f, 0.52f, 12), m.wood, at);
        for (float dy : {-0.16f, 0.16f}) part(r, PrimitiveMesh::torus(0.195f, 0.225f, 14, 4), m.brass, at + Vec3(0.0f, dy, 0.0f));
    }
    part(r, PrimitiveMesh::box(Vec3(0.2f, 0.03f, 1.3f)), m.wood, Vec3(0.36f, -0.12f, -0.8f), Vec3(0.0f, 0.1f, 0.0f));
    part(r, PrimitiveMesh::box(Vec3(0.2f, 0.03f, 1.3f)), m.dark, Vec3(0.42f, -0.09f, -0.72f), Vec3(0.0f, -0.06f, 0.0f));
    part(r, PrimitiveMesh::box(Vec3(0.2f, 0.03f, 1.3f)), m.wood, Vec3(0.3f, -0.06f, -0.68f), Vec3(0.0f, 0.2f, 0.0f));
    // Cylinders stand along y. A quarter turn about z lays this roll across the boat, and one
    // about x lays the oar along it.
    part(r, PrimitiveMesh::cylinder(0.12f, 0.12f, 0.8f, 10), m.stripe, Vec3(-0.3f, -0.02f, 0.55f), Vec3(0.0f, 0.0f, half_pi));
    part(r, PrimitiveMesh::cylinder(0.025f, 0.025f, 3.2f, 6), m.wood, Vec3(0.56f, 0.47f, 0.1f), Vec3(half_pi, 0.0f, 0.0f));
    part(r, PrimitiveMesh::box(Vec3(0.02f, 0.16f, 0.6f)), m.wood, Vec3(0.56f, 0.47f, 1.85f));
    // The lantern's pole, arm and frame at the bow (the flame and its light live apart).
    part(r, PrimitiveMesh::cylinder(0.025f, 0.025f, 1.35f, 6), m.dark, Vec3(0.0f, 0.95f, 2.18f));
    part(r, PrimitiveMesh::box(Vec3(0.03f, 0.03f, 0.32f)), m.dark, Vec3(0.0f, 1.6f, 2.32f));
    // The lantern is centred on y 1.42, z 2.46. _build puts the flame and the light at the same
    // point, so the frame cannot be moved alone.
    for (float dy : {-0.11f, 0.11f})
        part(r, PrimitiveMesh::box(Vec3(0.2f, 0.035f, 0.2f)), m.brass, Vec3(0.0f, 1.42f + dy, 2.46f));
    for (float dx : {-0.085f, 0.085f})
        for (float dz : {-0.085f, 0.085f})
            part(r, PrimitiveMesh::box(Vec3(0.02f, 0.22f, 0.02f)), m.brass, Vec3(dx, 1.42f, 2.46f + dz));
}

// Seated on the middle thwart, facing +z of his own node.
void build_sava(eng::Node3D* r) {
    const Mats& m = mats();
    part(r, PrimitiveMesh::capsule(0.24f, 0.95f, 12, 4), m.coat, Vec3(0.0f, 0.48f, 0.0f));
    for (float s : {-1.0f, 1.0f})
        part(r, PrimitiveMesh::capsule(0.07f, 0.5f, 8, 3), m.coat, Vec3(s * 0.24f, 0.62f, 0.1f), Vec3(0.7f, 0.0f, s * 0.25f));
    part(r, PrimitiveMesh::sphere(0.14f, 0.28f, 12, 8), m.skin, Vec3(0.0f, 1.06f, 0.0f));
    part(r, PrimitiveMesh::sphere(0.11f, 0.2f, 10, 6), m.beard, Vec3(0.0f, 0.95f, 0.09f));
    part(r, PrimitiveMesh::cylinder(0.23f, 0.23f, 0.03f, 16), m.hat, Vec3(0.0f, 1.17f, 0.0f));
    part(r, PrimitiveMesh::cylinder(0.12f, 0.14f, 0.17f, 12), m.hat, Vec3(0.0f, 1.27f, 0.0f));
}

// The model is built under a node that lives only for this call; just the merged mesh outlasts it.
// If the merge yields nothing, the result is null.
eng::MeshRef merged(void (*build)(eng::Node3D*)) {
    eng::Node3D tmp("Model");
    build(&tmp);
    eng::MeshInstance3D* mi = MeshMerge::merge(&tmp);
    return mi ? mi->mesh : nullptr;
}

}  // namespace

MerchantBoat::MerchantBoat() : eng::Node3D("MerchantBoat") {}

MerchantBoat::~MerchantBoat() = default;

const eng::MeshRef& MerchantBoat::hull_mesh() {
    // The static makes the merge happen once, on the first boat, however many visits follow.
    static const eng::MeshRef mesh = merged(&build_hull);
    return mesh;
}

const eng::MeshRef& MerchantBoat::sava_mesh() {
    static const eng::MeshRef mesh = merged(&build_sava);
    return mesh;
}

void MerchantBoat::_build() {
    // place, _enter_tree and pattern all call this in whatever order they come, so only the first
    // call may build.
    if (_body) return;
    const Mats& m = mats();
    _body = add<eng::Node3D>("Body");
    _body->add<eng::MeshInstance3D>("Hull")->mesh = hull_mesh();
    _sava = _body->add<eng::Node3D>("Sava");
    // The middle thwart's top is at 0.28 + 0.025 = 0.305, so the figure's origin rests on it.
    _sava->set_position(Vec3(0.0f, 0.3f, -0.2f));
    _sava->add<eng::MeshInstance3D>("Figure")->mesh = sava_mesh();
    // The hand bell hangs from his side and swings about its pivot.
    _bell = _body->add<eng::Node3D>("Bell");
    _bell->set_position(Vec3(0.36f, 0.78f, -0.1f));
    part(_bell, PrimitiveMesh::cylinder(0.012f, 0.012f, 0.12f, 6), m.dark, Vec3(0.0f, -0.06f, 0.0f));
    part(_bell, PrimitiveMesh::cylinder(0.02f, 0.065f, 0.1f, 12), m.brass, Vec3(0.0f, -0.16f, 0.0f));
    const Vec3 lamp(0.0f, 1.42f, 2.46f);
    // Flame and light stay out of the merged hull because _pose changes them each frame. The bell
    // and the figure are nodes of their own for the same reason.
    _flame = part(_body, PrimitiveMesh::sphere(0.055f, 0.11f, 10, 6), m.flame, lamp);
    _flame->cast_shadow = eng::ShadowCasting::OFF;
    _light = _body->add<eng::OmniLight3D>("Lantern");
    _light->light_color = Color(1.0f, 0.72f, 0.4f);
    _light->omni_range = 9.0f;
    _light->shadow_enabled = false;
    _light->set_position(lamp);
}

void MerchantBoat::_enter_tree() { _build(); }

// Gives a complete boat outside the tree, neither placed nor moving, which the caller owns.
std::unique_ptr<MerchantBoat> MerchantBoat::pattern() {
    auto b = std::make_unique<MerchantBoat>();
    b->_build();
    return b;
}

void MerchantBoat::place(const Vec3& at, double yaw_value, bool animate) {
    _build();
    _target = at;
    _yaw = yaw_value;
    set_rotation(Vec3(0.0f, static_cast<float>(_yaw), 0.0f));
    // This is the boat's own +x turned by the yaw: (1, 0, 0) at yaw 0 and (0, 0, -1) after a
    // quarter turn.
    Vec3 out(static_cast<float>(std::cos(_yaw)), 0.0f, static_cast<float>(-std::sin(_yaw)));
    const eng::Node3D* camp = run_camp();
    // Out to sea: away from the camp.
    const Vec3 from_camp = camp ? at - camp->get_global_position() : out;
    // A negative dot product means the beam points towards the camp, so the other side is the sea.
    // Without a camp the first side stands.
    if (camp && out.x * from_camp.x + out.z * from_camp.z < 0.0f) out = -out;
    _from = at + out * static_cast<float>(OFFSHORE);
    // The old man faces the shore: his front (+z) turned to the side of the beam away from the sea.
    const float beam_out = out.x * std::cos(static_cast<float>(_yaw)) - out.z * std::sin(static_cast<float>(_yaw));
    _face = static_cast<float>(eng::TAU / 4.0) * (beam_out > 0.0f ? -1.0f : 1.0f);
    _mode = animate ? SAILING_IN : MOORED;
    _t = 0.0;
    // Posed at once, so the boat is not drawn at its former place until the next frame.
    _pose();
}

void MerchantBoat::leave(bool animate) {
    // Outside the tree no frame would carry the boat out and free it at the end, so it goes at
    // once, as it does without animation.
    if (!animate || !is_inside_tree()) {
        hide();
        queue_free();
        return;
    }
    // A second call must not restart the way out.
    if (_mode == SAILING_OUT) return;
    // Caught while still sailing in: he turns back from where he is.
    if (_mode == SAILING_IN) _target = flat_at(_mode, _t);
    // The mode and the clock change only after flat_at has read their old values. The way back
    // takes the full SAIL_TIME, however short it is.
    _mode = SAILING_OUT;
    _t = 0.0;
}

// k goes from 0 to 1 over the 9 seconds and stays at 1. Coming in, the boat slows towards the
// mooring: after 4.5 seconds it has covered 1 - 0.5^3 = 0.875 of the way. Going out it gathers
// speed, with 0.25 covered at the same time.
Vec3 MerchantBoat::flat_at(int mode, double t) const {
    const float k = static_cast<float>(std::clamp(t / Merchant::SAIL_TIME, 0.0, 1.0));
    if (mode == SAILING_IN) return _from + (_target - _from) * (1.0f - (1.0f - k) * (1.0f - k) * (1.0f - k));
    if (mode == SAILING_OUT) return _target + (_from - _target) * (k * k);
    return _target;
}

void MerchantBoat::_process(double delta) {
    // _t starts again with each mode, while _bob runs on, so the rocking does not jump when the
    // mode changes.
    _t += delta;
    _bob += delta;
    if (_mode == SAILING_IN && _t >= Merchant::SAIL_TIME) {
        _mode = MOORED;
        _t = 0.0;
    }
    if (_mode == SAILING_OUT && _t >= Merchant::SAIL_TIME) {
        // Hidden straight away because queue_free removes the node only later; the return skips a
        // pose that nobody would see.
        hide();
        queue_free();
        return;
    }
    _pose();
}

void MerchantBoat::_pose() {
    Vec3 p = flat_at(_mode, _t);
    // The height is taken from the current flood level, not from the path, so a moored boat rises
    // and falls with the water. The swell keeps it between 0.10 below that level and the level
    // itself.
    p.y = static_cast<float>(Flood::cur + 0.05 * std::sin(1.3 * _bob) - 0.05);
    set_position(p);
    // _build sets the body, bell, figure, flame and light together, so this one test covers them
    // all.
    if (!_body) return;
    _body->set_rotation(
        Vec3(static_cast<float>(0.02 * std::sin(0.8 * _bob + 1.0)), 0.0f, static_cast<float>(0.035 * std::sin(1.1 * _bob))));
    // The bell rings visibly only on the way in, swinging up to 0.6 radians; otherwise it sways by
    // 0.08.
    const double swing = _mode == SAILING_IN ? 0.6 * std::sin(14.0 * _bob) : 0.08 * std::sin(2.0 * _bob);
    _bell->set_rotation(Vec3(0.0f, 0.0f, static_cast<float>(swing)));
    _sava->set_rotation(Vec3(0.0f, _face + static_cast<float>(0.3 * std::sin(0.4 * _bob)), 0.0f));
    const GameState* gs = GameState::get();
    // Without a run state the lamp burns at its night strength. The flicker runs from 0.8 to 1.0
    // of the base, so from 0.56 to 0.7 by day.
    const double base = gs && gs->phase == GameState::DAY ? 0.7 : 1.8;
    _light->light_energy = static_cast<float>(base * (0.9 + 0.1 * std::sin(9.0 * _bob)));
    _flame->set_scale(Vec3(static_cast<float>(0.9 + 0.12 * std::sin(11.0 * _bob))));
}

}  // namespace game
