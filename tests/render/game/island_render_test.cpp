#include "render/render_fixture.h"

#include <cmath>
#include <functional>

#include "engine/render/view_occluder.h"
#include "engine/render/world3d.h"
#include "game/world/island3d.h"
#include "game/world/terrain_horizon.h"

using namespace render_test;
using game::Island3D;

namespace {

float saturation(const Color& c) {
    return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b});
}

// The first vertex (row by row) whose surroundings within 3 m are all of one biome and that matches.
Vec3 find_vertex(const Island3D& is, int biome, const std::function<bool(int)>& pred) {
    for (int j = 20; j < 180; ++j)
        for (int i = 20; i < 180; ++i) {
            const Vec3 p = Island3D::vertex_position(i, j, is.heights[Island3D::idx(i, j)]);
            bool all = true;
            for (int dj = -2; dj <= 2 && all; ++dj)
                for (int di = -2; di <= 2 && all; ++di)
                    all = is.biome_at(Island3D::vertex_position(i + di, j + dj, 0.0f)) == biome;
            if (all && pred(Island3D::idx(i, j))) return p;
        }
    return Vec3(0.0f, -100.0f, 0.0f);
}

// The first island at the medium detail.
Island3D* add_medium_island(Node& root) {
    auto* island = root.add<Island3D>();
    island->generate(1);
    island->set_sea_level(0.0f);
    island->set_detail(1);
    return island;
}

// Views across that island from a player's height under the day's sun, far enough to see the sea.
class MediumIslandTest : public RenderTest {
protected:
    struct View {
        Island3D* island;
        Environment& env;
        DirectionalLight3D* sun;
        Camera3D* cam;
    };
    View medium_view(bool sun_shadows) {
        Island3D* island = add_medium_island(*root);
        set_detail(1);
        Environment& env = *root->add<WorldEnvironment>("env")->environment;
        DirectionalLight3D* sun = add_sun(Vec3(-55, 30, 0), 1.0f, sun_shadows);
        Camera3D* cam = add_camera(Vec3(0, 10, 0), Vec3(1, 10, 0), 70.0f);
        cam->far = 2000.0f;
        return {island, env, sun, cam};
    }
};

}  // namespace

// Each kind of ground, seen from a player's height, reads as itself; the sea is blue from above.
TEST_F(RenderTest, IslandGroundKindsAndSea) {
    auto* island = root->add<Island3D>();
    island->generate(1);
    island->set_sea_level(0.0f);
    auto* we = root->add<WorldEnvironment>("env");
    we->environment->tonemap_mode = ToneMapper::LINEAR;
    add_sun(Vec3(-55, 30, 0), 1.0f, true);
    auto* cam = add_camera(Vec3(0, 260, 1), Vec3(0, 0, 0), 70.0f);
    cam->far = 2000.0f;
    const IVec2 size(320, 180);

    Image top = render("island_top", size);
    const Color sea = mean(top, 4, 4, 12, 12);
    EXPECT_GT(sea.b, sea.r + 0.05f) << "open sea is blue";
    const Color land = mean(top, 155, 85, 10, 10);
    EXPECT_GT(land.g, land.b) << "the middle of the island is land";

    // Dig a pit on high ground near the camp (2.2 m deep in its middle, above the sea) and fill a
    // mound beside it.
    const Vec3 sp = island->spawn_point;
    int pi = -1, pj = -1;
    for (int j = 30; j < 170 && pi < 0; ++j)
        for (int i = 30; i < 160 && pi < 0; ++i) {
            const float d = glm::length(Vec2(Island3D::vertex_position(i, j, 0.0f).x - sp.x,
                                             Island3D::vertex_position(i, j, 0.0f).z - sp.z));
            bool high = d > 14.0f && d < 60.0f;
            for (int dj = -4; dj <= 4 && high; ++dj)
                for (int di = -4; di <= 16 && high; ++di) high = island->heights[Island3D::idx(i + di, j + dj)] > 3.0f;
            if (high) pi = i, pj = j;
        }
    ASSERT_GE(pi, 0) << "no high ground for the pit";
    for (int j = -3; j <= 3; ++j)
        for (int i = -3; i <= 3; ++i) {
            island->heights[Island3D::idx(pi + i, pj + j)] -= 1.0f + 0.4f * float(3 - std::abs(i));
            island->heights[Island3D::idx(pi + 12 + i, pj + j)] += 1.0f;
        }
    for (int c = 0; c < 100; ++c) island->rebuild_chunk(c % 10, c / 10);
    island->add_no_dig_zone(sp);

    const auto& h = island->heights;
    struct View {
        const char* name;
        Vec3 at;
        std::function<void(const Color&)> check;
    };
    const Vec3 pit = Island3D::vertex_position(pi, pj, h[Island3D::idx(pi, pj)]);
    const Vec3 mound = Island3D::vertex_position(pi + 12, pj, h[Island3D::idx(pi + 12, pj)]);
    Color grass{};
    const View views[] = {
        {"island_beach", find_vertex(*island, Island3D::BEACH, [&](int k) { return h[k] > 0.6f && h[k] < 1.2f; }),
         [](const Color& c) {
             EXPECT_GT(c.r, c.b + 0.1f) << "sand is warm";
             EXPECT_GT(brightness(c), 0.35f) << "sand is bright";
         }},
        {"island_grass",
         find_vertex(*island, Island3D::MEADOW, [&](int k) { return island->meadow[k] > 0.8f; }),
         [&](const Color& c) {
             grass = c;
             EXPECT_GT(c.g, c.r) << "grass is green";
             EXPECT_GT(c.g, c.b + 0.05f);
         }},
        {"island_forest",
         find_vertex(*island, Island3D::FOREST, [&](int k) { return island->meadow[k] == 0.0f; }),
         [&](const Color& c) {
             EXPECT_GT(c.g, c.b) << "forest floor is green-brown";
             EXPECT_LT(brightness(c), brightness(grass)) << "forest floor is darker than meadow";
         }},
        {"island_swamp", find_vertex(*island, Island3D::SWAMP, [&](int k) { return island->swamp[k] > 0.9f; }),
         [&](const Color& c) {
             EXPECT_LT(brightness(c), brightness(grass) * 0.8f) << "swamp is dark";
             EXPECT_GT(c.g, c.b) << "swamp is olive, not water-blue";
         }},
        {"island_high", find_vertex(*island, Island3D::HIGH, [&](int k) { return island->highland[k] > 0.95f; }),
         [](const Color& c) { EXPECT_LT(saturation(c), 0.08f) << "highland rock is grey"; }},
        {"island_pit", pit, [](const Color& c) { EXPECT_LT(saturation(c), 0.1f) << "stone at the bottom of a deep pit"; }},
        {"island_mound", mound, [&](const Color& c) {
             EXPECT_GT(c.r, c.g) << "filled earth is brown";
             EXPECT_GT(c.r, grass.r * 0.5f);
         }},
    };
    // Below high the ground's slow terms come from the vertex stage: every kind must still read.
    for (int detail : {2, 1}) {
        set_detail(detail);
        for (const View& v : views) {
            ASSERT_GT(v.at.y, -50.0f) << v.name << ": no such ground on this island";
            Vec3 eye = v.at + Vec3(-5.0f, 2.5f, 5.0f);
            eye.y = std::max(eye.y, island->height_at(eye) + 1.7f);
            cam->look_at_from_position(eye, v.at);
            Image img = render(std::string(v.name) + "_detail" + std::to_string(detail), size);
            SCOPED_TRACE(std::string(v.name) + " at detail " + std::to_string(detail));
            v.check(mean(img, 155, 85, 10, 10));
        }
    }
}

// Chunks without swamp or dug ground draw with a program compiled without them: the picture is the
// one the whole program gives, from above over swamp, plain ground and a fresh pit, at each detail.
TEST_F(RenderTest, PlainGroundProgramDrawsTheSamePicture) {
    auto* island = root->add<Island3D>();
    island->generate(1);
    island->set_sea_level(0.0f);
    island->add_no_dig_zone(island->spawn_point);
    auto* we = root->add<WorldEnvironment>("env");
    we->environment->tonemap_mode = ToneMapper::LINEAR;
    add_sun(Vec3(-55, 30, 0), 1.0f, true);
    auto* cam = add_camera(Vec3(0, 170, 60), Vec3(0, 0, 0), 70.0f);
    cam->far = 2000.0f;

    // A pit dug into ground that was plain moves its chunk to the whole program.
    auto plain = island->get_plain_terrain_material();
    auto whole = island->get_terrain_material();
    int plain_chunks = 0, pit_ci = -1, pit_cj = -1;
    for (int c = 0; c < 100; ++c) {
        const bool p = island->get_chunk_mesh(c % 10, c / 10)->mesh->surface_get_material(0) == plain;
        plain_chunks += p;
        if (p && pit_ci < 0 && c % 10 >= 3 && c % 10 <= 6 && c / 10 >= 3 && c / 10 <= 6) pit_ci = c % 10, pit_cj = c / 10;
    }
    ASSERT_GT(plain_chunks, 10);
    ASSERT_LT(plain_chunks, 100) << "no swamp on this island";
    ASSERT_GE(pit_ci, 0) << "no plain chunk near the middle";
    for (int j = 6; j <= 14; ++j)
        for (int i = 6; i <= 14; ++i) island->heights[Island3D::idx(pit_ci * 20 + i, pit_cj * 20 + j)] -= 1.5f;
    island->rebuild_chunk(pit_ci, pit_cj);
    EXPECT_EQ(island->get_chunk_mesh(pit_ci, pit_cj)->mesh->surface_get_material(0), whole);

    const IVec2 size(320, 180);
    renderer().set_fixed_time(1.0);  // the sea's waves held
    for (int detail : {2, 1}) {
        set_detail(detail);
        SCOPED_TRACE("detail " + std::to_string(detail));
        plain->fixed_switches = 0;
        const Image a = render("plain_ground_detail" + std::to_string(detail), size);
        plain->fixed_switches = -1;
        const Image b = render("plain_ground_whole_detail" + std::to_string(detail), size);
        int worst = 0, off = 0;
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x) {
                const Color p = a.get_pixel(x, y), q = b.get_pixel(x, y);
                const int d =
                    int(std::lround(255.0f * std::max({std::fabs(p.r - q.r), std::fabs(p.g - q.g), std::fabs(p.b - q.b)})));
                worst = std::max(worst, d);
                off += d > 1;
            }
        EXPECT_LE(worst, 2);
        EXPECT_EQ(off, 0);
    }
    plain->fixed_switches = 0;
    renderer().set_fixed_time(-1.0);
}

// From low ground the sea beyond a hill lies behind it: its tiles are left out of the view with no
// pixel changed, since every one of their pixels would fail the depth test.
TEST_F(MediumIslandTest, SeaBehindTheGroundIsLeftOutWithoutAChangeToThePicture) {
    // The medium preset's coarser far ground must hide what the horizon says it does.
    const auto [island, env, sun, cam] = medium_view(true);
    const MeshInstance3D* inner = island->get_sea_planes().at(0);
    ASSERT_TRUE(inner && inner->mesh);
    // The eye and heading, on the island at a player's height, with the most sea tiles ahead behind the ground.
    game::TerrainHorizon& horizon = island->horizon();
    Vec3 best_eye(0.0f);
    float best_heading = 0.0f;
    int best = 0;
    for (int j = 20; j <= 180; j += 8)
        for (int i = 20; i <= 180; i += 8) {
            const float h = island->heights[Island3D::idx(i, j)];
            if (h < 1.0f) continue;
            const Vec3 eye = Island3D::vertex_position(i, j, h + 1.7f);
            horizon.begin_view(eye);
            for (int k = 0; k < 8; ++k) {
                const float heading = eng::TAU * float(k) / 8.0f;
                int hidden = 0;
                for (int s = 0; s < inner->mesh->get_surface_count(); ++s) {
                    const AABB box = inner->mesh->surface_aabb(s).transformed(inner->get_global_transform());
                    const Vec3 to = box.center() - eye;
                    const float off = std::remainder(std::atan2(to.z, to.x) - heading, eng::TAU);
                    if (std::fabs(off) < 0.5f && horizon.hides(box)) ++hidden;
                }
                if (hidden > best) best = hidden, best_eye = eye, best_heading = heading;
            }
        }
    ASSERT_GE(best, 2) << "no view on this island with sea behind its ground";
    cam->look_at_from_position(best_eye, best_eye + Vec3(std::cos(best_heading), -0.05f, std::sin(best_heading)));
    const IVec2 size(320, 180);
    eng::World3D* world = island->get_chunk_mesh(0, 0)->get_world();
    ASSERT_TRUE(world && world->occluder);
    renderer().set_fixed_time(1.0);  // the same waves in both pictures
    Image left_out = render("island_sea_behind_ground", size, 2);
    const int draws = renderer().get_stats().draw_calls;
    eng::ViewOccluder* occluder = world->occluder;
    world->occluder = nullptr;
    Image drawn = render("island_sea_behind_ground_drawn", size, 2);
    const int all_draws = renderer().get_stats().draw_calls;
    world->occluder = occluder;
    renderer().set_fixed_time(-1.0);
    EXPECT_LE(draws, all_draws - 2) << "the tiles behind the ground were drawn";
    int differ = 0;
    for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x) differ += left_out.get_pixel(x, y) != drawn.get_pixel(x, y);
    EXPECT_EQ(differ, 0);
}

// The cheaper sky leaves out the cells of its grid that the ground covers wholly: at any hour, looking
// across the island, up, down or out to sea from the shore, the picture is the one with every cell
// drawn, and no cell left out leaves a pixel of an older picture behind.
TEST_F(MediumIslandTest, SkyBehindTheGroundIsLeftOutWithoutAnUnfilledPixel) {
    const auto [island, env, sun, cam] = medium_view(true);
    // A box round the eye, drawn over every pixel of the picture before each one looked at.
    auto* cover = add_mesh(PrimitiveMesh::box(Vec3(1.0f)), Color(1, 0, 1), Vec3(0.0f));
    auto cover_mat = StandardMaterial::create(Color(1, 0, 1));
    cover_mat->unshaded = true;
    cover_mat->cull = CullMode::DISABLED;
    cover->material_override = cover_mat;
    cover->cast_shadow = ShadowCasting::OFF;
    // A shore: ground just above the sea with the sea farther out along the way from the middle.
    Vec3 shore(0.0f), out(1.0f, 0.0f, 0.0f);
    for (int j = 10; j <= 190 && shore.y <= 0.0f; j += 2)
        for (int i = 10; i <= 190 && shore.y <= 0.0f; i += 2) {
            const float h = island->heights[Island3D::idx(i, j)];
            const Vec3 p = Island3D::vertex_position(i, j, h);
            const Vec2 away = glm::normalize(Vec2(p.x, p.z) + Vec2(1e-3f));
            const Vec3 sea = p + Vec3(away.x, 0.0f, away.y) * 12.0f;
            if (h > 0.3f && h < 1.2f && island->height_at(sea) < -1.0f) {
                shore = p;
                out = Vec3(away.x, 0.0f, away.y);
            }
        }
    ASSERT_GT(shore.y, 0.0f) << "no shore on this island";
    const Vec3 camp = island->spawn_point + Vec3(0.0f, 1.7f, 0.0f);
    struct View {
        const char* name;
        Vec3 eye, toward;
        float sun_deg;  // the sun's height: day, dusk, night below the horizon
    };
    const View views[] = {
        {"across", camp, Vec3(1, -0.05f, 0.3f), 30.0f},
        {"across_dusk", camp, Vec3(-0.4f, -0.02f, 1), 4.0f},
        {"up", camp, Vec3(0.2f, 0.8f, -1), 50.0f},
        {"down", camp, Vec3(-1, -1.8f, -0.2f), 30.0f},
        {"night", camp, Vec3(0.3f, 0.1f, -1), -20.0f},
        {"shore_to_sea", shore + Vec3(0.0f, 1.7f, 0.0f), out + Vec3(0.0f, -0.03f, 0.0f), 10.0f},
        {"high", camp + Vec3(0.0f, 60.0f, 0.0f), Vec3(1, -0.3f, 1), 30.0f},
    };
    eng::World3D* world = island->get_chunk_mesh(0, 0)->get_world();
    ASSERT_TRUE(world && world->occluder);
    eng::ViewOccluder* occluder = world->occluder;
    const IVec2 size(320, 180);
    renderer().set_fixed_time(1.0);  // the same waves in every picture
    int left_out = 0;
    for (const View& v : views) {
        sun->set_rotation(Vec3(deg_to_rad(-v.sun_deg), deg_to_rad(30.0f), 0.0f));
        const bool night = v.sun_deg < 0.0f;
        sun->light_energy = night ? 0.0f : 1.0f;
        env.sky.sky_energy = night ? 0.08f : 1.0f;
        cam->look_at_from_position(v.eye, v.eye + v.toward);
        cover->set_position(v.eye);
        cover->set_visible(false);
        world->occluder = nullptr;
        const Image whole = render(std::string("sky_whole_") + v.name, size, 2);
        world->occluder = occluder;
        cover->set_visible(true);
        render(std::string("sky_cover_") + v.name, size);
        cover->set_visible(false);
        const Image cut = render(std::string("sky_cut_") + v.name, size);
        const int out_here = renderer().get_stats().sky_cells_left_out;
        left_out += out_here;
        int differ = 0;
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x) differ += cut.get_pixel(x, y) != whole.get_pixel(x, y);
        EXPECT_EQ(differ, 0) << v.name << " (" << out_here << " cells left out)";
    }
    renderer().set_fixed_time(-1.0);
    EXPECT_GT(left_out, 576) << "few cells were left out: the views do not test it";
}

// Past the distant switch, 2x2 chunks draw their grids as one: walking across the island, the picture
// is the one each chunk draws alone gives, and (added up without depth) every chunk's ground shows
// exactly as often, never twice where a block and one of its chunks both draw, nor not at all.
TEST_F(MediumIslandTest, DistantTerrainBlocksDrawEachChunksGroundOnce) {
    // The chunks' grids cast the shadows either way; the kept shadow maps would only differ by age.
    const auto [island, env, sun, cam] = medium_view(false);
    eng::World3D* world = island->get_chunk_mesh(0, 0)->get_world();
    ASSERT_TRUE(world && world->occluder);
    eng::ViewOccluder* occluder = world->occluder;
    const auto add_up = add_up_material(0.04f);
    auto each_terrain = [&](const std::function<void(eng::MeshInstance3D*)>& f) {
        for (int cj = 0; cj < 10; ++cj)
            for (int ci = 0; ci < 10; ++ci)
                for (eng::MeshInstance3D* mi :
                     {island->get_chunk_mesh(ci, cj), island->get_chunk_far(ci, cj), island->get_chunk_far(ci, cj, true)})
                    f(mi);
        for (int bj = 0; bj < Island3D::BLOCKS; ++bj)
            for (int bi = 0; bi < Island3D::BLOCKS; ++bi)
                for (bool plain : {true, false}) f(island->get_distant_block(bi, bj, plain));
    };
    auto blocks = [&](bool on) {
        island->set_terrain_detail(2);
        island->set_terrain_detail(1);
        if (!on) {
            for (int bj = 0; bj < Island3D::BLOCKS; ++bj)
                for (int bi = 0; bi < Island3D::BLOCKS; ++bi)
                    for (bool plain : {true, false}) {
                        eng::MeshInstance3D* b = island->get_distant_block(bi, bj, plain);
                        b->leave_range_group();
                        b->set_visible(false);
                    }
        }
    };
    const IVec2 size(320, 180);
    renderer().set_fixed_time(1.0);
    int saved = 0;
    const Vec3 camp = island->spawn_point + Vec3(0.0f, 1.7f, 0.0f);
    // Steps of 7 m carry chunks across the 75-m switch one after another; the last view is from high up.
    for (int step = 0; step < 7; ++step) {
        const Vec3 eye = step < 6 ? camp + Vec3(7.0f * step, 0.0f, 3.0f * step) : camp + Vec3(0.0f, 60.0f, 0.0f);
        cam->look_at_from_position(eye, eye + Vec3(1.0f, step < 6 ? -0.05f : -0.4f, 0.6f));
        Image pictures[2][2];
        int draws[2] = {0, 0};
        for (int on = 0; on < 2; ++on) {
            blocks(on == 1);
            // Without the horizon: a block is hidden behind it only as a whole, which shows (through the
            // sea, by a level or two) ground its chunk alone would have left out.
            world->occluder = nullptr;
            const std::string name = "terrain_blocks_" + std::to_string(step) + (on ? "_on" : "_off");
            pictures[on][0] = render(name, size, 2);
            draws[on] = renderer().get_stats().draw_calls - renderer().get_stats().shadow_draw_calls;
            each_terrain([&](eng::MeshInstance3D* mi) { mi->material_override = add_up; });
            pictures[on][1] = render(name + "_added", size);
            each_terrain([&](eng::MeshInstance3D* mi) { mi->material_override = nullptr; });
            world->occluder = occluder;
        }
        // From high up a few pixels of the sea over the sea bed come out a level or two apart.
        if (step < 6) {
            EXPECT_EQ(differing(pictures[0][0], pictures[1][0]), 0) << "step " << step;
        }
        float worst = 0.0f;
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x) {
                const Color a = pictures[0][0].get_pixel(x, y), b = pictures[1][0].get_pixel(x, y);
                worst = std::max({worst, std::fabs(a.r - b.r), std::fabs(a.g - b.g), std::fabs(a.b - b.b)});
            }
        EXPECT_LE(worst, 2.5f / 255.0f) << "step " << step;
        EXPECT_EQ(differing(pictures[0][1], pictures[1][1]), 0) << "step " << step;
        EXPECT_LE(draws[1], draws[0]) << "step " << step;
        saved += draws[0] - draws[1];
    }
    renderer().set_fixed_time(-1.0);
    EXPECT_GT(saved, 20) << "few chunks shared a draw: the walk does not test it";
}
