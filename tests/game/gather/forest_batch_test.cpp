#include "game/gather/forest_batch.h"

#include <gtest/gtest.h>

#include "engine/render/mesh_instance3d.h"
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
    static int chunk_with_mesh(const ForestBatch& b) {
        for (int i = 0; i < b.chunk_count(); ++i)
            if (b.chunk_mesh(i)) return i;
        return -1;
    }
};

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
    bool tints = false;
    for (int s = 0; s < m.get_surface_count(); ++s)
        if (m.surface_get_material(s) == eng::MaterialRef(ForestBatch::chunk_foliage())) {
            const auto& cu = m.surface_arrays(s).custom;
            ASSERT_FALSE(cu.empty());
            tints = cu.front().y > 0.0f && cu.front().z > cu.front().y;  // green
        }
    EXPECT_TRUE(tints);
    const int bark = m.surface_get_material(0) == ForestBatch::shaded(0) ? 0 : 1;
    ASSERT_EQ(m.surface_get_material(bark), ForestBatch::shaded(0));
    const auto& cols = m.surface_arrays(bark).colors;
    ASSERT_FALSE(cols.empty());
    EXPECT_NE(cols.front(), cols.back()) << "oak and pine bark keep their colours";

    batch->update_for(Vec3(100.0f, 1.7f, 100.0f), 1000.0f);
    EXPECT_FALSE(batch->chunk_near(c));
    EXPECT_TRUE(batch->chunk_mesh(c)->is_visible());
    EXPECT_FALSE(a->model()->is_visible());
    EXPECT_EQ(a->model()->cast_shadow, eng::ShadowCasting::OFF) << "its chunk casts the shadow";
    batch->update_for(Vec3(100.0f, 1.7f, 100.0f), 50.0f);
    EXPECT_FALSE(batch->chunk_mesh(c)->is_visible()) << "beyond the view distance";

    batch->update_for(Vec3(-138.0f, 1.7f, -139.0f), 1000.0f);
    EXPECT_TRUE(batch->chunk_near(c));
    EXPECT_FALSE(batch->chunk_mesh(c)->is_visible());
    EXPECT_TRUE(a->model()->is_visible());
    EXPECT_TRUE(b->model()->is_visible());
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
    const size_t before = batch->chunk_mesh(c)->mesh->triangle_count();
    const int rebuilds = batch->rebuilds();
    a->apply_hit(100.0, Vec3(-140.0f, 0.0f, -130.0f), Vec3(-140.0f, 1.0f, -140.0f), -1);
    EXPECT_TRUE(a->model()->is_visible());
    EXPECT_EQ(a->model()->cast_shadow, eng::ShadowCasting::ON);
    batch->update_for(far_eye, 1000.0f);
    EXPECT_EQ(batch->rebuilds(), rebuilds + 1);
    EXPECT_LT(batch->chunk_mesh(c)->mesh->triangle_count(), before);
}

}  // namespace
