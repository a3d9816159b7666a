#include "game/world/biome_fx.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/core/core_fixture.h"
#include "game/world/day_cycle.h"
#include "game/world/flood.h"

using eng::Vec3;
using game::BiomeFx;
using game::DayCycle;
using game::GameState;
using game::IslandMap;

namespace {

TEST(BiomeFxRules, FirstVisitTable) {
    struct Case {
        int biome;
        bool seen;
        double played;
        float from_spawn;
        bool shows;
    };
    const Case cases[] = {
        {IslandMap::SWAMP, false, 9.9, 100.0f, false},
        {IslandMap::SWAMP, false, 10.0, 100.0f, true},
        {IslandMap::SWAMP, true, 50.0, 100.0f, false},
        {IslandMap::SWAMP, false, 50.0, 5.0f, true},
        {IslandMap::BEACH, false, 50.0, 100.0f, false},
        {IslandMap::FOREST, false, 50.0, 39.9f, false},
        {IslandMap::FOREST, false, 50.0, 40.0f, true},
        {IslandMap::MEADOW, false, 50.0, 20.0f, false},
        {IslandMap::MEADOW, false, 50.0, 60.0f, true},
        {IslandMap::HIGH, false, 50.0, 10.0f, true},
        {7, false, 50.0, 100.0f, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BiomeFx::shows_banner(c.biome, c.seen, c.played, c.from_spawn), c.shows)
            << c.biome << " seen " << c.seen << " t " << c.played << " d " << c.from_spawn;
    EXPECT_STREQ(BiomeFx::hint_for(IslandMap::SWAMP)->title, "Болотистая низина");
    EXPECT_STREQ(BiomeFx::hint_for(IslandMap::HIGH)->title, "Суровое нагорье");
}

TEST(BiomeFxRules, NightFactor) {
    struct Case {
        int phase;
        double progress;
        bool cycle;
        float night;
    };
    const Case cases[] = {
        {GameState::DAY, 0.5, true, 0.0f},     {GameState::EVENING, 0.3, true, 0.0f},  {GameState::EVENING, 0.65, true, 0.5f},
        {GameState::EVENING, 1.0, true, 1.0f}, {GameState::EVENING, 0.1, false, 1.0f}, {GameState::NIGHT, 0.2, true, 1.0f},
        {GameState::DAWN, 0.25, true, 0.75f},  {GameState::DAWN, 0.5, false, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(BiomeFx::night_of(c.phase, c.progress, c.cycle), c.night, 1e-5f) << c.phase << " " << c.progress;
    // Wisps come 39 % into the evening, when the factor passes 0.05.
    EXPECT_LT(BiomeFx::night_of(GameState::EVENING, 0.39, true), 0.05f);
    EXPECT_GT(BiomeFx::night_of(GameState::EVENING, 0.40, true), 0.05f);
}

// An island whose west half (x < 0) is swamp at 1 m and east half highland at 8 m.
class BiomeFxTest : public game_test::CoreFixture {
public:
    BiomeFxTest() : CoreFixture({.world = true}) {}
    void SetUp() override {
        CoreFixture::SetUp();
        island = add_node<game_test::FakeIsland>();
        const size_t n = static_cast<size_t>(IslandMap::SIDE) * IslandMap::SIDE;
        island->heights.assign(n, 0.0f);
        island->swamp.assign(n, 0.0f);
        island->highland.assign(n, 0.0f);
        for (int j = 0; j < IslandMap::SIDE; ++j)
            for (int i = 0; i < IslandMap::SIDE; ++i) {
                const size_t at = static_cast<size_t>(IslandMap::idx(i, j));
                const bool west = i < IslandMap::N / 2;
                island->heights[at] = west ? 1.0f : 8.0f;
                (west ? island->swamp : island->highland)[at] = 1.0f;
            }
        island->orig_heights = island->base_heights = island->heights;
        island->spawn_point = Vec3(0.0f, 1.0f, 0.0f);
        gs->set_island(island);
        player = world->add<eng::Node3D>("Player");
        gs->player = player;
        gs->banner.connect([this](std::string t, std::string, eng::Color) { banners.push_back(t); });
    }
    void run(double s) {
        for (int i = 0; i < static_cast<int>(s * 60.0 + 0.5); ++i) tree->step_frame(1.0 / 60.0);
    }
    game_test::FakeIsland* island = nullptr;
    eng::Node3D* player = nullptr;
    std::vector<std::string> banners;
};

TEST_F(BiomeFxTest, MoodsEaseAndBannersComeOncePerBiome) {
    player->set_position(Vec3(-60.0f, 1.0f, 0.0f));
    DayCycle::mood_high = 0.7f;
    auto* fx = world->add<BiomeFx>(island);
    EXPECT_FLOAT_EQ(DayCycle::mood_high, 0.0f) << "reset on entering";
    EXPECT_FALSE(fx->_spots.empty());
    for (const Vec3& s : fx->_spots) EXPECT_LT(s.x, 0.0f);
    run(1.7);
    // About one time constant: 1 - e^-1 of the way.
    EXPECT_NEAR(DayCycle::mood_swamp, 0.6f, 0.06f);
    EXPECT_FLOAT_EQ(DayCycle::mood_high, 0.0f);
    run(9.0);
    EXPECT_GT(DayCycle::mood_swamp, 0.98f);
    EXPECT_TRUE(banners.empty()) << "the first 10 s show none, and the swamp stays current";
    player->set_position(Vec3(60.0f, 8.0f, 0.0f));
    run(0.5);
    EXPECT_EQ(banners, (std::vector<std::string>{"Суровое нагорье"}));
    run(4.0);
    EXPECT_GT(DayCycle::mood_high, 0.8f);
    EXPECT_LT(DayCycle::mood_swamp, 0.2f);
    player->set_position(Vec3(-60.0f, 1.0f, 0.0f));
    run(0.5);
    player->set_position(Vec3(60.0f, 8.0f, 0.0f));
    run(0.5);
    EXPECT_EQ(banners, (std::vector<std::string>{"Суровое нагорье", "Болотистая низина"}));
    // Under water both moods go back to nothing, though the map's biome stays.
    game::Flood::cur = 9.0;
    run(10.0);
    EXPECT_LT(DayCycle::mood_high, 0.01f);
    fx->queue_free();
    DayCycle::mood_swamp = 0.5f;
    run(0.05);
    EXPECT_FLOAT_EQ(DayCycle::mood_swamp, 0.0f) << "the next scene starts clear";
}

TEST_F(BiomeFxTest, WispsByNightAwayFromThePlayer) {
    player->set_position(Vec3(-60.0f, 1.0f, 0.0f));
    auto* fx = world->add<BiomeFx>(island);
    fx->_rng.seed(42);
    gs->phase = GameState::DAY;
    run(1.0);
    EXPECT_FALSE(fx->wisps_shown());
    for (int k = 0; k < BiomeFx::WISPS; ++k)
        EXPECT_FLOAT_EQ(fx->_wisp_life[static_cast<size_t>(k)], -1.0f) << "no lives run by day";
    gs->phase = GameState::NIGHT;
    run(0.3);
    ASSERT_TRUE(fx->wisps_shown());
    int placed = 0;
    for (int k = 0; k < BiomeFx::WISPS; ++k) {
        const Vec3 b = fx->_wisp_pos[static_cast<size_t>(k)];
        if (b.y < -40.0f) continue;
        ++placed;
        const float d = eng::flat_distance(b, player->get_position());
        EXPECT_GT(d, BiomeFx::WISP_NEAR - 1.5f * std::sqrt(2.0f));
        EXPECT_LT(d, BiomeFx::WISP_R + 1.5f * std::sqrt(2.0f));
        EXPECT_GT(fx->wisp_scale(k), 0.001f);
    }
    EXPECT_GT(placed, BiomeFx::WISPS / 2);
    // The same seed gives the same wisps.
    auto* twin = world->add<BiomeFx>(island);
    twin->_rng.seed(42);
    twin->night = 1.0f;
    fx->_rng.seed(42);
    for (int k = 0; k < BiomeFx::WISPS; ++k) {
        fx->_respawn(k, player->get_position());
        twin->_respawn(k, player->get_position());
        EXPECT_EQ(fx->_wisp_pos[static_cast<size_t>(k)], twin->_wisp_pos[static_cast<size_t>(k)]);
    }
    // With no spot in reach a wisp stays parked and tries again within 1 to 3 s.
    player->set_position(Vec3(140.0f, 8.0f, 140.0f));
    fx->_respawn(0, player->get_position());
    EXPECT_LT(fx->_wisp_pos[0].y, -40.0f);
    EXPECT_GE(fx->_wisp_life[0], 1.0f);
    EXPECT_LE(fx->_wisp_life[0], 3.0f);
    // A wisp drifts away from a player who comes within 6 m.
    player->set_position(Vec3(-60.0f, 1.0f, 0.0f));
    fx->_wisp_pos[1] = Vec3(-57.0f, 1.0f, 0.0f);
    fx->_wisp_life[1] = 10.0f;
    run(0.5);
    EXPECT_NEAR(fx->_wisp_pos[1].x, -57.0f + 1.25f, 0.1f);
}

}  // namespace
