#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/math.h"
#include "engine/render/mesh.h"

namespace eng {

// Many copies of one mesh, each with a transform and a colour, drawn in one call per surface.
class MultiMesh {
public:
    MultiMesh();
    ~MultiMesh();
    MultiMesh(const MultiMesh&) = delete;
    MultiMesh& operator=(const MultiMesh&) = delete;
    static std::shared_ptr<MultiMesh> create() { return std::make_shared<MultiMesh>(); }

    MeshRef mesh;
    bool use_colors = false;

    // Resizing keeps existing instances; new ones get identity and white.
    void set_instance_count(int n);
    int get_instance_count() const { return static_cast<int>(_xf.size()); }
    // -1: all instances.
    void set_visible_instance_count(int n) { _visible = n; }
    int get_visible_instance_count() const { return _visible; }
    int drawn_count() const;

    void set_instance_transform(int i, const Transform3D& t);
    Transform3D get_instance_transform(int i) const;
    void set_instance_color(int i, const Color& c);
    Color get_instance_color(int i) const;
    // Bounds of all instances in the multimesh's space.
    AABB get_aabb() const;

    // Renderer side.
    uint32_t _gl_buffer = 0;
    uint64_t _gl_version = 0;
    uint64_t version() const { return _version; }
    const std::vector<Transform3D>& transforms() const { return _xf; }
    const std::vector<Color>& colors() const { return _col; }

private:
    std::vector<Transform3D> _xf;
    std::vector<Color> _col;
    int _visible = -1;
    uint64_t _version;
    mutable AABB _aabb;
    mutable uint64_t _aabb_version = 0;
};

using MultiMeshRef = std::shared_ptr<MultiMesh>;

}  // namespace eng
