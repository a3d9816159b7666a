#pragma once
// Turns a model assembled from many small meshes into one mesh with one surface per material, so that
// it costs a few draw calls. Bodies, lights, particles and other nodes with a job stay where they are.
#include <cstdint>
#include <vector>

#include "engine/render/mesh.h"
#include "engine/render/visual_instance3d.h"

namespace eng {
class Node3D;
class MeshInstance3D;
}  // namespace eng

namespace game {

class MeshMerge {
public:
    // Gathers every visible mesh under root, placed relative to root, frees the gathered mesh nodes and
    // the plain grouping nodes left empty, and adds the merged mesh as root's last child. Null (and no
    // change) when the subtree holds no mesh. Hidden parts stay as they are. Where parts have coarse
    // copies the merged mesh gets one too, of their coarse copies and the other parts as they are.
    static eng::MeshInstance3D* merge(eng::Node3D* root, eng::ShadowCasting cast_shadow = eng::ShadowCasting::ON);
    // One part of a model to be merged: the arrays as a mesh of that material, placed (Euler angles in
    // the engine's order) and scaled under root.
    static eng::MeshInstance3D* part(eng::Node3D* root, eng::SurfaceArrays arrays, eng::MaterialRef material, const eng::Vec3& at,
                                     const eng::Vec3& rot = eng::Vec3(0.0f), const eng::Vec3& scale = eng::Vec3(1.0f));

    // The arrays with only the triangles `keep(a, b, c)` accepts (by their vertex indices), their
    // vertices packed: the vertex stage is paid per vertex.
    template <class Keep>
    static eng::SurfaceArrays kept(const eng::SurfaceArrays& a, Keep keep) {
        eng::SurfaceArrays out;
        std::vector<uint32_t> at(a.positions.size(), UINT32_MAX);
        auto take = [&](uint32_t i) {
            if (at[i] == UINT32_MAX) {
                at[i] = static_cast<uint32_t>(out.positions.size());
                out.positions.push_back(a.positions[i]);
                if (!a.normals.empty()) out.normals.push_back(a.normals[i]);
                if (!a.uvs.empty()) out.uvs.push_back(a.uvs[i]);
                if (!a.uv2s.empty()) out.uv2s.push_back(a.uv2s[i]);
                if (!a.colors.empty()) out.colors.push_back(a.colors[i]);
                if (!a.custom.empty()) out.custom.push_back(a.custom[i]);
            }
            out.indices.push_back(at[i]);
        };
        const size_t n = a.index_count();
        for (size_t t = 0; t + 2 < n; t += 3) {
            uint32_t v[3];
            for (size_t k = 0; k < 3; ++k) v[k] = a.indices.empty() ? static_cast<uint32_t>(t + k) : a.indices[t + k];
            if (keep(v[0], v[1], v[2]))
                for (uint32_t i : v) take(i);
        }
        return out;
    }
    // Without the triangles two of whose corners coincide (the poles of spheres, the tips of cones):
    // they cover no pixel, but the vertex stage pays for them. Merged meshes come without them.
    static eng::SurfaceArrays without_degenerate(const eng::SurfaceArrays& a);
    // One vertex for the corners that agree within 10 um in everything but their uv (the seams and
    // poles of spheres, the shared corners of strips), indexed: for surfaces whose shader reads no uv,
    // the same triangles for fewer runs of the vertex stage.
    static eng::SurfaceArrays welded(const eng::SurfaceArrays& a);
};

}  // namespace game
