#include "render/render_fixture.h"

#include "game/scenes/game_scene.h"

using namespace render_test;

// The game's daytime look: sky, sky ambient, filmic tone mapping, glow, ambient occlusion,
// fog and saturation all on, the run's sun with four cascades. Colours stay in range and readable.
TEST_F(RenderTest, DaytimeLookKeepsColoursReadable) {
    add_camera(Vec3(0, 1.7f, 6), Vec3(0, 1.0f, -4), 75.0f);
    // The run's own look with the effects its settings turn on by default.
    auto* we = root->add<WorldEnvironment>("env");
    Environment& e = *we->environment;
    game::GameScene::apply_look(e);
    e.glow_enabled = e.ssao_enabled = e.fog_enabled = true;
    game::GameScene::setup_sun(*root->add<DirectionalLight3D>("sun"));
    add_mesh(PrimitiveMesh::plane(Vec2(200, 200)), Color(0.35f, 0.55f, 0.2f), Vec3(0));
    for (int i = 0; i < 6; ++i) {
        add_mesh(PrimitiveMesh::cylinder(0.2f, 0.25f, 3.0f, 10), Color(0.45f, 0.3f, 0.17f), Vec3(-6 + i * 2.5f, 1.5f, -4 - i));
        add_mesh(PrimitiveMesh::sphere(1.2f, 2.0f, 12, 6), Color(0.2f, 0.5f, 0.2f), Vec3(-6 + i * 2.5f, 3.5f, -4 - i));
    }
    RenderSettings s = renderer().get_settings();
    s.ssao = true;
    s.glow = true;
    s.set_aa_level(1);
    apply(s);
    IVec2 size(320, 180);
    Image img = render("daytime_look", size);
    Color sky = mean(img, 150, 2, 20, 6);
    EXPECT_GT(sky.b, sky.r + 0.1f) << "the sky is blue";
    Color grass = mean(img, 150, 165, 20, 10);
    EXPECT_GT(grass.g, grass.r) << "the ground is green";
    EXPECT_LT(grass.g, 0.97f) << "not blown out";
    EXPECT_GT(brightness(grass), 0.2f) << "not dark";
}
