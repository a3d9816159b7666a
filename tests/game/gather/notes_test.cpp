#include "game/gather/notes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/gather/bottle.h"
#include "game/gather/gather_fixture.h"
#include "game/world/flood.h"
#include "game/core/game_state.h"

using eng::Vec3;
using game::Bottle;
using game::IslandMap;
using game::Notes;

namespace {

size_t chars(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

// An island whose ground at (x, z) is f(x, z) on every vertex.
template <class F>
void shape(game_test::FakeIsland& is, F f) {
    is.heights.resize(static_cast<size_t>(IslandMap::SIDE) * IslandMap::SIDE);
    for (int j = 0; j < IslandMap::SIDE; ++j)
        for (int i = 0; i < IslandMap::SIDE; ++i)
            is.heights[static_cast<size_t>(j) * IslandMap::SIDE + i] =
                f(-IslandMap::HALF + IslandMap::CELL * static_cast<float>(i),
                  -IslandMap::HALF + IslandMap::CELL * static_cast<float>(j));
    is.orig_heights = is.base_heights = is.heights;
    is.set_highland(0.0f);
}

float wrap(float a) {
    a = std::fmod(a, eng::TAU);
    return a < 0.0f ? a + eng::TAU : a;
}
float angle_gap(float a, float b) {
    const float d = std::fabs(wrap(a) - wrap(b));
    return std::min(d, eng::TAU - d);
}

TEST(NotesTable, FortyNotesWithinTheirBounds) {
    const int first[40] = {1,  1,  2,  2,  3,  3,  3,  4,  4,  5,  5,  6,  7,  8,  9, 9, 10, 10, 11, 12,
                           13, 13, 14, 15, 15, 16, 16, 17, 17, 18, 18, 19, 19, 20, 6, 8, 9,  7,  8,  10};
    ASSERT_EQ(Notes::count(), 40);
    for (int i = 0; i < 40; ++i) {
        const Notes::Note& n = Notes::NOTES[static_cast<size_t>(i)];
        EXPECT_EQ(n.first_day, first[i]) << i + 1;
        EXPECT_GE(chars(n.title), 4u) << n.title;
        EXPECT_LE(chars(n.title), 16u) << n.title;
        EXPECT_GE(chars(n.body), 118u) << i + 1;
        EXPECT_LE(chars(n.body), 383u) << i + 1;
        EXPECT_EQ(std::string(n.body).find('\n'), std::string::npos) << i + 1;
    }
}

TEST(NotesTable, AvailabilityAndSelection) {
    struct Case {
        int day;
        std::vector<int> read;
        std::vector<int> first_two;
    };
    std::vector<int> eleven;
    for (int i = 0; i < 11; ++i) eleven.push_back(i);
    std::vector<int> all;
    for (int i = 0; i < 40; ++i) all.push_back(i);
    const Case cases[] = {
        {1, {}, {0, 1}},        {1, {0}, {1}},         {2, {0}, {1, 2}},
        {3, {0, 1, 2}, {3, 4}}, {6, eleven, {11, 34}}, {8, eleven, {11, 34}},
        {20, all, {}},          {0, {}, {}},           {9, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 34, 37}, {12, 13}},
    };
    for (const Case& c : cases) {
        std::vector<int> got = Notes::available(c.day, c.read);
        for (int id : got) EXPECT_LE(Notes::NOTES[static_cast<size_t>(id)].first_day, c.day);
        if (got.size() > 2) got.resize(2);
        EXPECT_EQ(got, c.first_two) << "day " << c.day;
    }
    // On day 8 everything up to first day 8 but nothing later, by first day.
    const std::vector<int> d8 = Notes::available(8, {});
    EXPECT_EQ(d8, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 34, 12, 37, 13, 35, 38}));
}

class ShoreTest : public gather_test::GatherFixture {
public:
    void SetUp() override {
        GatherFixture::SetUp();
        island = add_node<game_test::FakeIsland>();
        gs->set_island(island);
    }
    game_test::FakeIsland* island = nullptr;
};

TEST_F(ShoreTest, RadialIslandShoreAndDepth) {
    // A gentle slope: the shore where the ground falls 0.25 m below the sea, at 52 m; a step further out.
    shape(*island, [](float x, float z) { return 10.0f - 0.2f * std::hypot(x, z); });
    for (float a : {0.0f, 1.0f, 2.5f, 4.0f}) {
        eng::Rng rng(9);
        const auto s = Notes::shore_spot(*island, Vec3(0.0f), 0.0f, a, rng);
        ASSERT_TRUE(s);
        const float r = std::hypot(s->x, s->z);
        EXPECT_GE(r, 52.5f - 0.01f);
        EXPECT_LE(r, 53.5f + 0.01f);
        EXPECT_NEAR(std::atan2(s->z, s->x), std::atan2(std::sin(a), std::cos(a)), 1e-3f);
        EXPECT_FLOAT_EQ(s->y, 0.0f);
    }
    // A cliff: one step out is deeper than 1.1 m, so the bottle stays at the shore itself.
    shape(*island, [](float x, float z) { return 20.0f - 2.0f * std::hypot(x, z); });
    eng::Rng rng(9);
    const auto cliff = Notes::shore_spot(*island, Vec3(0.0f, 0.0f, 0.0f), 1.0f, 0.0f, rng);
    ASSERT_TRUE(cliff);
    EXPECT_NEAR(cliff->x, 10.0f, 1e-3f) << "20 - 2r < 0.75 first at r = 10";
    EXPECT_FLOAT_EQ(cliff->y, 1.0f);
    // No water within reach: no spot.
    shape(*island, [](float, float) { return 5.0f; });
    EXPECT_FALSE(Notes::shore_spot(*island, Vec3(0.0f), 0.0f, 0.0f, rng));
}

// The tries fan out a, a - 0.55, a + 1.1, ...: water only toward a + 1.1 is found on the third.
TEST_F(ShoreTest, FanOrder) {
    const float a = 0.4f, target = a + 1.1f;
    shape(*island, [target](float x, float z) {
        return std::hypot(x, z) > 20.0f && angle_gap(std::atan2(z, x), target) < 0.1f ? -3.0f : 3.0f;
    });
    eng::Rng rng(1);
    const auto s = Notes::shore_spot(*island, Vec3(0.0f), 0.0f, a, rng);
    ASSERT_TRUE(s);
    EXPECT_LT(angle_gap(std::atan2(s->z, s->x), target), 1e-3f);
}

// A bottle whose shore is out of reach is skipped, and the next still carries the next note.
TEST_F(ShoreTest, SkipButKeepTheIndex) {
    island->world_seed = 77;
    for (int day = 1; day < 60; ++day) {
        eng::Rng rng(Notes::wash_seed(77, day));
        const float base = rng.randf() * eng::TAU;
        const float a0 = base + 0.0f * rng.randf_range(0.5f, 0.9f);
        const float a1 = base + 1.0f * rng.randf_range(0.5f, 0.9f);
        bool apart = true;
        for (int i = 0; i < Notes::SHORE_TRIES; ++i) apart &= angle_gap(i % 2 ? a0 - 0.55f * i : a0 + 0.55f * i, a1) > 0.3f;
        if (!apart) continue;
        shape(*island, [a1](float x, float z) {
            return std::hypot(x, z) > 20.0f && angle_gap(std::atan2(z, x), a1) < 0.12f ? -3.0f : 3.0f;
        });
        const auto plan = Notes::plan(*island, Vec3(0.0f), 0.0f, std::min(day, 20), {});
        ASSERT_EQ(plan.size(), 2u);
        EXPECT_EQ(plan[0].note_id, 0);
        EXPECT_FALSE(plan[0].spot);
        EXPECT_EQ(plan[1].note_id, 1);
        EXPECT_TRUE(plan[1].spot);
        return;
    }
    FAIL() << "no day with the two angles apart";
}

class NotesRunTest : public ShoreTest {
public:
    void SetUp() override {
        ShoreTest::SetUp();
        shape(*island, [](float x, float z) { return 10.0f - 0.2f * std::hypot(x, z); });
        gs->set_player(player);
        player->set_position(Vec3(0.0f, 0.5f, 0.0f));
        notes = tree->get_root()->add<Notes>();
        notes->open_reader = [this](int id) { opened.push_back(id); };
        banners = 0;
        gs->banner.connect([this](std::string, std::string, eng::Color) { ++banners; });
    }
    // The bottles a morning washed up, taken as the test's own: moved to `spots` with `notes`.
    std::vector<Bottle*> morning(const std::vector<Vec3>& spots, const std::vector<int>& ids) {
        std::vector<Bottle*> b = notes->bottles();
        EXPECT_EQ(b.size(), spots.size());
        for (size_t i = 0; i < b.size() && i < spots.size(); ++i) {
            b[i]->set_position(spots[i]);
            b[i]->note_id = ids[i];
        }
        return b;
    }
    Notes* notes = nullptr;
    std::vector<int> opened;
    int banners = 0;
};

TEST_F(NotesRunTest, FirstWashAfterThreeSecondsThenTheBanner) {
    run(2.9);
    EXPECT_TRUE(notes->bottles().empty());
    run(0.2);
    const auto b = notes->bottles();
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0]->note_id, 0);
    EXPECT_EQ(b[1]->note_id, 1);
    for (Bottle* x : b) EXPECT_NEAR(std::hypot(x->get_position().x, x->get_position().z), 53.0f, 0.6f);
    run(5.8);
    EXPECT_EQ(banners, 0);
    run(0.3);
    EXPECT_EQ(banners, 1);
    // The next morning: yesterday's bottles go and the notes still unread come again.
    gs->day = 2;
    gs->phase_changed.emit(game::GameState::DAY);
    run(0.05);
    const auto again = notes->bottles();
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0]->note_id, 0);
    EXPECT_EQ(again[1]->note_id, 1);
    for (Bottle* x : b) EXPECT_EQ(std::find(again.begin(), again.end(), x), again.end());
    // With every note read nothing comes, and nothing is announced.
    for (int i = 0; i < 40; ++i) gs->notes_read.push_back(i);
    gs->day = 3;
    gs->phase_changed.emit(game::GameState::DAY);
    run(7.0);
    EXPECT_TRUE(notes->bottles().empty());
    EXPECT_EQ(banners, 2);
}

TEST_F(NotesRunTest, PickupRules) {
    run(Notes::FIRST_WASH + 0.05);
    const auto first = morning({Vec3(1.0f, 0.0f, 0.0f), Vec3(0.0f, 0.0f, 1.2f)}, {4, 7});
    ASSERT_EQ(first.size(), 2u);
    Bottle* near = first[0];
    Bottle* nearer = first[1];
    // Down, or with a menu open, nothing is picked.
    gs->dead = true;
    run(0.1);
    gs->dead = false;
    gs->menu_open = true;
    run(0.1);
    gs->menu_open = false;
    EXPECT_TRUE(opened.empty());
    // Two within reach: the later in the list first, one a frame.
    tree->step_frame(1.0 / 60.0);
    EXPECT_EQ(opened, (std::vector<int>{7}));
    EXPECT_TRUE(nearer->is_gone());
    EXPECT_FALSE(near->is_gone());
    tree->step_frame(1.0 / 60.0);
    EXPECT_EQ(opened, (std::vector<int>{7, 4}));
    EXPECT_EQ(gs->notes_read, (std::vector<int>{7, 4}));
    // The next morning: a note found again is not listed twice.
    gs->day = 2;
    gs->phase_changed.emit(game::GameState::DAY);
    const auto second = morning({Vec3(0.5f, 0.0f, 0.5f), Vec3(40.0f, 0.0f, 0.0f)}, {7, 9});
    ASSERT_EQ(second.size(), 2u);
    run(0.1);
    EXPECT_EQ(gs->notes_read, (std::vector<int>{7, 4}));
    EXPECT_EQ(opened.size(), 3u);
    // A bottle floats on the sea; from 2.6 m above it, it is out of reach.
    Bottle* low = second[1];
    low->set_position(Vec3(-0.5f, 0.0f, 0.0f));
    player->set_position(Vec3(0.0f, 2.75f, 0.0f));
    run(0.5);
    EXPECT_FALSE(low->is_gone());
    // A picked bottle rises and shrinks away, then is freed.
    EXPECT_EQ(notes->bottles().size(), 1u);
}

}  // namespace

// A morning at sea washes nothing up on the island's shore and announces nothing, nor does the first
// wash of a run that starts at sea; back ashore the mornings bring bottles again.
TEST_F(NotesRunTest, NoBottleWhileTheShipSails) {
    auto* sea = tree->get_root()->add<game_test::SeaVoyage>();
    gs->set_voyage(sea);
    sea->sailing = true;
    run(9.5);
    EXPECT_TRUE(notes->bottles().empty());
    EXPECT_EQ(banners, 0);
    sea->sailing = false;
    gs->phase_changed.emit(game::GameState::DAY);
    run(0.05);
    const auto first = notes->bottles();
    ASSERT_EQ(first.size(), 2u);
    run(6.5);
    ASSERT_EQ(banners, 1);
    sea->sailing = true;
    gs->day = 2;
    gs->phase_changed.emit(game::GameState::DAY);
    run(7.0);
    EXPECT_EQ(notes->bottles(), first);
    EXPECT_EQ(banners, 1);
    sea->sailing = false;
    gs->day = 3;
    gs->phase_changed.emit(game::GameState::DAY);
    run(7.0);
    const auto ashore = notes->bottles();
    EXPECT_EQ(ashore.size(), 2u);
    for (Bottle* x : first) EXPECT_EQ(std::find(ashore.begin(), ashore.end(), x), ashore.end());
    EXPECT_EQ(banners, 2);
}

// The ship sets sail between a wash and its announcement (a launch at dawn, or a run that starts by
// launching): the banner's "bottle by the camp" would greet players at sea, so it is not shown.
TEST_F(NotesRunTest, NoBannerOnceTheShipHasSailed) {
    auto* sea = tree->get_root()->add<game_test::SeaVoyage>();
    gs->set_voyage(sea);
    run(Notes::FIRST_WASH + 0.05);
    ASSERT_EQ(notes->bottles().size(), 2u);
    run(2.0);
    sea->sailing = true;
    run(Notes::BANNER_DELAY);
    EXPECT_EQ(banners, 0);
}

// The morning's banner comes 6 s after the wash: a day that ended meanwhile, or a run that begins at
// nightfall, does not hear "Море принесло записку" in the dark.
TEST_F(NotesRunTest, NoMorningBannerOnceTheDayHasEnded) {
    run(Notes::FIRST_WASH - 0.05);
    for (const int phase : {game::GameState::EVENING, game::GameState::NIGHT}) {
        gs->phase = game::GameState::DAY;
        if (phase != game::GameState::EVENING) gs->phase_changed.emit(game::GameState::DAY);  // the next morning's wash
        run(0.1);
        ASSERT_FALSE(notes->bottles().empty());
        run(2.0);
        gs->phase = phase;
        gs->phase_changed.emit(phase);
        run(Notes::BANNER_DELAY);
        EXPECT_EQ(banners, 0) << phase;
    }
    gs->phase = game::GameState::DAY;
    gs->phase_changed.emit(game::GameState::DAY);
    run(Notes::BANNER_DELAY + 0.1);
    EXPECT_EQ(banners, 1) << "a morning that lasts hears it";
}
