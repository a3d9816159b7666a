#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/math.h"
#include "engine/render/material.h"

namespace eng {

// One surface's vertex arrays, kept on the CPU. Optional arrays are empty or one entry per vertex.
// Triangles are counter-clockwise seen from the front.
struct SurfaceArrays {
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;
    std::vector<Vec2> uvs;
    std::vector<Vec2> uv2s;
    std::vector<Color> colors;
    std::vector<Vec4> custom;
    // Empty, or three a vertex: the rows of the 3x4 transform of the part it came from, read where an
    // instance's transform is. A mesh merged from transformed parts then draws each part's points, and
    // maps it in the part's own space, with the very arithmetic the part drawn alone has.
    std::vector<Vec4> part_rows;
    std::vector<uint32_t> indices;  // empty: non-indexed triangle list

    size_t vertex_count() const { return positions.size(); }
    size_t index_count() const { return indices.empty() ? positions.size() : indices.size(); }
    size_t triangle_count() const { return index_count() / 3; }
    AABB aabb() const;  // where the points are drawn (through their parts' transforms)
    // Adds another's vertices and triangles after these (indexed from here on). Arrays one side has and
    // the other lacks leave the result invalid.
    void append(const SurfaceArrays& o);
    // Every optional array is empty or matches the positions, and every index is in range.
    bool is_valid() const;
};

// A mesh of several surfaces, each with an optional material. The GPU copy is uploaded lazily.
class Mesh {
public:
    Mesh() = default;
    ~Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    static std::shared_ptr<Mesh> create() { return std::make_shared<Mesh>(); }

    // Returns the new surface's index, or -1 (and no change) when the arrays are invalid or empty.
    int add_surface(SurfaceArrays arrays, MaterialRef material = nullptr);
    // Replaces a surface's arrays; false for a bad index or invalid arrays.
    bool set_surface_arrays(int i, SurfaceArrays arrays);
    void clear_surfaces();
    int get_surface_count() const { return static_cast<int>(_surfaces.size()); }
    const SurfaceArrays& surface_arrays(int i) const { return _surfaces.at(i).arrays; }
    bool surface_has_part_rows(int i) const {
        return i >= 0 && i < get_surface_count() && !_surfaces[static_cast<size_t>(i)].arrays.part_rows.empty();
    }
    MaterialRef surface_get_material(int i) const;
    // The same without taking a reference (drawing asks for it thousands of times a frame).
    Material* surface_material_ptr(int i) const {
        return i >= 0 && i < get_surface_count() ? _surfaces[static_cast<size_t>(i)].material.get() : nullptr;
    }
    void surface_set_material(int i, MaterialRef m);
    AABB get_aabb() const { return _aabb; }
    AABB surface_aabb(int i) const { return _surfaces.at(static_cast<size_t>(i)).box; }
    size_t triangle_count() const;
    uint64_t version() const { return _version; }

    // A coarser mesh of the same surfaces, drawn instead where it differs from this one by under half
    // a pixel (its materials are this mesh's). Null, or one with another count of surfaces, clears it.
    void set_coarse(std::shared_ptr<Mesh> coarse);
    // The same with the error known by how the copy was made (a model merged from parts that each
    // have one lies within the largest of their scaled errors): no measuring.
    void set_coarse(std::shared_ptr<Mesh> coarse, float error);
    Mesh* coarse() const { return _coarse.get(); }
    // How far, in this mesh's units, the coarse surface lies from this one at most.
    float coarse_error() const { return _coarse_error; }
    // The distance from the middle of the bounds to their farthest corner.
    float bound_radius() const { return glm::length(_aabb.size) * 0.5f; }

    // Renderer side: one GPU copy per surface.
    struct Gpu {
        uint32_t vao = 0, vbo = 0, ibo = 0;
        uint32_t count = 0;
        uint64_t instances_from = 0;  // which renderer's instance buffer its instance attributes read (0: none)
        bool indexed = false;
        bool part_rows = false;  // its vertices carry the transforms the instance attributes would
        uint64_t version = 0;
    };
    Gpu& _gpu(int i) { return _surfaces[i].gpu; }

private:
    struct Surface {
        SurfaceArrays arrays;
        MaterialRef material;
        Gpu gpu;
        AABB box;
    };
    void _update_aabb();
    void _drop_gpu(Surface& s);
    std::vector<Surface> _surfaces;
    std::shared_ptr<Mesh> _coarse;
    float _coarse_error = 0.0f;
    AABB _aabb;
    uint64_t _version = 1;
};

using MeshRef = std::shared_ptr<Mesh>;

}  // namespace eng
