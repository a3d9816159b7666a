#pragma once
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/math.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

namespace eng {

class MultiMesh;
class ViewOccluder;
enum class ShadowCasting;
namespace gl {
struct Frustum;
}

// One instance as the GPU reads it: the rows of a 3×4 transform, then a colour.
struct GpuInstance {
    Vec4 rows[3];
    Color color;
    static GpuInstance from(const Transform3D& xf, const Color& c = Color(1, 1, 1, 1));
    // The instance colour that multiplies a standard material's albedo as `display` would if it were
    // multiplied into the albedo colour. The lower detail levels make instance colours linear with a
    // cheaper curve than material colours get (`cheap_curve`): that curve is undone here.
    static Color tint(const Color& display, bool cheap_curve);
};

// The draws of one frame, filled by visual nodes and consumed by the renderer.
// Where an opaque draw goes in the colour pass: hidden pixels mostly fail the depth test before they
// are shaded, without a change of program and state between every two draws (each costs the driver on
// the calling thread). Distance bands that double in depth (1, 3, 7, 15 m ...) go nearest first; a
// band's materials keep their order, and each material's draws in it go nearest first. The distance
// is to a draw's centre, not its nearest point: the ground piece under the eye and a wide crown reach
// close, but what stands on them or in front of them covers most of their pixels.
struct DrawPlace {
    int band = 0;
    int group = 0;  // the material's place in the pass's material order
    float dist = 0.0f;
    static DrawPlace at(float dist, int group) { return {static_cast<int>(std::log2(1.0f + dist)), group, dist}; }
    bool operator<(const DrawPlace& o) const {
        if (band != o.band) return band < o.band;
        if (group != o.group) return group < o.group;
        return dist < o.dist;
    }
};

class DrawCollector {
public:
    struct Item {
        Mesh* mesh = nullptr;
        int surface = 0;
        Material* material = nullptr;
        MultiMesh* multimesh = nullptr;   // instances from the multimesh's own buffer
        uint32_t first_instance = 0;      // else a range of `instances`
        uint32_t instance_count = 1;
        Transform3D model;                // applied on top of the instances
        bool shadow = true;               // drawn into shadow maps
        bool main = true;                 // drawn in the colour passes
        float depth = 0.0f;               // view distance, for sorting
        bool batchable = false;           // one instance at an identity model: may merge with its kind
        AABB box;                         // world bounds of the node that made it
        uint64_t shape = 0;               // digest of what it draws into a shadow map
        bool still = false;               // its node has drawn the same shape for a while
    };

    Vec3 camera_position{0.0f};
    Basis camera_basis;
    bool shadow_pass_wanted = true;
    // The view's frustum while collecting (null: everything counts as in view).
    const gl::Frustum* view_frustum = nullptr;
    bool cheap_colour_curve = false;  // the shaders' lower detail levels: see GpuInstance::tint
    // Pixels a metre spans at a metre from the eye (0: no view, coarse meshes never chosen).
    float pixels_per_metre = 0.0f;
    // Stamped on every item added: the world bounds of the node being collected, and whether it is
    // in view (out of view it is drawn into shadow maps only).
    AABB node_box;
    bool node_in_view = true;
    // The world's occluder, ready for this view (null: none).
    ViewOccluder* occluder = nullptr;

    // A surface at world_xf; identical surface/material pairs are batched into one draw.
    void add_surface(Mesh* mesh, int surface, Material* mat, const Transform3D& world_xf, ShadowCasting cast,
                     const Color& color = Color(1, 1, 1, 1));
    // `count` instances of a multimesh drawn under world_xf.
    void add_multimesh(MultiMesh* mm, int surface, Material* mat, const Transform3D& world_xf, uint32_t count,
                       ShadowCasting cast, const Vec3& centre);
    // Instances made this frame (particles, labels), drawn under world_xf.
    void add_instances(Mesh* mesh, int surface, Material* mat, const Transform3D& world_xf,
                       const std::vector<GpuInstance>& inst, ShadowCasting cast, const Vec3& centre);

    std::vector<Item> items;
    std::vector<GpuInstance> instances;

    // Orders (key, index) pairs made in increasing index order as sorting the pairs would: by key, then
    // index. Draw keys take few distinct values, so a counting pass replaces the comparison sort.
    static void sort_keys(std::vector<std::pair<uint64_t, uint32_t>>& keys);

    void clear() {
        items.clear();
        instances.clear();
    }
};

}  // namespace eng
