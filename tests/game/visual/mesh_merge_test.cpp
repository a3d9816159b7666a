// Merging a model of many meshes into one mesh with one surface per material.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/physics/static_body3d.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/omni_light3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/standard_material.h"
#include "engine/scene/node3d.h"
#include "engine/scene/scene_tree.h"
#include "game/visual/mesh_merge.h"

using namespace eng;
using game::MeshMerge;

namespace {

// Builds small node trees under `root`, merges them with MeshMerge, and checks both the resulting
// mesh and what is left of the tree. The fixture supplies the pieces: `add_mesh` hangs a part on a
// node, `at` places it, and `measure` takes the bounds and triangle count to compare with. Merging
// destroys parts, so whatever a test needs from them has to be read, or put under a Handle, before
// the call. The weld test at the end works on bare vertex arrays and needs no tree.
class MeshMergeTest : public ::testing::Test {
protected:
    // The parent owns the new node and the returned pointer only borrows it. It dangles once a
    // merge has removed the part, so tests that ask about a removed part keep a Handle instead.
    MeshInstance3D* add_mesh(Node* parent, SurfaceArrays a, MaterialRef m, const Transform3D& xf = {}) {
        auto* mi = parent->add<MeshInstance3D>("part");
        mi->mesh = PrimitiveMesh::mesh(std::move(a), std::move(m));
        mi->set_transform(xf);
        return mi;
    }
    static Transform3D at(const Vec3& p, float yaw = 0.0f, const Vec3& scale = Vec3(1.0f)) {
        Transform3D t;
        // Scale is applied first, along the mesh's own axes, then the yaw, then the shift. With
        // scale (3, 0.5, 1.5) a box corner at (0.5, 0.5, 0.5) becomes (1.5, 0.25, 0.75) before it
        // is turned.
        t.basis = Basis::from_euler(Vec3(0.0f, yaw, 0.0f)) * Basis::from_scale(scale);
        t.origin = p;
        return t;
    }
    // Bounds and triangles of every mesh under root, in root's space, before merging.
    static void measure(Node3D* root, AABB& box, size_t& tris) {
        // The first mesh replaces whatever box the caller passed in instead of growing it. With no
        // mesh below root the box is left as it came and only `tris` is reset.
        bool first = true;
        tris = 0;
        // A std::function because the lambda calls itself, which a plain `auto` variable cannot do
        // inside its own initialiser.
        std::function<void(Node3D*, const Transform3D&)> walk = [&](Node3D* n, const Transform3D& xf) {
            if (auto* mi = dynamic_cast<MeshInstance3D*>(n); mi && mi->mesh) {
                // A turned bounding box can be looser than the turned shape. The first test can
                // still compare tightly: only its cylinders are yawed, yaw leaves y alone, and the
                // spheres reach further out in x and z.
                AABB b = mi->mesh->get_aabb().transformed(xf);
                box = first ? b : box.merge(b);
                first = false;
                tris += mi->mesh->triangle_count();
            }
            // The cast skips children that are not Node3D together with their whole branch, which
            // is also where the merge stops.
            for (auto& c : n->children())
                if (auto* c3 = dynamic_cast<Node3D*>(c.get())) walk(c3, xf * c3->get_transform());
        };
        // Starts at the children, not at root, so root's own transform stays out of the result,
        // just as it stays out of the merged vertices.
        for (auto& c : root->children())
            if (auto* c3 = dynamic_cast<Node3D*>(c.get())) walk(c3, c3->get_transform());
    }

    // Must stay declared before `root`: members are initialised in order of declaration, and
    // `root` is created inside this tree.
    SceneTree tree;
    Node3D* root = tree.get_root()->add<Node3D>("model");
};

TEST_F(MeshMergeTest, OneSurfacePerMaterialInOrderOfFirstUse) {
    auto bark = StandardMaterial::create(Color(0.4f, 0.3f, 0.2f));
    auto leaf = StandardMaterial::create(Color(0.2f, 0.6f, 0.2f));
    root->set_position(Vec3(50, 0, 50));  // the model's own place is not baked in
    // The trunk is added before the crown, so bark is met first and is expected as surface 0, leaf
    // as surface 1.
    auto* trunk = root->add<Node3D>("trunk");
    auto* crown = root->add<Node3D>("crown");
    crown->set_position(Vec3(0, 4, 0));
    for (int i = 0; i < 6; ++i) {
        add_mesh(trunk, PrimitiveMesh::cylinder(0.3f, 0.35f, 1.0f, 8), bark, at(Vec3(0, float(i), 0), 0.3f * i));
        // Leaves use a surface override on the second half, the object override on the first.
        auto* l = add_mesh(crown, PrimitiveMesh::sphere(0.8f, 1.6f, 8, 4), nullptr,
                           at(Vec3(std::cos(i * 1.0f), 0.0f, std::sin(i * 1.0f)), 0.0f, Vec3(1.0f, 0.7f, 1.3f)));
        // The sphere meshes carry no material of their own, so leaf can reach the merged mesh only
        // if both kinds of override are read.
        if (i < 3)
            l->material_override = leaf;
        else
            l->set_surface_override_material(0, leaf);
    }
    AABB before;
    size_t tris = 0;
    // Has to run before the merge, which removes the parts it walks over.
    measure(root, before, tris);

    MeshInstance3D* merged = MeshMerge::merge(root);
    ASSERT_NE(merged, nullptr);
    ASSERT_EQ(merged->mesh->get_surface_count(), 2);
    EXPECT_EQ(merged->mesh->surface_get_material(0), bark);
    EXPECT_EQ(merged->mesh->surface_get_material(1), leaf);
    // At a pole one edge of the sphere's quads shrinks to a point, so one of the two triangles
    // there has no area and is dropped. That makes 6 * 2 * 8 = 96 fewer than measured.
    EXPECT_EQ(merged->mesh->triangle_count(), tris - 6 * 2 * 8);  // without the spheres' pole triangles, 8 at each pole
    AABB after = merged->mesh->get_aabb();
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(after.position[k], before.position[k], 1e-4);
        EXPECT_NEAR(after.size[k], before.size[k], 1e-4);
    }
    // The grouping nodes held only meshes: they went with them; the merged mesh is all that is left.
    ASSERT_EQ(root->get_child_count(), 1);
    EXPECT_EQ(root->get_child(0), merged);
    // The parts' placements are now in the vertices, so the new node adds no offset; root alone
    // still carries the model to (50, 0, 50).
    EXPECT_EQ(merged->get_transform().origin, Vec3(0.0f));
    // Without a second argument the merged mesh casts shadows.
    EXPECT_EQ(merged->cast_shadow, ShadowCasting::ON);
}

TEST_F(MeshMergeTest, NothingToMergeChangesNothing) {
    auto* light = root->add<OmniLight3D>("glow");
    auto* body = root->add<StaticBody3D>("body");
    body->add_shape(Shape3D::box(Vec3(1.0f)));
    // A mesh instance with no mesh set gives nothing to merge, and it is not cleaned away either.
    auto* empty = root->add<MeshInstance3D>("no mesh");
    // Null is the answer for nothing merged; the three children must then still be there in their
    // old order.
    EXPECT_EQ(MeshMerge::merge(root), nullptr);
    ASSERT_EQ(root->get_child_count(), 3);
    EXPECT_EQ(root->get_child(0), light);
    EXPECT_EQ(root->get_child(1), body);
    EXPECT_EQ(root->get_child(2), empty);
    EXPECT_EQ(MeshMerge::merge(nullptr), nullptr);
}

TEST_F(MeshMergeTest, BodiesLightsAndGroupsWithAJobStay) {
    auto mat = StandardMaterial::create();
    auto* only_meshes = root->add<Node3D>("rubble");
    add_mesh(only_meshes, PrimitiveMesh::box(Vec3(0.3f)), mat);
    add_mesh(only_meshes, PrimitiveMesh::box(Vec3(0.2f)), mat, at(Vec3(0.5f, 0, 0)));
    auto* lamp = root->add<Node3D>("lamp");
    add_mesh(lamp, PrimitiveMesh::sphere(0.1f, 0.2f), mat);
    auto* light = lamp->add<OmniLight3D>("light");
    auto* body = root->add<StaticBody3D>("body");
    body->add_shape(Shape3D::box(Vec3(2.0f)));
    add_mesh(body, PrimitiveMesh::box(Vec3(2.0f)), mat);  // a mesh inside a body is merged too
    // The handle reads as null once its node is destroyed, which the raw pointer could not tell.
    Handle<Node3D> gone(only_meshes);

    MeshInstance3D* merged = MeshMerge::merge(root, ShadowCasting::OFF);
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(gone.get(), nullptr);
    // The lamp loses its mesh but stays, because a light still hangs below it.
    EXPECT_EQ(lamp->get_child_count(), 1);
    EXPECT_EQ(lamp->get_child(0), light);
    // Collision shapes are not child nodes: the body ends with no children and still has its one
    // shape.
    EXPECT_EQ(body->get_child_count(), 0);
    EXPECT_EQ(body->get_shape_count(), 1);
    EXPECT_EQ(body->get_parent(), root);
    // Rubble merged without shadows casts none although its parts did.
    EXPECT_EQ(merged->cast_shadow, ShadowCasting::OFF);
    // Four parts from three branches share one material, so they end in one surface.
    EXPECT_EQ(merged->mesh->get_surface_count(), 1);
    // The merged mesh is added behind the children that stayed.
    EXPECT_EQ(root->get_child(root->get_child_count() - 1), merged);
}

TEST_F(MeshMergeTest, NormalsFollowTheInverseTranspose) {
    // A squashed, turned and mirrored box: every merged normal must stay square to its face.
    auto mat = StandardMaterial::create();
    add_mesh(root, PrimitiveMesh::box(Vec3(1.0f)), mat, at(Vec3(1, 2, 3), 0.7f, Vec3(3.0f, 0.5f, 1.5f)));
    // One negative scale makes the determinant negative (-1 * 2 * 1 = -2, against 2.25 for the
    // first box), which turns the winding inside out. The merge has to swap the corner order of
    // these triangles, or the face normals computed below would point inward.
    add_mesh(root, PrimitiveMesh::box(Vec3(1.0f)), mat, at(Vec3(-1, 0, 0), 0.2f, Vec3(-1.0f, 2.0f, 1.0f)));
    MeshInstance3D* merged = MeshMerge::merge(root);
    ASSERT_NE(merged, nullptr);
    const SurfaceArrays& a = merged->mesh->surface_arrays(0);
    ASSERT_EQ(a.triangle_count(), 24u);
    for (size_t t = 0; t < a.triangle_count(); ++t) {
        // Three indices in a row make a triangle: t = 5 reads slots 15, 16 and 17.
        uint32_t i0 = a.indices[t * 3], i1 = a.indices[t * 3 + 1], i2 = a.indices[t * 3 + 2];
        Vec3 face = glm::normalize(glm::cross(a.positions[i1] - a.positions[i0], a.positions[i2] - a.positions[i0]));
        // A dot product above 0.999 allows about 2.5 degrees between a unit vertex normal and its
        // face, and rejects one pointing the other way.
        for (uint32_t i : {i0, i1, i2}) EXPECT_GT(glm::dot(face, a.normals[i]), 0.999f) << "triangle " << t;
    }
}

TEST_F(MeshMergeTest, MixedVertexFormatsKeepSensibleDefaults) {
    auto mat = StandardMaterial::create();
    SurfaceArrays tinted = PrimitiveMesh::box(Vec3(1.0f));
    tinted.colors.assign(tinted.positions.size(), Color(1, 0, 0));
    SurfaceArrays bare = PrimitiveMesh::box(Vec3(1.0f));
    bare.normals.clear();
    bare.uvs.clear();
    // `add_mesh` takes the arrays by value, so `tinted` is still whole when its vertex count is
    // read further down.
    add_mesh(root, tinted, mat);
    add_mesh(root, bare, mat, at(Vec3(3, 0, 0)));
    MeshInstance3D* merged = MeshMerge::merge(root);
    ASSERT_NE(merged, nullptr);
    const SurfaceArrays& a = merged->mesh->surface_arrays(0);
    ASSERT_TRUE(a.is_valid());
    // One part with colours is enough to give the whole surface a colour per vertex.
    ASSERT_EQ(a.colors.size(), a.positions.size());
    // Vertices are expected in the order the parts were added, so index n is the first one of the
    // bare box.
    size_t n = tinted.positions.size();
    EXPECT_EQ(a.colors[0].g, 0.0f);
    EXPECT_EQ(a.colors[n].g, 1.0f);  // untinted part is white, not black
    // The bare box came without normals; the merge must fill in unit vectors, as zero vectors
    // would fail here.
    for (size_t i = n; i < a.positions.size(); ++i) EXPECT_NEAR(glm::length(a.normals[i]), 1.0f, 1e-4);
}

TEST_F(MeshMergeTest, HiddenPartsAndForeignBranchesStayAsTheyAre) {
    auto mat = StandardMaterial::create();
    add_mesh(root, PrimitiveMesh::box(Vec3(1.0f)), mat);
    auto* hidden = add_mesh(root, PrimitiveMesh::box(Vec3(5.0f)), mat);
    hidden->hide();
    // A plain Node has no transform to pass on, so the mesh below it is not gathered although it
    // is a MeshInstance3D.
    auto* plain = root->add<Node>("not 3d");
    auto* below = add_mesh(plain, PrimitiveMesh::box(Vec3(7.0f)), mat);
    MeshInstance3D* merged = MeshMerge::merge(root);
    ASSERT_NE(merged, nullptr);
    // 12 triangles are one box: neither the hidden part nor the one below the plain node was
    // taken. The width of 1 says the same, as they are 5 and 7 wide.
    EXPECT_EQ(merged->mesh->triangle_count(), 12u);
    EXPECT_NEAR(merged->mesh->get_aabb().size.x, 1.0f, 1e-5);
    EXPECT_EQ(hidden->get_parent(), root);
    EXPECT_FALSE(hidden->is_visible());
    EXPECT_EQ(below->get_parent(), plain);
}

TEST_F(MeshMergeTest, AMeshHoldingChildrenKeepsThem) {
    auto mat = StandardMaterial::create();
    auto* holder = add_mesh(root, PrimitiveMesh::box(Vec3(1.0f)), mat, at(Vec3(0, 1, 0)));
    auto* inner = add_mesh(holder, PrimitiveMesh::box(Vec3(1.0f)), mat, at(Vec3(0, 1, 0)));
    auto* light = holder->add<OmniLight3D>("light");
    Handle<Node> inner_h(inner);
    MeshInstance3D* merged = MeshMerge::merge(root);
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->mesh->triangle_count(), 24u);
    // Transforms add up through the holder: 1 + 1 puts the inner box's centre at y = 2, and half
    // its height brings the top to 2.5.
    EXPECT_NEAR(merged->mesh->get_aabb().end().y, 2.5f, 1e-5);
    EXPECT_EQ(inner_h.get(), nullptr);
    // The light keeps the holder alive, so the holder gives up its mesh instead of being removed
    // like the inner part.
    EXPECT_EQ(holder->mesh, nullptr);  // nothing is drawn twice
    EXPECT_EQ(light->get_parent(), holder);
}


// Welding: every triangle keeps its corners (positions, normals, custom values) on fewer vertices;
// corners that differ in anything but their uv stay apart.
TEST(MeshWeld, SeamsAndPolesShareTheirCornersTrianglesKept) {
    SurfaceArrays a = PrimitiveMesh::sphere(1.0f, 2.0f, 8, 4);
    a.custom.assign(a.positions.size(), Vec4(0.5f, 0.0f, 0.0f, 0.0f));
    // A different custom value must keep this corner from joining the others at its pole, which
    // accounts for the extra 1 in the expected count.
    a.custom.back().x = 0.25f;  // a pole corner of its own
    const SurfaceArrays w = MeshMerge::welded(a);
    ASSERT_TRUE(w.is_valid());
    ASSERT_EQ(w.index_count(), a.index_count());
    EXPECT_EQ(w.positions.size(), 8u * 3u + 2u + 1u) << "one vertex per ring corner and pole, the odd one apart";
    // `t` runs over index slots, not whole triangles. Comparing slot by slot also proves that the
    // order and winding of the triangles are kept.
    for (size_t t = 0; t < a.index_count(); ++t) {
        const uint32_t i = a.indices[t], j = w.indices[t];
        EXPECT_LT(glm::length(a.positions[i] - w.positions[j]), 1e-5f);
        EXPECT_LT(glm::length(a.normals[i] - w.normals[j]), 1e-5f);
        EXPECT_EQ(a.custom[i], w.custom[j]);
    }
    // A strip without indices: its shared corners become one, its two faces stay apart.
    SurfaceArrays strip;
    // Corners 1 and 3 share a place, and so do 2 and 5. The flipped normal on corner 5 keeps that
    // second pair apart, so only one vertex goes: 6 - 1 = 5.
    strip.positions = {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0), Vec3(1, 0, 0), Vec3(1, 1, 0), Vec3(0, 1, 0)};
    strip.normals.assign(6, Vec3(0, 0, 1));
    strip.normals[5] = Vec3(0, 0, -1);
    const SurfaceArrays ws = MeshMerge::welded(strip);
    EXPECT_EQ(ws.positions.size(), 5u);
    // The input had no indices; the welded copy gets one for each of the six corners.
    EXPECT_EQ(ws.index_count(), 6u);
}

// Parts that carry coarse copies give the merged mesh one, of their copies and the other parts as
// they are, within the largest of the parts' errors as placed (no further than measuring finds).
TEST_F(MeshMergeTest, CoarseCopiesOfPartsMakeTheMergedCopy) {
    const MaterialRef m = StandardMaterial::create(Color(0.5f, 0.4f, 0.3f));
    auto* ball = add_mesh(root, PrimitiveMesh::sphere(1.0f, 2.0f, 16, 8), m, at(Vec3(0.0f, 1.0f, 0.0f), 0.3f, Vec3(2.0f)));
    ball->mesh->set_coarse(PrimitiveMesh::mesh(PrimitiveMesh::sphere(1.0f, 2.0f, 8, 4)));
    // Read here because the merge may take the ball away. The error is in the mesh's own units,
    // before the scale of 2 from its placement.
    const float part_error = ball->mesh->coarse_error();
    // Zero-area triangles are removed before counting, since the merge drops them from the coarse
    // copy too.
    const size_t coarse_ball = MeshMerge::without_degenerate(ball->mesh->coarse()->surface_arrays(0)).triangle_count();
    add_mesh(root, PrimitiveMesh::box(Vec3(1.0f)), m, at(Vec3(3.0f, 0.5f, 0.0f)));
    MeshInstance3D* merged = MeshMerge::merge(root);
    ASSERT_TRUE(merged && merged->mesh);
    const Mesh* coarse = merged->mesh->coarse();
    ASSERT_TRUE(coarse);
    ASSERT_EQ(coarse->get_surface_count(), merged->mesh->get_surface_count());
    // The box has no coarse copy, so it goes in with its full 12 triangles.
    EXPECT_EQ(coarse->triangle_count(), coarse_ball + 12) << "the ball's copy and the box itself";
    EXPECT_FLOAT_EQ(merged->mesh->coarse_error(), 2.0f * part_error) << "the ball's error at its scale";
    // Measured, the two lie no further apart.
    auto copy = Mesh::create();
    copy->add_surface(merged->mesh->surface_arrays(0));
    auto rough = Mesh::create();
    rough->add_surface(coarse->surface_arrays(0));
    // Rebuilding both meshes makes `set_coarse` measure the distance afresh, independent of the
    // error the merge wrote down.
    copy->set_coarse(rough);
    // The stated error must be a bound but not a wildly loose one: the measured value has to lie
    // between half of it and the whole, with a little room for rounding.
    EXPECT_GT(copy->coarse_error(), 0.5f * merged->mesh->coarse_error());
    EXPECT_LE(copy->coarse_error(), merged->mesh->coarse_error() * 1.0001f);

    // Without a part that has one, no copy.
    Node3D* plain = tree.get_root()->add<Node3D>("plain");
    add_mesh(plain, PrimitiveMesh::sphere(1.0f, 2.0f, 16, 8), m);
    MeshInstance3D* alone = MeshMerge::merge(plain);
    ASSERT_TRUE(alone && alone->mesh);
    EXPECT_EQ(alone->mesh->coarse(), nullptr);
}

}  // namespace
