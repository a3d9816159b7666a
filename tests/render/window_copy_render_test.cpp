// The finished picture onto the window: on a software rasteriser it is kept in the window's order and
// copied by the rasteriser's fast path, which must give the picture the ordinary path gives, red and
// blue where they belong, with and without the night's vignette (shots under build/render_shots/).
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "render_fixture.h"

using namespace render_test;

namespace {

// A copy of the engine's shaders whose plain copy asks for the colour with alpha one: the form Mesa's
// llvmpipe 22 exchanges red and blue in on its fast path, which the renderer's check must catch.
struct ExchangingShaders {
    std::filesystem::path dir;
    ExchangingShaders() {
        dir = std::filesystem::temp_directory_path() / ("tidefall_copy_shaders_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::copy(shader_dir(), dir, std::filesystem::copy_options::recursive);
        const std::filesystem::path up = dir / "post_upscale.frag";
        std::ifstream in(up);
        std::stringstream ss;
        ss << in.rdbuf();
        std::string src = ss.str();
        const std::string whole = "frag_color = texture(u_src, v_uv);";
        const size_t at = src.find(whole);
        ok = at != std::string::npos;
        if (ok) src.replace(at, whole.size(), "frag_color = vec4(texture(u_src, v_uv).rgb, 1.0);");
        std::ofstream(up) << src;
    }
    ~ExchangingShaders() { std::filesystem::remove_all(dir); }
    bool ok = false;
};

}  // namespace

TEST_F(RenderTest, TheWindowGetsThePictureTheOrdinaryCopyGives) {
    auto* cam = add_camera(Vec3(0, 0, 4), Vec3(0), 60.0f);
    Environment& env = add_flat_environment(Color(0.3f, 0.5f, 0.4f));
    // Red, green and blue apart, on a background of all three.
    const Color patches[3] = {Color(0.9f, 0.15f, 0.05f), Color(0.1f, 0.8f, 0.2f), Color(0.05f, 0.2f, 0.9f)};
    for (int i = 0; i < 3; ++i) {
        auto* q = add_mesh(PrimitiveMesh::quad(Vec2(1.2f, 1.2f)), patches[i], Vec3(-1.5f + 1.5f * float(i), 0, 0));
        static_cast<StandardMaterial*>(q->mesh->surface_get_material(0).get())->unshaded = true;
    }
    RenderSettings s = renderer().get_settings();
    s.render_scale = 0.75f;
    apply(s);
    const IVec2 size(320, 180);

    ExchangingShaders exchanging;
    ASSERT_TRUE(exchanging.ok) << "the plain copy's line was not found";
    Renderer other;
    ASSERT_TRUE(other.init(exchanging.dir.string()));
    other.set_settings(s);

    // At night the vignette is laid on by the tone mapping, or with an AA pass after it by the upscale.
    const struct {
        const char* name;
        float vignette;
        bool fxaa;
    } rows[] = {{"day", 0.0f, false}, {"night", 0.5f, false}, {"night_fxaa", 0.5f, true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        s.fxaa = r.fxaa;
        apply(s);
        other.set_settings(s);
        env.vignette.amount = r.vignette;
        env.vignette.color = Color(0.0f, 0.01f, 0.04f);
        env.vignette.x_scale = 1.25f;
        env.vignette.max_alpha = 0.9f;
        const Image fast = render(std::string("window_copy_") + r.name, size);
        if (renderer().is_software()) {
            EXPECT_TRUE(renderer().copies_window_fast()) << "the check refused a right fast copy";
        }
        other.render_frame(*tree, size);
        Image checked;
        ASSERT_TRUE(other.capture(checked));
        checked.save_png(shot_path(std::string("window_copy_") + r.name + "_checked"));
        for (const Image* img : {&fast, static_cast<const Image*>(&checked)}) {
            SCOPED_TRACE(img == &fast ? "fast copy" : "exchanging copy, checked");
            for (int i = 0; i < 3; ++i) {
                const Vec2 at = cam->unproject_position(Vec3(-1.5f + 1.5f * float(i), 0, 0), size);
                const Color c = mean(*img, int(at.x) - 3, int(at.y) - 3, 6, 6);
                EXPECT_NEAR(c.r, patches[i].r, 0.02f) << "patch " << i;
                EXPECT_NEAR(c.g, patches[i].g, 0.02f) << "patch " << i;
                EXPECT_NEAR(c.b, patches[i].b, 0.02f) << "patch " << i;
            }
        }
        // The vignette darkens the corners toward its colour, as much through either copy.
        const Color corner = mean(fast, 0, 0, 4, 4);
        if (r.vignette > 0.0f) {
            EXPECT_LT(corner.g, 0.5f * 0.6f);
        }
        const Difference d = difference(fast, checked);
        // The fast path weighs its bilinear taps in 8 bits, truncating: up to two levels darker where
        // neighbours differ (the patches' edges, the vignette's gradient), the same elsewhere.
        EXPECT_LE(d.worst, 2);
        EXPECT_LT(d.mean, 0.5);
    }
    other.shutdown();
}

// The night's vignette comes and goes (nightfall, dawn, a hurt flash) without a program built then,
// whichever the first picture showed: its tone mapping with and without it are built together.
TEST_F(RenderTest, TheVignetteComingOrGoingBuildsNoProgram) {
    add_camera(Vec3(0, 0, 4), Vec3(0), 60.0f);
    Environment& env = add_flat_environment(Color(0.3f, 0.5f, 0.4f));
    add_mesh(PrimitiveMesh::quad(Vec2(1.2f, 1.2f)), Color(0.9f, 0.15f, 0.05f), Vec3(0));
    RenderSettings s = renderer().get_settings();
    s.render_scale = 0.75f;
    for (float first : {0.5f, 0.0f}) {
        SCOPED_TRACE(first > 0.0f ? "night first" : "day first");
        Renderer fresh;
        ASSERT_TRUE(fresh.init(shader_dir()));
        fresh.set_settings(s);
        env.vignette.amount = first;
        fresh.render_frame(*tree, IVec2(160, 90));
        for (float then : {0.5f - first, first}) {
            env.vignette.amount = then;
            fresh.render_frame(*tree, IVec2(160, 90));
            EXPECT_EQ(fresh.get_stats().programs_built, 0) << "vignette " << then;
        }
        fresh.shutdown();
    }
}
