/*
 * Builds a flat, partly dashed ring draped over the terrain, with a soft glow fading inwards from
 * its edge. set_ring() compares the request with the last built ring and calls _rebuild() only on
 * a difference, so it can be called every frame. Vertices are in world coordinates, which is why
 * the node is top level and its transform is reset to identity.
 */
#include "game/build/range_ring.h"

#include <cmath>

#include "engine/render/standard_material.h"
#include "engine/render/primitive_mesh.h"
#include "game/core/run_links.h"
#include "game/core/services.h"

namespace game {

using eng::Vec3;

RangeRing::RangeRing() : eng::MeshInstance3D("RangeRing") {
    set_as_top_level(true);
    auto m = eng::StandardMaterial::create(eng::Color(1, 1, 1));
    m->unshaded = true;
    m->transparency = eng::Transparency::ALPHA;
    m->vertex_color_use_as_albedo = true;
    m->cull = eng::CullMode::DISABLED;
    m->render_priority = 1;
    m->cast_shadows = false;
    material_override = m;
    cast_shadow = eng::ShadowCasting::OFF;
}

void RangeRing::set_ring(const Vec3& center, float radius, const eng::Color& color) {
    set_global_transform(eng::Transform3D());
    // The centre is compared with the last built one, so slow drift adds up until it reaches 0.05
    // m and triggers a rebuild. The huge initial centre and negative radius make the first real
    // call build.
    const bool same = glm::length(center - _center) < 0.05f && std::fabs(radius - _radius) < 1e-4f && color == _color;
    if (same) return;
    _center = center;
    _radius = radius;
    _color = color;
    _rebuild();
}

void RangeRing::_rebuild() {
    ++_builds;
    mesh.reset();
    // A zero or negative radius leaves the ring without a mesh, which hides it.
    if (_radius <= 0.0f) return;
    const IslandLink* island = run_island();
    // Four radii bound three bands, each blending between neighbouring alphas. A radius of 5 gives
    // 3.6, 4.86, 4.916 and 5.056: faint glow, rising edge, outer falloff.
    const float r[4] = {std::max(_radius - FADE, 0.0f), _radius - EDGE, _radius - EDGE * 0.6f, _radius + EDGE * 0.4f};
    const float a[4] = {0.0f, 0.18f, 0.75f, 0.0f};
    eng::SurfaceArrays s;
    for (int band = 0; band < 3; ++band) {
        const auto base = static_cast<uint32_t>(s.positions.size());
        for (int i = 0; i <= SEGMENTS; ++i) {
            const float ang = eng::TAU * static_cast<float>(i) / SEGMENTS;
            const Vec3 dir(std::cos(ang), 0.0f, std::sin(ang));
            for (int k = 0; k < 2; ++k) {
                const int ri = band + k;
                Vec3 p = _center + dir * r[ri];
                p.y = (island ? island->height_at(p) : _center.y) + 0.07f;
                float alpha = a[ri];
                // Two of every six steps are dimmed, giving 12 dashes over 72 segments. Step 72
                // falls in the same phase as step 0, so the seam matches.
                if (band == 1 && (i % 6 == 4 || i % 6 == 5)) alpha *= 0.45f;
                s.positions.push_back(p);
                s.normals.push_back(Vec3(0, 1, 0));
                s.colors.push_back(eng::Color(_color.r, _color.g, _color.b, _color.a * alpha));
            }
        }
        for (uint32_t i = 0; i < static_cast<uint32_t>(SEGMENTS); ++i) {
            const uint32_t v = base + i * 2;
            for (uint32_t idx : {v, v + 1, v + 2, v + 1, v + 3, v + 2}) s.indices.push_back(idx);
        }
    }
    mesh = eng::PrimitiveMesh::mesh(std::move(s));
}

}  // namespace game
