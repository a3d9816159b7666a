/*
 * Checks the biome effects in two layers: tables of inputs for the rules that need no scene, then
 * live nodes run frame by frame on a synthetic island. The live tests place the player, step the
 * tree at 60 frames a second and read the outcome from three places: moods from static fields of
 * DayCycle, banner titles from a GameState signal, wisps from the node's own accessors. The moods
 * and the flood level are static and outlive the node, so the order in which a test writes them,
 * creates the node and steps frames matters.
 */
#include "game/world/biome_fx.h"

#include <gtest/gtest.h>

#include <cmath>

#include "game/core/core_fixture.h"
#include "game/core/game_state.h"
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
    // The rows pin both sides of the limits: 9.9 s of play is too early and 10.0 s is enough;
    // forest needs 40 m from the spawn, so 39.9 m fails. Swamp and highland show even 5 or 10 m
    // from it, beach shows nothing at 100 m, and an unknown biome such as 7 is refused rather than
    // looked up.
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
    // The third column says whether a clock supplies the progress. Without one the phase alone
    // decides: evening counts as full night even at 0.1, and dawn as day.
    const Case cases[] = {
        {GameState::DAY, 0.5, true, 0.0f},     {GameState::EVENING, 0.3, true, 0.0f},  {GameState::EVENING, 0.65, true, 0.5f},
        {GameState::EVENING, 1.0, true, 1.0f}, {GameState::EVENING, 0.1, false, 1.0f}, {GameState::NIGHT, 0.2, true, 1.0f},
        {GameState::DAWN, 0.25, true, 0.75f},  {GameState::DAWN, 0.5, false, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(BiomeFx::night_of(c.phase, c.progress, c.cycle), c.night, 1e-5f) << c.phase << " " << c.progress;
    // Wisps come 39 % into the evening, when the factor passes 0.05.
    EXPECT_LT(BiomeFx::night_of(GameState::EVENING, 0.39, true), 0.05f);
    // The pair fixes the curve's shape. A straight ramp from 0.3 to 1.0 also gives the table's 0.5
    // at 0.65, but it would reach 0.129 at 0.39; a smoothstep gives 0.045 at 0.39 and 0.055 at
    // 0.40.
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
                // Column N / 2 lies at x = 0 and belongs to the east, so the spawn point stands on
                // the border between the two biomes.
                const bool west = i < IslandMap::N / 2;
                island->heights[at] = west ? 1.0f : 8.0f;
                (west ? island->swamp : island->highland)[at] = 1.0f;
            }
        island->orig_heights = island->base_heights = island->heights;
        island->spawn_point = Vec3(0.0f, 1.0f, 0.0f);
        gs->set_island(island);
        player = world->add<eng::Node3D>("Player");
        gs->set_player(player, nullptr);
        // Connected before a test creates its BiomeFx, so no early banner is missed. Only the
        // title is kept.
        gs->banner.connect([this](std::string t, std::string, eng::Color) { banners.push_back(t); });
    }
    // Adding 0.5 rounds to the nearest frame: 1.7 s becomes 102 frames even if the product lands
    // just under it.
    void run(double s) {
        for (int i = 0; i < static_cast<int>(s * 60.0 + 0.5); ++i) tree->step_frame(1.0 / 60.0);
    }
    game_test::FakeIsland* island = nullptr;
    eng::Node3D* player = nullptr;
    std::vector<std::string> banners;
};

TEST_F(BiomeFxTest, MoodsEaseAndBannersComeOncePerBiome) {
    player->set_position(Vec3(-60.0f, 1.0f, 0.0f));
    // A leftover from an earlier scene; creating the node must clear it before a frame runs.
    DayCycle::mood_high = 0.7f;
    auto* fx = world->add<BiomeFx>(island);
    EXPECT_FLOAT_EQ(DayCycle::mood_high, 0.0f) << "reset on entering";
    EXPECT_FALSE(fx->swamp_spots().empty());
    for (const Vec3& s : fx->swamp_spots()) EXPECT_LT(s.x, 0.0f);
    run(1.7);
    // About one time constant: 1 - e^-1 of the way.
    EXPECT_NEAR(DayCycle::mood_swamp, 0.6f, 0.06f);
    EXPECT_FLOAT_EQ(DayCycle::mood_high, 0.0f);
    // Now 10.7 s have passed, beyond the 10 s limit, yet the player has not changed biome, so no
    // banner is due.
    run(9.0);
    EXPECT_GT(DayCycle::mood_swamp, 0.98f);
    EXPECT_TRUE(banners.empty()) << "the first 10 s show none, and the swamp stays current";
    player->set_position(Vec3(60.0f, 8.0f, 0.0f));
    run(0.5);
    EXPECT_EQ(banners, (std::vector<std::string>{"Суровое нагорье"}));
    run(4.0);
    EXPECT_GT(DayCycle::mood_high, 0.8f);
    EXPECT_LT(DayCycle::mood_swamp, 0.2f);
    // The swamp was entered too early to be announced and so still counts as unseen: coming back
    // shows its banner. The highland, already announced, stays silent on the second visit.
    player->set_position(Vec3(-60.0f, 1.0f, 0.0f));
    run(0.5);
    player->set_position(Vec3(60.0f, 8.0f, 0.0f));
    run(0.5);
    EXPECT_EQ(banners, (std::vector<std::string>{"Суровое нагорье", "Болотистая низина"}));
    // Under water both moods go back to nothing, though the map's biome stays.
    game::Flood::cur = 9.0;
    // Water at 9 m covers both the 1 m swamp and the 8 m highland.
    run(10.0);
    EXPECT_LT(DayCycle::mood_high, 0.01f);
    fx->queue_free();
    // Written after queue_free but before the frame that removes the node. Easing could not bring
    // 0.5 to exactly 0 in three frames, so the removal itself must clear it.
    DayCycle::mood_swamp = 0.5f;
    run(0.05);
    EXPECT_FLOAT_EQ(DayCycle::mood_swamp, 0.0f) << "the next scene starts clear";
}

TEST_F(BiomeFxTest, WispsByNightAwayFromThePlayer) {
    player->set_position(Vec3(-60.0f, 1.0f, 0.0f));
    // The effects' generator is seeded from the shared one: two built after the same seed are twins.
    eng::Rng::global().seed(1);
    auto* fx = world->add<BiomeFx>(island);
    // Seeded again because building the first node has already drawn from the shared generator.
    eng::Rng::global().seed(1);
    auto* twin = world->add<BiomeFx>(island);
    gs->phase = GameState::DAY;
    run(1.0);
    EXPECT_FALSE(fx->wisps_shown());
    for (int k = 0; k < BiomeFx::WISPS; ++k) EXPECT_FLOAT_EQ(fx->wisp_life(k), -1.0f) << "no lives run by day";
    gs->phase = GameState::NIGHT;
    run(0.3);
    ASSERT_TRUE(fx->wisps_shown());
    int placed = 0;
    for (int k = 0; k < BiomeFx::WISPS; ++k) {
        EXPECT_EQ(fx->wisp_base(k), twin->wisp_base(k)) << "the same seed gives the same wisps";
        const Vec3 b = fx->wisp_base(k);
        // A height under -40 marks a parked wisp that found no spot; its position says nothing
        // about distance.
        if (b.y < -40.0f) continue;
        ++placed;
        const float d = eng::flat_distance(b, player->get_position());
        // The slack of 1.5 * sqrt(2), about 2.12 m, allows a shift of 1.5 m on both axes around a
        // chosen spot.
        EXPECT_GT(d, BiomeFx::WISP_NEAR - 1.5f * std::sqrt(2.0f));
        EXPECT_LT(d, BiomeFx::WISP_R + 1.5f * std::sqrt(2.0f));
        EXPECT_GT(fx->wisp_scale(k), 0.001f);
    }
    // Guards the loop above, which would pass with every wisp parked.
    EXPECT_GT(placed, BiomeFx::WISPS / 2);
    twin->queue_free();
    // A wisp drifts away from a player who comes within 6 m.
    int k = 0;
    while (k < BiomeFx::WISPS && (fx->wisp_base(k).y < -40.0f || fx->wisp_life(k) < 1.0f)) ++k;
    // The search wants a placed wisp with at least 1 s left, so that it cannot expire and be
    // placed anew during the 0.5 s measured below.
    ASSERT_LT(k, BiomeFx::WISPS);
    const Vec3 was = fx->wisp_base(k);
    const Vec3 away = eng::safe_normalize(Vec3(1.0f, 0.0f, 1.0f), Vec3(1.0f, 0.0f, 0.0f));
    player->set_position(Vec3(was.x, 1.0f, was.z) - 3.0f * away);
    run(0.5);
    const Vec3 now = fx->wisp_base(k);
    // The push covers 1.25 m in 0.5 s, about 0.88 m on each axis. The gap grows from 3 m to 4.25
    // m, still inside 6 m, so it acts the whole time.
    EXPECT_NEAR(now.x, was.x + 1.25f * away.x, 0.1f);
    EXPECT_NEAR(now.z, was.z + 1.25f * away.z, 0.1f);
    // With no spot in reach each wisp, once its life ends, stays parked and tries again within 1 to 3 s.
    player->set_position(Vec3(140.0f, 8.0f, 140.0f));
    // Long enough for the lives begun near the swamp to run out.
    run(12.5);
    for (int w = 0; w < BiomeFx::WISPS; ++w) {
        EXPECT_LT(fx->wisp_base(w).y, -40.0f) << w;
        EXPECT_GT(fx->wisp_life(w), 0.0f) << w;
        EXPECT_LE(fx->wisp_life(w), 3.0f) << w;
    }
}

}  // namespace
