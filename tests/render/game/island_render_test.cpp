#include "render/render_fixture.h"

#include "game/world/island3d.h"

using namespace render_test;

// The island from above and from a player's height, under the default sky and a sun.
TEST_F(RenderTest, IslandTerrainAndSea) {
    auto* island = root->add<game::Island3D>();
    island->generate(1);
    island->set_sea_level(0.0f);
    auto* we = root->add<WorldEnvironment>("env");
    we->environment->tonemap_mode = ToneMapper::LINEAR;
    add_sun(Vec3(-45, 30, 0), 1.1f, true);
    const Vec3 sp = island->spawn_point;
    auto* cam = add_camera(Vec3(0, 260, 1), Vec3(0, 0, 0), 70.0f);
    cam->far = 2000.0f;
    Image top = render("island_top", IVec2(320, 180));
    // The middle of the picture is land, the corners deep sea.
    Color corner = mean(top, 2, 2, 10, 10);
    EXPECT_GT(corner.b, corner.r + 0.05f) << "sea is blue";
    cam->look_at_from_position(sp + Vec3(-12, 2.0f, 10), sp + Vec3(10, 0, -10));
    Image eye = render("island_eye", IVec2(320, 180));
    Color ground = mean(eye, 140, 150, 40, 20);
    EXPECT_GT(ground.g + ground.r, ground.b) << "ground is not sea-blue";

    // Views of each ground kind, for a look.
    auto find = [&](auto pred) {
        for (int j = 20; j < 180; ++j)
            for (int i = 20; i < 180; ++i)
                if (pred(i, j)) return game::Island3D::vertex_position(i, j, island->heights[game::Island3D::idx(i, j)]);
        return Vec3(0.0f);
    };
    const Vec3 swamp = find([&](int i, int j) { return island->swamp[game::Island3D::idx(i, j)] > 0.8f; });
    const Vec3 high = find([&](int i, int j) { return island->highland[game::Island3D::idx(i, j)] > 0.9f; });
    const Vec3 beach = find([&](int i, int j) {
        float h = island->heights[game::Island3D::idx(i, j)];
        return h > 0.2f && h < 0.6f && j > 100;
    });
    for (auto [name, at] : {std::pair{"island_swamp", swamp}, {"island_high", high}, {"island_beach", beach}}) {
        cam->look_at_from_position(at + Vec3(-8, 3.0f, 8), at + Vec3(4, -1.0f, -4));
        render(name, IVec2(480, 270));
    }
    // Dug and filled ground.
    for (int j = -3; j <= 3; ++j)
        for (int i = -3; i <= 3; ++i) {
            int k = game::Island3D::idx(int((sp.x + 150) / 1.5f) + 12 + i, int((sp.z + 150) / 1.5f) + j);
            island->heights[k] -= 1.0f + 0.4f * float(3 - std::abs(i));
            int f = k + 12;
            island->heights[f] += 1.0f;
        }
    for (int cj = 0; cj < 10; ++cj)
        for (int ci = 0; ci < 10; ++ci) island->rebuild_chunk(ci, cj);
    island->add_no_dig_zone(sp);
    cam->look_at_from_position(sp + Vec3(10, 4.0f, 12), sp + Vec3(22, 0.0f, 0));
    render("island_dug", IVec2(480, 270));
}
