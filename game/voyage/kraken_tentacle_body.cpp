// The tentacle's look: sixteen tapered segments placed along the body curve every frame, suckers, spots
// and hooks on them, the hit box riding the curve, and the severed end that flies off at death.
#include <algorithm>
#include <cmath>

#include "engine/core/rng.h"
#include "engine/core/text.h"
#include "engine/physics/static_body3d.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/standard_material.h"
#include "engine/scene/tween.h"
#include "game/core/run_links.h"
#include "game/sound/sfx.h"
#include "game/visual/mesh_merge.h"
#include "game/visual/proc_tex.h"
#include "game/voyage/kraken_tentacle.h"
#include "game/world/flood.h"
#include "game/core/collision_layers.h"

namespace game {

using eng::Color;
using eng::Vec3;

namespace {

using eng::TAU;
const Color SKIN(0.3f, 0.11f, 0.22f), BELLY(0.88f, 0.62f, 0.56f);

eng::Rng& rng() { return eng::Rng::global(); }

// The colours of the parts on the skin: drawn with the skin's material through their vertex colours, so
// a segment with all it wears is one draw.
const Color RIM(0.55f, 0.3f, 0.32f), SPOT(0.14f, 0.05f, 0.1f), HOOK(0.86f, 0.8f, 0.64f);
constexpr float BOOST = 1.2f;  // the stone detail darkens; the colours make up for it

Color boosted(const Color& c) {
    return Color(std::min(c.r * BOOST, 1.0f), std::min(c.g * BOOST, 1.0f), std::min(c.b * BOOST, 1.0f), 1.0f);
}

eng::SurfaceArrays tinted(eng::SurfaceArrays a, const Color& c) {
    a.colors.assign(a.positions.size(), boosted(c));
    return a;
}

// The materials every tentacle shares; the skin is copied per tentacle, for its flash.
struct Mats {
    std::shared_ptr<eng::StandardMaterial> skin, cut;
};
const Mats& mats() {
    static const Mats m = [] {
        Mats out;
        // White albedo: the vertex colours carry the skin and its lighter underside.
        out.skin = ProcTex::mat(Color(1.0f, 1.0f, 1.0f), "stone", 0.55f, 1.6f);
        out.skin->vertex_color_use_as_albedo = true;
        out.skin->metallic = 0.15f;
        out.cut = eng::StandardMaterial::create(Color(0.45f, 0.05f, 0.08f));
        out.cut->emission_enabled = true;
        out.cut->emission = Color(0.6f, 0.05f, 0.05f);
        out.cut->emission_energy = 0.35f;
        return out;
    }();
    return m;
}

float radius_at(float r0, float k) { return r0 + (0.06f - r0) * std::pow(std::clamp(k, 0.0f, 1.0f), 0.85f); }

// One tapered segment along +y, centred, its underside (+z) lighter through the vertex colours.
eng::SurfaceArrays segment_arrays(float r_bottom, float r_top, float len) {
    eng::SurfaceArrays a = eng::PrimitiveMesh::cylinder(r_top, r_bottom, len, 10, 1, false, false);
    a.colors.resize(a.positions.size());
    for (size_t i = 0; i < a.positions.size(); ++i) {
        const Vec3& p = a.positions[i];
        const float r = std::max(std::hypot(p.x, p.z), 1e-4f);
        const float k = std::clamp((p.z / r - 0.2f) / 0.6f, 0.0f, 1.0f);
        a.colors[i] = boosted(SKIN.lerp(BELLY, k * k));
    }
    return a;
}

void piece(eng::Node3D* parent, eng::SurfaceArrays a, const Vec3& pos, const Vec3& rot = Vec3(0.0f),
           const Vec3& scale = Vec3(1.0f)) {
    auto* mi = parent->add<eng::MeshInstance3D>();
    mi->mesh = eng::PrimitiveMesh::mesh(std::move(a), mats().skin);
    mi->set_position(pos);
    mi->set_rotation(rot);
    mi->set_scale(scale);
}

// Segment i of a tentacle of base radius r0 and length len with all it wears, merged into one surface.
// Its suckers' sizes and spots' places come from the segment's number, so that every tentacle of one
// shape shares the segment's mesh and the renderer draws that segment of all of them at once.
eng::SurfaceArrays segment_mesh(float r0, float len, bool hooks, int i) {
    eng::Rng r(0x5e6d0000u + static_cast<uint64_t>(i));
    constexpr int SEGS = KrakenTentacle::SEGS;
    const float seg_l = len / SEGS, mesh_l = 1.12f * seg_l;
    eng::Node3D seg;
    const float rb = radius_at(r0, static_cast<float>(i) / SEGS), rt = radius_at(r0, static_cast<float>(i + 1) / SEGS);
    piece(&seg, segment_arrays(rb, rt, mesh_l), Vec3(0.0f));
    const float face = 0.5f * (rb + rt);
    if (i >= 1 && i <= 14)
        for (int k = 0; k < 2; ++k) {
            const float sr = rb * r.randf_range(0.3f, 0.36f);
            const float x = (k == 0 ? -1.0f : 1.0f) * face * 0.38f;
            const Vec3 at(x, (k == 0 ? -0.18f : 0.18f) * seg_l, face * 0.9f);
            const Vec3 rot(TAU / 4.0f, 0.0f, 0.0f);
            piece(&seg, tinted(eng::PrimitiveMesh::cylinder(sr, sr, 0.05f, 8, 1, true, false), BELLY), at, rot);
            piece(&seg, tinted(eng::PrimitiveMesh::torus(0.7f * sr, sr, 8, 4), RIM), at + Vec3(0.0f, 0.0f, 0.03f), rot);
        }
    if (i % 2 == 0 && i < 14)
        piece(&seg, tinted(eng::PrimitiveMesh::sphere(face * 0.4f, face * 0.8f, 8, 4), SPOT),
              Vec3(r.randf_range(-0.2f, 0.2f) * face, 0.0f, -face * 0.92f), Vec3(0.0f), Vec3(1.0f, 1.0f, 0.35f));
    if (hooks && i % 2 == 1 && i >= 3 && i <= 13)
        for (int k = 0; k < 2; ++k)
            piece(&seg, tinted(eng::PrimitiveMesh::cone(face * 0.16f, face * 0.55f, 6), HOOK),
                  Vec3((k == 0 ? -0.4f : 0.4f) * face, 0.0f, -face * 0.95f), Vec3(-TAU / 4.0f - 0.5f, 0.0f, 0.0f));
    eng::MeshInstance3D* merged = MeshMerge::merge(&seg);
    return merged->mesh->surface_arrays(0);
}

// The last three segments glow before a blow.
bool is_tip(int i) { return i >= KrakenTentacle::SEGS - 3; }

}  // namespace

void KrakenTentacle::_build_model() {
    const Mats& m = mats();
    _skin = _flash_mat(m.skin);
    _tip_mat = _skin->duplicate();
    _tip_mat->emission = Color(1.0f, 0.15f, 0.1f);
    _tip_mat->emission_energy = 0.0f;
    _flash_mats.push_back(_tip_mat);
    _cut_mat = m.cut;
    const float seg_l = _len / SEGS, mesh_l = 1.12f * seg_l;
    const std::string shape = eng::format("tentacle_%.3f_%.3f_%d_", _r0, _len, grab ? 1 : 0);
    for (int i = 0; i < SEGS; ++i) {
        auto* seg = _model->add<eng::Node3D>("Seg");
        const float r0 = _r0, len = _len;
        const bool hooks = grab;
        _skin_parts[static_cast<size_t>(i)] = _kind_part(
            seg, _kind_mesh(shape + std::to_string(i), [=] { return segment_mesh(r0, len, hooks, i); }), m.skin, Vec3(0.0f));
        _segs[static_cast<size_t>(i)] = seg;
        _seg_len[static_cast<size_t>(i)] = mesh_l;
    }
}

// The segments wear the shared skin, so that all tentacles' segments draw together; only a flashing
// body or a glowing tip wears this tentacle's own copy while it lasts.
void KrakenTentacle::_dress() {
    const auto& shared = mats().skin;
    for (int i = 0; i < SEGS; ++i) {
        eng::MeshInstance3D* mi = _skin_parts[static_cast<size_t>(i)];
        if (!mi) continue;
        const bool own = is_tip(i) ? _glow > 0.0 : _flash > 0.0;
        const std::shared_ptr<eng::StandardMaterial>& want = own ? (is_tip(i) ? _tip_mat : _skin) : shared;
        if (mi->material_override != want) mi->material_override = want;
    }
}

void KrakenTentacle::_on_spawned() {
    if (Sfx* sfx = Sfx::get()) sfx->play_at("splash", get_global_position(), 4.0f);
    _spray(get_global_position(), 24);
    compute_curve();
    _place_body();
}

void KrakenTentacle::_place_body() {
    for (int i = 0; i < SEGS; ++i) {
        eng::Node3D* seg = _segs[static_cast<size_t>(i)];
        if (!seg) continue;
        const Vec3 p0 = _pts[static_cast<size_t>(i)], p1 = _pts[static_cast<size_t>(i) + 1];
        const Vec3 d = p1 - p0;
        const float l = glm::length(d);
        if (l < 0.001f) continue;  // keeps its last placement
        const Vec3 y = d / l;
        // Across: the tentacle's own x where the axis allows, so the suckers keep to the inside of the curl.
        Vec3 x = Vec3(1.0f, 0.0f, 0.0f) - y * y.x;
        if (glm::length(x) < 0.05f) x = Vec3(0.0f, 0.0f, 1.0f) - y * y.z;
        x = glm::normalize(x);
        const Vec3 z = glm::cross(x, y);
        const float stretch = l / _seg_len[static_cast<size_t>(i)];
        seg->set_transform(eng::Transform3D(eng::Basis(x, y * stretch, z), 0.5f * (p0 + p1)));
    }
    if (!_body || state == DEAD) return;
    _body->set_position(box_center() - body_offset);
    _body->set_collision_layer(_rise < 0.6f ? collision_layer::NONE : BODY_LAYER);
}

void KrakenTentacle::_sever() {
    eng::Node3D* world = run_world();
    if (!world || !_segs[9]) return;
    auto* cut = world->add<eng::Node3D>("TentaclePiece");
    cut->set_global_position(to_global(_pts[9]));
    for (int i = 9; i < SEGS; ++i) {
        eng::Node3D* seg = _segs[static_cast<size_t>(i)];
        for (int c = 0; c < seg->get_child_count(); ++c)
            if (auto* mi = dynamic_cast<eng::MeshInstance3D*>(seg->get_child(c)); mi && mi->get_name() != "Cut") {
                auto* copy = cut->add<eng::MeshInstance3D>();
                copy->mesh = mi->mesh;
                copy->material_override = mats().skin;
                copy->set_global_transform(mi->get_global_transform());
            }
        seg->hide();
    }
    // The stump's cap closes segment 8 where the cut runs.
    const float r = radius_at(_r0, 9.0f / SEGS);
    const eng::MeshRef cap = _kind_mesh("tentacle_cap", [] { return eng::PrimitiveMesh::cylinder(1.0f, 1.0f, 0.06f, 10); });
    _kind_part(_segs[8], cap, _cut_mat, Vec3(0.0f, 0.55f * _len / SEGS, 0.0f))->set_scale(Vec3(r, 1.0f, r));
    _piece = cut;
    const Vec3 start = cut->get_global_position();
    const Vec3 v = Vec3(rng().randf_range(-1.5f, 1.5f), 2.5f, rng().randf_range(-1.5f, 1.5f)) - 1.5f * forward();
    const Vec3 spin(rng().randf_range(-2.0f, 2.0f), rng().randf_range(-1.0f, 1.0f), rng().randf_range(-2.0f, 2.0f));
    eng::Handle<eng::Node3D> h(cut);
    auto tw = cut->create_tween();
    tw->tween_method<double>(
        [h, start, v, spin](const double& tau) {
            eng::Node3D* n = h.get();
            if (!n) return;
            const float t = static_cast<float>(tau);
            n->set_global_position(start + v * t - Vec3(0.0f, 6.0f * t * t, 0.0f));
            n->set_rotation(spin * t);
        },
        0.0, 1.1, 1.1);
    tw->tween_callback([this_piece = h]() {
        eng::Node3D* n = this_piece.get();
        if (!n) return;
        const Vec3 p = n->get_global_position();
        if (Sfx* sfx = Sfx::get()) sfx->play_at("splash", p, 0.0f);
        _spray(Vec3(p.x, static_cast<float>(Flood::cur), p.z), 16);
        auto sink = n->create_tween();
        const Vec3 from = n->get_global_position();
        const float to = static_cast<float>(Flood::cur) - 3.0f;
        sink->tween_method<double>(
            [this_piece, from, to](const double& k) {
                if (eng::Node3D* m = this_piece.get())
                    m->set_global_position(Vec3(from.x, from.y + (to - from.y) * static_cast<float>(k), from.z));
            },
            0.0, 1.0, 1.2);
        sink->tween_callback([this_piece] {
            if (eng::Node3D* m = this_piece.get()) m->queue_free();
        });
    });
}

}  // namespace game
