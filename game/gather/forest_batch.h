#pragma once
// The island's standing trees and rocks, drawn far from the camera as one merged mesh per 30-m
// chunk (a few draws a chunk instead of a few a tree). Near the camera, and whenever one is not
// standing whole (hit and falling, a stump, growing back, broken, drowned), each draws itself.
// A chunk is re-merged when one of its members starts or stops standing.
#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"
#include "engine/render/shader_material.h"
#include "engine/scene/node3d.h"

namespace eng {
class MeshInstance3D;
class StandardMaterial;
}

namespace game {

class Rock3D;
class Tree3D;

class ForestBatch : public eng::Node3D {
public:
    static constexpr float CELL = 20.0f;  // chunk side, m
    static constexpr float NEAR = 16.0f;  // m from the camera to a chunk within which its members draw themselves
    static constexpr float DISTANT = 32.0f;  // m from the camera past which lean chunks draw their distant mesh

    ForestBatch() : eng::Node3D("ForestBatch") {}

    // Sorts every tree and rock into its chunk and merges the chunks (the first frame does it
    // when it has not been done, after the build's clearings are gone).
    void build();
    bool is_built() const { return _built; }
    // Chooses near and far chunks for a camera at `eye`, within the view distance `far`.
    void update_for(const eng::Vec3& eye, float far, float shadow_far = 1e9f);

    int chunk_count() const { return static_cast<int>(_chunks.size()); }
    const eng::MeshInstance3D* chunk_mesh(int i) const { return _chunks[static_cast<size_t>(i)].mesh; }
    // The lean chunks' coarser mesh for far off (null when not lean or empty).
    const eng::MeshInstance3D* chunk_distant(int i) const { return _chunks[static_cast<size_t>(i)].distant; }
    bool chunk_near(int i) const { return _chunks[static_cast<size_t>(i)].near; }
    int rebuilds() const { return _rebuilds; }
    // Lean far chunks (the lower presets): coarser crowns without their hidden faces. A change
    // merges every chunk anew.
    void set_lean(bool lean);
    bool is_lean() const { return _lean; }
    // The one foliage material of every chunk: tints come from the vertices.
    static eng::ShaderMaterialRef chunk_foliage();
    static eng::MaterialRef shadow_caster();
    // 0 bark, 1 stone: the shade families that share a chunk material; -1 for others.
    static int shade_of(const eng::StandardMaterial& m);
    static eng::MaterialRef shaded(int shade);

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
    // Without the zero-area triangles at the poles of spheres and the tips of cones: the same pixels.
    static eng::SurfaceArrays without_slivers(const eng::SurfaceArrays& a);

    void _process(double delta) override;

private:
    struct Chunk {
        eng::Vec3 lo{0.0f}, hi{0.0f};
        std::vector<eng::Handle<Tree3D>> trees;
        std::vector<eng::Handle<Rock3D>> rocks;
        eng::MeshInstance3D* mesh = nullptr;
        eng::MeshInstance3D* shadow = nullptr;  // depth only
        eng::MeshInstance3D* distant = nullptr;
        bool near = true;
        bool dirty = true;
    };
    void _merge(Chunk& c);
    void _set_near(Chunk& c, bool near);

    std::vector<Chunk> _chunks;
    bool _built = false;
    bool _lean = false;
    int _rebuilds = 0;
};

}  // namespace game
