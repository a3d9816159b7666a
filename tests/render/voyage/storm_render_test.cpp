/*
 * Draws one sea twice from an unmoved camera, first with the stub voyage's storm untouched and
 * then with it at 1, and compares the pictures. The two effects get the stub by address, so a
 * later write to its storm field reaches the rain without another setup. Fixed time steps move the
 * scene on between the pictures.
 */
#include "render/render_fixture.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "engine/io/files.h"
#include "game/core/game_state.h"
#include "game/core/settings.h"
#include "game/scenes/game_scene.h"
#include "game/voyage/sea_fx.h"
#include "game/voyage/sea_voyage_stub.h"
#include "game/voyage/storm_fx.h"

using namespace render_test;

namespace {

// The fight's full storm over open sea: rain streaks falling past the camera and a lightning bolt.
TEST_F(RenderTest, StormWithRainInTheFight) {
    const auto dir = std::filesystem::temp_directory_path() / ("tidefall_storm_render_" + std::to_string(::getpid()));
    // A folder left by an earlier process with the same id would otherwise bring its files into
    // this run.
    std::filesystem::remove_all(dir);
    UserDir::set_override(dir.string());
    tree->add_singleton<game::Settings>();
    tree->add_singleton<game::GameState>();
    auto* we = root->add<WorldEnvironment>("env");
    game::GameScene::apply_look(*we->environment);
    game::GameScene::setup_sun(*root->add<DirectionalLight3D>("sun"));
    add_mesh(PrimitiveMesh::plane(Vec2(2000.0f)), Color(0.12f, 0.25f, 0.35f), Vec3(0.0f));
    add_camera(Vec3(0.0f, 3.0f, 0.0f), Vec3(0.0f, 2.0f, -30.0f), 60.0f);

    game_test::StubVoyage voyage;
    voyage.ship = root->add<Node3D>("ship");
    voyage.state = game::SeaVoyage::FIGHT;
    auto* storm = root->add<game::StormFx>();
    storm->setup(&voyage);
    auto* fx = root->add<game::SeaFx>();
    fx->setup(&voyage);
    for (int i = 0; i < 30; ++i) tree->step_frame(1.0 / 30.0);
    const Image calm = render("storm_calm", IVec2(480, 270), 1);

    voyage.storm = 1.0;
    for (int i = 0; i < 30; ++i) tree->step_frame(1.0 / 30.0);
    ASSERT_TRUE(storm->raining());
    storm->bolt(Vec3(-30.0f, 0.0f, -90.0f));
    fx->splash(Vec3(3.0f, 0.0f, -8.0f), 26, true);
    // Bolt and splash start after the rain's second of steps, so the picture shows them one short
    // step old.
    tree->step_frame(1.0 / 60.0);
    const Image wet = render("storm_fight", IVec2(480, 270), 1);
    // Rain: many small pale streaks where the calm frame had smooth sky and sea.
    int changed = 0;
    for (int y = 0; y < 270; y += 2)
        for (int x = 0; x < 480; x += 2) {
            const Color a = calm.get_pixel(x, y), b = wet.get_pixel(x, y);
            if (std::fabs(a.r - b.r) + std::fabs(a.g - b.g) + std::fabs(a.b - b.b) > 0.08f) ++changed;
        }
    // Every second row and column gives 135 by 240, or 32400 samples; 150 is under half a percent.
    EXPECT_GT(changed, 150) << "rain and the bolt change the picture";
    // The bolt: a bright column left of centre, far out.
    float brightest = 0.0f;
    for (int y = 20; y < 130; ++y)
        for (int x = 100; x < 240; ++x) brightest = std::max(brightest, brightness(wet.get_pixel(x, y)));
    EXPECT_GT(brightest, 0.75f) << "a lightning bolt";

    // The stub lives on the test's stack, so the nodes given its address must go before it does.
    tree.reset();
    UserDir::set_override("");
    std::filesystem::remove_all(dir);
}

}  // namespace
