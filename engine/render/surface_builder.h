#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/math.h"
#include "engine/render/mesh.h"

namespace eng {

// Builds one surface vertex by vertex or from other surfaces. Optional arrays (normals, UV, UV2,
// colours, custom) appear as soon as one vertex sets them; earlier and later vertices get defaults
// (zero normal, zero UV, white, zero custom).
class SurfaceBuilder {
public:
    // indexed: the caller gives indices with add_index; otherwise every three add_vertex calls
    // make a triangle. append_from always brings its own indices.
    void begin(bool indexed = false);
    void set_normal(const Vec3& n) { _cur.normal = n; _has_normal = true; }
    void set_uv(const Vec2& uv) { _cur.uv = uv; _has_uv = true; }
    void set_uv2(const Vec2& uv) { _cur.uv2 = uv; _has_uv2 = true; }
    void set_color(const Color& c) { _cur.color = c; _has_color = true; }
    void set_custom(const Vec4& c) { _cur.custom = c; _has_custom = true; }
    void add_vertex(const Vec3& p);
    void add_index(uint32_t i) { _a.indices.push_back(i); }
    // Appends a surface moved by `xf` (normals by its inverse transpose, renormalised).
    void append_from(const SurfaceArrays& src, const Transform3D& xf = Transform3D());
    // Area-weighted vertex normals from the triangles (flat where vertices are not shared).
    void generate_normals(bool flip = false);

    size_t vertex_count() const { return _a.positions.size(); }
    // Hands out the arrays (empty when nothing was added, or the indices are out of range) and
    // resets the builder.
    SurfaceArrays commit_arrays();
    // Adds the arrays as a new surface of `mesh` (a new mesh when null). Null when empty.
    MeshRef commit(MeshRef mesh = nullptr, MaterialRef material = nullptr);

private:
    struct Vtx {
        Vec3 normal{0.0f};
        Vec2 uv{0.0f}, uv2{0.0f};
        Color color{1, 1, 1, 1};
        Vec4 custom{0.0f};
    };
    void _fill_to(size_t n);
    SurfaceArrays _a;
    Vtx _cur;
    bool _indexed = false;
    bool _has_normal = false, _has_uv = false, _has_uv2 = false, _has_color = false, _has_custom = false;
};

}  // namespace eng
