/*
 * Checks a culler that remembers earlier walks against one that remembers nothing. Two identical
 * scenes go through the same list of changes in the same order; after each change both are
 * collected from five eyes, one by the long-lived culler and one by a new culler each time. Draw
 * items, instance data and counts must then match exactly, including their order. Both scenes draw
 * from one shared stock of meshes and materials, so items can be compared by pointer, and the
 * stock has to outlive them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/culler.h"
#include "engine/render/draw_collector.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/multi_mesh_instance3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/standard_material.h"
#include "engine/render/view_occluder.h"
#include "engine/render/world3d.h"
#include "engine/scene/scene_tree.h"

using namespace eng;

namespace {

// Hides what lies wholly below the ground's plane.
struct BelowGround : ViewOccluder {
    // Nothing to prepare: the plane is the same for every eye.
    void begin_view(const Vec3&) override {}
    // Tests the top of the box, so a box that only dips below y -2 is not hidden.
    bool hides(const AABB& b) override { return b.end().y < -2.0f; }
};

// What both copies of the scene draw with (shared, so their items compare by pointer).
struct Stock {
    MeshRef box = PrimitiveMesh::mesh(PrimitiveMesh::box(Vec3(1.0f, 2.0f, 1.0f)));
    MeshRef ball = PrimitiveMesh::mesh(PrimitiveMesh::sphere(1.0f, 2.0f, 12, 6));
    MeshRef tall = PrimitiveMesh::mesh(PrimitiveMesh::box(Vec3(0.5f, 6.0f, 0.5f)));
    MultiMeshRef pebbles = MultiMesh::create();
    std::shared_ptr<StandardMaterial> mats[3] = {std::make_shared<StandardMaterial>(), std::make_shared<StandardMaterial>(),
                                                 std::make_shared<StandardMaterial>()};
    Stock() {
        // The ball is declared above the pebbles and so already exists here. The count is set
        // before the transforms, which are addressed by index 0 to 4.
        pebbles->mesh = ball;
        pebbles->set_instance_count(5);
        for (int i = 0; i < 5; ++i) pebbles->set_instance_transform(i, Transform3D(Basis(), Vec3(float(i) * 2.0f, 0.0f, 0.0f)));
        mats[1]->albedo_color = Color(0.2f, 0.6f, 0.3f);
        // One transparent material, so the lists hold opaque and transparent items alike.
        mats[2]->transparency = Transparency::ALPHA;
    }
};

// One copy of a small world: chunks of parts, a range group, things under the ground, a multimesh.
struct Scene {
    SceneTree tree;
    BelowGround ground;
    std::vector<Node3D*> chunks;
    // Lists of plain pointers; the tree owns the nodes. A freed part keeps its entry, so the
    // positions of the others hold, but that entry must not be used again by a later change.
    std::vector<MeshInstance3D*> parts;
    std::vector<MeshInstance3D*> members;
    MeshInstance3D* whole = nullptr;

    // Everything about a part follows from k, which makes both scenes alike. The different
    // divisors mix the features: k 5 is a tall box with the transparent material at (-0.5, 1, -2),
    // casts no shadow and starts to show at 12 m, but is not occludable.
    MeshInstance3D* part(Node* under, const Stock& s, int k) {
        auto* m = under->add<MeshInstance3D>();
        m->mesh = k % 3 == 0 ? s.box : k % 3 == 1 ? s.ball : s.tall;
        m->material_override = s.mats[k % 3];
        m->set_position(Vec3(float(k % 4) * 1.5f - 2.0f, float(k % 3) - 1.0f, float(k % 5) - 2.0f));
        if (k % 4 == 1) m->cast_shadow = ShadowCasting::OFF;
        if (k % 7 == 3) m->set_visibility_range_end(30.0f, 2.0f);
        if (k % 9 == 5) m->visibility_range_begin = 12.0f;
        if (k % 6 == 2) m->occludable = true;
        parts.push_back(m);
        return m;
    }

    explicit Scene(const Stock& s) {
        World3D::for_tree(&tree)->occluder = &ground;
        Node* root = tree.get_root();
        int k = 0;
        for (int c = 0; c < 8; ++c) {
            auto* chunk = root->add<Node3D>();
            // Two rows of four chunks, with chunk 5 sunk to y -12. Its part 26 is marked
            // occludable and spans y -14 to -8, wholly under the plane of BelowGround. Chunk c
            // holds parts 5c to 5c + 4, which tells where the indices used by the changes lie.
            chunk->set_position(Vec3(float(c % 4) * 14.0f - 21.0f, c == 5 ? -12.0f : 0.0f, float(c / 4) * 18.0f - 9.0f));
            chunks.push_back(chunk);
            for (int i = 0; i < 5; ++i) part(chunk, s, k++);
        }
        // Hidden from the start, so that a later change can show it for the first time.
        chunks[3]->hide();
        parts[7]->hide();
        // Through a node that is not in 3D space: its parts keep to themselves, but hide with the chunk.
        auto* plain = chunks[6]->add<Node>();
        for (int i = 0; i < 2; ++i) part(plain, s, k++);
        auto* mm = chunks[2]->add<MultiMeshInstance3D>();
        mm->multimesh = s.pebbles;
        mm->material_override = s.mats[1];
        // Four parts and the one mesh that stands for them past 10 m.
        auto* block = root->add<Node3D>();
        block->set_position(Vec3(30.0f, 0.0f, 30.0f));
        chunks.push_back(block);
        std::vector<VisualInstance3D*> group;
        for (int i = 0; i < 4; ++i) {
            MeshInstance3D* m = part(block, s, 3 * i);
            m->visibility_range_begin = 10.0f;
            // Clears the 30 m end that part() gives to k 3, so all four members have the same
            // range.
            m->set_visibility_range_end(0.0f);
            members.push_back(m);
            group.push_back(m);
        }
        whole = part(block, s, 1);
        whole->set_visibility_range_end(0.0f);
        whole->visibility_range_begin = 0.0f;
        VisualInstance3D::group_ranges(group, whole);
    }
    // Members are destroyed in reverse order, so the ground goes before the tree. Without this the
    // tree's world would still point at it while being torn down.
    ~Scene() { World3D::for_tree(&tree)->occluder = nullptr; }
    World3D& world() { return *World3D::for_tree(&tree); }
};

void expect_same(const DrawCollector& a, const DrawCollector& b, const std::string& at) {
    // The sizes must match before items are read by index. A failure here leaves only this
    // function, and the caller goes on to the next eye.
    ASSERT_EQ(a.items.size(), b.items.size()) << at;
    for (size_t i = 0; i < a.items.size(); ++i) {
        const DrawCollector::Item &x = a.items[i], &y = b.items[i];
        const std::string where = at + ", item " + std::to_string(i);
        EXPECT_EQ(x.mesh, y.mesh) << where;
        EXPECT_EQ(x.surface, y.surface) << where;
        EXPECT_EQ(x.material, y.material) << where;
        EXPECT_EQ(x.multimesh, y.multimesh) << where;
        EXPECT_EQ(x.first_instance, y.first_instance) << where;
        EXPECT_EQ(x.instance_count, y.instance_count) << where;
        // Compares bytes, not nearness: a transform recomputed by another route with slightly
        // different rounding counts as a difference.
        EXPECT_EQ(std::memcmp(&x.model, &y.model, sizeof(Transform3D)), 0) << where;
        EXPECT_EQ(x.shadow, y.shadow) << where;
        EXPECT_EQ(x.main, y.main) << where;
        EXPECT_EQ(x.depth, y.depth) << where;
        EXPECT_EQ(x.batchable, y.batchable) << where;
        EXPECT_EQ(std::memcmp(&x.box, &y.box, sizeof(AABB)), 0) << where;
        EXPECT_EQ(x.shape, y.shape) << where;
        EXPECT_EQ(x.still, y.still) << where;
    }
    ASSERT_EQ(a.instances.size(), b.instances.size()) << at;
    EXPECT_EQ(std::memcmp(a.instances.data(), b.instances.data(), a.instances.size() * sizeof(GpuInstance)), 0) << at;
}

}  // namespace

// A culler that keeps what it found from walk to walk fills exactly the lists a new one fills, as
// the tree changes between walks and the eye goes round.
TEST(Culler, KeptWalksFillTheListsOfNewOnes) {
    Stock stock;
    Scene kept_scene(stock), fresh_scene(stock);
    // Lives through all changes and eyes, so anything stale it holds shows up as a difference in
    // some later walk.
    Culler kept;
    using Change = std::function<void(Scene&)>;
    // The changes add up: each one starts from the scene the earlier ones left. Part 18, for
    // example, can move out of chunk 3 while visible because an earlier change showed that chunk.
    const std::pair<const char*, Change> changes[] = {
        {"nothing", [](Scene&) {}},
        {"a chunk moved", [](Scene& s) { s.chunks[1]->set_position(Vec3(-5.0f, 0.0f, 3.0f)); }},
        {"a part hidden", [](Scene& s) { s.parts[2]->hide(); }},
        {"a chunk hidden", [](Scene& s) { s.chunks[0]->hide(); }},
        {"a hidden chunk shown", [](Scene& s) { s.chunks[3]->show(); }},
        {"a part turned", [](Scene& s) { s.parts[11]->rotate_y(0.7f); }},
        {"a part added", [&stock](Scene& s) { s.part(s.chunks[4], stock, 40); }},
        {"a part freed", [](Scene& s) { s.parts[12]->get_parent()->remove_child(s.parts[12]); }},
        {"a part given another mesh", [&stock](Scene& s) { s.parts[16]->mesh = stock.box; }},
        {"a part moved to another chunk",
         [](Scene& s) {
             Node* p = s.parts[18];
             // remove_child hands over ownership and add_child takes it, so the same node lives on
             // under another parent and p stays valid.
             s.chunks[4]->add_child(p->get_parent()->remove_child(p));
         }},
        {"the chunk with the plain node hidden", [](Scene& s) { s.chunks[6]->hide(); }},
        {"a group member freed", [](Scene& s) { s.members[2]->get_parent()->remove_child(s.members[2]); }},
        {"a chunk's scale", [](Scene& s) { s.chunks[7]->set_scale(Vec3(2.0f)); }},
        {"a part freed and another made in its place",
         [&stock](Scene& s) {
             // The new part may land in the memory just freed. A culler that knew its parts by
             // address alone could take it for the old one.
             s.parts[21]->get_parent()->remove_child(s.parts[21]);
             s.part(s.chunks[4], stock, 41);
         }},
        {"a part made and freed between walks",
         [&stock](Scene& s) {
             // No walk ever sees this part, so news of it must not leave anything behind.
             MeshInstance3D* m = s.part(s.chunks[2], stock, 42);
             m->get_parent()->remove_child(m);
         }},
        {"a new chunk, and a part under a hidden one",
         [&stock](Scene& s) {
             auto* chunk = s.tree.get_root()->add<Node3D>();
             chunk->set_position(Vec3(4.0f, 0.0f, 4.0f));
             for (int i = 0; i < 3; ++i) s.part(chunk, stock, 43 + i);
             // Chunk 0 was hidden by an earlier change, so a part born under it must not be drawn.
             s.part(s.chunks[0], stock, 46);
         }},
        {"more made and freed than the world tells",
         [&stock](Scene& s) {
             for (int i = 0; i < 700; ++i) {
                 MeshInstance3D* m = s.part(s.chunks[1], stock, i);
                 // Of the 700 parts, 14 stay (i 7, 57, up to 657). The kept culler has to find
                 // these and drop the rest.
                 if (i % 50 != 7) m->get_parent()->remove_child(m);
             }
         }},
        {"nothing", [](Scene&) {}},
    };
    // Each change is seen from several eyes, with and without shadows.
    const std::pair<Vec3, Vec3> eyes[] = {{{0, 3, 25}, {0, 0, 0}},
                                          {{0, 3, -25}, {0, 0, 0}},
                                          {{35, 4, 35}, {30, 0, 30}},
                                          {{-30, 2, 0}, {0, 0, 0}},
                                          {{0, 2, 0}, {10, 0, -2}}};
    int step = 0;
    for (size_t c = 0; c < std::size(changes); ++c) {
        // Both scenes must get each change before either is walked.
        changes[c].second(kept_scene);
        changes[c].second(fresh_scene);
        // Meshes of both scenes are shared: one whose arrays change changes in both.
        if (c == 5) stock.tall->set_surface_arrays(0, PrimitiveMesh::box(Vec3(0.5f, 9.0f, 0.5f)));
        for (const auto& [eye, target] : eyes) {
            Culler::View view;
            const Mat4 look = glm::lookAt(eye, target, Vec3(0, 1, 0));
            view.view_proj = glm::perspective(glm::radians(70.0f), 16.0f / 9.0f, 0.1f, 200.0f) * look;
            view.eye = eye;
            // The inverse of the view matrix turns camera axes into world axes; taking its 3 x 3
            // part leaves out the position.
            view.basis = Basis(Mat3(glm::inverse(look)));
            view.pixels_per_metre = 400.0f;
            // Off on every third walk. With five eyes to a change, the pattern shifts from one
            // change to the next, so each eye is seen with and without shadows: the first has them
            // at steps 0 and 10 but not at 5.
            view.shadows = step % 3 != 2;
            view.track_still = view.shadows;
            // New collectors for each walk, so only the culler itself can carry anything over.
            DrawCollector a, b;
            const Culler::Counts na = kept.collect(kept_scene.world(), view, a);
            const Culler::Counts nb = Culler().collect(fresh_scene.world(), view, b);
            const std::string at = std::string(changes[c].first) + ", eye " + std::to_string(step % std::size(eyes));
            EXPECT_EQ(na.visible, nb.visible) << at;
            EXPECT_EQ(na.culled, nb.culled) << at;
            expect_same(a, b, at);
            ++step;
        }
    }
}
