#include "engine/render/texture.h"
#include "render_fixture.h"

using namespace render_test;

TEST_F(RenderTest, TexturesUpdateAtRunTimeInBothFormats) {
    add_camera(Vec3(0, 0, 3), Vec3(0), 60.0f);
    add_flat_environment(Color(0, 0, 0), Color(1, 1, 1));
    Image rgba(4, 4, Image::Format::RGBA8);
    rgba.fill(Color(1, 0, 0));
    auto tex = Texture::create(rgba);
    auto* q = add_mesh(PrimitiveMesh::quad(Vec2(2)), Color(1, 1, 1), Vec3(0));
    auto* m = static_cast<StandardMaterial*>(q->mesh->surface_get_material(0).get());
    m->albedo_texture = tex;
    m->unshaded = true;
    Color c = mean(render("texture_red"), 78, 43, 4, 4);
    EXPECT_GT(c.r, 0.9f);
    EXPECT_LT(c.g, 0.1f);
    rgba.fill(Color(0, 0, 1));
    tex->update(rgba);
    c = mean(render("texture_blue"), 78, 43, 4, 4);
    EXPECT_GT(c.b, 0.9f);
    EXPECT_LT(c.r, 0.1f);
    // One channel reads as grey.
    Image grey(8, 8, Image::Format::R8);
    grey.fill(Color(0.5f, 0.5f, 0.5f));
    tex->update(grey);
    c = mean(render("texture_grey"), 78, 43, 4, 4);
    EXPECT_NEAR(c.r, 0.5f, 0.04f);
    EXPECT_NEAR(c.g, 0.5f, 0.04f);
    EXPECT_NEAR(c.b, 0.5f, 0.04f);
}

// Each material's switches are compiled into its program: switching one at run time must take
// the matching program at once, at every detail level.
TEST_F(RenderTest, MaterialSwitchesChangedAtRunTimeTakeEffect) {
    add_camera(Vec3(0, 0, 3), Vec3(0), 60.0f);
    add_flat_environment(Color(0, 0, 0), Color(0.05f, 0.05f, 0.05f));
    auto* q = add_mesh(PrimitiveMesh::quad(Vec2(2)), Color(0.9f, 0.3f, 0.1f), Vec3(0));
    auto* m = static_cast<StandardMaterial*>(q->mesh->surface_get_material(0).get());
    for (int detail : {2, 1}) {
        set_detail(detail);
        m->unshaded = false;
        const Color lit = mean(render("switch_lit_detail" + std::to_string(detail)), 78, 43, 4, 4);
        m->unshaded = true;
        const Color flat = mean(render("switch_unshaded_detail" + std::to_string(detail)), 78, 43, 4, 4);
        EXPECT_LT(brightness(lit), 0.1f) << "no sun, dim ambient: dark, detail " << detail;
        EXPECT_NEAR(flat.r, 0.9f, 0.03f) << "unshaded shows its own colour, detail " << detail;
        EXPECT_NEAR(flat.g, 0.3f, 0.03f) << detail;
        EXPECT_NEAR(flat.b, 0.1f, 0.03f) << detail;
    }
}

TEST_F(RenderTest, TriplanarTextureCoversAMeshWithoutUvs) {
    add_camera(Vec3(2, 2, 3), Vec3(0), 50.0f);
    add_flat_environment(Color(0, 0, 0), Color(1, 1, 1));
    Image stripes(8, 8, Image::Format::RGBA8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) stripes.set_pixel(x, y, x < 4 ? Color(1, 1, 1) : Color(0, 0, 0));
    auto tex = Texture::create(stripes);
    tex->filter = false;
    SurfaceArrays box = PrimitiveMesh::box(Vec3(1.5f));
    box.uvs.clear();  // no texture coordinates at all
    auto mat = StandardMaterial::create();
    mat->albedo_texture = tex;
    mat->uv1_triplanar = true;
    mat->uv1_scale = Vec3(2.0f);
    mat->unshaded = true;
    auto* mi = root->add<MeshInstance3D>("box");
    mi->mesh = PrimitiveMesh::mesh(box, mat);
    // The lower detail levels project along one axis instead of blending three: still textured.
    for (int detail : {2, 1}) {
        set_detail(detail);
        Image img = render("triplanar_detail" + std::to_string(detail));
        // Every visible face shows both stripe colours.
        int white = 0, black_on_box = 0;
        for (int y = 20; y < 70; ++y)
            for (int x = 50; x < 110; ++x) {
                float b = brightness(img.get_pixel(x, y));
                white += b > 0.9f ? 1 : 0;
                black_on_box += b < 0.05f ? 1 : 0;
            }
        EXPECT_GT(white, 200) << "detail " << detail;
        EXPECT_GT(black_on_box, 200) << "detail " << detail;
    }
}

// A quad, clear on its -X half, above a lit floor, seen from above with the sun low in the +X
// sky: its solid half is drawn and shades the floor seen through the clear half; the clear half
// casts no shadow.
TEST_F(RenderTest, AlphaScissorCutsTheQuadAndItsShadow) {
    add_camera(Vec3(0, 9, 0.01f), Vec3(0), 50.0f);
    add_flat_environment(Color(0, 0, 0), Color(0.15f, 0.15f, 0.15f));
    add_sun(Vec3(-50, 90, 0), 1.2f, true);  // toward -X: a shadow falls 1.26 m beside a 1.5 m height
    add_mesh(PrimitiveMesh::plane(Vec2(20, 20)), Color(0.8f, 0.8f, 0.8f), Vec3(0));
    Image half(8, 8, Image::Format::RGBA8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) half.set_pixel(x, y, x < 4 ? Color(1, 1, 1, 0) : Color(1, 1, 1, 1));
    auto tex = Texture::create(half);
    tex->filter = false;
    auto mat = StandardMaterial::create();
    mat->albedo_texture = tex;
    mat->albedo_color = Color(0.1f, 0.1f, 0.9f);
    mat->transparency = Transparency::ALPHA_SCISSOR;
    mat->cull = CullMode::DISABLED;
    auto* q = root->add<MeshInstance3D>("quad");
    q->mesh = PrimitiveMesh::mesh(PrimitiveMesh::plane(Vec2(4, 4)), mat);
    q->set_position(Vec3(0, 1.5f, 0));
    auto* cam = static_cast<Camera3D*>(root->find_child("cam"));
    IVec2 size(160, 90);
    Image img = render("alpha_scissor", size);
    auto at = [&](float x, float y) {
        Vec2 p = cam->unproject_position(Vec3(x, y, 0.0f), size);
        return mean(img, int(p.x) - 1, int(p.y) - 1, 3, 3);
    };
    Color solid = at(1.0f, 1.5f);
    EXPECT_GT(solid.b, solid.r + 0.2f) << "the solid half is drawn";
    const float open_floor = brightness(at(-6.0f, 0.0f));
    // Through the clear half: the floor under the solid half's shadow, then under the clear half's.
    EXPECT_LT(brightness(at(-0.5f, 0.0f)), open_floor * 0.7f) << "the solid half casts a shadow";
    EXPECT_NEAR(brightness(at(-1.7f, 0.0f)), open_floor, 0.05f) << "the clear half casts none";
    EXPECT_NEAR(brightness(at(-2.6f, 0.0f)), open_floor, 0.05f);
}

TEST_F(RenderTest, SunDiscShowsInTheSkyWhereTheSunIs) {
    auto* sun = add_sun(Vec3(-20, 0, 0), 1.0f);  // shining toward -Z: low in the +Z sky
    // Looking toward the sun, a little to its side.
    add_camera(Vec3(0, 0, 0), Vec3(3, 3.4f, 9.4f), 70.0f);
    auto* we = root->add<WorldEnvironment>("env");
    we->environment->tonemap_mode = ToneMapper::LINEAR;
    we->environment->sky.sun_angle_max = 20.0f;
    auto* cam = static_cast<Camera3D*>(root->find_child("cam"));
    IVec2 size(160, 90);
    Vec2 at = cam->unproject_position(-sun->get_direction() * 100.0f, size);
    for (int detail : {2, 1}) {
        set_detail(detail);
        Image img = render("sun_disc_detail" + std::to_string(detail), size);
        Color disc = mean(img, int(at.x) - 1, int(at.y) - 1, 2, 2);
        Color glow = mean(img, int(at.x) + 5, int(at.y) - 1, 2, 2);
        Color fainter = mean(img, int(at.x) + 12, int(at.y) - 1, 2, 2);
        Color away = mean(img, int(at.x) + 50, int(at.y) - 1, 2, 2);
        EXPECT_GT(brightness(disc), 0.85f) << detail;
        EXPECT_GT(brightness(disc), brightness(away) + 0.15f) << detail;
        EXPECT_GT(brightness(glow), brightness(fainter) + 0.02f) << "a glow fading out, detail " << detail;
    }
}

TEST_F(RenderTest, LowShadowQualityStillCastsShadows) {
    add_camera(Vec3(0, 6, 7), Vec3(0, 0, 0), 60.0f);
    add_flat_environment(Color(0.1f, 0.1f, 0.1f), Color(0.25f, 0.25f, 0.25f));
    auto* sun = add_sun(Vec3(-50, 90, 0), 1.2f, true);
    const float full_range = sun->shadow_max_distance;
    add_mesh(PrimitiveMesh::plane(Vec2(20, 20)), Color(0.8f, 0.8f, 0.8f), Vec3(0));
    add_mesh(PrimitiveMesh::box(Vec3(1.5f)), Color(0.8f, 0.2f, 0.2f), Vec3(0, 0.75f, 0));
    auto* cam = static_cast<Camera3D*>(root->find_child("cam"));
    IVec2 size(160, 90);
    Vec2 shade = cam->unproject_position(Vec3(-1.3f, 0, 0), size);
    Vec2 lit = cam->unproject_position(Vec3(-1.3f, 0, 2.5f), size);
    // Every filter size, on the low atlas and with the cheaper shaders; a short shadow range puts
    // the box's shadow in the second cascade.
    for (float range : {full_range, 12.0f})
        for (int taps : {1, 2, 3}) {
            sun->shadow_max_distance = range;
            RenderSettings s = renderer().get_settings();
            s.shadows = 1;
            s.shadow_filter = taps;
            s.material_detail = 1;
            apply(s);
            Image img = render("shadow_low_taps" + std::to_string(taps), size);
            EXPECT_LT(brightness(mean(img, int(shade.x) - 2, int(shade.y) - 2, 4, 4)),
                      brightness(mean(img, int(lit.x) - 2, int(lit.y) - 2, 4, 4)) * 0.7f)
                << taps << " taps, range " << range;
            EXPECT_GT(renderer().get_stats().shadow_draw_calls, 0);
        }
}

// Below high, casters are culled against the view's own slice of each cascade: a tall post outside
// the view must still cast its long shadow into it, in either cascade.
TEST_F(RenderTest, CasterOutsideTheViewShadowsWhatIsInIt) {
    auto* cam = add_camera(Vec3(0, 6, 7), Vec3(0, 0, 0), 60.0f);
    add_flat_environment(Color(0.1f, 0.1f, 0.1f), Color(0.25f, 0.25f, 0.25f));
    auto* sun = add_sun(Vec3(-50, 90, 0), 1.2f, true);  // toward -X: a 12 m post's shadow is 10 m long
    const float full_range = sun->shadow_max_distance;
    add_mesh(PrimitiveMesh::plane(Vec2(40, 40)), Color(0.8f, 0.8f, 0.8f), Vec3(0));
    add_mesh(PrimitiveMesh::box(Vec3(1.0f, 12.0f, 1.0f)), Color(0.8f, 0.2f, 0.2f), Vec3(12, 6, 0));
    const IVec2 size(160, 90);
    for (const Vec3& p : {Vec3(12, 0, 0), Vec3(12, 12, 0)}) {
        Vec3 local = cam->get_global_transform().xform_inv(p);
        ASSERT_GT(std::fabs(local.x), -local.z * std::tan(deg_to_rad(30.0f)) * 16.0f / 9.0f) << "post in view";
    }
    Vec2 shade = cam->unproject_position(Vec3(5, 0, 0), size);
    Vec2 lit = cam->unproject_position(Vec3(5, 0, 2.5f), size);
    for (float range : {full_range, 12.0f}) {  // near cascade, then the far one
        sun->shadow_max_distance = range;
        RenderSettings s = renderer().get_settings();
        s.shadows = 1;
        s.material_detail = 1;
        apply(s);
        Image img = render("shadow_from_outside", size);
        EXPECT_LT(brightness(mean(img, int(shade.x) - 2, int(shade.y) - 2, 4, 4)),
                  brightness(mean(img, int(lit.x) - 2, int(lit.y) - 2, 4, 4)) * 0.7f)
            << "range " << range;
    }
}
