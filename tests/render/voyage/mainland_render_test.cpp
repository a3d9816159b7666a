#include "render/render_fixture.h"

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "engine/io/files.h"
#include "game/core/game_state.h"
#include "game/core/settings.h"
#include "game/voyage/mainland.h"
#include "game/scenes/game_scene.h"

using namespace render_test;

namespace {

class MainlandRender : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        if (IsSkipped()) return;
        dir = std::filesystem::temp_directory_path() / ("tidefall_mainland_render_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        UserDir::set_override(dir.string());
        tree->add_singleton<game::Settings>();
        tree->add_singleton<game::GameState>();
        auto* we = root->add<WorldEnvironment>("env");
        game::GameScene::apply_look(*we->environment);
        we->environment->fog_enabled = true;
        game::GameScene::setup_sun(*root->add<DirectionalLight3D>("sun"));
        // A plain sea plane at level 0 stands in for the island's water.
        sea = add_mesh(PrimitiveMesh::plane(Vec2(4000.0f)), Color(0.1f, 0.3f, 0.5f), Vec3(0.0f));
        land = root->add<game::Mainland>();
        land->setup(4242);
        tree->step_frame(0.1);
    }
    void TearDown() override {
        RenderTest::TearDown();
        UserDir::set_override("");
        std::filesystem::remove_all(dir);
    }
    // Share of pixels in a band of rows that are neither sky blue nor sea blue: land, town, trees.
    static float land_share(const Image& img, int y0, int y1) {
        int n = 0, all = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < img.get_width(); x += 2) {
                const Color c = img.get_pixel(x, y);
                ++all;
                if (c.g >= c.b - 0.02f || c.r >= c.b - 0.02f) ++n;
            }
        return all ? static_cast<float>(n) / static_cast<float>(all) : 0.0f;
    }
    std::filesystem::path dir;
    MeshInstance3D* sea = nullptr;
    game::Mainland* land = nullptr;
};

// From the island's shore the coast stands on the horizon, hazy but not lost in the sky.
TEST_F(MainlandRender, CoastOnTheHorizon) {
    const Vec3 from(0.0f, 6.0f, 0.0f);
    add_camera(from, from + land->dir * 100.0f + Vec3(0.0f, 1.0f, 0.0f), 50.0f)->far = 1500.0f;
    const Image img = render("mainland_horizon", IVec2(480, 270), 2);
    // The mountain ahead stands out against the sky beside it at the same height.
    const Color ahead = mean(img, 220, 100, 40, 20), beside = mean(img, 10, 100, 40, 20);
    const float diff = std::fabs(ahead.r - beside.r) + std::fabs(ahead.g - beside.g) + std::fabs(ahead.b - beside.b);
    EXPECT_GT(diff, 0.06f) << "a coast on the horizon";
    EXPECT_GT(ahead.r, beside.r) << "paler and greyer than the sky";
}

// Arriving: the pier, the houses on the shelf behind it and the lighthouse, in colour.
TEST_F(MainlandRender, HarbourAtArrival) {
    const Vec3 hp = land->harbor_point();
    const Vec3 from = hp - land->dir * 25.0f + Vec3(0.0f, 5.0f, 0.0f);
    add_camera(from, hp + land->dir * 60.0f + Vec3(0.0f, 8.0f, 0.0f), 60.0f)->far = 1500.0f;
    land->waving = true;
    for (int i = 0; i < 10; ++i) tree->step_frame(0.1);
    const Image img = render("mainland_harbour", IVec2(480, 270), 2);
    EXPECT_GT(land_share(img, 60, 150), 0.2f) << "the hill and the town fill the view ahead";
    EXPECT_LT(land_share(img, 200, 270), 0.05f) << "open water before it";
    // Warm colours of walls, roofs and the pier among the green.
    int warm = 0;
    for (int y = 60; y < 230; ++y)
        for (int x = 0; x < 480; x += 2) {
            const Color c = img.get_pixel(x, y);
            if (c.r > c.g + 0.06f && c.r > c.b + 0.1f) ++warm;
        }
    EXPECT_GT(warm, 200) << "houses, roofs and the pier";
}

}  // namespace
