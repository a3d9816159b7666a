/*
 * Draws the dark shape on the water as flat, soft-edged quads: a blob with arms, glowing spots and
 * an eye. The parts are built once, on entering the tree or earlier through pattern(). After that
 * _process advances the clock and _apply turns the public alpha and eye values into opacities and
 * sways the arms, so a change to either value shows at the next _apply.
 */
#include "game/voyage/kraken_shadow.h"

#include <algorithm>
#include <cmath>

#include "engine/core/rng.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/standard_material.h"
#include "engine/render/surface_builder.h"
#include "game/visual/ui_theme.h"

namespace game {

using eng::Color;
using eng::Vec3;

namespace {

// A 1 × 1 quad lying on the water, facing up.
const eng::MeshRef& unit_plane() {
    // One mesh serves every flat part; each gets its width and length from its node's scale.
    static const eng::MeshRef m = eng::PrimitiveMesh::mesh(eng::PrimitiveMesh::plane(eng::Vec2(1.0f)));
    return m;
}

eng::MeshInstance3D* flat(eng::Node3D* at, const char* name, const std::shared_ptr<eng::StandardMaterial>& m, const Vec3& pos,
                          float w, float l, float yaw) {
    auto* mi = at->add<eng::MeshInstance3D>(name);
    mi->mesh = unit_plane();
    mi->material_override = m;
    mi->cast_shadow = eng::ShadowCasting::OFF;
    mi->set_position(pos);
    mi->set_rotation(Vec3(0.0f, yaw, 0.0f));
    mi->set_scale(Vec3(w, 1.0f, l));
    return mi;
}

// Quads of the spots in one mesh: they never move apart.
void spot_quad(eng::SurfaceBuilder& b, const Vec3& c, float s) {
    const Vec3 x(s * 0.5f, 0.0f, 0.0f), z(0.0f, 0.0f, s * 0.5f);
    const Vec3 p[4] = {c - x - z, c + x - z, c + x + z, c - x + z};
    const eng::Vec2 uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    b.set_normal(Vec3(0, 1, 0));
    // Both triangles run counter-clockwise seen from above, in agreement with the upward normal.
    for (int i : {0, 2, 1, 0, 3, 2}) {
        b.set_uv(uv[i]);
        b.add_vertex(p[i]);
    }
}

}  // namespace

KrakenShadow::KrakenShadow() : eng::Node3D("KrakenShadow") {}

KrakenShadow::~KrakenShadow() = default;

std::shared_ptr<eng::StandardMaterial> KrakenShadow::soft_mat(const Color& col, bool additive) {
    auto m = eng::StandardMaterial::create(col);
    m->albedo_texture = UITheme::soft_dot(64);
    m->unshaded = true;
    m->transparency = eng::Transparency::ALPHA;
    m->cull = eng::CullMode::DISABLED;
    m->cast_shadows = false;
    m->receive_shadows = false;
    m->render_priority = 2;
    // Additive parts brighten what lies under them. The blob has to darken the water, which adding
    // can't do, so it keeps the normal blend.
    if (additive) m->blend = eng::BlendMode::ADD;
    return m;
}

std::unique_ptr<KrakenShadow> KrakenShadow::pattern() {
    auto s = std::make_unique<KrakenShadow>();
    // Building here gives the caller finished parts without a scene tree; if the node enters one
    // later, the _blob test in _enter_tree prevents a second set.
    s->_build();
    return s;
}

void KrakenShadow::_enter_tree() {
    eng::Node3D::_enter_tree();
    if (!_blob) _build();
}

void KrakenShadow::_build() {
    const float w = size.x, l = size.y;
    // The colours start with zero alpha, and _apply supplies the real opacity. The arms share the
    // blob's material, so one write fades them together.
    _blob_mat = soft_mat(Color(0.02f, 0.03f, 0.05f, 0.0f));
    _spot_mat = soft_mat(Color(0.3f, 0.9f, 1.0f, 0.0f), true);
    _eye_mat = soft_mat(Color(1.0f, 0.8f, 0.2f, 0.0f), true);
    _blob = flat(this, "Blob", _blob_mat, Vec3(0.0f), w, l, 0.0f);
    for (int i = 0; i < ARMS; ++i) {
        // The fan starts at -1.1 radians and index 3 points straight along +z.
        const float a = -1.1f + 2.2f * static_cast<float>(i) / 6.0f;
        // The rest angle is stored because _apply sets the rotation from it afresh each time;
        // adding the sway to the current angle would let the arms drift.
        _arm_a[static_cast<size_t>(i)] = a;
        _arms[static_cast<size_t>(i)] =
            flat(this, "Arm", _blob_mat, Vec3(std::sin(a) * 0.35f * w, -0.01f, std::cos(a) * 0.55f * l), 1.6f, 0.9f * l, a);
    }
    eng::Rng& r = eng::Rng::global();
    eng::SurfaceBuilder b;
    b.begin();
    // The small height steps (arms -0.01, blob 0, spots 0.02, eye 0.03) keep the layers from lying
    // in the same plane and flickering.
    for (int i = 0; i < SPOTS; ++i)
        spot_quad(b, Vec3(r.randf_range(-0.35f, 0.35f) * w, 0.02f, r.randf_range(-0.45f, 0.2f) * l), r.randf_range(0.6f, 1.1f));
    _spots = add<eng::MeshInstance3D>("Spots");
    _spots->mesh = b.commit(nullptr, _spot_mat);
    _spots->cast_shadow = eng::ShadowCasting::OFF;
    _eye = flat(this, "Eye", _eye_mat, Vec3(0.0f, 0.03f, 0.18f * l), 1.8f, 1.8f, 0.0f);
    // Applied at once, so the parts don't wait for the first _process to match alpha.
    _apply();
}

void KrakenShadow::set_size(const eng::Vec2& s) {
    size = s;
    if (_blob) _blob->set_scale(Vec3(s.x, 1.0f, s.y));
}

void KrakenShadow::_apply() {
    if (!_blob) return;
    // At 0.01 or less the whole node is hidden and the rest is skipped; the clock in _process
    // still runs, so the sway goes on from the current time when it returns.
    const bool on = alpha > 0.01f;
    set_visible(on);
    if (!on) return;
    const float pulse = 0.5f + 0.5f * std::sin(2.2f * static_cast<float>(_t));
    _blob_mat->albedo_color.a = 0.62f * alpha;
    // The pulse runs from 0 to 1, so at an alpha of 0.85 the spots swing between about 0.21 and
    // 0.51, while the blob stays near 0.53.
    _spot_mat->albedo_color.a = (0.25f + 0.35f * pulse) * alpha;
    // `eye` is set from outside, so the product is clamped to a valid opacity.
    _eye_mat->albedo_color.a = std::clamp(eye * alpha, 0.0f, 1.0f);
    for (int i = 0; i < ARMS; ++i)
        _arms[static_cast<size_t>(i)]->set_rotation(
            Vec3(0.0f, _arm_a[static_cast<size_t>(i)] + 0.12f * std::sin(1.3f * static_cast<float>(_t) + static_cast<float>(i)),
                 0.0f));
}

void KrakenShadow::_process(double delta) {
    _t += delta;
    _apply();
}

// These three return 0 until the materials exist, so they can be asked before the build.
float KrakenShadow::blob_alpha() const { return _blob_mat ? _blob_mat->albedo_color.a : 0.0f; }
float KrakenShadow::spot_alpha() const { return _spot_mat ? _spot_mat->albedo_color.a : 0.0f; }
float KrakenShadow::eye_alpha() const { return _eye_mat ? _eye_mat->albedo_color.a : 0.0f; }
eng::Node3D* KrakenShadow::blob() const { return _blob; }
eng::Node3D* KrakenShadow::arm(int i) const { return i >= 0 && i < ARMS ? _arms[static_cast<size_t>(i)] : nullptr; }

}  // namespace game
