/*
 * Times two pieces of visual preparation: merging a model's many mesh parts, and building the
 * procedural textures. build_model spreads a few shared meshes over grouping nodes; the merge
 * benchmark calls it anew for each pass with the clock paused, so that each merge gets an unmerged
 * model. The texture benchmark instead clears its cache with the clock running, so that each pass
 * builds again.
 */
#include <benchmark/benchmark.h>

#include <cmath>

#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/standard_material.h"
#include "engine/scene/node3d.h"
#include "engine/scene/scene_tree.h"
#include "game/visual/mesh_merge.h"
#include "game/visual/proc_tex.h"

namespace {

using namespace eng;

// A camp-sized model: 40 primitive parts under a few grouping nodes, in three materials.
void build_model(Node3D* root, const std::vector<MeshRef>& shapes) {
    Node3D* groups[4];
    for (int g = 0; g < 4; ++g) {
        groups[g] = root->add<Node3D>("group");
        groups[g]->set_position(Vec3(float(g) * 2.0f, 0.0f, 0.0f));
    }
    // Parts go round the groups in turn, ten to each. With the caller's four shapes both
    // remainders agree, so group 0 holds only boxes, group 1 cylinders, group 2 spheres and group
    // 3 prisms.
    for (int i = 0; i < 40; ++i) {
        auto* mi = groups[i % 4]->add<MeshInstance3D>("part");
        mi->mesh = shapes[size_t(i) % shapes.size()];
        Transform3D xf;
        // The scale stands on the right, so it applies before the rotation. Part 10 is turned by
        // (1.0, 3.7, 0) radians and enlarged 1.2 times; no two parts share a transform.
        xf.basis = Basis::from_euler(Vec3(0.1f * i, 0.37f * i, 0.0f)) * Basis::from_scale(Vec3(1.0f + 0.02f * i));
        xf.origin = Vec3(std::cos(i * 0.5f), 0.1f * i, std::sin(i * 0.5f));
        mi->set_transform(xf);
    }
}

// Merging a 40-part model (a camp or a ship stage) into one mesh per material.
void BM_MergeFortyParts(benchmark::State& st) {
    auto wood = StandardMaterial::create(Color(0.6f, 0.45f, 0.3f));
    auto stone = StandardMaterial::create(Color(0.5f, 0.5f, 0.52f));
    auto cloth = StandardMaterial::create(Color(0.8f, 0.75f, 0.6f));
    // Box and cylinder share the wood material, which gives 20 wood parts, 10 stone and 10 cloth.
    // The meshes are made once and shared by the models of all iterations.
    std::vector<MeshRef> shapes = {
        PrimitiveMesh::mesh(PrimitiveMesh::box(Vec3(1.0f, 0.2f, 0.3f)), wood),
        PrimitiveMesh::mesh(PrimitiveMesh::cylinder(0.1f, 0.12f, 1.5f, 10), wood),
        PrimitiveMesh::mesh(PrimitiveMesh::sphere(0.4f, 0.6f, 12, 6), stone),
        PrimitiveMesh::mesh(PrimitiveMesh::prism(Vec3(1.0f, 0.8f, 1.2f)), cloth),
    };
    SceneTree tree;
    size_t tris = 0;
    for (auto _ : st) {
        st.PauseTiming();
        auto* root = tree.get_root()->add<Node3D>("camp");
        build_model(root, shapes);
        st.ResumeTiming();
        MeshInstance3D* merged = game::MeshMerge::merge(root);
        benchmark::DoNotOptimize(merged);
        st.PauseTiming();
        // Read with the clock paused and while the model is still in the tree; the removal below
        // keeps models from piling up under the root.
        tris = merged->mesh->triangle_count();
        tree.get_root()->remove_child(root);
        st.ResumeTiming();
    }
    st.counters["triangles"] = double(tris);
}
BENCHMARK(BM_MergeFortyParts)->Unit(benchmark::kMicrosecond);

// Start-up: the fourteen textures of the seven material kinds, on one core.
void BM_ProcTexBuildAll(benchmark::State& st) {
    for (auto _ : st) {
        // Without this, only the first pass would start with no cached textures.
        game::ProcTex::clear_cache();
        game::ProcTex::build_all();
        benchmark::DoNotOptimize(game::ProcTex::cached_count());
    }
}
BENCHMARK(BM_ProcTexBuildAll)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
