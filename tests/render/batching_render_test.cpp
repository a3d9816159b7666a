#include <array>
#include <string>
#include <vector>

#include "engine/render/multi_mesh_instance3d.h"
#include "engine/render/world3d.h"
#include "render_fixture.h"

using namespace render_test;

TEST_F(RenderTest, MultiMeshIsOneDrawAndHonoursTheVisibleCount) {
    add_camera(Vec3(0, 8, 12), Vec3(0), 60.0f);
    add_flat_environment();
    auto mm = MultiMesh::create();
    mm->mesh = PrimitiveMesh::mesh(PrimitiveMesh::box(Vec3(0.3f)), StandardMaterial::create(Color(0, 1, 0)));
    mm->use_colors = true;
    mm->set_instance_count(400);
    for (int i = 0; i < 400; ++i) {
        mm->set_instance_transform(i, Transform3D(Basis(), Vec3((i % 20) - 9.5f, 0, (i / 20) - 9.5f) * 0.5f));
        mm->set_instance_color(i, Color(1, 0.5f, 0.5f));
    }
    auto* mmi = root->add<MultiMeshInstance3D>("grass");
    mmi->multimesh = mm;
    mmi->cast_shadow = ShadowCasting::OFF;
    Image all = render("multimesh_all");
    EXPECT_EQ(renderer().get_stats().draw_calls, 1);
    EXPECT_EQ(renderer().get_stats().triangles, 400 * 12);
    Color c = mean(all, 50, 25, 60, 40);
    EXPECT_GT(c.g, c.r + 0.05f) << "green boxes; the instance colour halves red and blue only";
    mm->set_visible_instance_count(100);
    render("multimesh_quarter");
    EXPECT_EQ(renderer().get_stats().triangles, 100 * 12);
    mm->set_visible_instance_count(0);
    render("multimesh_none");
    EXPECT_EQ(renderer().get_stats().draw_calls, 0);
}

TEST_F(RenderTest, SmallMultiMeshesOfOneMeshShareADrawAndEachDrawsWhereItStands) {
    add_camera(Vec3(0, 5, 6), Vec3(0, 0, -0.5f), 60.0f);
    add_flat_environment(Color(0, 0, 0), Color(0.6f, 0.6f, 0.6f));
    auto mesh = PrimitiveMesh::mesh(PrimitiveMesh::box(Vec3(0.6f)), StandardMaterial::create(Color(1, 1, 1)));
    // A cover laid out in chunks: three under the world's own frame, one under a moved parent (drawn
    // under another model: not to be merged with the others), one behind the eye.
    auto* moved = root->add<Node3D>("moved");
    moved->set_position(Vec3(0, 0, 2));
    struct Chunk {
        Node* parent;
        float x;
        Color colour;
        int shown;  // of its three pieces
    };
    const Chunk chunks[] = {{root, -3.0f, Color(1, 0, 0), 3},
                            {root, -1.0f, Color(0, 1, 0), 3},
                            {root, 1.0f, Color(0, 0, 1), 1},
                            {moved, 3.0f, Color(1, 1, 0), 3},
                            {root, 0.0f, Color(1, 1, 1), 3}};
    std::vector<MultiMeshInstance3D*> nodes;
    for (size_t c = 0; c < std::size(chunks); ++c) {
        auto mm = MultiMesh::create();
        mm->mesh = mesh;
        mm->use_colors = true;
        mm->set_instance_count(3);
        const float z = c == 4 ? 14.0f : -2.0f;
        for (int i = 0; i < 3; ++i) {
            mm->set_instance_transform(i, Transform3D(Basis(), Vec3(chunks[c].x, 0, z + 1.5f * i)));
            mm->set_instance_color(i, chunks[c].colour);
        }
        mm->set_visible_instance_count(chunks[c].shown);
        auto* mi = chunks[c].parent->add<MultiMeshInstance3D>("chunk");
        mi->multimesh = mm;
        mi->cast_shadow = ShadowCasting::OFF;
        nodes.push_back(mi);
    }
    const IVec2 size(200, 120);
    Image all = render("small_multimeshes_all", size);
    EXPECT_EQ(renderer().get_stats().draw_calls, 2) << "the three in the world's frame as one";
    EXPECT_EQ(renderer().get_stats().triangles, (3 + 3 + 1 + 3) * 12);
    // Each chunk drawn alone puts the same pixels where it stands.
    for (size_t c = 0; c < 4; ++c) {
        for (size_t k = 0; k < nodes.size(); ++k) nodes[k]->set_visible(k == c);
        Image alone = render("small_multimeshes_" + std::to_string(c), size);
        int covered = 0, differ = 0;
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x) {
                const Color p = alone.get_pixel(x, y);
                if (p.r + p.g + p.b < 0.02f) continue;
                ++covered;
                if (p != all.get_pixel(x, y)) ++differ;
            }
        EXPECT_GT(covered, 30 * chunks[c].shown) << "chunk " << c << " is on screen";
        EXPECT_EQ(differ, 0) << "chunk " << c;
    }
}

TEST_F(RenderTest, IdenticalMeshInstancesAreBatchedIntoOneDraw) {
    add_camera(Vec3(0, 10, 14), Vec3(0), 60.0f);
    add_flat_environment();
    auto mesh = PrimitiveMesh::mesh(PrimitiveMesh::sphere(0.2f, 0.4f, 8, 4), StandardMaterial::create(Color(1, 1, 1)));
    auto other = StandardMaterial::create(Color(1, 0, 0));
    for (int i = 0; i < 300; ++i) {
        auto* mi = root->add<MeshInstance3D>("rock");
        mi->mesh = mesh;
        if (i % 3 == 0) mi->material_override = other;
        mi->set_position(Vec3((i % 20) - 9.5f, 0, (i / 20) - 7.0f) * 0.6f);
        mi->cast_shadow = ShadowCasting::OFF;
    }
    render("batched_instances");
    EXPECT_EQ(renderer().get_stats().draw_calls, 2) << "one per material";
    EXPECT_EQ(renderer().get_stats().triangles, 300 * 8 * 4 * 2);
}

TEST_F(RenderTest, TintedCopiesOfOneMaterialAreOneDrawAndLookAsTheirOwnMaterials) {
    add_camera(Vec3(0, 3, 4.5f), Vec3(0), 60.0f);
    add_flat_environment(Color(0, 0, 0), Color(0.5f, 0.5f, 0.5f));
    add_sun(Vec3(-50, 30, 0));
    // Colours from dark to light, a channel above the shared albedo's too.
    const Color tints[] = {Color(0.42f, 0.24f, 0.2f), Color(0.05f, 0.6f, 0.9f), Color(1, 1, 1), Color(0.3f, 0.33f, 0.22f)};
    auto mesh = PrimitiveMesh::mesh(PrimitiveMesh::box(Vec3(1.4f)));
    auto shared = StandardMaterial::create(Color(0.8f, 0.5f, 1.0f));
    std::vector<MeshInstance3D*> copies;
    for (int i = 0; i < 4; ++i) {
        auto* mi = root->add<MeshInstance3D>("copy");
        mi->mesh = mesh;
        mi->set_position(Vec3(-3.0f + 2.0f * i, 0, 0));
        mi->cast_shadow = ShadowCasting::OFF;
        copies.push_back(mi);
    }
    // At both curves the shaders make colours linear with.
    for (int detail : {2, 1}) {
        set_detail(detail);
        // Each copy with a material of its own, the tint in its albedo...
        for (int i = 0; i < 4; ++i) {
            const Color& t = tints[i];
            copies[i]->material_override = StandardMaterial::create(Color(0.8f * t.r, 0.5f * t.g, 1.0f * t.b));
            copies[i]->set_modulate(Color(1, 1, 1));
        }
        Image own = render("tint_own_materials_" + std::to_string(detail), IVec2(200, 100));
        EXPECT_EQ(renderer().get_stats().draw_calls, 4);
        // ...and all with the one material, tinted.
        for (int i = 0; i < 4; ++i) {
            copies[i]->material_override = shared;
            copies[i]->set_modulate(tints[i]);
        }
        Image tinted = render("tint_modulated_" + std::to_string(detail), IVec2(200, 100));
        EXPECT_EQ(renderer().get_stats().draw_calls, 1);
        // The boxes' top and front faces.
        for (int i = 0; i < 4; ++i)
            for (int y : {34, 54}) {
                const int x = std::array{41, 81, 114, 151}[static_cast<size_t>(i)];
                const Color a = mean(own, x, y, 8, 4), b = mean(tinted, x, y, 8, 4);
                const std::string at =
                    "detail " + std::to_string(detail) + " copy " + std::to_string(i) + " row " + std::to_string(y);
                EXPECT_NEAR(a.r, b.r, 1.0f / 255) << at;
                EXPECT_NEAR(a.g, b.g, 1.0f / 255) << at;
                EXPECT_NEAR(a.b, b.b, 1.0f / 255) << at;
                EXPECT_GT(brightness(a), 0.05f) << at << " is on screen";
            }
    }
}

TEST_F(RenderTest, VisibilityRangeHidesFarObjectsWithHysteresis) {
    auto* cam = add_camera(Vec3(0, 0, 0), Vec3(0, 0, -1), 60.0f);
    add_flat_environment();
    auto* mi = add_mesh(PrimitiveMesh::box(Vec3(1)), Color(1, 1, 1), Vec3(0, 0, -20));
    mi->set_visibility_range_end(30.0f, 6.0f);
    struct Step {
        float z;       // camera position
        bool visible;  // expected
    };
    // Distance 20, 35 (within the margin: still shown), 37 (hidden), 27 (within margin: still
    // hidden), 23 (shown again).
    for (Step s : {Step{0, true}, Step{15, true}, Step{17, false}, Step{7, false}, Step{3, true}}) {
        cam->set_position(Vec3(0, 0, s.z));
        render("visibility_range");
        EXPECT_EQ(renderer().get_stats().objects_visible, s.visible ? 1 : 0) << "camera at z " << s.z;
    }
    mi->set_visibility_range_end(0.0f);
    cam->set_position(Vec3(0, 0, 300));
    render("visibility_range");
    EXPECT_EQ(renderer().get_stats().objects_visible, 1) << "no range: no limit";
}

TEST_F(RenderTest, HiddenParentsAndFrustumCullObjects) {
    add_camera(Vec3(0, 0, 5), Vec3(0), 60.0f);
    add_flat_environment();
    auto* group = root->add<Node3D>("group");
    add_mesh(PrimitiveMesh::box(Vec3(1)), Color(1, 1, 1), Vec3(0), group);
    add_mesh(PrimitiveMesh::box(Vec3(1)), Color(1, 1, 1), Vec3(0, 0, 20));  // behind the camera
    render("culling");
    EXPECT_EQ(renderer().get_stats().objects_visible, 1);
    group->set_visible(false);
    Image img = render("culling_hidden");
    EXPECT_EQ(renderer().get_stats().objects_visible, 0);
    EXPECT_LT(brightness(mean(img, 70, 35, 20, 20)), 0.02f);
}

TEST_F(RenderTest, TransparentRenderPriorityDecidesWhichDrawsOnTop) {
    add_camera(Vec3(0, 0, 5), Vec3(0), 50.0f);
    add_flat_environment();
    auto make = [&](const Color& c, float z, int priority) {
        auto* q = add_mesh(PrimitiveMesh::quad(Vec2(2)), c, Vec3(0, 0, z));
        auto* m = static_cast<StandardMaterial*>(q->mesh->surface_get_material(0).get());
        m->transparency = Transparency::ALPHA;
        m->unshaded = true;
        m->render_priority = priority;
        return m;
    };
    StandardMaterial* back = make(Color(1, 0, 0, 0.8f), -1.0f, 0);
    make(Color(0, 0, 1, 0.8f), 0.0f, 0);
    Image sorted = render("transparent_sorted");
    Color c = mean(sorted, 78, 43, 4, 4);
    EXPECT_GT(c.b, c.r) << "back to front: the nearer blue on top";
    back->render_priority = 1;
    Image prio = render("transparent_priority");
    c = mean(prio, 78, 43, 4, 4);
    EXPECT_GT(c.r, c.b) << "a higher priority draws later, over the nearer quad";
}

TEST_F(RenderTest, NodesJoinTheWorldOfTheirTreeAndLeaveWhenFreed) {
    auto world = World3D::for_tree(tree.get());
    size_t before = world->visuals.size();
    auto* mi = add_mesh(PrimitiveMesh::box(), Color(1, 1, 1), Vec3(0));
    EXPECT_EQ(world->visuals.size(), before + 1);
    auto* cam = add_camera(Vec3(0, 0, 3), Vec3(0));
    EXPECT_EQ(world->get_camera(), cam);
    auto* cam2 = root->add<Camera3D>("cam2");
    EXPECT_EQ(world->get_camera(), cam) << "a later camera does not take over by itself";
    cam2->make_current();
    EXPECT_TRUE(cam2->is_current());
    root->remove_child(cam2);  // freed at once: the first camera takes over
    EXPECT_EQ(world->get_camera(), cam);
    root->remove_child(mi);
    EXPECT_EQ(world->visuals.size(), before);
}

// What stands on a wide piece of ground (whose nearest point lies under the eye) is drawn before the
// ground, so the ground's pixels behind it fail the depth test instead of being shaded and then
// covered: the frame shades as many fragments with the wall in front as without it.
TEST_F(RenderTest, WhatStandsOnWideGroundIsDrawnBeforeTheGround) {
    add_camera(Vec3(0, 1.6f, 0), Vec3(0, 1.2f, -10), 70.0f);
    add_flat_environment(Color(0.2f, 0.3f, 0.5f), Color(1, 1, 1));
    MeshInstance3D* ground = add_mesh(PrimitiveMesh::box(Vec3(30, 0.2f, 60)), Color(0.3f, 0.6f, 0.2f), Vec3(0, -0.1f, -30));
    MeshInstance3D* wall = add_mesh(PrimitiveMesh::box(Vec3(3, 2.4f, 0.3f)), Color(0.8f, 0.2f, 0.2f), Vec3(0, 1.2f, -4));
    ground->cast_shadow = wall->cast_shadow = ShadowCasting::OFF;
    const IVec2 size(160, 90);
    render("wide_ground_warm", size);
    GLuint query = 0;
    glGenQueries(1, &query);
    auto shaded = [&](bool with_wall) {
        wall->set_visible(with_wall);
        glBeginQuery(GL_SAMPLES_PASSED, query);
        renderer().render_frame(*tree, size);
        glEndQuery(GL_SAMPLES_PASSED);
        GLuint64 n = 0;
        glGetQueryObjectui64v(query, GL_QUERY_RESULT, &n);
        return static_cast<int64_t>(n);
    };
    const int64_t without = shaded(false), with = shaded(true);
    glDeleteQueries(1, &query);
    Image img = render("wide_ground_wall", size);
    int wall_px = 0;
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x) {
            const Color c = img.get_pixel(x, y);
            wall_px += c.r > c.g + 0.2f && c.r > c.b + 0.2f;
        }
    ASSERT_GT(wall_px, size.x * size.y / 10) << "the wall covers a good part of the ground";
    EXPECT_LE(std::llabs(with - without), wall_px / 50) << "the ground behind the wall was shaded too";
}

// Far off the spheres' coarse copy draws in their place and the picture stays as it was; near ones
// keep every face. The copies at each distance still draw at once.
TEST_F(RenderTest, CoarseCopiesDrawFarOffWithoutAChangeToThePicture) {
    const IVec2 size(320, 180);
    add_camera(Vec3(0.0f), Vec3(0.0f, 0.0f, -1.0f), 60.0f);
    add_flat_environment(Color(0.1f, 0.1f, 0.12f), Color(0.4f, 0.4f, 0.4f));
    add_sun(Vec3(-40, 30, 0));
    MeshRef fine =
        PrimitiveMesh::mesh(PrimitiveMesh::sphere(0.5f, 1.0f, 32, 16), StandardMaterial::create(Color(0.9f, 0.6f, 0.3f)));
    MeshRef coarse = PrimitiveMesh::mesh(PrimitiveMesh::sphere(0.5f, 1.0f, 8, 4));
    // Where the coarse copy is under half a pixel off in this view (with a margin past the band).
    const float ppm = 0.5f * float(size.y) / std::tan(deg_to_rad(30.0f));
    fine->set_coarse(coarse);
    const float far = 1.3f * (fine->coarse_error() * ppm / 0.45f + fine->bound_radius());
    for (int i = 0; i < 5; ++i) {
        const float x = float(i) - 2.0f;
        for (float z : {3.0f, far}) {
            auto* mi = root->add<MeshInstance3D>("ball");
            mi->mesh = fine;
            // The near row low in the picture, the far one above it.
            mi->set_position(Vec3(x * 0.8f * z / 3.0f, (z < far ? -0.6f : 0.4f) * z / 3.0f, -z));
            mi->cast_shadow = ShadowCasting::OFF;
        }
    }
    const Image with = render("coarse_far", size);
    EXPECT_EQ(renderer().get_stats().draw_calls, 2) << "the near copies at once, the far ones at once";
    EXPECT_EQ(renderer().get_stats().triangles, int64_t(5 * fine->triangle_count() + 5 * coarse->triangle_count()));
    fine->set_coarse(nullptr);
    const Image without = render("coarse_none", size);
    EXPECT_EQ(renderer().get_stats().triangles, int64_t(10 * fine->triangle_count()));
    // The near row as it was; of each far ball, four pixels across, a few edge pixels shade a little
    // differently at most.
    int near_changed = 0, far_changed = 0;
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x) {
            const Color p = with.get_pixel(x, y), q = without.get_pixel(x, y);
            if (std::fabs(p.r - q.r) + std::fabs(p.g - q.g) + std::fabs(p.b - q.b) > 0.12f)
                ++(y > size.y / 2 ? near_changed : far_changed);
        }
    EXPECT_EQ(near_changed, 0);
    EXPECT_LE(far_changed, 4 * 5);
}

// A group's whole draws instead of its members only while every member is shown and past its range's
// begin; otherwise the members keep to their own ranges. Never both, and a freed member breaks it.
TEST_F(RenderTest, RangeGroupDrawsItsWholeOnlyWhileEveryMemberWouldDraw) {
    auto* cam = add_camera(Vec3(0, 0, 0), Vec3(0, 0, -1), 60.0f);
    add_flat_environment();
    std::vector<VisualInstance3D*> members;
    for (int k = 0; k < 4; ++k) {
        auto* m = add_mesh(PrimitiveMesh::box(Vec3(1)), Color(1, 1, 1), Vec3(3.0f * k, 0, -30));
        m->visibility_range_begin = 30.05f;
        m->cast_shadow = ShadowCasting::OFF;
        members.push_back(m);
    }
    auto* whole = add_mesh(PrimitiveMesh::box(Vec3(10, 1, 1)), Color(1, 1, 1), Vec3(4.5f, 0, -30));
    whole->cast_shadow = ShadowCasting::OFF;
    VisualInstance3D::group_ranges(members, whole);
    struct Step {
        float z;
        int hide;     // a member hidden, or -1
        int visible;  // objects drawn
    };
    // From z 0 the first member (30 m away) is short of its begin: the others draw themselves.
    for (Step s : {Step{0, -1, 3}, Step{1, -1, 1}, Step{1, 1, 3}, Step{0, 1, 2}}) {
        cam->set_position(Vec3(0, 0, s.z));
        for (int k = 0; k < 4; ++k) members[k]->set_visible(k != s.hide);
        render("range_group");
        EXPECT_EQ(renderer().get_stats().objects_visible, s.visible) << "z " << s.z << " hidden " << s.hide;
        EXPECT_EQ(renderer().get_stats().draw_calls, s.visible) << "z " << s.z << " hidden " << s.hide;
    }
    for (VisualInstance3D* m : members) m->set_visible(true);
    cam->set_position(Vec3(0, 0, 1));
    root->remove_child(members[2]);
    render("range_group");
    EXPECT_EQ(renderer().get_stats().objects_visible, 3) << "a freed member leaves the rest drawing themselves";
    EXPECT_EQ(members[0]->range_group, whole->range_group);
    root->remove_child(whole);
    render("range_group");
    EXPECT_EQ(renderer().get_stats().objects_visible, 3);
}
