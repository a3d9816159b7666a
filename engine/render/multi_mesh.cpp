/*
 * Holds a transform and a colour for each copy of one mesh, in two arrays resized together. Each
 * edit through the setters takes a fresh number from a process-wide counter, and the bounds are
 * rebuilt only when that number has moved since they were last asked for.
 */
#include "engine/render/multi_mesh.h"

#include <algorithm>
#include <atomic>

#include "engine/render/gl/gpu_trash.h"

namespace eng {

// Unique over the process, as meshes' are: a new multimesh at a freed one's address never looks unchanged.
static std::atomic<uint64_t> g_multimesh_version{1};

MultiMesh::MultiMesh() : _version(g_multimesh_version++) {}

MultiMesh::~MultiMesh() { gl::trash(gl::GpuKind::BUFFER, _gl_buffer); }

void MultiMesh::set_instance_count(int n) {
    n = std::max(0, n);
    _xf.resize(n);
    _col.resize(n, Color(1, 1, 1, 1));
    _version = g_multimesh_version++;
}

int MultiMesh::drawn_count() const {
    int n = get_instance_count();
    // With 10 instances, a visible count of -1 draws 10, 4 draws 4 and 25 draws 10.
    return _visible < 0 ? n : std::min(_visible, n);
}

void MultiMesh::set_instance_transform(int i, const Transform3D& t) {
    if (i < 0 || i >= get_instance_count()) return;
    _xf[i] = t;
    _version = g_multimesh_version++;
}

Transform3D MultiMesh::get_instance_transform(int i) const {
    if (i < 0 || i >= get_instance_count()) return {};
    return _xf[i];
}

void MultiMesh::set_instance_color(int i, const Color& c) {
    if (i < 0 || i >= get_instance_count()) return;
    _col[i] = c;
    _version = g_multimesh_version++;
}

Color MultiMesh::get_instance_color(int i) const {
    if (i < 0 || i >= get_instance_count()) return {};
    return _col[i];
}

AABB MultiMesh::get_aabb() const {
    // The counter starts at 1 and the cached version at 0, so the first call computes.
    if (_aabb_version == _version) return _aabb;
    _aabb_version = _version;
    _aabb = {};
    if (!mesh || _xf.empty()) return _aabb;
    AABB m = mesh->get_aabb();
    bool first = true;
    for (const Transform3D& t : _xf) {
        AABB b = m.transformed(t);
        // The first box is taken as it is, so the reset value takes no part in the merge.
        _aabb = first ? b : _aabb.merge(b);
        first = false;
    }
    return _aabb;
}

}  // namespace eng
