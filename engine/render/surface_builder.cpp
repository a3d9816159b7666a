/*
 * Gathers vertices, optional attributes and indices into one set of arrays, then moves them out as
 * a finished surface. The set_ calls change a current vertex state that add_vertex stamps onto
 * each new position, so attributes must be set before the vertex they belong to. A flag for each
 * optional array records whether it is in use, and the arrays in use are kept as long as the
 * positions. Committing empties the builder for the next surface.
 */
#include "engine/render/surface_builder.h"

namespace eng {

void SurfaceBuilder::begin(bool indexed) {
    _a = {};
    _cur = {};
    _indexed = indexed;
    _has_normal = _has_uv = _has_uv2 = _has_color = _has_custom = false;
}

// Brings every optional array that is in use up to n entries with defaults.
void SurfaceBuilder::_fill_to(size_t n) {
    // Does nothing for an array already n long; it matters when an attribute is first used late.
    // With UVs first set before the fourth vertex, n is 3 and three zero UVs go in ahead of it.
    if (_has_normal) _a.normals.resize(n, Vec3(0.0f));
    if (_has_uv) _a.uvs.resize(n, Vec2(0.0f));
    if (_has_uv2) _a.uv2s.resize(n, Vec2(0.0f));
    if (_has_color) _a.colors.resize(n, Color(1, 1, 1, 1));
    if (_has_custom) _a.custom.resize(n, Vec4(0.0f));
}

void SurfaceBuilder::add_vertex(const Vec3& p) {
    size_t n = _a.positions.size();
    // Must run before the pushes below, or a newly used attribute would land on an earlier vertex.
    _fill_to(n);
    _a.positions.push_back(p);
    if (_has_normal) _a.normals.push_back(_cur.normal);
    if (_has_uv) _a.uvs.push_back(_cur.uv);
    if (_has_uv2) _a.uv2s.push_back(_cur.uv2);
    if (_has_color) _a.colors.push_back(_cur.color);
    if (_has_custom) _a.custom.push_back(_cur.custom);
    if (!_indexed) _a.indices.push_back(static_cast<uint32_t>(n));
}

void SurfaceBuilder::append_from(const SurfaceArrays& src, const Transform3D& xf) {
    // An empty or invalid source is skipped whole, leaving the builder untouched.
    if (src.positions.empty() || !src.is_valid()) return;
    size_t base = _a.positions.size();
    _has_normal |= !src.normals.empty();
    _has_uv |= !src.uvs.empty();
    _has_uv2 |= !src.uv2s.empty();
    _has_color |= !src.colors.empty();
    _has_custom |= !src.custom.empty();
    // The flags are merged first, so vertices already here get defaults for attributes that only
    // the source brings.
    _fill_to(base);
    // The inverse transpose keeps normals perpendicular to their surface under uneven scaling,
    // where the plain matrix would tilt them.
    Mat3 nm = glm::transpose(glm::inverse(xf.basis.m));
    for (const Vec3& p : src.positions) _a.positions.push_back(xf.xform(p));
    size_t n = _a.positions.size();
    if (_has_normal) {
        if (src.normals.empty())
            _a.normals.resize(n, Vec3(0.0f));
        else
            for (const Vec3& v : src.normals) _a.normals.push_back(safe_normalize(nm * v, Vec3(0, 1, 0)));
    }
    auto copy = [n](auto& dst, const auto& from, auto def) {
        if (from.empty())
            dst.resize(n, def);
        else
            dst.insert(dst.end(), from.begin(), from.end());
    };
    if (_has_uv) copy(_a.uvs, src.uvs, Vec2(0.0f));
    if (_has_uv2) copy(_a.uv2s, src.uv2s, Vec2(0.0f));
    if (_has_color) copy(_a.colors, src.colors, Color(1, 1, 1, 1));
    if (_has_custom) copy(_a.custom, src.custom, Vec4(0.0f));
    // A mirroring transform turns triangles inside out: swap two corners to keep the front.
    bool flip = glm::determinant(xf.basis.m) < 0.0f;
    size_t count = src.index_count();
    // Source indices count from its own first vertex, so base is added: with 4 vertices already
    // here, 0, 1, 2 become 4, 5, 6. A source without indices is read as consecutive triples, and
    // one or two left over at the end are dropped.
    for (size_t t = 0; t + 2 < count; t += 3) {
        uint32_t i0 = src.indices.empty() ? uint32_t(t) : src.indices[t];
        uint32_t i1 = src.indices.empty() ? uint32_t(t + 1) : src.indices[t + 1];
        uint32_t i2 = src.indices.empty() ? uint32_t(t + 2) : src.indices[t + 2];
        if (flip) std::swap(i1, i2);
        _a.indices.push_back(uint32_t(base) + i0);
        _a.indices.push_back(uint32_t(base) + i1);
        _a.indices.push_back(uint32_t(base) + i2);
    }
}

// Replaces normals set earlier. flip negates only the normals; the triangles keep their corner
// order.
void SurfaceBuilder::generate_normals(bool flip) {
    size_t n = _a.positions.size();
    _a.normals.assign(n, Vec3(0.0f));
    _has_normal = true;
    for (size_t t = 0; t + 2 < _a.indices.size(); t += 3) {
        uint32_t i0 = _a.indices[t], i1 = _a.indices[t + 1], i2 = _a.indices[t + 2];
        if (i0 >= n || i1 >= n || i2 >= n) continue;
        // Left unnormalised on purpose: its length is twice the triangle's area, so larger faces
        // weigh more in the sum.
        Vec3 f = glm::cross(_a.positions[i1] - _a.positions[i0], _a.positions[i2] - _a.positions[i0]);
        _a.normals[i0] += f;
        _a.normals[i1] += f;
        _a.normals[i2] += f;
    }
    // Vertices that no triangle uses, or whose faces cancel out, have no direction and get
    // straight up.
    for (Vec3& v : _a.normals) v = safe_normalize(flip ? -v : v, Vec3(0, 1, 0));
}

SurfaceArrays SurfaceBuilder::commit_arrays() {
    _fill_to(_a.positions.size());
    SurfaceArrays out = std::move(_a);
    // Resets before the validity check, so a failed commit also discards what was gathered; the
    // indexed mode carries over.
    begin(_indexed);
    if (!out.is_valid()) return {};
    // Growth by push_back leaves up to half of each array unused; meshes live for the whole run.
    out.positions.shrink_to_fit();
    out.normals.shrink_to_fit();
    out.uvs.shrink_to_fit();
    out.uv2s.shrink_to_fit();
    out.colors.shrink_to_fit();
    out.custom.shrink_to_fit();
    out.indices.shrink_to_fit();
    return out;
}

MeshRef SurfaceBuilder::commit(MeshRef mesh, MaterialRef material) {
    SurfaceArrays a = commit_arrays();
    if (a.positions.empty()) return nullptr;
    if (!mesh) mesh = Mesh::create();
    if (mesh->add_surface(std::move(a), std::move(material)) < 0) return nullptr;
    return mesh;
}

}  // namespace eng
