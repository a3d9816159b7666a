/*
 * Holds surfaces of vertex arrays together with what is derived from them: boxes, a version and an
 * optional coarse mesh with its error. Each successful geometry change drops the coarse mesh,
 * recomputes the merged box and takes a new version, so set_coarse belongs after the last such
 * change. Versions come from one counter shared by all meshes, so two meshes never receive the
 * same number from it. GL handles go to gl::trash instead of being deleted here.
 */
#include "engine/render/mesh.h"

#include <algorithm>
#include <atomic>

#include "engine/render/gl/gpu_trash.h"

namespace eng {

static std::atomic<uint64_t> g_mesh_version{1};

AABB SurfaceArrays::aabb() const {
    if (positions.empty()) return {};
    // Three rows per vertex form a 3x4 transform, and the box is then that of the moved points.
    // With w = 1 the fourth column is a translation: a first row of (1, 0, 0, 5) takes x from 1 to
    // 6.
    const bool parts = part_rows.size() == 3 * positions.size();
    auto at = [&](size_t i) {
        if (!parts) return positions[i];
        const Vec4 q(positions[i], 1.0f);
        return Vec3(glm::dot(part_rows[3 * i], q), glm::dot(part_rows[3 * i + 1], q), glm::dot(part_rows[3 * i + 2], q));
    };
    Vec3 lo = at(0), hi = lo;
    for (size_t i = 1; i < positions.size(); ++i) {
        const Vec3 p = at(i);
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    return {lo, hi - lo};
}

// Joins another surface onto this one, shifting its indices past the vertices already here. Both
// sides need the same optional arrays: one present on a single side ends up with a size unlike the
// vertex count, which is_valid rejects.
void SurfaceArrays::append(const SurfaceArrays& o) {
    const auto base = static_cast<uint32_t>(positions.size());
    // Empty indices mean the vertices are used in order, so that order is written out before mixed
    // indices go in. Two unindexed triangles become 0, 1, 2 and 3, 4, 5.
    if (indices.empty())
        for (uint32_t k = 0; k < base; ++k) indices.push_back(k);
    auto add = [](auto& to, const auto& from) { to.insert(to.end(), from.begin(), from.end()); };
    add(positions, o.positions);
    add(normals, o.normals);
    add(uvs, o.uvs);
    add(uv2s, o.uv2s);
    add(colors, o.colors);
    add(custom, o.custom);
    add(part_rows, o.part_rows);
    if (o.indices.empty())
        for (uint32_t k = 0; k < o.positions.size(); ++k) indices.push_back(base + k);
    else
        for (uint32_t k : o.indices) indices.push_back(base + k);
}

bool SurfaceArrays::is_valid() const {
    size_t n = positions.size();
    // An optional array is either absent or holds one entry per vertex.
    auto ok = [n](size_t s) { return s == 0 || s == n; };
    if (!ok(normals.size()) || !ok(uvs.size()) || !ok(uv2s.size()) || !ok(colors.size()) || !ok(custom.size()))
        return false;
    if (!part_rows.empty() && part_rows.size() != 3 * n) return false;
    for (uint32_t i : indices)
        if (i >= n) return false;
    return index_count() % 3 == 0;
}

Mesh::~Mesh() {
    for (auto& s : _surfaces) _drop_gpu(s);
}

void Mesh::_drop_gpu(Surface& s) {
    gl::trash(gl::GpuKind::VERTEX_ARRAY, s.gpu.vao);
    gl::trash(gl::GpuKind::BUFFER, s.gpu.vbo);
    gl::trash(gl::GpuKind::BUFFER, s.gpu.ibo);
    // Cleared so that the same handles cannot be handed over twice.
    s.gpu = {};
}

int Mesh::add_surface(SurfaceArrays arrays, MaterialRef material) {
    if (arrays.positions.empty() || !arrays.is_valid()) return -1;
    // Must be computed before `arrays` is moved from on the next line.
    const AABB box = arrays.aabb();
    _surfaces.push_back({std::move(arrays), std::move(material), {}, box});
    _coarse.reset();  // its error was for the old surfaces
    _update_aabb();
    _version = g_mesh_version++;
    return static_cast<int>(_surfaces.size()) - 1;
}

bool Mesh::set_surface_arrays(int i, SurfaceArrays arrays) {
    // A refused call changes nothing, so the old geometry, coarse mesh and version all stay.
    if (i < 0 || i >= get_surface_count() || arrays.positions.empty() || !arrays.is_valid()) return false;
    _surfaces[i].box = arrays.aabb();
    // Only the arrays are replaced: the surface keeps its material and GL handles, and the new
    // version below shows that the data changed.
    _surfaces[i].arrays = std::move(arrays);
    _coarse.reset();
    _update_aabb();
    _version = g_mesh_version++;
    return true;
}

void Mesh::clear_surfaces() {
    for (auto& s : _surfaces) _drop_gpu(s);
    _surfaces.clear();
    _coarse.reset();
    _update_aabb();
    _version = g_mesh_version++;
}

MaterialRef Mesh::surface_get_material(int i) const {
    if (i < 0 || i >= get_surface_count()) return nullptr;
    return _surfaces[i].material;
}

void Mesh::surface_set_material(int i, MaterialRef m) {
    if (i < 0 || i >= get_surface_count()) return;
    // Geometry is untouched, so the version and the coarse mesh stay as they are.
    _surfaces[i].material = std::move(m);
}

size_t Mesh::triangle_count() const {
    size_t n = 0;
    for (auto& s : _surfaces) n += s.arrays.triangle_count();
    return n;
}

namespace {

Vec3 closest_on_triangle(const Vec3& p, const Vec3& a, const Vec3& b, const Vec3& c) {
    // Voronoi regions of the corners, the edges and the face.
    const Vec3 ab = b - a, ac = c - a, ap = p - a;
    const float d1 = glm::dot(ab, ap), d2 = glm::dot(ac, ap);
    // Behind both edges that leave `a`, so the corner itself is nearest; `b` and `c` get the same
    // test below.
    if (d1 <= 0.0f && d2 <= 0.0f) return a;
    const Vec3 bp = p - b;
    const float d3 = glm::dot(ab, bp), d4 = glm::dot(ac, bp);
    if (d3 >= 0.0f && d4 <= d3) return b;
    const float vc = d1 * d4 - d3 * d2;
    // vc is the unscaled weight of `c`; at or below zero, the point lies beyond edge ab. The
    // quotient is the fraction along it: for an edge of length 2 and a point above 0.5, d1 = 1 and
    // d3 = -3 give 1/4.
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) return a + ab * (d1 / (d1 - d3));
    const Vec3 cp = p - c;
    const float d5 = glm::dot(ab, cp), d6 = glm::dot(ac, cp);
    if (d6 >= 0.0f && d5 <= d6) return c;
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) return a + ac * (d2 / (d2 - d6));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && d4 - d3 >= 0.0f && d5 - d6 >= 0.0f) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const float denom = va + vb + vc;
    if (std::abs(denom) < 1e-20f) return a;  // a degenerate triangle: its corner is as good as any
    // Inside the face, the weights of `b` and `c` divided by the total place the point; the rest
    // belongs to `a`.
    return a + ab * (vb / denom) + ac * (vc / denom);
}

// The farthest any vertex or triangle middle of `from` lies from the surface of `to`.
float farthest_from(const SurfaceArrays& from, const SurfaceArrays& to) {
    // Every sample of `from` is tested against every triangle of `to`, so the cost grows with the
    // product of the two sizes.
    const size_t n = to.index_count();
    if (n < 3) return 0.0f;
    auto at = [&](const SurfaceArrays& s, size_t k) { return s.positions[s.indices.empty() ? k : s.indices[k]]; };
    auto gap = [&](const Vec3& p) {
        float best = 1e30f;
        for (size_t t = 0; t + 2 < n; t += 3) {
            const Vec3 q = closest_on_triangle(p, at(to, t), at(to, t + 1), at(to, t + 2));
            // Distances stay squared while comparing; the one root is taken at the end.
            best = std::min(best, glm::dot(p - q, p - q));
        }
        return best;
    };
    float worst = 0.0f;
    for (const Vec3& p : from.positions) worst = std::max(worst, gap(p));
    // Corners alone can miss a gap: a flat face spanning a hollow may touch the rim at all three
    // corners while its middle is far from the surface.
    for (size_t t = 0; t + 2 < from.index_count(); t += 3)
        worst = std::max(worst, gap((at(from, t) + at(from, t + 1) + at(from, t + 2)) / 3.0f));
    return std::sqrt(worst);
}

}  // namespace

void Mesh::set_coarse(std::shared_ptr<Mesh> coarse) {
    _coarse_error = 0.0f;
    _coarse.reset();
    // The old coarse mesh is already gone, so a refused one leaves none. Surfaces are compared by
    // index, hence the equal counts, and a mesh holding itself would never be freed.
    if (!coarse || coarse.get() == this || coarse->get_surface_count() != get_surface_count()) return;
    // Both ways: the fine surface's bumps and the coarse one's corners.
    for (int s = 0; s < get_surface_count(); ++s) {
        const SurfaceArrays &fine = surface_arrays(s), &rough = coarse->surface_arrays(s);
        // The worst surface in the worse direction sets the error for the whole mesh.
        _coarse_error = std::max({_coarse_error, farthest_from(fine, rough), farthest_from(rough, fine)});
    }
    _coarse = std::move(coarse);
}

void Mesh::set_coarse(std::shared_ptr<Mesh> coarse, float error) {
    _coarse_error = 0.0f;
    _coarse.reset();
    // Takes the caller's error without measuring. Written as a negated comparison so that NaN is
    // refused along with negative values.
    if (!coarse || coarse.get() == this || coarse->get_surface_count() != get_surface_count() || !(error >= 0.0f)) return;
    _coarse_error = error;
    _coarse = std::move(coarse);
}

void Mesh::_update_aabb() {
    _aabb = {};
    bool first = true;
    for (auto& s : _surfaces) {
        AABB b = s.arrays.aabb();
        // The first box is taken as it is, so the default box never enters the merge.
        _aabb = first ? b : _aabb.merge(b);
        first = false;
    }
}

}  // namespace eng
