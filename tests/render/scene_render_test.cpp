#include "render_fixture.h"

#include "engine/render/omni_light3d.h"

using namespace render_test;

TEST_F(RenderTest, SkyGradientRunsFromTopToHorizonToGround) {
    add_camera(Vec3(0, 1, 0), Vec3(0, 1, -10), 90.0f);
    auto* we = root->add<WorldEnvironment>("env");
    Environment& e = *we->environment;
    e.sky.sky_top_color = Color(0.1f, 0.2f, 0.9f);
    e.sky.sky_horizon_color = Color(0.9f, 0.9f, 0.9f);
    e.sky.ground_horizon_color = Color(0.9f, 0.9f, 0.9f);
    e.sky.ground_bottom_color = Color(0.3f, 0.15f, 0.05f);
    e.tonemap_mode = ToneMapper::LINEAR;
    // The lower detail levels work the gradient out on a grid over the screen.
    for (int detail : {2, 1}) {
        set_detail(detail);
        Image img = render("sky_gradient_detail" + std::to_string(detail));
        Color top = mean(img, 70, 0, 20, 4);
        Color horizon = mean(img, 70, 43, 20, 4);
        Color ground = mean(img, 70, 86, 20, 4);
        EXPECT_GT(top.b, top.r + 0.2f) << "zenith is blue, detail " << detail;
        EXPECT_GT(brightness(horizon), brightness(top));
        EXPECT_NEAR(horizon.r, horizon.b, 0.1f) << "horizon is pale, detail " << detail;
        EXPECT_GT(ground.r, ground.b + 0.05f) << "below the horizon the ground colour, detail " << detail;
        // The gradient is monotonic in blueness from the horizon up.
        float prev = -1.0f;
        for (int y = 44; y >= 0; y -= 8) {
            Color c = mean(img, 70, y, 20, 2);
            float blueness = c.b - c.r;
            EXPECT_GE(blueness, prev - 0.02f) << "row " << y << ", detail " << detail;
            prev = blueness;
        }
    }
}

// The scene's target keeps its last picture between frames: where nothing opaque is drawn, the sky or
// the background colour must cover all of it, at every detail level and in every sample.
TEST_F(RenderTest, WhatLeavesTheViewLeavesNoOldPixels) {
    add_camera(Vec3(0, 1, 0), Vec3(0, 1, -10), 90.0f);
    auto* we = root->add<WorldEnvironment>("env");
    Environment& e = *we->environment;
    e.background_color = Color(0.2f, 0.4f, 0.6f);
    e.tonemap_mode = ToneMapper::LINEAR;
    MeshInstance3D* box = add_mesh(PrimitiveMesh::box(Vec3(6, 6, 1)), Color(1, 0, 0), Vec3(0, 1, -4));
    for (int msaa : {1, 4})
        for (int detail : {2, 1})
            for (Background bg : {Background::SKY, Background::COLOR}) {
                RenderSettings& s = settings_copy();
                s.material_detail = detail;
                s.msaa = msaa;
                apply(s);
                e.background = bg;
                const std::string name = "no_old_pixels_msaa" + std::to_string(msaa) + "_detail" + std::to_string(detail) +
                                         (bg == Background::SKY ? "_sky" : "_colour");
                box->set_visible(false);
                const Image before = render(name + "_before");
                box->set_visible(true);
                const Image with_box = render(name + "_box");
                EXPECT_GT(changed_pixels(before, with_box, IVec2(160, 90)), 1000) << name << ": the box fills the middle";
                box->set_visible(false);
                const Image after = render(name + "_after");
                EXPECT_EQ(difference(before, after).worst, 0) << name << ": the box's pixels stayed";
            }
}

TEST_F(RenderTest, BoxCastsShadowOnGroundOnlyWithShadowsOn) {
    add_camera(Vec3(0, 6, 7), Vec3(0, 0, 0), 60.0f);
    add_flat_environment(Color(0.1f, 0.1f, 0.1f), Color(0.25f, 0.25f, 0.25f));
    add_sun(Vec3(-50, 90, 0), 1.2f, true);  // shining toward -X: the shadow falls to the left
    add_mesh(PrimitiveMesh::plane(Vec2(20, 20)), Color(0.8f, 0.8f, 0.8f), Vec3(0));
    add_mesh(PrimitiveMesh::box(Vec3(1.5f)), Color(0.8f, 0.2f, 0.2f), Vec3(0, 0.75f, 0));
    auto* cam = static_cast<Camera3D*>(root->find_child("cam"));
    IVec2 size(160, 90);
    // The ground left of the box (in its shadow) and the same distance left but nearer (lit).
    Vec2 shade = cam->unproject_position(Vec3(-1.3f, 0, 0), size);
    Vec2 lit = cam->unproject_position(Vec3(-1.3f, 0, 2.5f), size);
    Image on = render("shadow_on", size);
    Color in_shadow = mean(on, int(shade.x) - 2, int(shade.y) - 2, 4, 4);
    Color in_light = mean(on, int(lit.x) - 2, int(lit.y) - 2, 4, 4);
    EXPECT_LT(brightness(in_shadow), brightness(in_light) * 0.7f);

    RenderSettings s = renderer().get_settings();
    s.shadows = 0;
    apply(s);
    Image off = render("shadow_off", size);
    Color no_shadow = mean(off, int(shade.x) - 2, int(shade.y) - 2, 4, 4);
    EXPECT_NEAR(brightness(no_shadow), brightness(mean(off, int(lit.x) - 2, int(lit.y) - 2, 4, 4)), 0.03f);
    EXPECT_GT(brightness(no_shadow), brightness(in_shadow) + 0.1f);
}

// Draws wholly beyond the shadows' reach take a program without the shadow lookup. A ground strip
// whose centre lies far beyond it but whose near end reaches in keeps its shadow there; a ground piece
// wholly beyond is lit just as when the shadows reach it and nothing stands in the sun's way.
TEST_F(RenderTest, OnlyWhatLiesWhollyBeyondTheShadowsReachIsDrawnWithoutThem) {
    auto* cam = add_camera(Vec3(0, 12, 10), Vec3(0, 0, -40), 60.0f);
    add_flat_environment(Color(0.1f, 0.1f, 0.1f), Color(0.25f, 0.25f, 0.25f));
    DirectionalLight3D* sun = add_sun(Vec3(-50, 90, 0), 1.2f, true);
    add_mesh(PrimitiveMesh::plane(Vec2(6, 300)), Color(0.8f, 0.8f, 0.8f), Vec3(-3, 0, -145));   // z from 5 to -295
    add_mesh(PrimitiveMesh::plane(Vec2(30, 250)), Color(0.8f, 0.8f, 0.8f), Vec3(15, 0, -170));  // from -45 on
    add_mesh(PrimitiveMesh::box(Vec3(1.5f)), Color(0.8f, 0.2f, 0.2f), Vec3(-3, 0.75f, -10));
    const IVec2 size(160, 90);
    const Vec2 shade = cam->unproject_position(Vec3(-4.3f, 0, -10), size);
    const Vec2 lit = cam->unproject_position(Vec3(-4.3f, 0, -7.5f), size);
    const Vec2 far = cam->unproject_position(Vec3(8.0f, 0, -60.0f), size);
    for (int detail : {2, 1}) {
        set_detail(detail);
        const std::string d = std::to_string(detail);
        sun->shadow_max_distance = 30.0f;
        Image near_reach = render("beyond_shadows_reach30_detail" + d, size);
        EXPECT_LT(brightness(mean(near_reach, int(shade.x) - 2, int(shade.y) - 2, 4, 4)),
                  brightness(mean(near_reach, int(lit.x) - 2, int(lit.y) - 2, 4, 4)) * 0.7f)
            << "the strip's near end keeps its shadow, detail " << d;
        sun->shadow_max_distance = 400.0f;
        Image far_reach = render("beyond_shadows_reach400_detail" + d, size);
        const Color a = mean(near_reach, int(far.x) - 3, int(far.y) - 1, 6, 2);
        const Color b = mean(far_reach, int(far.x) - 3, int(far.y) - 1, 6, 2);
        EXPECT_NEAR(a.r, b.r, 1.5f / 255.0f) << "detail " << d;
        EXPECT_NEAR(a.g, b.g, 1.5f / 255.0f) << "detail " << d;
        EXPECT_NEAR(a.b, b.b, 1.5f / 255.0f) << "detail " << d;
    }
}

// A far cascade may be kept for a few frames, but a moved caster shows within them: the picture then
// matches one whose cascades were all just redrawn (a jump of the eye away and back forces that).
TEST_F(RenderTest, KeptFarCascadeCatchesUpWithAMovedCaster) {
    auto* cam = add_camera(Vec3(0, 6, 7), Vec3(0, 0, 0), 60.0f);
    add_flat_environment(Color(0.1f, 0.1f, 0.1f), Color(0.25f, 0.25f, 0.25f));
    add_sun(Vec3(-50, 90, 0), 1.2f, true)->shadow_max_distance = 12.0f;  // the box lies in the last cascade
    add_mesh(PrimitiveMesh::plane(Vec2(60, 60)), Color(0.8f, 0.8f, 0.8f), Vec3(0));
    auto* box = add_mesh(PrimitiveMesh::box(Vec3(1.5f)), Color(0.8f, 0.2f, 0.2f), Vec3(0, 0.75f, 0));
    const IVec2 size(160, 90);
    Image before = render("cascade_kept_a", size);
    box->set_position(Vec3(0, 0.75f, -2.5f));
    Image moved = render("cascade_kept_b", size, 4);
    EXPECT_FALSE(moved.data() == before.data());
    cam->look_at_from_position(Vec3(40, 6, 7), Vec3(40, 0, 0));
    render("cascade_kept_away", size);
    cam->look_at_from_position(Vec3(0, 6, 7), Vec3(0, 0, 0));
    Image fresh = render("cascade_kept_c", size);
    EXPECT_TRUE(moved.data() == fresh.data());
}

// Turning on the spot moves the view's slices away from a kept cascade's box: it is drawn again.
TEST_F(RenderTest, TurningInPlaceRedrawsAKeptCascade) {
    auto* cam = add_camera(Vec3(0, 6, 7), Vec3(0, 0, -1), 60.0f);
    add_flat_environment(Color(0.1f, 0.1f, 0.1f), Color(0.25f, 0.25f, 0.25f));
    add_sun(Vec3(-50, 90, 0), 1.2f, true)->shadow_max_distance = 12.0f;
    add_mesh(PrimitiveMesh::plane(Vec2(60, 60)), Color(0.8f, 0.8f, 0.8f), Vec3(0));
    for (const Vec3& p : {Vec3(8, 0.75f, 7), Vec3(0, 0.75f, -1), Vec3(-8, 0.75f, 7), Vec3(0, 0.75f, 15)})
        add_mesh(PrimitiveMesh::box(Vec3(1.5f)), Color(0.8f, 0.2f, 0.2f), p);
    const IVec2 size(160, 90);
    render("cascade_turn_a", size, 2);
    cam->look_at_from_position(Vec3(0, 6, 7), Vec3(0, 0, 15));
    Image turned = render("cascade_turn_b", size);
    cam->look_at_from_position(Vec3(40, 6, 7), Vec3(40, 0, 15));
    render("cascade_turn_away", size);
    cam->look_at_from_position(Vec3(0, 6, 7), Vec3(0, 0, 15));
    Image fresh = render("cascade_turn_c", size);
    EXPECT_TRUE(turned.data() == fresh.data());
}

// Below high the cascades keep the depth of what stands still and draw only what moves. The scene of
// these tests: a plane and a box on it, the sun shining toward -X, the eye looking down at the box.
class KeptShadowTest : public RenderTest {
protected:
    const IVec2 size{160, 90};
    Camera3D* cam = nullptr;
    DirectionalLight3D* sun = nullptr;
    MeshInstance3D* box = nullptr;
    void SetUp() override {
        RenderTest::SetUp();
        if (IsSkipped()) return;
        set_detail(1);
        cam = add_camera(Vec3(0, 6, 7), Vec3(0, 0, 0), 60.0f);
        add_flat_environment(Color(0.1f, 0.1f, 0.1f), Color(0.25f, 0.25f, 0.25f));
        sun = add_sun(Vec3(-50, 90, 0), 1.2f, true);
        sun->shadow_split_count = 2;
        sun->shadow_max_distance = 20.0f;
        add_mesh(PrimitiveMesh::plane(Vec2(120, 120)), Color(0.8f, 0.8f, 0.8f), Vec3(0));
        box = add_mesh(PrimitiveMesh::box(Vec3(1.5f)), Color(0.8f, 0.2f, 0.2f), Vec3(0, 0.75f, 0));
    }
    // Brightness of the ground just left of where the box stands at x, z (in its shadow when it is there).
    float shade_left_of(const Image& img, float x, float z) {
        const Vec2 p = cam->unproject_position(Vec3(x - 1.3f, 0, z), size);
        return brightness(mean(img, int(p.x) - 2, int(p.y) - 2, 4, 4));
    }
    int shadow_draws() { return renderer().get_stats().shadow_draw_calls; }
};

// Drawn from the kept depth, the shadows are those of the first frame, when nothing was still yet
// and everything was drawn into the cascades directly.
TEST_F(KeptShadowTest, KeptDepthDrawsTheSameShadowsAsDrawingEverything) {
    // Close enough that a texel of the near cascade is about a pixel.
    cam->look_at_from_position(Vec3(0, 2.5f, 3.0f), Vec3(-0.8f, 0, 0));
    const IVec2 big(320, 180);
    Image first = render("kept_shadow_first", big);
    EXPECT_GT(shadow_draws(), 0);
    Image kept = render("kept_shadow_kept", big, 30);
    EXPECT_EQ(shadow_draws(), 0) << "nothing moved: the cascades are copied, not drawn";
    EXPECT_EQ(changed_pixels(first, kept, big), 0);
}

// A caster that was kept changes: its old shadow goes and its new one shows in the very next frame.
TEST_F(KeptShadowTest, AKeptCasterThatChangesLeavesNoOldShadow) {
    for (const char* change : {"moved", "hidden", "freed"}) {
        SCOPED_TRACE(change);
        box->set_position(Vec3(0, 0.75f, 0));
        box->set_visible(true);
        Image before = render(std::string("kept_change_before_") + change, size, 30);
        const float lit = shade_left_of(before, 0, 2.5f);
        ASSERT_LT(shade_left_of(before, 0, 0), lit * 0.7f);
        const std::string what = change;
        if (what == "moved") box->set_position(Vec3(0, 0.75f, 2.5f));
        if (what == "hidden") box->set_visible(false);
        if (what == "freed") box->queue_free();
        if (what == "freed") tree->step_frame(1.0 / 60.0);
        Image after = render(std::string("kept_change_after_") + change, size);
        EXPECT_GT(shade_left_of(after, 0, 0), lit * 0.9f) << "the old shadow is gone";
        if (what == "moved") {
            EXPECT_LT(shade_left_of(after, 0, 2.5f), lit * 0.7f) << "the new one shows";
            // Once it has stood still again it is kept where it now stands.
            Image settled = render("kept_change_settled", size, 30);
            EXPECT_EQ(shadow_draws(), 0);
            EXPECT_LE(changed_pixels(after, settled, size), 2);
        }
        if (what == "freed") break;
    }
}

// The sun's small turns keep the depth; a turn past the step draws it again, and the shadow follows.
TEST_F(KeptShadowTest, TheSunTurningPastAStepRedrawsTheKeptDepth) {
    render("kept_sun_a", size, 30);
    sun->set_rotation(Vec3(deg_to_rad(-50.0f), deg_to_rad(90.1f), 0.0f));
    render("kept_sun_b", size);
    EXPECT_EQ(renderer().get_stats().shadow_static_redraws, 0);
    sun->set_rotation(Vec3(deg_to_rad(-50.0f), deg_to_rad(60.0f), 0.0f));
    Image turned = render("kept_sun_c", size);
    EXPECT_EQ(renderer().get_stats().shadow_static_redraws, 2);
    // Shining toward -X and -Z now: the shadow falls left and behind the box.
    const Vec2 p = cam->unproject_position(Vec3(-1.3f, 0, -0.75f), size);
    EXPECT_LT(brightness(mean(turned, int(p.x) - 2, int(p.y) - 2, 4, 4)), shade_left_of(turned, 0, 2.5f) * 0.7f);
}

// A sun turning every frame would redraw the kept depth every frame: the cascades are drawn whole
// instead, and once the sun holds still the depth is kept again, with the same shadows.
TEST_F(KeptShadowTest, ASunTurningEveryFrameDrawsTheCascadesWhole) {
    render("kept_turning_a", size, 30);
    int redraws = 0;
    for (int i = 1; i <= 12; ++i) {
        sun->set_rotation(Vec3(deg_to_rad(-50.0f), deg_to_rad(90.0f - float(i)), 0.0f));
        render("kept_turning_b", size);
        redraws += renderer().get_stats().shadow_static_redraws;
    }
    EXPECT_LE(redraws, 6);
    Image turning = render("kept_turning_c", size);
    EXPECT_GT(shadow_draws(), 0) << "drawn whole";
    Image held = render("kept_turning_d", size, 30);
    EXPECT_EQ(shadow_draws(), 0) << "kept again";
    EXPECT_LE(changed_pixels(turning, held, size), 2);
    EXPECT_LT(shade_left_of(held, 0, -0.15f), shade_left_of(held, 0, 2.5f) * 0.7f);
}

// The eye going far off leaves the kept square: what stands there casts its shadow at once.
TEST_F(KeptShadowTest, TheEyeGoingFarDrawsWhatStandsThere) {
    add_mesh(PrimitiveMesh::box(Vec3(1.5f)), Color(0.8f, 0.2f, 0.2f), Vec3(45, 0.75f, 0));
    render("kept_far_a", size, 30);
    cam->look_at_from_position(Vec3(45, 6, 7), Vec3(45, 0, 0));
    Image there = render("kept_far_b", size);
    EXPECT_GT(renderer().get_stats().shadow_static_redraws, 0);
    EXPECT_LT(shade_left_of(there, 45, 0), shade_left_of(there, 45, 2.5f) * 0.7f);
}

TEST_F(RenderTest, FogPullsAFarObjectTowardTheFogColour) {
    add_camera(Vec3(0, 1, 0), Vec3(0, 1, -10), 50.0f);
    Environment& e = add_flat_environment(Color(0, 0, 0), Color(0.8f, 0.8f, 0.8f));
    add_mesh(PrimitiveMesh::box(Vec3(1)), Color(1, 0, 0), Vec3(-0.8f, 1, -4));
    add_mesh(PrimitiveMesh::box(Vec3(12)), Color(1, 0, 0), Vec3(12, 1, -60));
    auto* near_box = static_cast<MeshInstance3D*>(root->get_child(root->get_child_count() - 2));
    auto* far_box = static_cast<MeshInstance3D*>(root->get_child(root->get_child_count() - 1));
    auto* cam = static_cast<Camera3D*>(root->find_child("cam"));
    IVec2 size(160, 90);
    Vec2 pn = cam->unproject_position(near_box->get_position(), size);
    Vec2 pf = cam->unproject_position(far_box->get_position(), size);
    // The lower detail levels fog per vertex: the same far and near boxes.
    for (int detail : {2, 1}) {
        set_detail(detail);
        e.fog_enabled = false;
        Image clear = render("fog_off", size);
        e.fog_enabled = true;
        e.fog_light_color = Color(0.2f, 0.4f, 1.0f);
        e.fog_density = 0.03f;
        Image fog = render("fog_on_detail" + std::to_string(detail), size);
        Color far_clear = mean(clear, int(pf.x) - 2, int(pf.y) - 2, 4, 4);
        Color far_fog = mean(fog, int(pf.x) - 2, int(pf.y) - 2, 4, 4);
        Color near_fog = mean(fog, int(pn.x) - 2, int(pn.y) - 2, 4, 4);
        EXPECT_GT(far_clear.r, far_clear.b + 0.3f) << "red without fog";
        EXPECT_GT(far_fog.b, far_fog.r) << "the far box turns to the fog's blue, detail " << detail;
        EXPECT_GT(near_fog.r, near_fog.b + 0.2f) << "the near box stays mostly red, detail " << detail;
    }
}

TEST_F(RenderTest, OmniLightBrightensTheGroundAroundItAtNight) {
    add_camera(Vec3(0, 8, 8), Vec3(0, 0, 0), 60.0f);
    add_flat_environment(Color(0, 0, 0), Color(0.03f, 0.03f, 0.05f));
    add_mesh(PrimitiveMesh::plane(Vec2(30, 30)), Color(0.8f, 0.8f, 0.8f), Vec3(0));
    auto* cam = static_cast<Camera3D*>(root->find_child("cam"));
    IVec2 size(160, 90);
    Image dark = render("omni_off", size);
    auto* torch = root->add<OmniLight3D>("torch");
    torch->set_position(Vec3(0, 1.9f, 0));
    torch->light_color = Color(1.0f, 0.65f, 0.32f);
    torch->light_energy = 1.7f;
    torch->omni_range = 9.0f;
    torch->omni_attenuation = 1.3f;
    Vec2 c = cam->unproject_position(Vec3(0, 0, 0), size);
    Vec2 far = cam->unproject_position(Vec3(0, 0, -12), size);
    // A plane of two triangles has no vertex in the light's reach: the lower detail levels too must
    // light it per fragment.
    for (int detail : {2, 1}) {
        set_detail(detail);
        Image lit = render("omni_on_detail" + std::to_string(detail), size);
        Color under = mean(lit, int(c.x) - 3, int(c.y) - 3, 6, 6);
        EXPECT_GT(brightness(under), brightness(mean(dark, int(c.x) - 3, int(c.y) - 3, 6, 6)) + 0.25f) << detail;
        EXPECT_GT(under.r, under.b + 0.1f) << "warm light";
        Color beyond = mean(lit, int(far.x) - 3, int(far.y) - 3, 6, 6);
        EXPECT_LT(brightness(beyond), 0.15f) << "nothing beyond its range";
    }
}

TEST_F(RenderTest, AlphaBlendingMixesWithWhatIsBehind) {
    add_camera(Vec3(0, 0, 5), Vec3(0, 0, 0), 50.0f);
    add_flat_environment(Color(0, 0, 0), Color(1, 1, 1));
    auto* back = add_mesh(PrimitiveMesh::quad(Vec2(4, 4)), Color(0, 0, 1), Vec3(0, 0, -1));
    static_cast<StandardMaterial*>(back->mesh->surface_get_material(0).get())->unshaded = true;
    auto* front = add_mesh(PrimitiveMesh::quad(Vec2(1.2f, 1.2f)), Color(1, 0, 0, 0.5f), Vec3(0, 0, 0));
    auto* m = static_cast<StandardMaterial*>(front->mesh->surface_get_material(0).get());
    m->transparency = Transparency::ALPHA;
    m->unshaded = true;
    Image img = render("alpha_blend");
    Color mid = mean(img, 78, 43, 4, 4);
    EXPECT_NEAR(mid.r, 0.73f, 0.08f) << "half red over blue (display values)";
    EXPECT_NEAR(mid.b, 0.73f, 0.08f);
    Color side = mean(img, 50, 43, 4, 4);
    EXPECT_LT(side.r, 0.05f);
    EXPECT_GT(side.b, 0.9f);
}

TEST_F(RenderTest, ManyOmniLightsOnOneSurfaceAllShine) {
    // Ten lights reach the same plane: more than one draw's light list holds, so all are used.
    auto* cam = add_camera(Vec3(0, 14, 0.01f), Vec3(0, 0, 0), 80.0f);
    add_flat_environment(Color(0, 0, 0), Color(0.02f, 0.02f, 0.02f));
    add_mesh(PrimitiveMesh::plane(Vec2(40, 40)), Color(0.8f, 0.8f, 0.8f), Vec3(0));
    for (int i = 0; i < 10; ++i) {
        auto* l = root->add<OmniLight3D>("l");
        l->set_position(Vec3(-9.0f + 2.0f * i, 0.8f, 0));
        l->omni_range = 1.5f;
        l->light_energy = 2.0f;
    }
    IVec2 size(160, 90);
    Image img = render("omni_many", size);
    for (int i = 0; i < 10; ++i) {
        Vec2 p = cam->unproject_position(Vec3(-9.0f + 2.0f * i, 0, 0), size);
        EXPECT_GT(brightness(mean(img, int(p.x) - 1, int(p.y) - 1, 2, 2)), 0.3f) << "light " << i;
    }
    Vec2 between = cam->unproject_position(Vec3(0, 0, 5), size);
    EXPECT_LT(brightness(mean(img, int(between.x) - 1, int(between.y) - 1, 2, 2)), 0.1f);
}

// A camera's first picture prepared over frames: the window stays black until it is drawn, then
// shows what a camera without the preparation shows.
TEST_F(RenderTest, FirstPictureIsPreparedOverFramesBehindBlack) {
    add_flat_environment(Color(0.2f, 0.3f, 0.6f));
    for (int i = 0; i < 6; ++i)
        add_mesh(PrimitiveMesh::box(Vec3(0.6f)), Color(0.9f, 0.2f + 0.1f * i, 0.1f), Vec3(-1.5f + 0.6f * i, 0.0f, 0.0f));
    Camera3D* cam = add_camera(Vec3(0.0f, 0.5f, 5.0f), Vec3(0.0f));
    const Image plain = render("first_picture_plain");
    cam->queue_free();
    tree->step_frame(1.0 / 60.0);
    cam = add_camera(Vec3(0.0f, 0.5f, 5.0f), Vec3(0.0f));
    cam->first_draw_budget_ms = 1e-6;  // one item a frame
    int frames = 0;
    Image img;
    for (; frames < 50 && !cam->first_drawn(); ++frames) {
        img = render("first_picture_warming");
        if (!cam->first_drawn()) {
            EXPECT_LT(mean(img, 0, 0, 160, 90).b, 0.01f) << "black while prepared, frame " << frames;
        }
    }
    EXPECT_TRUE(cam->first_drawn());
    EXPECT_GT(frames, 3) << "spread over frames";
    EXPECT_LT(RenderKit::changed_pixels(img, plain, IVec2(160, 90)), 10);
}

// The caller's work handed to a frame runs once in it, whatever the frame draws: with a camera after
// the scene's draws were issued (the rasteriser finishes them meanwhile), without one, while the
// camera's first picture is prepared over frames, and on a renderer that is not set up.
TEST_F(RenderTest, TheCallersWorkRunsOnceInEveryFrame) {
    const IVec2 size(160, 90);
    int calls = 0, draws_seen = -1;
    auto count = [&] {
        ++calls;
        draws_seen = renderer().get_stats().draw_calls;
    };
    renderer().render_frame(*tree, size, false, count);
    EXPECT_EQ(calls, 1) << "no camera";

    Camera3D* cam = add_camera(Vec3(0, 2, 6), Vec3(0, 0, 0));
    add_flat_environment(Color(0.1f, 0.1f, 0.1f), Color(0.3f, 0.3f, 0.3f));
    add_mesh(PrimitiveMesh::box(Vec3(1.0f)), Color(0.8f, 0.2f, 0.2f), Vec3(0));
    calls = 0;
    renderer().render_frame(*tree, size, false, count);
    EXPECT_EQ(calls, 1) << "a camera";
    EXPECT_GT(draws_seen, 0) << "the scene is issued before it";

    auto* second = root->add<Camera3D>("second");
    second->set_position(Vec3(0, 2, 5));
    second->first_draw_budget_ms = 1e-6;
    second->make_current();
    for (int frame = 0; frame < 4; ++frame) {
        calls = 0;
        renderer().render_frame(*tree, size, false, count);
        EXPECT_EQ(calls, 1) << "preparing the first picture, frame " << frame;
    }
    cam->make_current();

    Renderer unset;
    calls = 0;
    unset.render_frame(*tree, size, false, count);
    EXPECT_EQ(calls, 1) << "a renderer not set up";
}
