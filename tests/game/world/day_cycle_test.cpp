/*
 * Drives the day clock through its phases and checks what each change does to GameState, banners,
 * sounds, coins, structures, the network and the light. Most tests create the cycle with
 * make_cycle, place its phase and time shortly before a boundary, run a fraction of a second and
 * read what the fixture recorded. The phase is held twice, in the cycle and in GameState, so tests
 * that jump usually write both. A host or single player advances by time, while a client moves
 * only through net_phase. The light tests call the static look and pose functions directly,
 * without a scene.
 */
#include "game/world/day_cycle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/input/input_event.h"
#include "engine/render/directional_light3d.h"
#include "game/net/msg_world.h"
#include "game/world/world_fixture.h"
#include "game/core/game_state.h"
#include "game/net/net.h"

using game::DayCycle;
using game::RunState;

namespace {

class DayCycleTest : public game_test::WorldFixture {};

// Turns the mixer's target levels into a name the tables can compare. Night is tested first, so a
// mix with both levels raised reads as night.
std::string ambience(const game::Sfx& s) {
    const eng::Vec3 t = s.ambience_targets();
    return t.z > 0.5f ? "night" : t.x > 0.2f ? "game" : "other";
}

}  // namespace

// Two whole days from the start of a run, phase change by phase change.
TEST_F(DayCycleTest, TwoDaysOfPhasesBannersSoundsAndCoins) {
    make_cycle();
    // The first row expects the game ambience after a change to evening, so it has to be playing
    // beforehand.
    sfx->set_ambience("game");
    struct Row {
        double after;
        int phase, day;
        const char* banner;
        const char* sound;
        const char* amb;
        int coins;
    };
    // Each row gives the length of the phase that ends and the state just after. One day lasts 180
    // + 20 + 120 + 10 = 330 s. The day number rises on entering DAY, not at dawn, and that entry
    // plays no sound of its own, so the last sound is still the dawn's. Dawn pays 3 + 3 * day: 6
    // after night 1, then 9 more, making 15.
    const Row rows[] = {
        {180, RunState::EVENING, 1, "Вечер", "horn", "game", 0},  {20, RunState::NIGHT, 1, "Ночь 1", "night", "night", 0},
        {120, RunState::DAWN, 1, "Рассвет!", "dawn", "game", 6},  {10, RunState::DAY, 2, "День 2", "dawn", "game", 6},
        {180, RunState::EVENING, 2, "Вечер", "horn", "game", 6},  {20, RunState::NIGHT, 2, "Ночь 2", "night", "night", 6},
        {120, RunState::DAWN, 2, "Рассвет!", "dawn", "game", 15}, {10, RunState::DAY, 3, "День 3", "dawn", "game", 15},
    };
    std::vector<int> emitted;
    gs->phase_changed.connect(gs, [&](int p) {
        emitted.push_back(p);
        EXPECT_EQ(gs->phase, p) << "phase is set before the signal";
    });
    for (const Row& r : rows) {
        const size_t before = banners.size();
        // Stopping a quarter second short and then running that quarter pins the change to this
        // window; a phase ending early would already have added a banner.
        run(r.after - 0.25);
        EXPECT_EQ(banners.size(), before) << "nothing before the phase ends";
        run(0.25);
        // An assertion that stops the test, because the next line reads the last element.
        ASSERT_EQ(banners.size(), before + 1) << r.banner;
        EXPECT_EQ(banners.back(), r.banner);
        EXPECT_EQ(cycle->phase, r.phase);
        EXPECT_EQ(gs->phase, r.phase);
        EXPECT_EQ(gs->day, r.day);
        EXPECT_EQ(last_sound(), r.sound) << r.banner;
        EXPECT_EQ(ambience(*sfx), r.amb) << r.banner;
        EXPECT_EQ(gs->coins, r.coins) << r.banner;
    }
    // One signal per row: a phase entered twice or announced twice would raise the count.
    EXPECT_EQ(emitted.size(), 8u);
    EXPECT_EQ(subtitles[0], "Возвращайся в лагерь — скоро из моря полезут враги");
    EXPECT_EQ(subtitles[1], "Защищай лагерь! Бей крабов топором (1) — за них дают монеты");
    EXPECT_EQ(subtitles[2], "Ты пережил ночь  •  +6 монет  •  вода +0.32 м, суши осталось 100%");
    EXPECT_EQ(subtitles[3], "");
}

namespace {

// A spawner that can make the kinds it is given.
class FakePlan : public eng::Node, public game::NightPlan {
public:
    std::vector<std::string> kinds;
    // Lets a row decide which bosses exist, so the announcement can be checked against the
    // spawner's answer and not only the day number.
    bool makes(const std::string& kind) const override { return std::find(kinds.begin(), kinds.end(), kind) != kinds.end(); }
};

}  // namespace

// Boss nights are announced when the spawner can make the boss; otherwise the evening is an ordinary one.
TEST_F(DayCycleTest, BossEveningsAndDawnPay) {
    make_cycle();
    auto* plan = add_node<FakePlan>("spawner");
    const char* plain = "Возвращайся в лагерь — скоро из моря полезут враги";
    const char* king = "Этой ночью из моря придёт Краб-Король! Готовь турели и факелы";
    const char* mole = "Этой ночью придёт Великий Кротокраб! Вырой ямы вокруг лагеря";
    struct Row {
        int day;
        std::vector<std::string> makes;
        const char* evening;
        int coins;
    };
    // The king is due on days 5 and 10, the mole on 8 and 13, and day 4 has neither. The last
    // three rows remove the boss that is due: the evening turns ordinary, even on day 10 when the
    // other boss is available. The pay ignores bosses: day 5 gives 3 + 3 * 5 = 18 either way.
    const Row rows[] = {{4, {"king", "bigmole"}, plain, 15}, {5, {"king", "bigmole"}, king, 18},
                        {8, {"king", "bigmole"}, mole, 27},  {10, {"king", "bigmole"}, king, 33},
                        {13, {"king", "bigmole"}, mole, 42}, {5, {"crab"}, plain, 18},
                        {10, {"bigmole"}, plain, 33},        {8, {"king"}, plain, 27}};
    for (const Row& r : rows) {
        plan->kinds = r.makes;
        gs->day = r.day;
        // Cleared so that the dawn's pay can be read as an absolute amount.
        gs->coins = 0;
        gs->phase = cycle->phase = RunState::DAY;
        // 0.1 s before the end of the day, so the 0.25 s run crosses exactly one boundary.
        cycle->t = 179.9;
        run(0.25);
        EXPECT_EQ(subtitles.back(), r.evening) << r.day;
        // Jumps over the rest of the evening to just before dawn; the evening's subtitle has
        // already been read.
        cycle->phase = RunState::NIGHT;
        cycle->t = 119.9;
        run(0.25);
        EXPECT_EQ(gs->coins, r.coins) << r.day;
    }
}

// The authority repairs at dawn (the camp by 35 %, the rest fully) and heals its player.
TEST_F(DayCycleTest, DawnRepairsOnTheAuthorityOnly) {
    make_cycle();
    auto* camp = add_node<game_test::FakeStructure>("structures");
    auto* wall = add_node<game_test::FakeStructure>("structures");
    // Makes one of two otherwise equal structures the camp, which is all that sets their repair
    // shares apart.
    gs->set_camp(camp, nullptr);
    gs->hp = 40.0;
    cycle->phase = gs->phase = RunState::NIGHT;
    cycle->t = 119.9;
    run(0.25);
    // Comparing whole lists also proves that each structure was repaired exactly once.
    EXPECT_EQ(camp->repairs, std::vector<double>{0.35});
    EXPECT_EQ(wall->repairs, std::vector<double>{1.0});
    EXPECT_DOUBLE_EQ(gs->hp, RunState::MAX_HP);
}

// A client never leaves a phase by itself and jumps to the host's phase playing only its entry.
TEST_F(DayCycleTest, ClientHoldsAndFollowsTheHost) {
    networked(2, true);
    make_cycle();
    auto* wall = add_node<game_test::FakeStructure>("structures");
    // More than a full 330 s day: a clock running by itself would have passed through all four
    // phases.
    run(400.0);
    EXPECT_EQ(cycle->phase, RunState::DAY);
    EXPECT_LT(cycle->t, DayCycle::DURATION[0]);
    EXPECT_TRUE(banners.empty());

    struct Row {
        int from_phase, from_day, to_phase, to_day;
        size_t banners;
        const char* banner;
        int day, coins;
    };
    // The first row skips night and dawn: a client that caught up phase by phase would show three
    // banners and collect the dawn's coins. Entering dawn directly on day 3 does pay, 3 + 3 * 3 =
    // 12.
    const Row rows[] = {
        {RunState::EVENING, 3, RunState::DAY, 4, 1, "День 4", 4, 0},
        {RunState::NIGHT, 3, RunState::DAWN, 3, 1, "Рассвет!", 3, 12},
        {RunState::NIGHT, 3, RunState::NIGHT, 3, 0, "", 3, 0},  // the same state: ignored
        {RunState::DAY, 2, RunState::NIGHT, 2, 1, "Ночь 2", 2, 0},
    };
    for (const Row& r : rows) {
        banners.clear();
        gs->coins = 0;
        gs->hp = 50.0;
        cycle->phase = gs->phase = r.from_phase;
        gs->day = r.from_day;
        cycle->net_phase(r.to_phase, r.to_day);
        ASSERT_EQ(banners.size(), r.banners) << r.to_phase;
        if (r.banners) {
            EXPECT_EQ(banners[0], r.banner);
        }
        EXPECT_EQ(gs->phase, r.to_phase);
        EXPECT_EQ(cycle->phase, r.to_phase);
        EXPECT_EQ(gs->day, r.day);
        EXPECT_EQ(gs->coins, r.coins);
        // Only the dawn row pays coins, so a nonzero amount also marks the row in which the player
        // is healed.
        EXPECT_DOUBLE_EQ(gs->hp, r.coins ? RunState::MAX_HP : 50.0);
    }
    EXPECT_TRUE(wall->repairs.empty()) << "clients repair nothing";
}

TEST_F(DayCycleTest, HostSendsEveryPhaseChange) {
    networked(2);
    std::vector<std::pair<std::string, eng::Array>> sent;
    // Installed before the cycle is created, so the count of one below also shows that starting a
    // run sends no phase message.
    net->set_transport([&](int target, const std::string& type, const eng::Array& a) {
        EXPECT_EQ(target, 0);
        sent.emplace_back(type, a);
    });
    make_cycle();
    cycle->t = 179.99;
    run(0.25);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, game::proto::msg::PHASE);
    EXPECT_EQ(sent[0].second, (eng::Array{RunState::EVENING, 1}));
}

TEST_F(DayCycleTest, F8EndsThePhaseInDevelopmentBuildsOnly) {
    make_cycle();
    // The last argument marks a key held down and repeating; a held F8 must not skip phase after
    // phase.
    eng::InputEventKey repeat(eng::Key::F8, true, true);
    cycle->_unhandled_input(repeat);
    EXPECT_EQ(cycle->t, 0.0);
    eng::InputEventKey press(eng::Key::F8, true);
    cycle->_unhandled_input(press);
    // The key moves the time to the end of the phase and leaves the switch itself to the normal
    // course of the clock.
    EXPECT_EQ(cycle->t, DayCycle::dev_build() ? DayCycle::DURATION[0] : 0.0);
    networked(2, true);
    cycle->t = 0.0;
    cycle->_unhandled_input(press);
    EXPECT_EQ(cycle->t, 0.0) << "never on a client";
}

// The light never jumps where it shines: at every phase boundary the pose and the look continue,
// and where the pose jumps inside a phase (sun to moon) its energy is 0.
TEST_F(DayCycleTest, LightAndLookAreContinuous) {
    // Returns the largest difference over the look's values, taking one channel of each colour.
    // Fog density is scaled by 100 because it is tiny: day's 0.0035 against night's 0.007 would
    // otherwise slip under the 0.02 limit, while scaled it counts as 0.35.
    auto near = [](const DayCycle::Look& a, const DayCycle::Look& b) {
        const float v[][2] = {{a.top.r, b.top.r}, {a.hor.g, b.hor.g}, {a.ground.b, b.ground.b}, {a.light.g, b.light.g},
                              {a.energy, b.energy}, {a.amb, b.amb}, {a.amb_col.b, b.amb_col.b}, {a.fog.r, b.fog.r},
                              {a.fog_d * 100, b.fog_d * 100}, {a.exp, b.exp}, {a.sky_e, b.sky_e}};
        float worst = 0.0f;
        for (const auto& p : v) worst = std::max(worst, std::fabs(p[0] - p[1]));
        return worst;
    };
    for (int p = 0; p < 4; ++p) {
        // Wraps around, so the step from dawn back to day is checked too.
        const int q = (p + 1) % 4;
        const auto a = DayCycle::light_pose(p, 1.0), b = DayCycle::light_pose(q, 0.0);
        EXPECT_NEAR(a.e, b.e, 1e-3) << p;
        EXPECT_NEAR(a.y, b.y, 1e-3) << p;
        EXPECT_NEAR(a.f, b.f, 1e-3) << p;
        EXPECT_LT(near(DayCycle::look_at(p, 1.0), DayCycle::look_at(q, 0.0)), 1e-4f) << p;
        for (double k = 0.0; k < 1.0; k += 0.001) {
            const auto x = DayCycle::light_pose(p, k), y = DayCycle::light_pose(p, k + 0.001);
            EXPECT_LT(std::fabs(x.f - y.f), 0.02f) << p << " " << k;
            if (std::fabs(x.e - y.e) > 0.5f || std::fabs(x.y - y.y) > 0.5f) {
                // The sum covers both sides of the jump: the light must be dark before it moves
                // and still dark just after.
                EXPECT_LT(x.f + y.f, 0.01f) << "a jump while lit " << p << " " << k;
            }
            EXPECT_LT(near(DayCycle::look_at(p, k), DayCycle::look_at(p, k + 0.001)), 0.02f) << p << " " << k;
        }
    }
    EXPECT_FLOAT_EQ(DayCycle::lantern_at(RunState::EVENING, 0.5), 0.5f);
    EXPECT_EQ(DayCycle::lantern_at(RunState::DAY, 0.9), 0.0f);
    EXPECT_EQ(DayCycle::lantern_at(RunState::NIGHT, 0.1), 1.0f);
}

// The run's clock is the DayCycle that GameState links to (a menu backdrop's runs beside it), and
// none once it is freed.
TEST_F(DayCycleTest, CurrentIsTheLinkedClockOnly) {
    auto* backdrop = add_node<DayCycle>();
    // Stands for a clock that was never set up. Being in the tree is not enough to become the
    // current one; setup makes the link.
    backdrop->set_process(false);
    EXPECT_EQ(DayCycle::current(), nullptr);
    cycle = add_node<DayCycle>();
    cycle->setup(std::make_shared<eng::Environment>(), nullptr);
    EXPECT_EQ(DayCycle::current(), cycle);
    cycle->queue_free();
    // A frame of zero length carries out the deferred removal without advancing time.
    tree->step_frame(0.0);
    EXPECT_EQ(DayCycle::current(), nullptr);
    EXPECT_EQ(gs->day_clock(), nullptr);
}

// The look reaches the world: the sun switches off while the moon has not risen.
TEST_F(DayCycleTest, AppliesTheLookToSunAndSky) {
    auto env = std::make_shared<eng::Environment>();
    auto* sun = add_node<eng::DirectionalLight3D>();
    cycle = add_node<DayCycle>();
    cycle->setup(env, sun);
    EXPECT_EQ(gs->day_clock(), cycle);
    // Read with no frame in between: setup must apply the day look at once, or the scene would
    // start with wrong light.
    EXPECT_FLOAT_EQ(sun->light_energy, 1.25f);
    EXPECT_FLOAT_EQ(env->fog_density, 0.0035f);
    cycle->phase = RunState::EVENING;
    // 14 s into the 20 s evening, within the dark gap between sun and moon.
    cycle->t = 0.7 * DayCycle::DURATION[1];
    cycle->apply_look();
    EXPECT_FALSE(sun->is_visible());
    cycle->phase = RunState::NIGHT;
    cycle->t = 10.0;
    DayCycle::mood_swamp = 1.0f;
    cycle->apply_look();
    // Static, so it is put back at once and does not tint later tests. The values checked below
    // were already written by apply_look.
    DayCycle::mood_swamp = 0.0f;
    EXPECT_TRUE(sun->is_visible());
    // A full swamp mood thickens the night fog by 1.6, from 0.007 to 0.0112.
    EXPECT_NEAR(env->fog_density, 0.007f * 1.6f, 1e-6);
    EXPECT_FLOAT_EQ(env->sky.sky_energy, 0.35f);
    EXPECT_FLOAT_EQ(cycle->lantern, 1.0f);
}
