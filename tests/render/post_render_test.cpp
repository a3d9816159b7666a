/*
 * Switches one image effect at a time on a still scene and compares mean colours of small patches
 * between the pictures. Glow and ambient occlusion are enabled in the Environment throughout and
 * switched through RenderSettings, where the fixture starts them off; a changed settings copy
 * counts only once applied. Exposure, saturation and tone mapping are written straight to the
 * Environment in the tree, so the next render takes them.
 */
#include "render_fixture.h"

using namespace render_test;

TEST_F(RenderTest, GlowSpreadsLightAroundBrightEmission) {
    auto* cam = add_camera(Vec3(0, 0, 6), Vec3(0), 50.0f);
    Environment& e = add_flat_environment();
    e.glow_enabled = true;
    e.glow_intensity = 0.8f;
    e.glow_hdr_threshold = 1.0f;
    auto* ball = add_mesh(PrimitiveMesh::sphere(0.6f, 1.2f, 16, 8), Color(1, 1, 1), Vec3(0));
    auto* m = static_cast<StandardMaterial*>(ball->mesh->surface_get_material(0).get());
    m->emission_enabled = true;
    m->emission = Color(1.0f, 0.6f, 0.2f);
    m->emission_energy = 6.0f;
    IVec2 size(160, 90);
    // The ball's radius is 0.6, so this point lies 0.4 clear of it. At this distance a unit is
    // about 16 pixels: the ball ends near column 90 and the patch starts at 96, where light can
    // only come from the glow.
    Vec2 beside = cam->unproject_position(Vec3(1.0f, 0, 0), size);
    RenderSettings s = renderer().get_settings();
    s.glow = false;
    apply(s);
    Image off = render("glow_off", size);
    s.glow = true;
    apply(s);
    Image on = render("glow_on", size);
    Color a = mean(off, int(beside.x), int(beside.y) - 2, 3, 4);
    Color b = mean(on, int(beside.x), int(beside.y) - 2, 3, 4);
    EXPECT_LT(brightness(a), 0.02f) << "nothing beside the ball without glow";
    EXPECT_GT(brightness(b), brightness(a) + 0.05f);
    EXPECT_LT(brightness(mean(on, 2, 2, 4, 4)), 0.05f) << "the glow stays near its source";
}

TEST_F(RenderTest, AmbientOcclusionDarkensCreasesOnly) {
    auto* cam = add_camera(Vec3(0, 3, 4), Vec3(0, 0.5f, 0), 60.0f);
    Environment& e = add_flat_environment(Color(0, 0, 0), Color(0.8f, 0.8f, 0.8f));
    e.ssao_enabled = true;
    e.ssao_radius = 1.2f;
    e.ssao_intensity = 1.6f;
    add_mesh(PrimitiveMesh::plane(Vec2(20, 20)), Color(0.8f, 0.8f, 0.8f), Vec3(0));
    add_mesh(PrimitiveMesh::box(Vec3(2, 2, 2)), Color(0.8f, 0.8f, 0.8f), Vec3(0, 1, -1));
    IVec2 size(160, 90);
    Vec2 crease = cam->unproject_position(Vec3(0, 0.05f, 0.1f), size);
    // The box reaches x = 1 and z = 0, so this point is 1.8 away from it along both axes, beyond
    // the occlusion radius of 1.2. The crease point sits 0.1 in front of the box's face.
    Vec2 open = cam->unproject_position(Vec3(2.8f, 0, 1.8f), size);
    RenderSettings s = renderer().get_settings();
    s.ssao = false;
    apply(s);
    Image off = render("ssao_off", size);
    s.ssao = true;
    apply(s);
    Image on = render("ssao_on", size);
    auto at = [](const Image& img, Vec2 p) { return brightness(mean(img, int(p.x) - 2, int(p.y) - 2, 4, 4)); };
    EXPECT_LT(at(on, crease), at(off, crease) - 0.05f) << "the foot of the box is occluded";
    EXPECT_NEAR(at(on, open), at(off, open), 0.04f) << "open ground is untouched";
}

TEST_F(RenderTest, ExposureAndSaturationAdjustTheImage) {
    add_camera(Vec3(0, 0, 3), Vec3(0), 60.0f);
    Environment& e = add_flat_environment(Color(0, 0, 0), Color(1, 1, 1));
    auto* q = add_mesh(PrimitiveMesh::quad(Vec2(3, 3)), Color(0.6f, 0.3f, 0.2f), Vec3(0));
    static_cast<StandardMaterial*>(q->mesh->surface_get_material(0).get())->unshaded = true;
    Color base = mean(render("adjust_base"), 70, 35, 20, 20);
    e.tonemap_exposure = 2.0f;
    Color bright = mean(render("adjust_exposure"), 70, 35, 20, 20);
    EXPECT_GT(brightness(bright), brightness(base) + 0.1f);
    // Back to 1 so that the grey picture differs from the base by saturation alone.
    e.tonemap_exposure = 1.0f;
    e.adjustment_enabled = true;
    e.adjustment_saturation = 0.0f;
    Color grey = mean(render("adjust_grey"), 70, 35, 20, 20);
    EXPECT_NEAR(grey.r, grey.b, 0.02f);
    e.tonemap_mode = ToneMapper::FILMIC;
    // Saturation is still 0: left enabled, the adjustment would make red and green alike and the
    // hue check would fail.
    e.adjustment_enabled = false;
    Color filmic = mean(render("adjust_filmic"), 70, 35, 20, 20);
    EXPECT_GT(filmic.r, filmic.g) << "filmic keeps the hue";
    EXPECT_LT(filmic.r, 1.0f);
}
