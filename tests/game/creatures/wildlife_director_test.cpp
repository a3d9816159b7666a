// The wildlife director on the test clock: herds and cave bats come out when a player is near and go
// when everybody has left, deaths wait for the dawn's refill, a drowned herd leaves, the night's bats
// and boars start at the caves and the herds, harvests scare colonies and anger the bear, and the
// gulls' omen shows on the island only.
#include "game/creatures/wildlife.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "creature_fixture.h"
#include "game/creatures/bat.h"
#include "game/creatures/bear.h"
#include "game/creatures/beast.h"
#include "game/creatures/boar.h"
#include "game/creatures/gull_colony.h"
#include "game/creatures/enemy_spawner.h"
#include "game/gather/cave.h"
#include "game/gather/forage.h"
#include "game/core/game_state.h"

using namespace game;
using eng::Vec3;
using game_test::CreatureTest;

namespace {

class DirectorTest : public CreatureTest {
public:
    void SetUp() override {
        CreatureTest::SetUp();
        add_node<EnemySpawner>();
        wild = world->add<Wildlife>();
    }
    int alive(const std::vector<eng::Handle<Enemy>>& list) const {
        int n = 0;
        for (const auto& h : list) n += h.get() && h->is_alive();
        return n;
    }
    void dawn(int day) {
        gs->day = day;
        gs->phase = GameState::DAWN;
        gs->phase_changed.emit(GameState::DAWN);
        gs->phase = GameState::DAY;
    }
    Wildlife* wild = nullptr;
};

}  // namespace

// A herd comes out for a player at 45 m and goes when nobody is within 75 m; killed boars stay away
// until the dawn, boars taken away come back at once.
TEST_F(DirectorTest, HerdComesAndGoesWithThePlayers) {
    wild->herds.push_back({Vec3(0, 2, 0), Wildlife::HERD_SIZE, {}});
    Wildlife::Herd& h = wild->herds[0];
    player->set_position({45.1f, 2, 0});
    run(1.0);
    EXPECT_TRUE(h.boars.empty());
    player->set_position({45.0f, 2, 0});
    run(0.6);
    ASSERT_EQ(alive(h.boars), 3);
    for (const auto& b : h.boars) EXPECT_EQ(static_cast<Boar*>(b.get())->herd, 0);
    player->set_position({75.0f, 2, 0});
    run(1.0);
    EXPECT_EQ(alive(h.boars), 3) << "a player at 75 m keeps them";
    player->set_position({75.1f, 2, 0});
    run(1.0);
    EXPECT_TRUE(h.boars.empty());
    EXPECT_EQ(h.left, 3) << "taken away, not killed";
    run(1.0);
    EXPECT_TRUE(tree->get_nodes_in_group("enemies").empty());
    // Two killed and one taken away: one comes back, three after the dawn.
    player->set_position({40.0f, 2, 0});
    run(0.6);
    ASSERT_EQ(alive(h.boars), 3);
    for (int i = 0; i < 2; ++i) h.boars[static_cast<size_t>(i)]->hit_raw(1e6, {40, 2, 0}, {0, 2, 0});
    player->set_position({80.0f, 2, 0});
    run(3.0);
    EXPECT_EQ(h.left, 1);
    player->set_position({40.0f, 2, 0});
    run(0.6);
    EXPECT_EQ(alive(h.boars), 1);
    h.boars[0]->hit_raw(1e6, {40, 2, 0}, {0, 2, 0});
    run(3.0);
    EXPECT_EQ(h.left, 0);
    EXPECT_TRUE(h.boars.empty()) << "dormant with a player beside it";
    dawn(2);
    run(0.6);
    EXPECT_EQ(alive(h.boars), 3);
}

// A cave's bats hang at its roosts for a player within 18 m of its middle and go once all roost with
// nobody within 45 m. From day 6 the dawn leaves five.
TEST_F(DirectorTest, CaveBatsRoostAndGo) {
    auto* c = wild->add<Cave>();
    c->set_position({0, 2, 0});
    eng::Rng rng(5);
    c->build(rng, *island);
    wild->caves.push_back(c);
    wild->cave_bats.push_back({Wildlife::BATS, {}});
    Wildlife::Roost& r = wild->cave_bats[0];
    const Vec3 mid = c->center();
    player->set_position(mid + Vec3(18.1f, 0, 0));
    run(1.0);
    EXPECT_TRUE(r.bats.empty());
    player->set_position(mid + Vec3(18.0f, 0, 0));
    run(0.6);
    ASSERT_EQ(alive(r.bats), 4);
    for (size_t k = 0; k < r.bats.size(); ++k) {
        auto* b = static_cast<Bat*>(r.bats[k].get());
        EXPECT_TRUE(b->roosting);
        EXPECT_LE(eng::flat_distance(b->get_global_position(), c->roosts[k]), 0.4f * 1.4143f + 1e-4f);
    }
    player->set_position(mid + Vec3(45.0f, 0, 0));
    run(1.0);
    EXPECT_EQ(alive(r.bats), 4) << "a player at 45 m keeps them";
    player->set_position(mid + Vec3(45.1f, 0, 0));
    run(1.0);
    EXPECT_TRUE(r.bats.empty());
    r.left = 0;
    dawn(6);
    EXPECT_EQ(r.left, 5);
}

// Night bats start inside a cave's mouth, night boars by a herd; the night bear at the den.
TEST_F(DirectorTest, NightOriginsAtTheCavesHerdsAndDen) {
    auto* c = wild->add<Cave>();
    c->set_position({20, 2, 0});
    wild->caves.push_back(c);
    wild->herds.push_back({Vec3(-30, 2, 0), 3, {}});
    wild->den = Vec3(0, 2, 40);
    wild->den_ok = true;
    eng::Rng rng(1);
    EXPECT_LT(eng::flat_distance(wild->bat_origin(rng), c->local_point(0.0f, 1.0f)), 1e-4f);
    const Vec3 boar = wild->forest_origin(false, rng);
    EXPECT_LE(std::fabs(boar.x + 30.0f), 3.0f);
    EXPECT_LE(std::fabs(boar.z), 3.0f);
    EXPECT_EQ(wild->forest_origin(true, rng), wild->den);
    Flood::cur = 1.8;  // the den's ground is 0.2 m above the sea: drowned
    EXPECT_TRUE(wild->den_drowned());
    EXPECT_NE(wild->forest_origin(true, rng), wild->den);
}

// A robbed nest sends up the gulls of its own colony only; a hive robbed by day near the den bear
// angers it, the same hive robbed while it sleeps does not.
TEST_F(DirectorTest, HarvestsScareTheirColonyAndAngerTheBear) {
    player->set_position({0, 2, 100});
    for (int i = 0; i < 2; ++i) {
        GullColony* c = GullColony::place(*wild, i, Vec3(-40.0f + 80.0f * static_cast<float>(i), 2, 0));
        auto* nest = wild->add<Forage>("gullnest");
        nest->set_global_position(c->get_global_position() + GullColony::nest_offset(0));
        c->nests.emplace_back(nest);
        wild->colonies.push_back(c);
        wild->forage.push_back(nest);
    }
    wild->forage[1]->harvest(-1);
    EXPECT_LE(wild->colonies[0]->scared(), 0.0);
    EXPECT_DOUBLE_EQ(wild->colonies[1]->scared(), GullColony::CALM_TIME);

    wild->den = Vec3(0, 2, 60);
    wild->den_ok = true;
    for (int phase : {GameState::NIGHT, GameState::DAY}) {
        SCOPED_TRACE(phase);
        gs->phase = phase;
        Bear* b = wild->spawn_bear();
        ASSERT_NE(b, nullptr);
        auto* hive = wild->add<Forage>("hive");
        hive->set_global_position(wild->den + Vec3(12, 0, 0));
        if (phase == GameState::NIGHT) gs->phase = GameState::DAY;  // the bees wake, the bear sleeps on
        hive->harvest(-1);
        EXPECT_EQ(b->mode, phase == GameState::NIGHT ? Beast::SLEEP : Beast::ANGRY);
        b->despawn();
        run(1.0);
    }
}

// The sea takes a herd's place: its calm boars leave with players beside them, and the herd never
// comes out again, dawn or not. An angry boar keeps the herd out until it has calmed down.
TEST_F(DirectorTest, ADrownedHerdLeaves) {
    wild->herds.push_back({Vec3(10, 2, 0), Wildlife::HERD_SIZE, {}});
    Wildlife::Herd& h = wild->herds[0];
    player->set_position({30, 2, 0});
    run(0.6);
    ASSERT_EQ(alive(h.boars), 3);
    static_cast<Beast*>(h.boars[0].get())->provoke();
    Flood::cur = 1.6;  // the place stands 0.4 m above the sea
    run(1.0);
    EXPECT_EQ(alive(h.boars), 3) << "not while one is angry";
    for (const auto& b : h.boars) static_cast<Beast*>(b.get())->set_mode(Beast::CALM);
    run(1.2);
    EXPECT_TRUE(h.boars.empty());
    EXPECT_TRUE(tree->get_nodes_in_group("enemies").empty());
    EXPECT_EQ(h.left, 3) << "they left, none died";
    dawn(2);
    run(1.0);
    EXPECT_TRUE(h.boars.empty());
    Flood::cur = 0.0;
}

// The evening before a boss night shows the gulls' omen while a colony stands above the sea; not on
// other evenings, not with every colony under water, and nothing of the island's days at sea.
TEST_F(DirectorTest, TheOmenBannerOnTheIslandOnly) {
    auto banners = std::make_shared<std::vector<std::string>>();  // outlives the test body with the signal
    gs->banner.connect(gs, [banners](std::string t, std::string, eng::Color) { banners->push_back(t); });
    wild->colonies.push_back(GullColony::place(*wild, 0, Vec3(0, 2, 30)));
    auto* sea = tree->get_root()->add<game_test::SeaVoyage>();
    gs->set_voyage(sea);
    struct Case {
        int day;
        double flood;
        bool sailing;
        bool banner;
    };
    for (const Case& c :
         {Case{4, 0.0, false, false}, Case{5, 0.0, false, true}, Case{5, 2.5, false, false}, Case{5, 0.0, true, false}}) {
        SCOPED_TRACE(testing::Message() << c.day << " " << c.flood << " " << c.sailing);
        banners->clear();
        gs->day = c.day;
        Flood::cur = c.flood;
        sea->sailing = c.sailing;
        wild->herds = {{Vec3(10, 2, 0), 0, {}}};
        gs->phase_changed.emit(GameState::EVENING);
        gs->phase_changed.emit(GameState::DAWN);
        EXPECT_EQ(banners->size(), c.banner ? 1u : 0u);
        EXPECT_EQ(wild->herds[0].left, c.sailing ? 0 : Wildlife::HERD_SIZE) << "the dawn's refill";
    }
    Flood::cur = 0.0;
}
