/*
 * Renders simple scenes under different anti-aliasing, scale and resolution settings and judges
 * the pictures by patch colours and by how many pixels fall between two flat tones. Each picture
 * test changes a copy of the renderer's settings, applies it and then renders; without the apply
 * the picture would still show the old settings. The last test checks the level mapping on
 * RenderSettings alone and needs no window.
 */
#include "render_fixture.h"

using namespace render_test;

namespace {

// Pixels part-way between the red quad and the black background: only anti-aliasing makes them.
int blended_edge_pixels(const Image& img) {
    int n = 0;
    for (int y = 0; y < img.get_height(); ++y)
        for (int x = 0; x < img.get_width(); ++x) {
            float r = img.get_pixel(x, y).r;
            // Both bounds are open and leave a margin around the flat tones: a red of 0.5 counts,
            // 0.1 and 0.9 do not.
            n += (r > 0.15f && r < 0.85f) ? 1 : 0;
        }
    return n;
}

}  // namespace

class QualityTest : public RenderTest {
protected:
    void build_edge_scene() {
        add_camera(Vec3(0, 0, 4), Vec3(0, 0, 0), 50.0f);
        add_flat_environment();
        auto* q = add_mesh(PrimitiveMesh::quad(Vec2(2.0f, 2.0f)), Color(1, 0, 0), Vec3(0));
        static_cast<StandardMaterial*>(q->mesh->surface_get_material(0).get())->unshaded = true;
        // Tilted so that the edges cross the pixel grid at a slant; upright edges could line up
        // with it and leave hardly any partly covered pixels to smooth.
        q->set_rotation(Vec3(0, 0, deg_to_rad(17.0f)));
    }
};

TEST_F(QualityTest, EachAntiAliasingModeRendersAndSoftensEdges) {
    build_edge_scene();
    RenderSettings s = renderer().get_settings();
    s.set_aa_level(0);
    apply(s);
    Image off = render("aa_off");
    int hard = blended_edge_pixels(off);
    EXPECT_GT(mean(off, 78, 43, 4, 4).r, 0.9f);
    struct Mode {
        const char* name;
        int level;
        int frames;
    };
    // TAA gathers its samples over successive frames, so it gets 8 frames of the still view and
    // the last one is judged; the other modes work within one frame.
    for (Mode m : {Mode{"aa_fxaa", 1, 1}, Mode{"aa_msaa2", 2, 1}, Mode{"aa_msaa4", 3, 1}, Mode{"aa_taa", 4, 8}}) {
        s.set_aa_level(m.level);
        apply(s);
        Image img = render(m.name, IVec2(160, 90), m.frames);
        EXPECT_GT(mean(img, 78, 43, 4, 4).r, 0.9f) << m.name << ": the quad is still drawn";
        EXPECT_LT(brightness(mean(img, 2, 2, 4, 4)), 0.05f) << m.name;
        EXPECT_GT(blended_edge_pixels(img), hard + 20) << m.name << ": edges are smoothed";
    }
}

TEST_F(QualityTest, RenderScaleHalfStillFillsTheWindow) {
    add_camera(Vec3(0, 1, 0), Vec3(0, 1, -10), 70.0f);
    auto* we = root->add<WorldEnvironment>("env");
    we->environment->tonemap_mode = ToneMapper::LINEAR;
    RenderSettings s = renderer().get_settings();
    for (float scale : {0.5f, 1.0f}) {
        s.set_render_scale(scale);
        apply(s);
        Image img = render(scale < 1.0f ? "render_scale_half" : "render_scale_full");
        EXPECT_EQ(renderer().get_render_size(), IVec2(int(160 * scale), int(90 * scale)));
        // The four corners and the middle: a picture left at 80 x 45 pixels instead of being
        // scaled up could not reach all of them.
        for (auto [x, y] : {std::pair{0, 0}, {159, 0}, {0, 89}, {159, 89}, {80, 45}})
            EXPECT_GT(brightness(img.get_pixel(x, y)), 0.1f) << "scale " << scale << " at " << x << "," << y;
    }
    EXPECT_EQ(s.upscaling, Upscaling::BILINEAR);
    // Setting the scale also picks the upscaling mode: full scale left it bilinear, 0.67 turns it
    // to sharpened. Nothing is rendered for this check.
    s.set_render_scale(0.67f);
    EXPECT_EQ(s.upscaling, Upscaling::SHARPENED);
}

// A grey quad on a darker background at half scale: sharpening steepens the scaled-up edge (fewer
// pixels between the two greys) and leaves the flat areas as they are, whether it runs while tone
// mapping (no AA) or while upscaling (after FXAA).
TEST_F(QualityTest, ReducedScaleIsSharpenedWhenScaledUp) {
    add_camera(Vec3(0, 0, 4), Vec3(0, 0, 0), 50.0f);
    add_flat_environment(Color(0.25f, 0.25f, 0.25f));
    auto* q = add_mesh(PrimitiveMesh::quad(Vec2(2.0f, 2.0f)), Color(0.6f, 0.6f, 0.6f), Vec3(0));
    static_cast<StandardMaterial*>(q->mesh->surface_get_material(0).get())->unshaded = true;
    q->set_rotation(Vec3(0, 0, deg_to_rad(17.0f)));
    auto between = [](const Image& img, float lo, float hi) {
        int n = 0;
        for (int y = 0; y < img.get_height(); ++y)
            for (int x = 0; x < img.get_width(); ++x) {
                float b = brightness(img.get_pixel(x, y));
                // The band leaves out 15% of the contrast at each end: with lo 0.2 and hi 0.6,
                // brightness between 0.26 and 0.54 counts.
                n += (b > lo + 0.15f * (hi - lo) && b < hi - 0.15f * (hi - lo)) ? 1 : 0;
            }
        return n;
    };
    for (int aa : {0, 1}) {
        RenderSettings s = renderer().get_settings();
        s.set_aa_level(aa);
        s.set_render_scale(0.5f);
        // Must follow set_render_scale, which chooses an upscaling mode itself and would overwrite
        // this one.
        s.upscaling = Upscaling::BILINEAR;
        apply(s);
        Image soft = render(aa ? "upscale_bilinear_fxaa" : "upscale_bilinear");
        const float lo = brightness(mean(soft, 2, 2, 4, 4)), hi = brightness(mean(soft, 78, 43, 4, 4));
        // Without a clear contrast the band between the greys would be too narrow for the counts
        // below to mean anything.
        ASSERT_GT(hi, lo + 0.1f) << aa;
        s.upscaling = Upscaling::SHARPENED;
        apply(s);
        Image sharp = render(aa ? "upscale_sharpened_fxaa" : "upscale_sharpened");
        EXPECT_NEAR(brightness(mean(sharp, 2, 2, 4, 4)), lo, 0.02f) << aa;
        EXPECT_NEAR(brightness(mean(sharp, 78, 43, 4, 4)), hi, 0.02f) << aa;
        EXPECT_LT(between(sharp, lo, hi), between(soft, lo, hi) * 0.9) << "a steeper edge, aa " << aa;
    }
}

TEST_F(QualityTest, FixedResolutionStretchesOrKeepsItsAspect) {
    add_camera(Vec3(0, 1, 0), Vec3(0, 1, -10), 70.0f);
    auto* we = root->add<WorldEnvironment>("env");
    we->environment->tonemap_mode = ToneMapper::LINEAR;
    RenderSettings s = renderer().get_settings();
    s.resolution = IVec2(100, 100);
    s.stretch = false;
    apply(s);
    Image kept = render("resolution_keep_aspect");
    IRect r = renderer().get_output_rect();
    // A square fitted into 160 x 90 is limited by the height: 90 x 90, with (160 - 90) / 2 = 35
    // columns of bar on each side. Column 10 therefore lies in a bar and column 80 in the picture.
    EXPECT_EQ(r.w, 90);
    EXPECT_EQ(r.h, 90);
    EXPECT_EQ(r.x, 35);
    EXPECT_LT(brightness(kept.get_pixel(10, 45)), 0.02f) << "bars at the sides";
    EXPECT_GT(brightness(kept.get_pixel(80, 45)), 0.1f);
    EXPECT_EQ(renderer().get_render_size(), IVec2(100, 100));
    s.stretch = true;
    apply(s);
    Image stretched = render("resolution_stretch");
    EXPECT_GT(brightness(stretched.get_pixel(10, 45)), 0.1f);
    EXPECT_EQ(renderer().get_output_rect().w, 160);
}

TEST(RenderSettingsTest, AntiAliasingLevelsMapToModes) {
    struct Case {
        int level;
        bool fxaa;
        int msaa;
        bool taa;
    };
    // Levels outside 0 to 4 act as the nearest end: -3 gives no anti-aliasing, 9 gives TAA. An
    // msaa of 1 means one sample, so no multisampling.
    for (Case c : {Case{-3, false, 1, false}, Case{0, false, 1, false}, Case{1, true, 1, false},
                   Case{2, false, 2, false}, Case{3, false, 4, false}, Case{4, false, 1, true}, Case{9, false, 1, true}}) {
        RenderSettings s;
        s.set_aa_level(c.level);
        EXPECT_EQ(s.fxaa, c.fxaa) << c.level;
        EXPECT_EQ(s.msaa, c.msaa) << c.level;
        EXPECT_EQ(s.taa, c.taa) << c.level;
    }
}
