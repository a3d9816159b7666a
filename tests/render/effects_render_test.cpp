#include "render_fixture.h"

#include "engine/render/directional_light3d.h"
#include "engine/render/cpu_particles3d.h"
#include "engine/render/label3d.h"
#include "engine/render/sub_viewport.h"

using namespace render_test;

namespace {

// Pixels clearly brighter than the (black) background.
int lit_pixels(const Image& img, float threshold = 0.2f) {
    int n = 0;
    for (int y = 0; y < img.get_height(); ++y)
        for (int x = 0; x < img.get_width(); ++x) n += brightness(img.get_pixel(x, y)) > threshold ? 1 : 0;
    return n;
}

}  // namespace

TEST_F(RenderTest, ParticleBurstLeavesPixelsAndThenFinishes) {
    add_camera(Vec3(0, 0, 6), Vec3(0, 0, 0), 60.0f);
    add_flat_environment();
    auto* p = root->add<CpuParticles3D>("burst");
    p->amount = 40;
    p->lifetime = 0.5f;
    p->one_shot = true;
    p->explosiveness = 1.0f;
    p->emission_shape = EmissionShape::SPHERE;
    p->emission_sphere_radius = 0.5f;
    p->direction = Vec3(0, 1, 0);
    p->spread = 180.0f;
    p->initial_velocity_min = 1.0f;
    p->initial_velocity_max = 2.0f;
    p->gravity = Vec3(0, -2, 0);
    p->scale_amount_min = 0.15f;
    p->scale_amount_max = 0.25f;
    p->color = Color(1, 0.8f, 0.2f);
    int finished = 0;
    p->finished.connect([&] { ++finished; });
    EXPECT_EQ(lit_pixels(render("particles_before")), 0);
    p->step(0.05f);
    EXPECT_EQ(p->alive_count(), 40) << "explosiveness 1: all at once";
    Image burst = render("particles_burst");
    EXPECT_GT(lit_pixels(burst), 40);
    for (int i = 0; i < 12; ++i) p->step(0.05f);
    EXPECT_EQ(p->alive_count(), 0);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(p->is_emitting());
    EXPECT_EQ(lit_pixels(render("particles_after")), 0);
    for (int i = 0; i < 5; ++i) p->step(0.1f);
    EXPECT_EQ(finished, 1) << "finished fires once";
}

TEST_F(RenderTest, ContinuousEmitterKeepsAStableCountAndRespectsLocalSpace) {
    auto* p = root->add<CpuParticles3D>("stream");
    p->amount = 10;
    p->lifetime = 1.0f;
    p->gravity = Vec3(0);
    p->initial_velocity_min = p->initial_velocity_max = 0.0f;
    p->local_coords = false;
    for (int i = 0; i < 30; ++i) p->step(0.1f);  // three cycles
    EXPECT_EQ(p->alive_count(), 10);
    // World-space particles stay behind when the emitter moves; the bounds follow them.
    p->set_position(Vec3(100, 0, 0));
    AABB before = p->get_aabb();
    EXPECT_LT(before.end().x + 0.01f, 100.0f);
    EXPECT_TRUE(p->is_emitting());
}

TEST_F(RenderTest, Label3DWithoutDepthTestShowsThroughAWall) {
    add_camera(Vec3(0, 0, 5), Vec3(0, 0, 0), 50.0f);
    add_flat_environment(Color(0, 0, 0), Color(0.5f, 0.5f, 0.5f));
    auto* wall = add_mesh(PrimitiveMesh::box(Vec3(6, 4, 0.2f)), Color(0.6f, 0.7f, 0.9f), Vec3(0, 0, 0));
    static_cast<StandardMaterial*>(wall->mesh->surface_get_material(0).get())->unshaded = true;
    auto* label = root->add<Label3D>("label");
    label->set_text("+1 монета");
    label->set_font_size(64);
    label->set_outline_size(14);
    label->set_pixel_size(0.01f);
    label->modulate = Color(1, 1, 0.2f);
    label->outline_modulate = Color(0.12f, 0.07f, 0.03f, 0.85f);
    label->billboard = BillboardMode::ENABLED;
    label->set_position(Vec3(0, 0, -2));  // behind the wall
    Vec2 sz = label->get_size();
    EXPECT_GT(sz.x, 1.0f);
    EXPECT_GT(sz.y, 0.3f);
    auto yellow = [](const Image& img) {
        int n = 0;
        for (int y = 0; y < img.get_height(); ++y)
            for (int x = 0; x < img.get_width(); ++x) {
                Color c = img.get_pixel(x, y);
                n += (c.r > 0.6f && c.g > 0.6f && c.b < 0.4f) ? 1 : 0;
            }
        return n;
    };
    Image hidden = render("label_depth_tested", IVec2(320, 180));
    EXPECT_EQ(yellow(hidden), 0) << "with the depth test the wall hides it";
    label->no_depth_test = true;
    Image shown = render("label_through_wall", IVec2(320, 180));
    EXPECT_GT(yellow(shown), 100);
    // The dark outline rims the letters on the pale wall.
    auto dark_on_wall = [](const Image& img) {
        int n = 0;
        for (int y = 30; y < 150; ++y)
            for (int x = 60; x < 260; ++x) n += brightness(img.get_pixel(x, y)) < 0.45f ? 1 : 0;
        return n;
    };
    int dark = dark_on_wall(shown);
    EXPECT_GT(dark, 100);
    label->outline_modulate.a = 0.0f;
    Image no_outline = render("label_no_outline", IVec2(320, 180));
    EXPECT_LT(dark_on_wall(no_outline), dark / 4) << "a faded outline is gone";
}

TEST_F(RenderTest, SubViewportTextureHoldsItsOwnScene) {
    // The main scene: a quad showing the viewport's texture, lit by nothing.
    add_camera(Vec3(0, 0, 3), Vec3(0, 0, 0), 60.0f);
    add_flat_environment(Color(0, 0, 0), Color(1, 1, 1));
    auto* vp = root->add<SubViewport>("vp");
    vp->size = IVec2(64, 64);
    auto* vp_root = vp->add<Node3D>("vp_scene");
    auto* vcam = vp_root->add<Camera3D>("vcam");
    vcam->look_at_from_position(Vec3(0, 0, 3), Vec3(0));
    auto* venv = vp_root->add<WorldEnvironment>("venv");
    venv->environment->background = Background::COLOR;
    venv->environment->background_color = Color(0, 1, 0);
    venv->environment->tonemap_mode = ToneMapper::LINEAR;
    auto* vbox = vp_root->add<MeshInstance3D>("vbox");
    auto vmat = StandardMaterial::create(Color(1, 0, 0));
    vmat->unshaded = true;
    vbox->mesh = PrimitiveMesh::mesh(PrimitiveMesh::box(Vec3(1.2f)), vmat);
    // A white marker in the viewport's upper half shows which way up the texture is.
    auto wmat = StandardMaterial::create(Color(1, 1, 1));
    wmat->unshaded = true;
    auto* marker = vp_root->add<MeshInstance3D>("marker");
    marker->mesh = PrimitiveMesh::mesh(PrimitiveMesh::box(Vec3(0.4f)), wmat);
    marker->set_position(Vec3(0, 1.2f, 0));
    // The main camera stays the main world's: the viewport's camera lives in its own world.
    EXPECT_TRUE(static_cast<Camera3D*>(root->find_child("cam", false))->is_current());
    EXPECT_TRUE(vcam->is_current());

    auto* screen = root->add<MeshInstance3D>("screen");
    auto smat = StandardMaterial::create();
    smat->albedo_texture = vp->get_texture();
    smat->unshaded = true;
    screen->mesh = PrimitiveMesh::mesh(PrimitiveMesh::quad(Vec2(2, 2)), smat);
    Image img = render("sub_viewport");
    EXPECT_EQ(vp->get_texture()->get_width(), 64);
    Color centre = mean(img, 78, 43, 4, 4);
    Color edge = mean(img, 80 - 26, 45 - 26, 4, 4);
    EXPECT_GT(centre.r, 0.8f) << "the viewport's red box in the middle";
    EXPECT_LT(centre.g, 0.2f);
    EXPECT_GT(edge.g, 0.8f) << "its green background around it";
    EXPECT_LT(edge.r, 0.2f);
    Color up = mean(img, 79, 31, 2, 2);
    Color down = mean(img, 79, 59, 2, 2);
    EXPECT_GT(brightness(up), 0.9f) << "the marker shows at the top";
    EXPECT_LT(down.r, 0.2f);
    // Nothing of the viewport's world leaks into the main one.
    Color outside = mean(img, 2, 2, 4, 4);
    EXPECT_LT(brightness(outside), 0.05f);
}

// A viewport drawn one frame in two shows its last picture between, never an empty one: its first
// frame and a new size draw at once.
TEST_F(RenderTest, SubViewportRedrawnEverySecondFrameKeepsItsPicture) {
    add_camera(Vec3(0, 0, 3), Vec3(0, 0, 0), 60.0f);
    add_flat_environment(Color(0, 0, 0), Color(1, 1, 1));
    auto* vp = root->add<SubViewport>("vp");
    vp->size = IVec2(64, 64);
    vp->redraw_interval = 2;
    auto* vp_root = vp->add<Node3D>("vp_scene");
    vp_root->add<Camera3D>("vcam")->look_at_from_position(Vec3(0, 0, 3), Vec3(0));
    Environment& venv = *vp_root->add<WorldEnvironment>("venv")->environment;
    venv.background = Background::COLOR;
    venv.tonemap_mode = ToneMapper::LINEAR;
    auto smat = StandardMaterial::create();
    smat->albedo_texture = vp->get_texture();
    smat->unshaded = true;
    root->add<MeshInstance3D>("screen")->mesh = PrimitiveMesh::mesh(PrimitiveMesh::quad(Vec2(2, 2)), smat);
    struct Step {
        Color background;
        IVec2 size;
        Color shown;
    };
    const Color red(1, 0, 0), green(0, 1, 0), blue(0, 0, 1);
    const Step steps[] = {
        {red, IVec2(64, 64), red},      // the first frame draws
        {green, IVec2(64, 64), red},    // kept
        {green, IVec2(64, 64), green},  // drawn
        {blue, IVec2(64, 64), green},   // kept
        {red, IVec2(32, 32), red},      // a new size draws at once
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        venv.background_color = steps[i].background;
        vp->size = steps[i].size;
        Image img = render("sub_viewport_kept_" + std::to_string(i));
        const Color c = mean(img, 78, 43, 4, 4);
        EXPECT_NEAR(c.r, steps[i].shown.r, 0.1f) << "frame " << i;
        EXPECT_NEAR(c.g, steps[i].shown.g, 0.1f) << "frame " << i;
        EXPECT_NEAR(c.b, steps[i].shown.b, 0.1f) << "frame " << i;
        EXPECT_EQ(vp->get_texture()->get_width(), steps[i].size.x) << "frame " << i;
    }
}

// A viewport whose first picture is prepared over frames (here one item a frame) shows nothing until
// it is drawn, leaves the main view's picture as it is meanwhile, and then shows its scene in full.
TEST_F(RenderTest, SubViewportFirstPicturePreparedOverFrames) {
    add_camera(Vec3(0, 0, 3), Vec3(0, 0, 0), 60.0f);
    add_flat_environment(Color(0, 0, 0.5f), Color(1, 1, 1));
    auto* vp = root->add<SubViewport>("vp");
    vp->size = IVec2(64, 64);
    vp->first_draw_budget_ms = 1e-6;
    auto* vp_root = vp->add<Node3D>("vp_scene");
    vp_root->add<Camera3D>("vcam")->look_at_from_position(Vec3(0, 0, 3), Vec3(0));
    Environment& venv = *vp_root->add<WorldEnvironment>("venv")->environment;
    venv.background = Background::COLOR;
    venv.background_color = Color(0, 1, 0);
    venv.tonemap_mode = ToneMapper::LINEAR;
    // Three boxes of different materials (one lit, with a sun and its shadows): a few items to prepare.
    auto* sun = vp_root->add<DirectionalLight3D>("sun");
    sun->shadow_enabled = true;
    sun->set_rotation(Vec3(-0.8f, 0.3f, 0.0f));
    const Color colours[3] = {Color(1, 0, 0), Color(1, 1, 1), Color(0.2f, 0.2f, 1)};
    for (int i = 0; i < 3; ++i) {
        auto mat = StandardMaterial::create(colours[i]);
        mat->unshaded = i != 1;
        auto* box = vp_root->add<MeshInstance3D>("box" + std::to_string(i));
        box->mesh = PrimitiveMesh::mesh(PrimitiveMesh::box(Vec3(0.5f)), mat);
        box->set_position(Vec3(0.7f * float(i - 1), 0, 0));
    }
    auto smat = StandardMaterial::create();
    smat->albedo_texture = vp->get_texture();
    smat->unshaded = true;
    auto* screen = root->add<MeshInstance3D>("screen");
    screen->mesh = PrimitiveMesh::mesh(PrimitiveMesh::quad(Vec2(1, 1)), smat);
    screen->set_position(Vec3(0, 0, 0));
    int frames = 0;
    for (; frames < 40 && vp->get_texture()->get_width() == 0; ++frames) {
        Image img = render("sub_viewport_preparing");
        const Color bg = mean(img, 4, 4, 6, 6);
        EXPECT_NEAR(bg.b, 0.5f, 0.05f) << "the main view's own background, frame " << frames;
        EXPECT_LT(bg.g, 0.05f) << "frame " << frames;
    }
    EXPECT_GT(frames, 2) << "prepared over several frames";
    ASSERT_EQ(vp->get_texture()->get_width(), 64) << "and drawn in the end";
    Image img = render("sub_viewport_prepared");
    // The screen's middle shows the viewport's white lit box; its edge the green background.
    const Color centre = mean(img, 79, 44, 2, 2), edge = mean(img, 68, 34, 3, 3);
    EXPECT_GT(centre.r, 0.3f);
    EXPECT_GT(centre.g, 0.3f);
    EXPECT_GT(edge.g, 0.8f) << "the viewport's green background";
    EXPECT_LT(edge.r, 0.2f);
}

// A viewport's picture mapped in object space on two boxes: both show the same part of it. The
// flip of render targets once shared its switch with world-space mapping, which slid the picture
// with each box's position.
TEST_F(RenderTest, ViewportTextureInObjectSpaceTriplanarStaysOnTheBox) {
    add_camera(Vec3(0, 0, 6), Vec3(0), 40.0f);
    add_flat_environment(Color(0, 0, 0), Color(1, 1, 1));
    auto* vp = root->add<SubViewport>("vp");
    vp->size = IVec2(64, 64);
    auto* vp_root = vp->add<Node3D>("vp_scene");
    vp_root->add<Camera3D>("vcam")->look_at_from_position(Vec3(0, 0, 3), Vec3(0));
    auto* venv = vp_root->add<WorldEnvironment>("venv");
    venv->environment->background = Background::COLOR;
    venv->environment->background_color = Color(0, 1, 0);
    venv->environment->tonemap_mode = ToneMapper::LINEAR;
    auto red = StandardMaterial::create(Color(1, 0, 0));
    red->unshaded = true;
    auto* vbox = vp_root->add<MeshInstance3D>("vbox");
    vbox->mesh = PrimitiveMesh::mesh(PrimitiveMesh::box(Vec3(1.0f)), red);

    auto mat = StandardMaterial::create();
    mat->albedo_texture = vp->get_texture();
    mat->uv1_triplanar = true;
    mat->uv1_offset = Vec3(0.5f);  // the unit box's faces cover the picture once
    mat->unshaded = true;
    const float xs[2] = {-0.9f, 0.75f};
    for (float x : xs) {
        auto* b = root->add<MeshInstance3D>("box");
        b->mesh = PrimitiveMesh::mesh(PrimitiveMesh::box(Vec3(1.0f)), mat);
        b->set_position(Vec3(x, 0, 0));
    }
    auto* cam = static_cast<Camera3D*>(root->find_child("cam", false));
    const IVec2 size(320, 180);
    Image img = render("viewport_triplanar_object", size);
    Color centre[2];
    for (int i = 0; i < 2; ++i) {
        Vec2 p = cam->unproject_position(Vec3(xs[i], 0, 0.5f), size);
        centre[i] = mean(img, int(p.x) - 3, int(p.y) - 3, 6, 6);
        EXPECT_GT(centre[i].r, 0.7f) << "box " << i << " shows the red middle of the picture";
        EXPECT_LT(centre[i].g, 0.3f) << "box " << i;
    }
    EXPECT_NEAR(centre[0].r, centre[1].r, 0.05f);
    EXPECT_NEAR(centre[0].g, centre[1].g, 0.05f);
}

// A viewport out of the tree loses its colour target. Its texture must not keep the deleted name:
// GL hands that name to the next texture made, and a material would show that texture instead.
TEST_F(RenderTest, SubViewportOutOfTreeDropsItsTextureName) {
    add_camera(Vec3(0, 0, 3), Vec3(0, 0, 0), 60.0f);
    add_flat_environment();
    auto* vp = root->add<SubViewport>("vp");
    vp->size = IVec2(32, 32);
    vp->add<Camera3D>("vcam")->look_at_from_position(Vec3(0, 0, 3), Vec3(0));
    render("sub_viewport_in_tree");
    TextureRef tex = vp->get_texture();
    EXPECT_NE(tex->_gl_id, 0u);
    std::unique_ptr<Node> held = root->remove_child(vp);
    render("sub_viewport_out_of_tree");
    EXPECT_EQ(tex->_gl_id, 0u);
    root->add_child(std::move(held));
    render("sub_viewport_back_in_tree");
    EXPECT_NE(tex->_gl_id, 0u) << "back in the tree it draws again";
}

TEST_F(RenderTest, ParticleSpinTurnsBillboardQuads) {
    add_camera(Vec3(0, 0, 4), Vec3(0), 40.0f);
    add_flat_environment();
    auto* p = root->add<CpuParticles3D>("spin");
    p->amount = 1;
    p->lifetime = 10.0f;
    p->gravity = Vec3(0);
    p->scale_amount_min = p->scale_amount_max = 1.2f;
    p->angular_velocity_min = p->angular_velocity_max = 450.0f;  // 45° in 0.1 s
    p->step(0.1f);
    Image img = render("particle_spin");
    // Turned 45°: the quad's corners are cut off, its diamond tips reach past the square's edge.
    auto lit = [&](int x, int y) { return brightness(img.get_pixel(x, y)) > 0.5f; };
    int cx = 80, cy = 45;
    int half = int(0.6f / (4.0f * std::tan(deg_to_rad(20.0f))) * 45.0f);  // half the quad in pixels
    EXPECT_TRUE(lit(cx, cy));
    EXPECT_FALSE(lit(cx + half - 2, cy - half + 2)) << "a corner of the unturned square is empty";
    EXPECT_TRUE(lit(cx + half + 3, cy)) << "the diamond's tip reaches past the square's side";
}
