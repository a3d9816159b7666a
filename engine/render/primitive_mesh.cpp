/*
 * Builds the vertex arrays of simple shapes. The round ones and the plane pass a callback to a
 * shared grid builder, which asks it for a point per row and column and joins the cells with
 * triangles. The flat-sided ones add one polygon at a time, and a cylinder closes its ends with
 * discs. The helpers append after whatever the arrays already hold, so several parts can share one
 * surface. Segment counts are raised to a minimum before anything is divided by them.
 */
#include "engine/render/primitive_mesh.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace eng {

namespace {

// A (rows+1) × (cols+1) vertex grid; each cell makes two triangles whose front is given by
// the order of `at`'s parameters: rows run "down", columns run "around" counter-clockwise
// seen from outside.
void grid(SurfaceArrays& a, int rows, int cols,
          const std::function<void(int r, int c, Vec3& p, Vec3& n, Vec2& uv)>& at) {
    uint32_t base = static_cast<uint32_t>(a.positions.size());
    // Both loops include their end value. On a closed shape the last column lies on the first but
    // has u = 1 instead of 0; sharing those vertices would squeeze the whole texture backwards
    // into the last cell.
    for (int r = 0; r <= rows; ++r)
        for (int c = 0; c <= cols; ++c) {
            Vec3 p, n;
            Vec2 uv;
            at(r, c, p, n, uv);
            a.positions.push_back(p);
            a.normals.push_back(n);
            a.uvs.push_back(uv);
        }
    uint32_t w = static_cast<uint32_t>(cols + 1);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            // With cols = 2 and base = 0, w is 3: the first cell has corners 0, 1, 3 and 4 and
            // gives the triangles 0, 3, 1 and 1, 3, 4.
            uint32_t i0 = base + r * w + c, i1 = i0 + 1, i2 = i0 + w, i3 = i2 + 1;
            a.indices.insert(a.indices.end(), {i0, i2, i1, i1, i2, i3});
        }
}

// A flat disc (cap) at height y facing up (+1) or down (-1).
void cap(SurfaceArrays& a, float radius, float y, float facing, int segs) {
    // The disc has rim vertices of its own, because its normals point along the axis while those
    // of the side point outwards.
    uint32_t centre = static_cast<uint32_t>(a.positions.size());
    a.positions.push_back({0, y, 0});
    a.normals.push_back({0, facing, 0});
    a.uvs.push_back({0.5f, 0.5f});
    for (int c = 0; c <= segs; ++c) {
        float t = TAU * c / segs;
        a.positions.push_back({std::sin(t) * radius, y, std::cos(t) * radius});
        a.normals.push_back({0, facing, 0});
        a.uvs.push_back({0.5f + 0.5f * std::sin(t), 0.5f + 0.5f * std::cos(t)});
    }
    for (int c = 0; c < segs; ++c) {
        uint32_t i1 = centre + 1 + c, i2 = i1 + 1;
        // The rim runs counter-clockwise seen from above, so a disc facing down swaps two indices
        // to keep its front outside.
        if (facing > 0)
            a.indices.insert(a.indices.end(), {centre, i1, i2});
        else
            a.indices.insert(a.indices.end(), {centre, i2, i1});
    }
}

// Adds one flat polygon (3 or 4 corners, counter-clockwise from the front).
void face(SurfaceArrays& a, std::initializer_list<Vec3> corners, std::initializer_list<Vec2> uvs) {
    uint32_t base = static_cast<uint32_t>(a.positions.size());
    std::vector<Vec3> c(corners);
    // The first three corners set the normal of the whole face, so a fourth has to lie in their
    // plane. Up is the fallback for corners in a line, as when a box has a zero side.
    Vec3 n = safe_normalize(glm::cross(c[1] - c[0], c[2] - c[0]), Vec3(0, 1, 0));
    for (const Vec3& p : c) {
        a.positions.push_back(p);
        a.normals.push_back(n);
    }
    // There must be as many UVs as corners, or the arrays no longer match the positions.
    for (const Vec2& uv : uvs) a.uvs.push_back(uv);
    a.indices.insert(a.indices.end(), {base, base + 1, base + 2});
    if (c.size() == 4) a.indices.insert(a.indices.end(), {base, base + 2, base + 3});
}

}  // namespace

SurfaceArrays PrimitiveMesh::box(const Vec3& size) {
    SurfaceArrays a;
    Vec3 h = size * 0.5f;
    // Each face lists its corners from its own lower left, so one set of UVs, with v = 0 at the
    // top, keeps a texture upright on the four sides.
    std::initializer_list<Vec2> uv = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    face(a, {{-h.x, -h.y, h.z}, {h.x, -h.y, h.z}, {h.x, h.y, h.z}, {-h.x, h.y, h.z}}, uv);      // +Z
    face(a, {{h.x, -h.y, -h.z}, {-h.x, -h.y, -h.z}, {-h.x, h.y, -h.z}, {h.x, h.y, -h.z}}, uv);  // -Z
    face(a, {{h.x, -h.y, h.z}, {h.x, -h.y, -h.z}, {h.x, h.y, -h.z}, {h.x, h.y, h.z}}, uv);      // +X
    face(a, {{-h.x, -h.y, -h.z}, {-h.x, -h.y, h.z}, {-h.x, h.y, h.z}, {-h.x, h.y, -h.z}}, uv);  // -X
    face(a, {{-h.x, h.y, h.z}, {h.x, h.y, h.z}, {h.x, h.y, -h.z}, {-h.x, h.y, -h.z}}, uv);      // +Y
    face(a, {{-h.x, -h.y, -h.z}, {h.x, -h.y, -h.z}, {h.x, -h.y, h.z}, {-h.x, -h.y, h.z}}, uv);  // -Y
    return a;
}

SurfaceArrays PrimitiveMesh::cylinder(float top_radius, float bottom_radius, float height, int radial_segments,
                                      int rings, bool cap_top, bool cap_bottom) {
    SurfaceArrays a;
    int segs = std::max(3, radial_segments);
    rings = std::max(1, rings);
    float hh = height * 0.5f;
    // The side's normal leans by the slope between the two radii.
    float slope = height > 0.0f ? (bottom_radius - top_radius) / height : 0.0f;
    grid(a, rings, segs, [&](int r, int c, Vec3& p, Vec3& n, Vec2& uv) {
        float v = float(r) / rings;
        float rad = lerp(top_radius, bottom_radius, v);
        float t = TAU * c / segs;
        p = {std::sin(t) * rad, hh - v * height, std::cos(t) * rad};
        // A cone of radius 0.5 and height 1 has a slope of 0.5, so its normals lean up as (sin t,
        // 0.5, cos t) before normalising. The points at the tip coincide but each keeps the normal
        // of its own column.
        n = safe_normalize(Vec3(std::sin(t), slope, std::cos(t)), Vec3(0, 1, 0));
        uv = {float(c) / segs, v};
    });
    // An end of zero radius gets no disc, whose triangles would have no area.
    if (cap_top && top_radius > 0.0f) cap(a, top_radius, hh, 1.0f, segs);
    if (cap_bottom && bottom_radius > 0.0f) cap(a, bottom_radius, -hh, -1.0f, segs);
    return a;
}

SurfaceArrays PrimitiveMesh::sphere(float radius, float height, int radial_segments, int rings, bool hemisphere) {
    SurfaceArrays a;
    int segs = std::max(3, radial_segments);
    // A full sphere of one ring would have only its two poles and no surface between them.
    rings = std::max(2, rings);
    float hy = height * 0.5f;
    float span = hemisphere ? PI * 0.5f : PI;
    grid(a, rings, segs, [&](int r, int c, Vec3& p, Vec3& n, Vec2& uv) {
        // With 8 rings a full sphere steps 22.5 degrees a row and a hemisphere 11.25, so the
        // hemisphere ends at the equator and is open below.
        float phi = span * r / rings;
        float t = TAU * c / segs;
        Vec3 unit(std::sin(phi) * std::sin(t), std::cos(phi), std::sin(phi) * std::cos(t));
        p = {unit.x * radius, unit.y * hy, unit.z * radius};
        // Normal of an ellipsoid: the gradient of its implicit form.
        n = safe_normalize(Vec3(unit.x / std::max(radius, 1e-6f), unit.y / std::max(hy, 1e-6f),
                                unit.z / std::max(radius, 1e-6f)), unit);
        uv = {float(c) / segs, float(r) / rings};
    });
    return a;
}

SurfaceArrays PrimitiveMesh::capsule(float radius, float height, int radial_segments, int rings) {
    SurfaceArrays a;
    int segs = std::max(3, radial_segments);
    rings = std::max(1, rings);
    // Half the length of the straight part: radius 0.5 and height 2 give 0.5. A height under two
    // radii gives 0, which leaves a sphere.
    float mid = std::max(0.0f, height * 0.5f - radius);
    // Rows 0..rings: the top hemisphere down to its equator; rings+1..2·rings+1: the bottom one
    // from its equator. The cell between the two equators is the cylinder.
    int rows = 2 * rings + 1;
    grid(a, rows, segs, [&](int r, int c, Vec3& p, Vec3& n, Vec2& uv) {
        bool top = r <= rings;
        // With rings = 4, rows 4 and 5 are both at 90 degrees, one on each equator, and row 9 is
        // the bottom pole. Their normals agree, so the shading runs smoothly from caps to side.
        float phi = top ? 0.5f * PI * r / rings : 0.5f * PI + 0.5f * PI * (r - rings - 1) / rings;
        float yoff = top ? mid : -mid;
        float t = TAU * c / segs;
        Vec3 unit(std::sin(phi) * std::sin(t), std::cos(phi), std::sin(phi) * std::cos(t));
        p = unit * radius + Vec3(0, yoff, 0);
        n = unit;
        // v advances evenly by row, so the straight side takes 1/9 of the texture with four rings,
        // however long it is.
        uv = {float(c) / segs, float(r) / rows};
    });
    return a;
}

SurfaceArrays PrimitiveMesh::torus(float inner_radius, float outer_radius, int rings, int ring_segments) {
    SurfaceArrays a;
    rings = std::max(3, rings);
    ring_segments = std::max(3, ring_segments);
    // The radii may come in either order: 0.5 and 1 give a tube of radius 0.25 around a circle of
    // radius 0.75.
    float tube = std::fabs(outer_radius - inner_radius) * 0.5f;
    float centre = (outer_radius + inner_radius) * 0.5f;
    // Rows go around the tube from the top outward and down, columns around the main axis.
    grid(a, ring_segments, rings, [&](int r, int c, Vec3& p, Vec3& n, Vec2& uv) {
        float phi = TAU * r / ring_segments;
        float t = TAU * c / rings;
        Vec3 dir(std::sin(t), 0, std::cos(t));
        n = dir * std::sin(phi) + Vec3(0, std::cos(phi), 0);
        p = dir * centre + n * tube;
        uv = {float(c) / rings, float(r) / ring_segments};
    });
    return a;
}

SurfaceArrays PrimitiveMesh::quad(const Vec2& size) {
    SurfaceArrays a;
    Vec2 h = size * 0.5f;
    face(a, {{-h.x, -h.y, 0}, {h.x, -h.y, 0}, {h.x, h.y, 0}, {-h.x, h.y, 0}}, {{0, 1}, {1, 1}, {1, 0}, {0, 0}});
    return a;
}

SurfaceArrays PrimitiveMesh::plane(const Vec2& size, int subdivide_width, int subdivide_depth) {
    SurfaceArrays a;
    // Subdivisions are extra cuts: 0 leaves one cell along that side and 3 make four.
    int cw = std::max(0, subdivide_width) + 1, cd = std::max(0, subdivide_depth) + 1;
    // Rows run along +Z, columns along +X: (r, c) → (r + 1, c) → (r, c + 1) faces up.
    grid(a, cd, cw, [&](int r, int c, Vec3& p, Vec3& n, Vec2& uv) {
        float u = float(c) / cw, v = float(r) / cd;
        // The second component of size is the depth along Z.
        p = {(u - 0.5f) * size.x, 0.0f, (v - 0.5f) * size.y};
        n = {0, 1, 0};
        uv = {u, v};
    });
    return a;
}

SurfaceArrays PrimitiveMesh::prism(const Vec3& size, float left_to_right) {
    SurfaceArrays a;
    Vec3 h = size * 0.5f;
    // At size 1, a left_to_right of 0.25 puts the ridge at x = -0.25. At 0 or 1 it stands right
    // above an edge and that side is vertical.
    float tx = -h.x + size.x * clampf(left_to_right, 0.0f, 1.0f);
    Vec3 fl(-h.x, -h.y, h.z), fr(h.x, -h.y, h.z), ft(tx, h.y, h.z);
    Vec3 bl(-h.x, -h.y, -h.z), br(h.x, -h.y, -h.z), bt(tx, h.y, -h.z);
    // Two triangular ends, two sides and the base share no vertices, which keeps the edges sharp:
    // 2 × 3 + 3 × 4 = 18.
    face(a, {fl, fr, ft}, {{0, 1}, {1, 1}, {0.5f, 0}});
    face(a, {br, bl, bt}, {{0, 1}, {1, 1}, {0.5f, 0}});
    face(a, {fr, br, bt, ft}, {{0, 1}, {1, 1}, {1, 0}, {0, 0}});
    face(a, {bl, fl, ft, bt}, {{0, 1}, {1, 1}, {1, 0}, {0, 0}});
    face(a, {bl, br, fr, fl}, {{0, 1}, {1, 1}, {1, 0}, {0, 0}});
    return a;
}

MeshRef PrimitiveMesh::mesh(SurfaceArrays arrays, SurfaceArrays coarse, MaterialRef material) {
    // The material is copied here and moved only in the next call, so both meshes hold it.
    MeshRef m = mesh(std::move(arrays), material);
    // If the coarse arrays are refused, that mesh has no surfaces; its count then differs from the
    // detailed one's and no coarse copy is kept.
    m->set_coarse(mesh(std::move(coarse), std::move(material)));
    return m;
}

MeshRef PrimitiveMesh::mesh(SurfaceArrays arrays, MaterialRef material) {
    auto m = Mesh::create();
    // Empty or invalid arrays are turned down here, and the caller gets a mesh without surfaces
    // rather than null.
    m->add_surface(std::move(arrays), std::move(material));
    return m;
}

}  // namespace eng
