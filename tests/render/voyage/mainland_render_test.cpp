#include "render/render_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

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
    // Eyes around the island looking toward the mainland: from the shore, a hilltop and far above.
    struct View {
        Vec3 from;
        const char* name;
    };
    std::vector<View> island_views() const {
        const Vec3 side(-land->dir.z, 0.0f, land->dir.x);
        return {{Vec3(0.0f, 6.0f, 0.0f), "shore"},
                {side * 120.0f - land->dir * 100.0f + Vec3(0.0f, 70.0f, 0.0f), "hill"},
                {land->dir * 140.0f - side * 90.0f + Vec3(0.0f, 100.0f, 0.0f), "high"}};
    }
    Camera3D* island_camera() {
        Camera3D* cam = add_camera(Vec3(0.0f, 6.0f, 0.0f), land->dir * 100.0f, 50.0f);
        cam->far = 1500.0f;
        return cam;
    }
    void look(Camera3D& cam, const View& v) const {
        cam.look_at_from_position(v.from, v.from + land->dir * 100.0f - Vec3(0.0f, v.from.y * 0.08f, 0.0f));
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

// Around the island the mainland leaves out the faces turned away from every eye there: the same
// picture for fewer triangles, from the shore, a hilltop and far above; out at sea, its whole meshes.
TEST_F(MainlandRender, IslandSideLooksAsTheWholeMainland) {
    renderer().set_fixed_time(1.0);
    Camera3D* cam = island_camera();
    for (const View& v : island_views()) {
        look(*cam, v);
        land->cull_unseen = true;
        tree->step_frame(0.0);
        ASSERT_TRUE(land->drawing_island_side()) << v.name;
        const Image seen = render(std::string("mainland_island_side_") + v.name, IVec2(480, 270));
        const int64_t fewer = renderer().get_stats().triangles;
        land->cull_unseen = false;
        tree->step_frame(0.0);
        ASSERT_FALSE(land->drawing_island_side()) << v.name;
        const Image whole = render(std::string("mainland_whole_") + v.name, IVec2(480, 270));
        const int64_t all = renderer().get_stats().triangles;
        EXPECT_LT(fewer, all * 3 / 4) << v.name;
        EXPECT_EQ(seen.data(), whole.data()) << v.name << ": the same pixels";
        land->set_visible(false);
        const Image none = render(std::string("mainland_none_") + v.name, IVec2(480, 270));
        land->set_visible(true);
        size_t differ = 0;
        for (size_t i = 0; i < none.data().size(); i += 4)
            if (none.data()[i] != whole.data()[i] || none.data()[i + 2] != whole.data()[i + 2]) ++differ;
        EXPECT_GT(differ, none.data().size() / 4 / 50) << v.name << ": the mainland is in the picture";
        std::printf("%s: %lld of %lld triangles\n", v.name, static_cast<long long>(fewer), static_cast<long long>(all));
    }
    // At the harbour the far faces may show: the whole meshes.
    land->cull_unseen = true;
    cam->look_at_from_position(land->harbor_point() + Vec3(0.0f, 5.0f, 0.0f), land->harbor_point() + land->dir * 60.0f);
    tree->step_frame(0.0);
    EXPECT_FALSE(land->drawing_island_side());
    renderer().set_fixed_time(-1.0);
}

// At the medium preset, around the island, the land comes from its coarser grid: a quarter of the
// triangles for the same coast and skyline, a pixel or so apart, and no gap where sky or sea shows
// through; out at sea the whole land again.
TEST_F(MainlandRender, CoarseLandKeepsTheCoastAndSkyline) {
    renderer().set_fixed_time(1.0);
    Camera3D* cam = island_camera();
    const IVec2 size(480, 270);
    auto* settings = game::Settings::get();
    for (const View& v : island_views()) {
        look(*cam, v);
        land->set_visible(false);
        const Image none = render(std::string("mainland_coarse_none_") + v.name, size);
        land->set_visible(true);
        Image shot[2];
        int64_t triangles[2] = {0, 0};
        for (int preset : {2, 1}) {
            settings->apply_preset(preset);
            tree->step_frame(0.0);
            ASSERT_EQ(land->drawing_coarse_land(), preset == 1) << v.name;
            ASSERT_TRUE(land->drawing_island_side()) << v.name;
            shot[preset - 1] = render(std::string("mainland_coarse_") + v.name + (preset == 1 ? "_medium" : "_high"), size);
            triangles[preset - 1] = renderer().get_stats().triangles;
        }
        EXPECT_LT(triangles[0], triangles[1] * 3 / 4) << v.name;
        // Per column, the highest and the lowest row the mainland covers; and what it covers in all.
        int land_px[2] = {0, 0}, worst_top = 0, worst_foot = 0, off_top = 0, one_only = 0;
        for (int x = 0; x < size.x; ++x) {
            int top[2] = {-1, -1}, foot[2] = {-1, -1};
            for (int k = 0; k < 2; ++k)
                for (int y = 0; y < size.y; ++y) {
                    const Color p = shot[k].get_pixel(x, y), q = none.get_pixel(x, y);
                    if (std::fabs(p.r - q.r) + std::fabs(p.g - q.g) + std::fabs(p.b - q.b) <= 0.03f) continue;
                    ++land_px[k];
                    if (top[k] < 0) top[k] = y;
                    foot[k] = y;
                }
            // At the land's faint far ends a column may hold a pixel of it in one picture only.
            if ((top[0] < 0) != (top[1] < 0)) ++one_only;
            if (top[0] < 0 || top[1] < 0) continue;
            worst_top = std::max(worst_top, std::abs(top[0] - top[1]));
            worst_foot = std::max(worst_foot, std::abs(foot[0] - foot[1]));
            off_top += top[0] != top[1];
        }
        EXPECT_LE(one_only, 4) << v.name << ": columns with the land in one picture only";
        EXPECT_LE(worst_top, 3) << v.name << ": the skyline";
        EXPECT_LE(off_top, size.x / 4) << v.name << ": columns whose skyline moved";
        EXPECT_LE(worst_foot, 3) << v.name << ": the coast";
        EXPECT_GT(land_px[1], size.x * 4) << v.name << ": the mainland is in the picture";
        EXPECT_NEAR(land_px[0], land_px[1], land_px[1] / 50) << v.name << ": no gaps";
        std::printf(
            "%s: %lld against %lld triangles, skyline within %d px (%d columns moved), coast within %d, %d columns in one only\n",
            v.name, static_cast<long long>(triangles[0]), static_cast<long long>(triangles[1]), worst_top, off_top, worst_foot,
            one_only);
    }
    // Out at sea, past the island's eyes, the whole land.
    cam->look_at_from_position(land->harbor_point() + Vec3(0.0f, 5.0f, 0.0f), land->harbor_point() + land->dir * 60.0f);
    tree->step_frame(0.0);
    EXPECT_FALSE(land->drawing_coarse_land());
    renderer().set_fixed_time(-1.0);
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
