#include "engine/render/mesh.h"

#include <atomic>

#include "engine/render/gl/gpu_trash.h"

namespace eng {

static std::atomic<uint64_t> g_mesh_version{1};

AABB SurfaceArrays::aabb() const {
    if (positions.empty()) return {};
    Vec3 lo = positions[0], hi = positions[0];
    for (const Vec3& p : positions) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    return {lo, hi - lo};
}

bool SurfaceArrays::is_valid() const {
    size_t n = positions.size();
    auto ok = [n](size_t s) { return s == 0 || s == n; };
    if (!ok(normals.size()) || !ok(uvs.size()) || !ok(uv2s.size()) || !ok(colors.size()) || !ok(custom.size()))
        return false;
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
    s.gpu = {};
}

int Mesh::add_surface(SurfaceArrays arrays, MaterialRef material) {
    if (arrays.positions.empty() || !arrays.is_valid()) return -1;
    _surfaces.push_back({std::move(arrays), std::move(material), {}});
    _update_aabb();
    _version = g_mesh_version++;
    return static_cast<int>(_surfaces.size()) - 1;
}

bool Mesh::set_surface_arrays(int i, SurfaceArrays arrays) {
    if (i < 0 || i >= get_surface_count() || arrays.positions.empty() || !arrays.is_valid()) return false;
    _surfaces[i].arrays = std::move(arrays);
    _update_aabb();
    _version = g_mesh_version++;
    return true;
}

void Mesh::clear_surfaces() {
    for (auto& s : _surfaces) _drop_gpu(s);
    _surfaces.clear();
    _update_aabb();
    _version = g_mesh_version++;
}

MaterialRef Mesh::surface_get_material(int i) const {
    if (i < 0 || i >= get_surface_count()) return nullptr;
    return _surfaces[i].material;
}

void Mesh::surface_set_material(int i, MaterialRef m) {
    if (i < 0 || i >= get_surface_count()) return;
    _surfaces[i].material = std::move(m);
}

size_t Mesh::triangle_count() const {
    size_t n = 0;
    for (auto& s : _surfaces) n += s.arrays.triangle_count();
    return n;
}

void Mesh::_update_aabb() {
    _aabb = {};
    bool first = true;
    for (auto& s : _surfaces) {
        AABB b = s.arrays.aabb();
        _aabb = first ? b : _aabb.merge(b);
        first = false;
    }
}

}  // namespace eng
