#include "render/render_fixture.h"

#include "game/scenes/game_scene.h"
#include "game/world/island3d.h"

using namespace render_test;
using game::Island3D;

// The island as a player first meets it: from 250 m above, and at the camp at eye height by day.
TEST_F(RenderTest, IslandShowcaseByDay) {
    auto* island = root->add<Island3D>();
    island->generate(7);
    island->set_sea_level(0.0f);
    // The run's own look, not a copy of it.
    auto* we = root->add<WorldEnvironment>("env");
    Environment& env = *we->environment;
    game::GameScene::apply_look(env);
    game::GameScene::setup_sun(*root->add<DirectionalLight3D>("sun"));
    RenderSettings s = settings_copy();
    s.shadow_map_size = 2048;
    apply(s);
    const IVec2 size(640, 360);
    env.fog_enabled = false;  // from 250 m the haze would hide the island

    auto* cam = add_camera(Vec3(0, 250, 0.01f), Vec3(0, 0, 0), 70.0f);
    cam->far = 2000.0f;
    Image top = render("island_showcase_top", size);
    const Color sea = mean(top, 10, 10, 20, 20);
    EXPECT_GT(sea.b, sea.r + 0.05f) << "the open sea is blue";
    const Color middle = mean(top, 310, 170, 20, 20);
    EXPECT_GT(middle.r + middle.g, 2.0f * middle.b) << "the middle of the island is land";

    // The player starts 2.6 m south of the spawn point, eyes 1.6 m above the ground, looking out to sea.
    env.fog_enabled = true;
    Vec3 eye = island->spawn_point + Vec3(0.0f, 0.0f, 2.6f);
    eye.y = island->height_at(eye) + 1.6f;
    const Vec3 out = safe_normalize(Vec3(eye.x, 0.0f, eye.z), Vec3(1, 0, 0));
    cam->fov = 75.0f;
    cam->look_at_from_position(eye, eye + out * 30.0f - Vec3(0.0f, 4.0f, 0.0f));
    Image ground = render("island_showcase_eye", size);
    const Color sky = mean(ground, 310, 5, 20, 10);
    EXPECT_GT(sky.b, sky.r) << "a blue sky above";
    const Color below = mean(ground, 310, 330, 20, 20);
    EXPECT_GT(below.r + below.g, 1.6f * below.b) << "ground under the feet, not water";
}
