// A view whose first picture is prepared over frames (a run's camera, the title's backdrop) builds no
// program from that picture on, however the settings finish it: the warm-up drew every pass it takes.
#include "engine/render/sub_viewport.h"
#include "render_fixture.h"

using namespace render_test;

namespace {

// The window's look at the presets and the ways of finishing a picture.
struct Finish {
    const char* name;
    float scale;
    int aa_level;  // RenderSettings::set_aa_level
    bool ssao;
    int detail;
};
const Finish FINISHES[] = {{"medium: reduced scale, sharpened", 0.75f, 0, false, 1},
                           {"low detail at full scale", 1.0f, 0, false, 0},
                           {"high: FXAA", 1.0f, 1, true, 2},
                           {"MSAA 2x", 0.75f, 2, false, 2},
                           {"TAA", 0.75f, 4, false, 2}};

RenderSettings settings_of(const Finish& f) {
    RenderSettings s;
    s.set_render_scale(f.scale);
    s.set_aa_level(f.aa_level);
    s.ssao = f.ssao;
    s.material_detail = f.detail;
    s.shadow_map_size = 1024;
    return s;
}

// Glow, filmic tone mapping and the sky: what the island's environment takes.
void set_up_world(Environment& env) {
    env.background = Background::SKY;
    env.glow_enabled = true;
    env.tonemap_mode = ToneMapper::FILMIC;
    env.ssao_enabled = true;
    env.vignette.color = Color(0.0f, 0.01f, 0.04f);
}

}  // namespace

TEST_F(RenderTest, AFirstPicturePreparedAheadBuildsNoProgram) {
    Camera3D* cam = add_camera(Vec3(0, 1, 4), Vec3(0), 60.0f);
    cam->first_draw_budget_ms = 30.0;
    Environment& env = add_flat_environment(Color(0.3f, 0.5f, 0.4f));
    set_up_world(env);
    add_sun(Vec3(-50, 30, 0), 1.0f, true);
    add_mesh(PrimitiveMesh::box(Vec3(1.0f)), Color(0.9f, 0.5f, 0.2f), Vec3(0));
    const IVec2 size(160, 90);
    for (const Finish& f : FINISHES)
        for (float night : {0.0f, 0.5f}) {
            SCOPED_TRACE(testing::Message() << f.name << (night > 0.0f ? ", at night" : ", by day"));
            Renderer fresh;
            ASSERT_TRUE(fresh.init(shader_dir()));
            fresh.set_settings(settings_of(f));
            env.vignette.amount = night;
            cam->_first_drawn = false;
            for (int i = 0; i < 100 && !cam->_first_drawn; ++i) fresh.render_frame(*tree, size);
            ASSERT_TRUE(cam->_first_drawn);
            EXPECT_EQ(fresh.get_stats().programs_built, 0) << "the first picture";
            // Then dusk or dawn, and the frames after.
            env.vignette.amount = 0.5f - night;
            for (int i = 0; i < 3; ++i) {
                fresh.render_frame(*tree, size);
                EXPECT_EQ(fresh.get_stats().programs_built, 0) << "frame " << i << " after it";
            }
            fresh.shutdown();
        }
}

TEST_F(RenderTest, ABackdropsFirstPicturePreparedAheadBuildsNoProgram) {
    // No camera of the window's own: what the frames build is the backdrop's.
    auto* vp = root->add<SubViewport>("backdrop");
    vp->size = IVec2(120, 68);
    vp->first_draw_budget_ms = 30.0;
    // Its world: the nodes under it.
    auto* cam = vp->add<Camera3D>("backdrop_cam");
    cam->look_at_from_position(Vec3(0, 1, 4), Vec3(0));
    cam->make_current();
    auto* we = vp->add<WorldEnvironment>("backdrop_env");
    set_up_world(*we->environment);
    add_mesh(PrimitiveMesh::box(Vec3(1.0f)), Color(0.9f, 0.5f, 0.2f), Vec3(0), vp);
    for (const Finish& f : FINISHES) {
        SCOPED_TRACE(f.name);
        Renderer fresh;
        ASSERT_TRUE(fresh.init(shader_dir()));
        fresh.set_settings(settings_of(f));
        Texture& tex = *vp->get_texture();
        const uint64_t before = tex._rt_frames;
        for (int i = 0; i < 100 && tex._rt_frames == before; ++i) fresh.render_frame(*tree, IVec2(160, 90));
        ASSERT_GT(tex._rt_frames, before);
        EXPECT_EQ(fresh.get_stats().programs_built, 0) << "the first picture";
        fresh.render_frame(*tree, IVec2(160, 90));
        EXPECT_EQ(fresh.get_stats().programs_built, 0) << "the next";
        fresh.shutdown();
    }
}
