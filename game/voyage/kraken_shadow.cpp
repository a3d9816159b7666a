#include "game/voyage/kraken_shadow.h"

#include <cmath>

#include "engine/render/mesh_instance3d.h"
#include "engine/render/standard_material.h"
#include "engine/render/surface_builder.h"
#include "game/visual/ui_theme.h"

namespace game {

using eng::Color;
using eng::Vec3;

namespace {

// A flat soft quad on the water (y up), centred at c, w across and l long, turned by `a` about y.
void flat_quad(eng::SurfaceBuilder& b, const Vec3& c, float w, float l, float a) {
    const Vec3 x(std::cos(a) * w * 0.5f, 0.0f, -std::sin(a) * w * 0.5f), z(std::sin(a) * l * 0.5f, 0.0f, std::cos(a) * l * 0.5f);
    const Vec3 p[4] = {c - x - z, c + x - z, c + x + z, c - x + z};
    const eng::Vec2 uv[4] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    b.set_normal(Vec3(0, 1, 0));
    for (int i : {0, 2, 1, 0, 3, 2}) {
        b.set_uv(uv[i]);
        b.add_vertex(p[i]);
    }
}

eng::MeshInstance3D* add_mi(eng::Node3D* at, const char* name, eng::SurfaceBuilder& b,
                            const std::shared_ptr<eng::StandardMaterial>& m) {
    auto* mi = at->add<eng::MeshInstance3D>(name);
    mi->mesh = b.commit(nullptr, m);
    mi->cast_shadow = eng::ShadowCasting::OFF;
    return mi;
}

}  // namespace

KrakenShadow::KrakenShadow() : eng::Node3D("KrakenShadow") {}

KrakenShadow::~KrakenShadow() = default;

std::shared_ptr<eng::StandardMaterial> KrakenShadow::_soft_mat(const Color& col, bool additive) {
    auto m = eng::StandardMaterial::create(col);
    m->albedo_texture = UITheme::soft_dot(64);
    m->unshaded = true;
    m->transparency = eng::Transparency::ALPHA;
    m->cull = eng::CullMode::DISABLED;
    m->cast_shadows = false;
    m->receive_shadows = false;
    if (additive) m->blend = eng::BlendMode::ADD;
    return m;
}

// Laid out on a unit body (1 across, 1 long); the node's scale gives the size.
void KrakenShadow::_enter_tree() {
    eng::Node3D::_enter_tree();
    if (_body) return;
    _body_mat = _soft_mat(Color(0.02f, 0.03f, 0.06f, 0.0f));
    _spot_mat = _soft_mat(Color(0.35f, 0.9f, 0.8f, 0.0f), true);
    _eye_mat = _soft_mat(Color(1.0f, 0.75f, 0.2f, 0.0f), true);
    eng::SurfaceBuilder b;
    b.begin();
    flat_quad(b, Vec3(0.0f, 0.0f, 0.1f), 0.75f, 0.7f, 0.0f);
    for (int i = 0; i < 7; ++i) {
        const float a = eng::PI + (static_cast<float>(i) - 3.0f) * 0.32f;
        flat_quad(b, Vec3(std::sin(a) * 0.42f, 0.0f, 0.1f + std::cos(a) * 0.42f), 0.14f, 0.62f, a);
    }
    _body = add_mi(this, "Body", b, _body_mat);
    b.begin();
    for (int i = 0; i < 9; ++i) {
        const float a = static_cast<float>(i) * 2.39996f;
        const float r = 0.08f + 0.24f * std::sqrt(static_cast<float>(i) / 9.0f);
        flat_quad(b, Vec3(std::sin(a) * r, 0.01f, 0.1f + std::cos(a) * r * 0.9f), 0.07f, 0.06f, 0.0f);
    }
    _spots = add_mi(this, "Spots", b, _spot_mat);
    b.begin();
    flat_quad(b, Vec3(0.0f, 0.02f, 0.38f), 0.16f, 0.1f, 0.0f);
    _eye = add_mi(this, "Eye", b, _eye_mat);
    _apply();
}

void KrakenShadow::set_size(const eng::Vec2& s) {
    size = s;
    _apply();
}

void KrakenShadow::_apply() {
    set_scale(Vec3(size.x, 1.0f, size.y));
    if (!_body_mat) return;
    const bool on = alpha >= 0.01f;
    for (eng::MeshInstance3D* m : {_body, _spots, _eye}) m->set_visible(on);
    const float pulse = 0.5f + 0.5f * std::sin(static_cast<float>(_t) * 3.0f);
    _body_mat->albedo_color.a = 0.62f * alpha;
    _spot_mat->albedo_color.a = (0.25f + 0.35f * pulse) * alpha;
    _eye_mat->albedo_color.a = eye * alpha;
}

void KrakenShadow::_process(double delta) {
    _t += delta;
    _apply();
}

}  // namespace game
