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
#include "game/visual/mesh_merge.h"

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
    static constexpr float FARTHEST = 60.0f;  // m past which they draw their farthest mesh
    // The medium preset draws 40 m farther than low: its farthest meshes start sooner to pay for that.
    static constexpr float MEDIUM_FARTHEST = 45.0f;
    // Lean chunks a side of a block whose farthest meshes draw as one while all of them would draw.
    static constexpr int BLOCK = 2;

    ForestBatch() : eng::Node3D("ForestBatch") {}

    // Sorts every tree and rock into its chunk and merges the chunks (the first frame does it
    // when it has not been done, after the build's clearings are gone).
    void build();
    bool is_built() const { return _built; }
    // The same over several calls (a build spread over frames): sorting, then a part of the chunks a
    // call; true once every chunk is merged. With `in_parts` set its own frames wait for that.
    static constexpr size_t MERGE_PARTS = 4;
    bool build_part();
    bool in_parts = false;
    // Chooses near and far chunks for a camera at `eye`, within the view distance `far`.
    void update_for(const eng::Vec3& eye, float far, float shadow_far = 1e9f);

    int chunk_count() const { return static_cast<int>(_chunks.size()); }
    const eng::MeshInstance3D* chunk_mesh(int i) const { return _chunks[static_cast<size_t>(i)].mesh; }
    // The lean chunks' coarser mesh for far off (null when not lean or empty).
    const eng::MeshInstance3D* chunk_distant(int i) const { return _chunks[static_cast<size_t>(i)].distant; }
    // And coarser still for the farthest (null when not lean or empty).
    const eng::MeshInstance3D* chunk_farthest(int i) const { return _chunks[static_cast<size_t>(i)].farthest; }
    // The shadow casters: as drawn near the camera, and coarser for lean chunks past it (null when none).
    const eng::MeshInstance3D* chunk_shadow(int i, bool far) const {
        const Chunk& c = _chunks[static_cast<size_t>(i)];
        return far ? c.shadow_far : c.shadow;
    }
    bool chunk_near(int i) const { return _chunks[static_cast<size_t>(i)].near; }
    // A block's farthest meshes as one (null when fewer than two of its chunks have one, or not lean).
    int block_count() const { return static_cast<int>(_blocks.size()); }
    eng::MeshInstance3D* block_mesh(int b) const { return _blocks[static_cast<size_t>(b)].whole; }
    // A material as it draws in a block: object-space mapping keeps each chunk's own coordinates.
    // Null when a block cannot draw it exactly as its chunk does.
    static eng::MaterialRef in_block(const eng::MaterialRef& m);
    // The trees sorted into a chunk (a freed one reads null).
    const std::vector<eng::Handle<Tree3D>>& chunk_trees(int i) const { return _chunks[static_cast<size_t>(i)].trees; }
    int rebuilds() const { return _rebuilds; }
    // Lean far chunks (the lower presets): coarser crowns without their hidden faces, and lean
    // models for the trees of near chunks. A change merges every chunk anew.
    void set_lean(bool lean);
    bool is_lean() const { return _lean; }
    void set_farthest_from(float d) { _farthest = d; }
    float farthest_from() const { return _farthest; }
    // The one foliage material of every chunk: tints come from the vertices.
    static eng::ShaderMaterialRef chunk_foliage();
    static eng::MaterialRef shadow_caster();
    // 0 bark, 1 stone: the shade families that share a chunk material; -1 for others.
    static int shade_of(const eng::StandardMaterial& m);
    static eng::MaterialRef shaded(int shade);

    // Without the zero-area triangles at the poles of spheres and the tips of cones: the same pixels.
    static eng::SurfaceArrays without_slivers(const eng::SurfaceArrays& a);
    // A closed model seen from afar: a sphere of `radial` × `rings` whose vertices lie on the model's
    // outermost surface along their directions from its middle (the sides a little beyond), with the
    // normals found there.
    static eng::SurfaceArrays wrapped(const eng::SurfaceArrays& a, int radial, int rings);

    void _process(double delta) override;

private:
    struct Chunk {
        eng::Vec3 lo{0.0f}, hi{0.0f};
        std::vector<eng::Handle<Tree3D>> trees;
        std::vector<eng::Handle<Rock3D>> rocks;
        eng::MeshInstance3D* mesh = nullptr;
        eng::MeshInstance3D* shadow = nullptr;  // depth only
        eng::MeshInstance3D* shadow_far = nullptr;  // lean: the farthest mesh's, cast past the near chunks
        eng::MeshInstance3D* distant = nullptr;
        eng::MeshInstance3D* farthest = nullptr;
        bool near = false;  // far until a camera comes near: no tree makes its own mesh before
        bool dirty = true;
    };
    struct Block {
        eng::MeshInstance3D* whole = nullptr;
        bool dirty = true;
    };
    void _sort();
    void _merge(Chunk& c);
    void _merge_block(size_t b);
    size_t _block_of(size_t chunk) const;
    void _set_near(Chunk& c, bool near);

    std::vector<Chunk> _chunks;
    std::vector<Block> _blocks;
    bool _built = false;
    bool _sorted = false;
    size_t _merged = 0;  // chunks merged by build_part so far
    bool _lean = false;
    float _farthest = FARTHEST;
    int _rebuilds = 0;
};

}  // namespace game
