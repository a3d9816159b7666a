/*
 * Each bottle gets its look from one shared set of meshes and materials, and a single clock, _t,
 * drives its bobbing, rocking and the beam's pulse. _build runs either from pattern() or on
 * entering the tree and sets the first height itself, so the bottle is on the water before its
 * first frame. _process then advances the clock until picked() sets _gone; from there a tween owns
 * position and scale and ends by freeing the node.
 */
#include "game/gather/bottle.h"

#include <cmath>

#include "engine/core/rng.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/omni_light3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/standard_material.h"
#include "engine/scene/tween.h"
#include "game/world/flood.h"

namespace game {

using eng::Basis;
using eng::Color;
using eng::MeshInstance3D;
using eng::MeshRef;
using eng::PrimitiveMesh;
using eng::StandardMaterial;
using eng::Transform3D;
using eng::Vec3;

namespace {

constexpr float TILT = 68.0f * eng::PI / 180.0f;  // nearly lying on the water
constexpr float BEAM_BOTTOM = 0.22f, BEAM_TOP = 0.02f;

struct Kit {
    MeshRef body, neck, cork, paper, beam;
    std::shared_ptr<StandardMaterial> glass, cork_mat, paper_mat;
};

// Filled on the first call; a set body mesh is the sign that the kit exists. The beam's material
// is left out because each bottle changes its alpha by its own clock.
const Kit& kit() {
    static Kit k;
    if (k.body) return k;
    k.body = PrimitiveMesh::mesh(PrimitiveMesh::cylinder(0.09f, 0.11f, 0.34f, 12));
    k.neck = PrimitiveMesh::mesh(PrimitiveMesh::cylinder(0.035f, 0.05f, 0.1f, 10));
    k.cork = PrimitiveMesh::mesh(PrimitiveMesh::cylinder(0.03f, 0.033f, 0.05f, 8));
    k.paper = PrimitiveMesh::mesh(PrimitiveMesh::cylinder(0.045f, 0.045f, 0.24f, 8));
    k.beam = PrimitiveMesh::mesh(PrimitiveMesh::cylinder(BEAM_TOP, BEAM_BOTTOM, Bottle::BEAM_HEIGHT, 16, 1, false, false));
    k.glass = StandardMaterial::create(Color(0.3f, 0.7f, 0.42f, 0.5f));
    k.glass->transparency = eng::Transparency::ALPHA;
    k.glass->roughness = 0.08f;
    k.glass->specular = 0.9f;
    k.glass->cast_shadows = false;
    k.cork_mat = StandardMaterial::create(Color(0.55f, 0.38f, 0.22f));
    k.cork_mat->cast_shadows = false;
    k.paper_mat = StandardMaterial::create(Color(0.95f, 0.9f, 0.75f));
    k.paper_mat->emission_enabled = true;
    k.paper_mat->emission = Color(1.0f, 0.9f, 0.65f);
    k.paper_mat->emission_energy = 0.6f;
    k.paper_mat->cast_shadows = false;
    return k;
}

MeshInstance3D* part(eng::Node3D* parent, const MeshRef& m, const eng::MaterialRef& mat, const Vec3& at) {
    auto* mi = parent->add<MeshInstance3D>();
    mi->mesh = m;
    mi->material_override = mat;
    mi->cast_shadow = eng::ShadowCasting::OFF;
    mi->set_position(at);
    return mi;
}

}  // namespace

std::unique_ptr<Bottle> Bottle::pattern() {
    auto b = std::make_unique<Bottle>();
    b->_build();
    return b;
}

// A bottle from pattern() already has its body when it enters the tree; building again would add a
// second set of parts.
void Bottle::_enter_tree() {
    if (!_body) _build();
}

void Bottle::_build() {
    const Kit& k = kit();
    eng::Rng& rng = eng::Rng::global();
    // Random start on the clock, so that bottles side by side do not bob in step.
    _t = rng.randf_range(0.0f, 10.0f);
    _body = add<eng::Node3D>("Body");
    _body->set_rotation(Vec3(0.0f, rng.randf() * eng::TAU, 0.0f));
    // The glass lies tilted inside the turning holder; the holder rocks about its own x.
    auto* glass = _body->add<eng::Node3D>("Glass");
    glass->set_rotation(Vec3(TILT, 0.0f, 0.0f));
    // Stacked along the glass's own axis: the body spans 0 to 0.34, the neck 0.34 to 0.44 and the
    // cork 0.435 to 0.485, slightly sunk into the neck.
    part(glass, k.paper, k.paper_mat, Vec3(0.0f, 0.17f, 0.0f));
    part(glass, k.body, k.glass, Vec3(0.0f, 0.17f, 0.0f));
    part(glass, k.neck, k.glass, Vec3(0.0f, 0.39f, 0.0f));
    part(glass, k.cork, k.cork_mat, Vec3(0.0f, 0.46f, 0.0f));

    _beam_mat = StandardMaterial::create(Color(1.0f, 0.85f, 0.5f, 0.16f));
    _beam_mat->unshaded = true;
    _beam_mat->blend = eng::BlendMode::ADD;
    _beam_mat->cull = eng::CullMode::DISABLED;
    _beam_mat->cast_shadows = false;
    // A child of the bottle and not of the rocking holder, so the beam stays upright; raised by
    // half its height, it has its foot at the bottle's origin.
    _beam = part(this, k.beam, _beam_mat, Vec3(0.0f, BEAM_HEIGHT * 0.5f, 0.0f));

    auto* light = add<eng::OmniLight3D>("Light");
    light->light_color = Color(1.0f, 0.85f, 0.55f);
    light->light_energy = 0.8f;
    light->omni_range = 3.0f;
    light->set_position(Vec3(0.0f, 0.4f, 0.0f));
    _float();
}

float Bottle::beam_alpha() const { return _beam_mat ? _beam_mat->albedo_color.a : 0.0f; }

// Takes the height afresh from the current sea level, so the bottle rises with it: from 0.01 below
// Flood::cur to 0.09 above. The beam's alpha swings between 0.08 and 0.24.
void Bottle::_float() {
    Vec3 p = get_position();
    p.y = static_cast<float>(Flood::cur + 0.04 + 0.05 * std::sin(1.7 * _t));
    set_position(p);
    if (_beam_mat) _beam_mat->albedo_color.a = static_cast<float>(0.16 + 0.08 * std::sin(2.2 * _t));
}

void Bottle::_process(double delta) {
    // _float would put the height back on the water and undo the tween's rise.
    if (_gone) return;
    _t += delta;
    _float();
    if (_body) {
        Vec3 r = _body->get_rotation();
        r.x = static_cast<float>(0.18 * std::sin(1.3 * _t));
        r.y += static_cast<float>(0.25 * delta);
        _body->set_rotation(r);
    }
}

void Bottle::picked() {
    if (_gone) return;
    _gone = true;
    auto tw = create_tween();
    tw->set_parallel(true);
    eng::Node3D* self3d = this;
    tw->tween_property(self3d, &eng::Node3D::get_position, &eng::Node3D::set_position, get_position() + Vec3(0.0f, 1.2f, 0.0f),
                       PICK_TIME)
        .set_trans(eng::Trans::SINE);
    tw->tween_property(self3d, &eng::Node3D::get_scale, &eng::Node3D::set_scale, Vec3(0.05f), PICK_TIME);
    // The two tweens run in parallel; the chain makes the callback wait for both.
    tw->chain();
    eng::Handle<Bottle> self(this);
    tw->tween_callback([self] {
        if (Bottle* b = self.get()) b->queue_free();
    });
}

}  // namespace game
