// The creature kinds as the spawner, spawn_kind and the sound bank read them from their rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "engine/core/rng.h"
#include "game/core/core_fixture.h"
#include "game/core/boss_calendar.h"
#include "game/core/game_state.h"
#include "game/creatures/crab_zombie.h"
#include "game/creatures/creature_kind.h"
#include "game/creatures/enemy.h"
#include "game/creatures/enemy_spawner.h"
#include "game/sound/sound_bank.h"

using eng::Vec3;
using game::CreatureKind;
using game::EnemySpawner;

namespace {

class CreatureKindTest : public game_test::CoreFixture {
public:
    CreatureKindTest() : CoreFixture({.world = true}) {}
    void SetUp() override {
        CoreFixture::SetUp();
        gs->set_island(add_node<game_test::FlatIsland>());  // ground at 2 m
        sp = add_node<EnemySpawner>();
    }
    EnemySpawner* sp = nullptr;
};

std::unique_ptr<game::Enemy> crab(const Vec3&) { return std::make_unique<game::CrabZombie>(); }

// The whole night as the rows of the coming kinds will give it (each made as a crab here).
std::vector<CreatureKind> full_night() {
    using A = CreatureKind::Arrival;
    const CreatureKind::Voices v{"crab_click", "crab_hit", "crab_die"};
    std::vector<CreatureKind> rows;
    for (auto [word, count] :
         std::initializer_list<std::pair<const char*, int (*)(int64_t)>>{{"crab", EnemySpawner::crab_count},
                                                                         {"shadow", EnemySpawner::shadow_count},
                                                                         {"mole", EnemySpawner::mole_count},
                                                                         {"firefly", EnemySpawner::firefly_count},
                                                                         {"bomber", EnemySpawner::bomber_count},
                                                                         {"spider", EnemySpawner::spider_count},
                                                                         {"nboar", EnemySpawner::boar_count},
                                                                         {"nbat", EnemySpawner::bat_count}})
        rows.push_back({.word = word, .make = crab, .voices = v, .arrival = A::MIXED, .count = count});
    rows.push_back({.word = "golem", .make = crab, .voices = v, .arrival = A::SPREAD, .count = EnemySpawner::golem_count});
    rows.push_back({.word = "king",
                    .make = crab,
                    .voices = v,
                    .arrival = A::ONCE,
                    .comes = game::KingCrabNights::is_boss_night,
                    .at = 0.2,
                    .cap_exempt = true});
    rows.push_back({.word = "bigmole",
                    .make = crab,
                    .voices = v,
                    .arrival = A::ONCE,
                    .comes = game::GreatMoleNights::is_boss_night,
                    .at = 0.25,
                    .cap_exempt = true});
    return rows;
}

}  // namespace

// Every row makes its class with its word, voices and depth; a word not in the table makes a crab.
TEST_F(CreatureKindTest, SpawnKindMakesEachRow) {
    std::set<std::string> words;
    for (const CreatureKind& k : CreatureKind::all()) {
        SCOPED_TRACE(k.word);
        EXPECT_TRUE(words.insert(k.word).second) << "one row per word";
        game::Enemy* e = sp->spawn_kind(k.word, Vec3(10.0f, 0.0f, 10.0f));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->net_kind, k.word);
        EXPECT_EQ(e->wild, k.wild);
        EXPECT_EQ(e->idle_sound, k.voices.idle);
        EXPECT_EQ(e->hit_sound, k.voices.hit);
        EXPECT_EQ(e->die_sound, k.voices.die);
        EXPECT_FLOAT_EQ(e->get_position().y, k.exact ? 0.0f : 2.0f - k.depth);
        EXPECT_EQ(k.arrival == CreatureKind::Arrival::ONCE, k.comes != nullptr);
    }
    game::Enemy* other = sp->spawn_kind("wyvern", Vec3(5.0f, 0.0f, 5.0f));
    EXPECT_NE(dynamic_cast<game::CrabZombie*>(other), nullptr);
    EXPECT_FLOAT_EQ(other->get_position().y, 1.0f) << "a sea crab rising from 1 m below ground";
    EXPECT_EQ(other->net_kind, "wyvern");
}

// The voices a row names are clips the sound bank makes, a kind's own ones once the kinds have added
// them: after the bank's own, each once.
TEST(CreatureKinds, VoicesAreClipsOfTheSoundBank) {
    using game::SoundBank;
    CreatureKind::add_voices();
    const std::vector<std::string> names = SoundBank::names();
    CreatureKind::add_voices();
    EXPECT_EQ(SoundBank::names(), names) << "a clip the bank has keeps its place";
    const auto at = [&](const char* n) { return std::find(names.begin(), names.end(), n) - names.begin(); };
    EXPECT_GT(at("buzz"), at("rain")) << "the firefly's own hum comes after the bank's last";
    eng::Rng rng(1);
    EXPECT_EQ(static_cast<int64_t>(SoundBank::synthesise("buzz", rng).size()), SoundBank::length_of(0.7));
    for (const CreatureKind& k : CreatureKind::all())
        for (const char* clip : {k.voices.idle, k.voices.hit, k.voices.die})
            EXPECT_FALSE(SoundBank::synthesise(clip, rng).empty()) << k.word << ": " << clip;
}

// Night 5 alone from the full set of rows: 39 mixed kinds, two golems put in at 17 and 26, then the king
// at 8 (which moves them on by one), and the interval 72 / 42 s; with two players the boss still comes once.
TEST_F(CreatureKindTest, NightPlanFromTheRows) {
    const std::vector<CreatureKind> rows = full_night();
    sp->kinds = &rows;
    eng::Rng rng(3);
    sp->plan_night(5, false, 1, rng);
    ASSERT_EQ(sp->queue().size(), 42u);
    EXPECT_EQ(sp->queue()[18], "golem");
    EXPECT_EQ(sp->queue()[27], "golem");
    EXPECT_EQ(sp->queue()[8], "king");
    EXPECT_EQ(std::count(sp->queue().begin(), sp->queue().end(), "golem"), 2);
    EXPECT_EQ(std::count(sp->queue().begin(), sp->queue().end(), "crab"), 16);
    EXPECT_DOUBLE_EQ(sp->release_interval(), 72.0 / 42.0);
    sp->plan_night(5, true, 2, rng);
    EXPECT_EQ(std::count(sp->queue().begin(), sp->queue().end(), "king"), 1);
    EXPECT_EQ(std::count(sp->queue().begin(), sp->queue().end(), "crab"), 26) << "16 × 1.6";
    sp->plan_night(8, false, 1, rng);
    EXPECT_EQ(std::count(sp->queue().begin(), sp->queue().end(), "bigmole"), 1);
    EXPECT_EQ(std::count(sp->queue().begin(), sp->queue().end(), "king"), 0);
}
