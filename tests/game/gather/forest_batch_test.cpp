/*
 * Small stands of trees are merged into chunk meshes, and an eye is moved about by hand to see
 * which mesh is drawn at each distance. The trees must stand in the world before build() or
 * build_part() sorts them into chunks; update_for() then chooses between the trees' own models and
 * the chunk's meshes and shadows. A tree and its chunk share the drawing, so when one takes over
 * the other has to hide. Triangle counts, bounds and visibility serve as the evidence. The last
 * test needs no world and wraps two overlapping spheres in one coarse blob.
 */
#include "game/gather/forest_batch.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_mesh.h"
#include "game/gather/gather_fixture.h"
#include "game/gather/rock3d.h"
#include "game/gather/tree3d.h"

using eng::Vec3;
using game::ForestBatch;
using game::Tree3D;

namespace {

class BatchTest : public gather_test::GatherFixture {
public:
    Tree3D* tree_at(const Vec3& p, Tree3D::Kind k = Tree3D::OAK) {
        eng::Rng rng(static_cast<uint64_t>(p.x * 10.0f + 1000.0f));
        auto* t = world->add<Tree3D>();
        t->setup(k, rng);
        t->set_position(p);
        return t;
    }
    // Gives the first chunk that has a merged mesh, or -1 when none has. Tests that go on with
    // this one index rely on their trees standing close enough together to share a chunk.
    static int chunk_with_mesh(const ForestBatch& b) {
        for (int i = 0; i < b.chunk_count(); ++i)
            if (b.chunk_mesh(i)) return i;
        return -1;
    }
};

// Merged a part a call, the chunks come out as merged at once; its frames wait while it is in parts.
TEST_F(BatchTest, MergedInPartsAsAtOnce) {
    // The trees run from x = -140 to 113 with z between -140 and -72, oak and pine in turn, so
    // they fall into several chunks and the merging has more than one part to do.
    for (int i = 0; i < 12; ++i)
        tree_at(Vec3(-140.0f + 23.0f * static_cast<float>(i), 0.0f, -140.0f + 17.0f * static_cast<float>(i % 5)),
                i % 2 ? Tree3D::PINE : Tree3D::OAK);
    auto* whole = world->add<ForestBatch>();
    whole->build();
    auto* parts = world->add<ForestBatch>();
    // Set before the first frame is stepped; otherwise the batch's own frame could go on with the
    // build that this test wants to drive itself.
    parts->in_parts = true;
    ASSERT_FALSE(parts->build_part());  // sorted, nothing merged yet
    run(1.0 / 60.0);
    EXPECT_FALSE(parts->is_built()) << "its own frame waits for its owner";
    // Starts at 1 for the sorting call above, and each unfinished call adds one. The loop's limit
    // of 20 makes a build that never ends fail at is_built() below instead of hanging the test.
    int calls = 1;
    while (calls < 20 && !parts->build_part()) ++calls;
    EXPECT_GT(calls, 2) << "merged over several calls";
    ASSERT_TRUE(parts->is_built());
    ASSERT_EQ(parts->chunk_count(), whole->chunk_count());
    int merged = 0;
    for (int c = 0; c < whole->chunk_count(); ++c) {
        // Both batches must agree on which chunks hold a mesh before the triangle counts are
        // compared, since a chunk without trees has a null one.
        ASSERT_EQ(parts->chunk_mesh(c) != nullptr, whole->chunk_mesh(c) != nullptr) << c;
        if (!whole->chunk_mesh(c)) continue;
        ++merged;
        EXPECT_EQ(parts->chunk_mesh(c)->mesh->triangle_count(), whole->chunk_mesh(c)->mesh->triangle_count()) << c;
    }
    EXPECT_GT(merged, 3);
}

// Far away a chunk draws its standing trees in one mesh; near, each tree draws itself.
TEST_F(BatchTest, FarChunksDrawTheirTreesNearOnesLetThemDrawThemselves) {
    Tree3D* a = tree_at(Vec3(-140.0f, 0.0f, -140.0f));
    Tree3D* b = tree_at(Vec3(-135.0f, 0.0f, -138.0f), Tree3D::PINE);
    auto* batch = world->add<ForestBatch>();
    batch->build();
    const int c = chunk_with_mesh(*batch);
    ASSERT_GE(c, 0);
    const eng::Mesh& m = *batch->chunk_mesh(c)->mesh;
    // One bark surface for both barks, their shades in the vertices; one leaf surface, tints kept.
    EXPECT_EQ(m.get_surface_count(), 2);
    // All leaves share one material, so a tree's tint has to travel with the vertices. The surface
    // is looked up by its material, and the flag stays false if no leaf surface is found.
    bool tints = false;
    for (int s = 0; s < m.get_surface_count(); ++s)
        if (m.surface_get_material(s) == eng::MaterialRef(ForestBatch::chunk_foliage())) {
            const auto& cu = m.surface_arrays(s).custom;
            ASSERT_FALSE(cu.empty());
            tints = cu.front().y > 0.0f && cu.front().z > cu.front().y;  // green
        }
    EXPECT_TRUE(tints);
    // With two surfaces, bark must be the second if it is not the first; the next line confirms it
    // before the colours are read.
    const int bark = m.surface_get_material(0) == ForestBatch::shaded(0) ? 0 : 1;
    ASSERT_EQ(m.surface_get_material(bark), ForestBatch::shaded(0));
    const auto& cols = m.surface_arrays(bark).colors;
    ASSERT_FALSE(cols.empty());
    EXPECT_NE(cols.front(), cols.back()) << "oak and pine bark keep their colours";

    // The eye is 240 m from the trees on each axis, about 339 m in all: inside a view distance of
    // 1000 m, but outside the 50 m tried further down.
    batch->update_for(Vec3(100.0f, 1.7f, 100.0f), 1000.0f);
    EXPECT_FALSE(batch->chunk_near(c));
    EXPECT_TRUE(batch->chunk_mesh(c)->is_visible());
    EXPECT_FALSE(a->model()->is_visible());
    EXPECT_EQ(a->model()->mesh, nullptr) << "nor holds a mesh of its own";
    EXPECT_EQ(a->model()->cast_shadow, eng::ShadowCasting::OFF) << "its chunk casts the shadow";
    batch->update_for(Vec3(100.0f, 1.7f, 100.0f), 50.0f);
    EXPECT_FALSE(batch->chunk_mesh(c)->is_visible()) << "beyond the view distance";

    // Standing among the trees turns everything round: the chunk mesh hides, and both trees must
    // get back the meshes they gave up while far.
    batch->update_for(Vec3(-138.0f, 1.7f, -139.0f), 1000.0f);
    EXPECT_TRUE(batch->chunk_near(c));
    EXPECT_FALSE(batch->chunk_mesh(c)->is_visible());
    EXPECT_TRUE(a->model()->is_visible() && a->model()->mesh);
    EXPECT_TRUE(b->model()->is_visible() && b->model()->mesh);
}

// A tree that falls far away leaves its chunk and draws itself with its shadow.
TEST_F(BatchTest, AFallingTreeLeavesItsChunk) {
    Tree3D* a = tree_at(Vec3(-140.0f, 0.0f, -140.0f));
    tree_at(Vec3(-135.0f, 0.0f, -138.0f));
    auto* batch = world->add<ForestBatch>();
    batch->build();
    const Vec3 far_eye(100.0f, 1.7f, 100.0f);
    batch->update_for(far_eye, 1000.0f);
    const int c = chunk_with_mesh(*batch);
    // Kept as a plain number, because the chunk's mesh changes once the tree has left it.
    const size_t before = batch->chunk_mesh(c)->mesh->triangle_count();
    const int rebuilds = batch->rebuilds();
    a->apply_hit(100.0, Vec3(-140.0f, 0.0f, -130.0f), Vec3(-140.0f, 1.0f, -140.0f), -1);
    // Checked before the next update_for(): the hit alone must give the tree its mesh and shadow
    // back, although the eye is still far away.
    EXPECT_TRUE(a->model()->is_visible() && a->model()->mesh);
    EXPECT_EQ(a->model()->cast_shadow, eng::ShadowCasting::ON);
    batch->update_for(far_eye, 1000.0f);
    // One fallen tree costs exactly one rebuild, and the smaller mesh shows that the other tree
    // stayed in it.
    EXPECT_EQ(batch->rebuilds(), rebuilds + 1);
    EXPECT_LT(batch->chunk_mesh(c)->mesh->triangle_count(), before);
}

// The lower presets' lean chunks: far fewer triangles, yet every tree and its crown's extent kept,
// near the camera a lean mesh and past DISTANT a coarser one; back to full when no longer lean.
TEST_F(BatchTest, LeanChunksKeepEveryTreeWithFewerTriangles) {
    const Tree3D::Kind kinds[] = {Tree3D::OAK, Tree3D::PINE, Tree3D::PALM, Tree3D::SNAG, Tree3D::OAK, Tree3D::PALM};
    std::vector<Vec3> at;
    std::vector<Tree3D*> trees;
    for (int i = 0; i < 6; ++i) {
        // Two rows of three: x is -146, -140 or -134, and z is -146 for the first row and -138 for
        // the second. Tree 4, for example, stands at (-140, -138).
        at.emplace_back(-146.0f + 6.0f * static_cast<float>(i % 3), 0.0f, -146.0f + 8.0f * static_cast<float>(i / 3));
        trees.push_back(tree_at(at.back(), kinds[i]));
    }
    run(1.0 / 60.0);  // no forest yet: each draws itself
    std::vector<size_t> model_tris;
    std::vector<eng::AABB> model_box;
    // Full-detail sizes have to be noted before the batch exists, because it takes the meshes away
    // from trees that are far off.
    for (const Tree3D* t : trees) {
        model_tris.push_back(t->model()->mesh->triangle_count());
        model_box.push_back(t->model()->mesh->get_aabb());
    }
    auto* batch = world->add<ForestBatch>();
    batch->build();
    const int c = chunk_with_mesh(*batch);
    ASSERT_GE(c, 0);
    EXPECT_EQ(batch->chunk_distant(c), nullptr);
    // Returns a pointer into the mesh's own arrays, or null when the mesh has no leaf surface.
    auto leaves = [](const eng::MeshInstance3D* mi) -> const eng::SurfaceArrays* {
        for (int s = 0; s < mi->mesh->get_surface_count(); ++s)
            if (mi->mesh->surface_get_material(s) == eng::MaterialRef(ForestBatch::chunk_foliage())) return &mi->mesh->surface_arrays(s);
        return nullptr;
    };
    auto tris = [](const eng::MeshInstance3D* mi) { return mi->mesh->triangle_count(); };
    // Copied by value, since the pointer from leaves() would not outlast the full mesh that lean
    // mode replaces.
    const eng::SurfaceArrays full = *leaves(batch->chunk_mesh(c));
    const size_t full_tris = tris(batch->chunk_mesh(c));

    batch->set_lean(true);
    batch->update_for(Vec3(-140.0f, 1.7f, -100.0f), 1000.0f);  // the chunk 30 m away
    EXPECT_EQ(trees[0]->model()->mesh, nullptr) << "far off its chunk draws it";
    batch->update_for(Vec3(-140.0f, 1.7f, -128.0f), 1000.0f);  // near
    // Each tree's own model too: fewer faces in its crown, as wide and tall, its surfaces kept.
    for (size_t i = 0; i < trees.size(); ++i) {
        const eng::Mesh& m = *trees[i]->model()->mesh;
        EXPECT_TRUE(trees[i]->is_lean());
        // Oak and palm must lose more than a fifth of their triangles. Pine and snag only have to
        // gain none.
        if (kinds[i] == Tree3D::OAK || kinds[i] == Tree3D::PALM)
            EXPECT_LT(m.triangle_count() * 10, model_tris[i] * 8) << "tree " << i;
        else
            EXPECT_LE(m.triangle_count(), model_tris[i]) << "tree " << i;
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(m.get_aabb().position[k], model_box[i].position[k], 0.15f) << "tree " << i;
            EXPECT_NEAR(m.get_aabb().end()[k], model_box[i].end()[k], 0.15f) << "tree " << i;
        }
    }
    // The first row, 18 m off, past the near reach: drawn as its chunk would draw it there, until nearer.
    for (size_t i = 0; i < trees.size(); ++i) EXPECT_EQ(trees[i]->is_far_off(), i < 3) << "tree " << i;
    const size_t far_off = trees[0]->model()->mesh->triangle_count();
    // Eight metres further on, the first row is also 10 m away and gets its nearer mesh, of which
    // the far-off one had less than 80 % of the triangles.
    batch->update_for(Vec3(-140.0f, 1.7f, -136.0f), 1000.0f);
    EXPECT_FALSE(trees[0]->is_far_off());
    EXPECT_LT(far_off * 10, trees[0]->model()->mesh->triangle_count() * 8);
    batch->update_for(Vec3(-140.0f, 1.7f, -100.0f), 1000.0f);
    // The coarser mesh is already built at 30 m but stays hidden, as the lean one still serves at
    // that distance.
    ASSERT_NE(batch->chunk_distant(c), nullptr);
    EXPECT_TRUE(batch->chunk_mesh(c)->is_visible());
    EXPECT_FALSE(batch->chunk_distant(c)->is_visible());
    const eng::AABB box = full.aabb();
    EXPECT_LE(tris(batch->chunk_mesh(c)) * 4, full_tris * 3) << "at most 75 % of the full chunk's triangles";
    EXPECT_LE(tris(batch->chunk_distant(c)) * 2, full_tris) << "at most half far off";
    ASSERT_NE(batch->chunk_farthest(c), nullptr);
    EXPECT_LE(tris(batch->chunk_farthest(c)) * 4, full_tris) << "at most a quarter farthest off";
    for (const eng::MeshInstance3D* mi : {batch->chunk_mesh(c), batch->chunk_distant(c), batch->chunk_farthest(c)}) {
        const eng::SurfaceArrays* lean = leaves(mi);
        ASSERT_NE(lean, nullptr);
        // The crowns reach as far as before, and every tree but the bare snag keeps leaves over its foot.
        const eng::AABB lb = lean->aabb();
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(lb.position[k], box.position[k], 0.35f);
            EXPECT_NEAR(lb.end()[k], box.end()[k], 0.35f);
        }
        // Chunk vertices are relative to the mesh's node, so its position is added before they are
        // compared with the trees' places in the world. Height is left out: a leaf within 2.5 m of
        // the foot on the ground plane counts as that tree's.
        const Vec3 origin = mi->get_position();
        for (int i = 0; i < 6; ++i) {
            if (kinds[i] == Tree3D::SNAG) continue;
            bool found = false;
            for (const Vec3& p : lean->positions) found |= glm::length(Vec3(p.x + origin.x - at[i].x, 0.0f, p.z + origin.z - at[i].z)) < 2.5f;
            EXPECT_TRUE(found) << "tree " << i;
        }
    }
    // Past the near chunks a coarser shadow, from every tree but the bare snag.
    ASSERT_NE(batch->chunk_shadow(c, true), nullptr);
    EXPECT_TRUE(batch->chunk_shadow(c, true)->is_visible());
    EXPECT_FALSE(batch->chunk_shadow(c, false)->is_visible());
    EXPECT_LT(batch->chunk_shadow(c, true)->mesh->triangle_count(), batch->chunk_shadow(c, false)->mesh->triangle_count());
    {
        // Only positions are needed to show that a tree casts: some shadow vertex must lie within
        // 2.5 m of its foot, measured flat as for the leaves.
        const eng::SurfaceArrays& sa = batch->chunk_shadow(c, true)->mesh->surface_arrays(0);
        const Vec3 origin = batch->chunk_shadow(c, true)->get_position();
        for (int i = 0; i < 6; ++i) {
            bool found = false;
            for (const Vec3& p : sa.positions) found |= glm::length(Vec3(p.x + origin.x - at[i].x, 0.0f, p.z + origin.z - at[i].z)) < 2.5f;
            EXPECT_TRUE(found || kinds[i] == Tree3D::SNAG) << "tree " << i << " casts";
        }
    }
    // The chunk is 70 m away and the third argument ends the shadows at 45 m, so the coarse shadow
    // goes although the view still reaches 1000 m.
    batch->update_for(Vec3(-140.0f, 1.7f, -60.0f), 1000.0f, 45.0f);
    EXPECT_FALSE(batch->chunk_shadow(c, true)->is_visible()) << "beyond the sun's shadows";
    batch->update_for(Vec3(-140.0f, 1.7f, -128.0f), 1000.0f);  // in the chunk
    EXPECT_FALSE(batch->chunk_shadow(c, true)->is_visible());
    EXPECT_TRUE(batch->chunk_shadow(c, false)->is_visible()) << "near, the shadow as drawn";
    batch->update_for(Vec3(-140.0f, 1.7f, -80.0f), 1000.0f);  // 50 m away
    EXPECT_FALSE(batch->chunk_mesh(c)->is_visible());
    EXPECT_TRUE(batch->chunk_distant(c)->is_visible());
    EXPECT_FALSE(batch->chunk_farthest(c)->is_visible());
    batch->update_for(Vec3(-140.0f, 1.7f, -40.0f), 1000.0f);  // 86 m away
    EXPECT_FALSE(batch->chunk_distant(c)->is_visible());
    EXPECT_TRUE(batch->chunk_farthest(c)->is_visible());

    // Walking away at either preset's switch, a chunk shows one mesh at every step, never two nor none,
    // the lean mesh up to DISTANT and the farthest past the switch.
    for (float from : {ForestBatch::FARTHEST, ForestBatch::MEDIUM_FARTHEST}) {
        batch->set_farthest_from(from);
        // Quarter-metre steps from 20 to 80 m carry the eye across the switches, where a gap or an
        // overlap between two meshes would show.
        for (float d = 20.0f; d < 80.0f; d += 0.25f) {
            batch->update_for(Vec3(-140.0f, 1.7f, -130.0f + d), 1000.0f);  // d from the chunk
            const bool shown[3] = {batch->chunk_mesh(c)->is_visible(), batch->chunk_distant(c)->is_visible(),
                                   batch->chunk_farthest(c)->is_visible()};
            // The flags add up as integers, so a sum of 0 means a hole in the forest and 2 or 3 a
            // chunk drawn more than once.
            EXPECT_EQ(shown[0] + shown[1] + shown[2], 1) << from << " " << d;
            // Reads as an implication: nearer than DISTANT the lean mesh must be the one shown.
            // The next line does the same past the farthest switch. Between the two, only the sum
            // above is checked.
            EXPECT_TRUE(d >= ForestBatch::DISTANT || shown[0]) << from << " " << d;
            EXPECT_TRUE(d <= from || shown[2]) << from << " " << d;
        }
    }
    batch->set_farthest_from(ForestBatch::FARTHEST);

    batch->set_lean(false);
    batch->update_for(Vec3(-140.0f, 1.7f, -40.0f), 1000.0f);
    // Leaving lean mode drops both coarser meshes, so callers must expect null from these two
    // here, just as before lean mode was set.
    EXPECT_EQ(batch->chunk_distant(c), nullptr);
    EXPECT_EQ(batch->chunk_farthest(c), nullptr);
    EXPECT_EQ(tris(batch->chunk_mesh(c)), full_tris);
    EXPECT_TRUE(batch->chunk_mesh(c)->is_visible());
    // The eye has to come near again first, since far-off trees hold no mesh to count.
    batch->update_for(Vec3(-140.0f, 1.7f, -128.0f), 1000.0f);
    for (size_t i = 0; i < trees.size(); ++i) EXPECT_EQ(trees[i]->model()->mesh->triangle_count(), model_tris[i]) << "full again";
}

// A far rock's blob lies on its boulders' outer surface: their bounds kept, nothing inside them.
TEST(ForestWrap, WrappedBlobLiesOnTheOuterSurface) {
    eng::SurfaceArrays two = eng::PrimitiveMesh::sphere(1.0f, 2.0f, 24, 12);
    const size_t n = two.positions.size();
    eng::SurfaceArrays second = two;
    // The centres are about 1.24 apart and each radius is 1, so the spheres overlap and part of
    // each surface lies inside the other. Those are the parts the blob must not follow.
    for (Vec3& p : second.positions) p += Vec3(1.2f, 0.3f, 0.0f);
    two.positions.insert(two.positions.end(), second.positions.begin(), second.positions.end());
    two.normals.insert(two.normals.end(), second.normals.begin(), second.normals.end());
    two.uvs.insert(two.uvs.end(), second.uvs.begin(), second.uvs.end());
    // The second sphere's vertices start at n, so its indices are shifted by n. The end m is fixed
    // before the loop, as the list grows while it is read.
    for (size_t i = 0, m = two.indices.size(); i < m; ++i) two.indices.push_back(two.indices[i] + static_cast<uint32_t>(n));
    const eng::SurfaceArrays w = ForestBatch::wrapped(two, 6, 4);
    // Six sides by four rows make 24 quads or 48 triangles. The top and bottom rows meet at a pole
    // and need one triangle a side instead of two, which takes off 12 and leaves 36.
    EXPECT_EQ(w.triangle_count(), 36u) << "no pole slivers";
    const eng::AABB a = two.aabb(), b = w.aabb();
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(b.position[k], a.position[k], 0.25f);
        EXPECT_NEAR(b.end()[k], a.end()[k], 0.25f);
    }
    for (size_t i = 0; i < w.positions.size(); ++i) {
        const Vec3& p = w.positions[i];
        // Measured to the nearer of the two centres, so a point buried in either sphere would come
        // out below 1 and fail.
        const float d = std::min(glm::length(p), glm::length(p - Vec3(1.2f, 0.3f, 0.0f)));
        EXPECT_GT(d, 0.99f) << "outside the boulders";
        EXPECT_LT(d, 1.12f) << "on their surface, its sides a little beyond";
        EXPECT_GT(glm::dot(w.normals[i], p - a.center()), 0.0f) << "its normal points out";
    }
}

}  // namespace
