/*
 * Drives the whole voyage headless, from the launch checks through cruise, omens, fight and sail
 * to the win or a loss. Static rules such as round plans, speeds and point encoding are checked as
 * plain tables, the rest on a live voyage that the fixture steps through simulated time. Many
 * tests skip the long way there by writing the state or its fields directly after launch(), then
 * stepping. Others play the host's part and feed event messages to a client, or put a stub in the
 * monster's place to record what the director asks for.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "game/voyage/mainland.h"
#include "game/voyage/sea_fx.h"
#include "game/voyage/sea_run_fixture.h"
#include "game/core/game_state.h"
#include "game/net/net.h"

using game::Voyage;
using eng::Vec3;

namespace {

class VoyageTest : public game_test::SeaRunFixture {};

TEST_F(VoyageTest, SailProblemPrecedence) {
    struct Row {
        bool won, over, yard;
        int stage;
        bool broken, started;
        const char* text;
    };
    // Rows run from the strongest reason to the weakest, and several set weaker ones as well to
    // prove the order. The first is won, over, without a yard, unfinished and broken at once, yet
    // reports the win. The fifth is both unfinished and broken and names the unfinished hull. An
    // empty text means the ship may sail.
    for (const Row& r : {Row{true, true, false, 2, true, false, "Кракен уже повержен"},
                         Row{false, false, true, 6, false, true, "Корабль уже в море"},
                         Row{false, true, false, 6, false, false, "Игра окончена"},
                         Row{false, false, false, 6, false, false, "Нет верфи"},
                         Row{false, false, true, 5, true, false, "Корабль ещё не достроен"},
                         Row{false, false, true, 6, true, false, "Сначала почини верфь"},
                         Row{false, false, true, 6, false, false, ""}}) {
        gs->won = r.won;
        gs->game_over = r.over;
        gs->set_shipyard(r.yard ? yard : nullptr, nullptr);
        gs->ship_stage = r.stage;
        gs->ship_broken = r.broken;
        voyage->state = r.started ? game::SeaVoyage::CRUISE : game::SeaVoyage::IDLE;
        EXPECT_EQ(voyage->sail_problem(), r.text) << r.text;
    }
    voyage->state = game::SeaVoyage::IDLE;
    gs->won = gs->game_over = gs->ship_broken = false;
    gs->set_shipyard(yard, nullptr);
    gs->ship_stage = 6;
    // All other conditions are met at this point, so the refusal can come from the missing yard
    // alone. The state must stay IDLE, since a half-begun launch would answer later requests with
    // "already at sea".
    gs->clear_shipyard();
    EXPECT_FALSE(voyage->request()) << "no launch without a yard";
    EXPECT_EQ(voyage->state, game::SeaVoyage::IDLE) << "never stuck in the launch";
}

// Land everywhere but where a case digs water.
class LaunchTest : public game_test::SeaRunFixture {
public:
    void SetUp() override {
        SeaRunFixture::SetUp();
        // Must follow the base SetUp. The land is 3 m high throughout, so a launch point can be
        // found just where a test calls water().
        island->heights.assign(island->heights.size(), 3.0f);
    }
    // Sets each grid vertex inside the rectangle, edges included, to h. Later calls overwrite
    // earlier ones where they overlap.
    void water(float x0, float z0, float x1, float z1, float h = -5.0f) {
        for (int j = 0; j < game::IslandMap::SIDE; ++j)
            for (int i = 0; i < game::IslandMap::SIDE; ++i) {
                const Vec3 p = game::IslandMap::vertex_position(i, j, 0.0f);
                if (p.x >= x0 && p.x <= x1 && p.z >= z0 && p.z <= z1) island->heights[game::IslandMap::idx(i, j)] = h;
            }
    }
};

TEST_F(LaunchTest, CheapestDeepWaterWins) {
    // The harbour (no mainland) lies toward -z. Deep water 20 m toward it beats 10 m to the side.
    water(-30.0f, -90.0f, 30.0f, -18.0f);
    // This pool begins nearer the start, at x = 8 against z = -18, so a search by distance alone
    // would choose it.
    water(8.0f, -20.0f, 60.0f, 20.0f);
    const auto [p, h] = Voyage::find_launch(Vec3(0.0f));
    EXPECT_LT(p.z, -10.0f) << "toward the harbour";
    // A heading h points the bow along (sin h, cos h) in x and z, so PI looks along -z. The 0.14
    // rad leaves about 8 degrees of play.
    EXPECT_NEAR(h, eng::PI, 0.14f) << "bow outward, along -z";
    EXPECT_FLOAT_EQ(p.y, 0.0f);
}

TEST_F(LaunchTest, NoWaterAndShallowHull) {
    const auto [p, h] = Voyage::find_launch(Vec3(5.0f, 2.0f, 5.0f));
    // The fallback keeps the start's own height of 2, while a launch point found in water is set
    // at height 0.
    EXPECT_EQ(p, Vec3(45.0f, 2.0f, 5.0f)) << "no water: 40 m along +x";
    EXPECT_FLOAT_EQ(h, 0.0f);
    water(-100.0f, -100.0f, 100.0f, 100.0f);
    EXPECT_TRUE(Voyage::hull_deep(Vec3(0.0f), 0.0f));
    // One of the 27 points over a shoal.
    for (int j = 0; j < game::IslandMap::SIDE; ++j)
        for (int i = 0; i < game::IslandMap::SIDE; ++i) {
            const Vec3 q = game::IslandMap::vertex_position(i, j, 0.0f);
            // Raises a small patch around (1.85, 4.8), off the hull's middle, so a check of the
            // centre line alone would miss it.
            if (std::fabs(q.x - 1.85f) < 2.1f && std::fabs(q.z - 4.8f) < 2.1f) island->heights[game::IslandMap::idx(i, j)] = 1.0f;
        }
    EXPECT_FALSE(Voyage::hull_deep(Vec3(0.0f), 0.0f));
}

TEST_F(VoyageTest, TimelineFromLaunchToWin) {
    voyage->apply_start(Vec3(0.0f, 0.0f, 0.0f), eng::PI);  // far from the harbour at (0, 0, -600)
    EXPECT_EQ(voyage->state, game::SeaVoyage::LAUNCH);
    // 2.7 s and then 2.9 s bracket the end of the launch: the ship is already placed in the water,
    // but the cruise clock has not begun.
    steps(2.7);
    EXPECT_TRUE(voyage->placed());
    EXPECT_EQ(voyage->state, game::SeaVoyage::LAUNCH);
    steps(0.2);
    ASSERT_EQ(voyage->state, game::SeaVoyage::CRUISE);
    EXPECT_NEAR(voyage->voyage_time, 0.0, 0.1) << "the launch does not count";
    struct Row {
        double t;
        int signs;
    };
    // Each time lies just past an omen, apart from the first, which lies just before one. The
    // count must therefore rise by exactly one from row to row.
    for (const Row& r : {Row{39.9, 0}, Row{40.05, 1}, Row{43.05, 2}, Row{45.55, 3}, Row{49.05, 4}, Row{58.05, 5},
                         Row{60.05, 6}, Row{62.05, 7}, Row{66.05, 8}}) {
        // Steps by what is left on the cruise clock rather than by the gap between rows, so
        // rounding in one row does not carry over into the next.
        steps(r.t - voyage->cruise_time(), 0.05);
        EXPECT_EQ(voyage->signs(), r.signs) << r.t;
    }
    EXPECT_DOUBLE_EQ(voyage->storm_target(), 0.55);
    // Stops at 77.9 s and then at 78.1 s, on either side of the deadline. The harbour is still too
    // far off to start the fight earlier.
    steps(78.0 - voyage->cruise_time() - 0.1, 0.05);
    EXPECT_EQ(voyage->state, game::SeaVoyage::CRUISE);
    steps(0.2, 0.05);
    ASSERT_EQ(voyage->state, game::SeaVoyage::FIGHT) << "at 78 s at the latest";
    EXPECT_EQ(voyage->round_n, 1);
    EXPECT_EQ(voyage->tentacles_left(), 0) << "no monster in the game: no tentacles promised";
    EXPECT_DOUBLE_EQ(voyage->storm_target(), 1.0);
    // No monster in this game: the fight ends by itself, then the ship sails to the harbour.
    steps(Voyage::NO_MONSTER_FIGHT + 0.2, 0.05);
    ASSERT_EQ(voyage->state, game::SeaVoyage::SAIL);
    EXPECT_EQ(gs->get_resource("coins"), Voyage::REWARD);
    EXPECT_TRUE(hull->sailing);
    // The sail's length depends on distance and speed, so the loop waits for the state. Its cap of
    // 4000 steps, 400 s, turns a ship that never arrives into a failure instead of a hang.
    for (int i = 0; i < 4000 && voyage->state == game::SeaVoyage::SAIL; ++i) steps(0.1, 0.05);
    ASSERT_EQ(voyage->state, game::SeaVoyage::ARRIVE);
    EXPECT_LT(voyage->remaining, 3.0);
    // Taken at the moment of arrival. Both the running clock and the saved statistic must still
    // hold this value after the win.
    const double sailed = voyage->voyage_time;
    steps(4.75, 0.05);
    EXPECT_FALSE(voyage->flash_started());
    steps(0.1, 0.05);
    EXPECT_TRUE(voyage->flash_started()) << "the flash from 4.8 s";
    EXPECT_FALSE(gs->won);
    steps(0.5, 0.05);
    // About 5.35 s into the arrival, 0.55 s after the flash began at 4.8 s: a rise to 0.9 over one
    // second stands at 0.9 * 0.55 = 0.495.
    EXPECT_NEAR(voyage->fade_alpha(), 0.9f * 0.55f, 0.06f) << "white over the first second";
    steps(0.7, 0.05);
    EXPECT_TRUE(gs->won) << "the win at 6 s";
    EXPECT_EQ(gs->lose_reason, "win");
    EXPECT_DOUBLE_EQ(voyage->voyage_time, sailed) << "the arrival does not count";
    EXPECT_NEAR(gs->stat("voyage_time"), sailed, 1e-9);
    // The victory screen pauses the tree 0.6 s after the win, while the flash still clears.
    steps(0.6, 0.05);
    // From here the fade has to advance although the tree is paused. A fade tied to the paused
    // tree would stay at its present alpha and cover the victory screen.
    tree->set_pause(true);
    EXPECT_GT(voyage->fade_alpha(), 0.2f);
    steps(0.6, 0.05);
    EXPECT_FLOAT_EQ(voyage->fade_alpha(), 0.0f) << "clear by 7 s, not frozen over the victory screen";
    tree->set_pause(false);
    // Endless play: the ship back at its launch point, the player on the island, no further sail.
    gs->continue_endless();
    // Called after continue_endless(), with the game already won. The voyage ends in DONE rather
    // than IDLE, and sail_problem() below still gives the text of a won game.
    voyage->apply_endless();
    steps(0.5, 0.05);
    EXPECT_FLOAT_EQ(voyage->fade_alpha(), 0.0f);
    EXPECT_EQ(voyage->state, game::SeaVoyage::DONE);
    EXPECT_FALSE(Voyage::active());
    EXPECT_LT(glm::length(hull->node()->get_global_position() - Vec3(0.0f)), 1e-3f);
    EXPECT_FALSE(hull->sailing);
    EXPECT_EQ(voyage->sail_problem(), "Кракен уже повержен");
}

// A development start fights at once, but not beside the beach: the monster rises 11 m off the beam,
// and over the shore the island's trees took the blows meant for its eye.
TEST_F(VoyageTest, DevelopmentFightWaitsUntilOffShore) {
    for (int j = 0; j < game::IslandMap::SIDE; ++j)
        for (int i = 0; i < game::IslandMap::SIDE; ++i) {
            const Vec3 p = game::IslandMap::vertex_position(i, j, 0.0f);
            if (p.x >= 12.0f && p.x <= 60.0f && p.z >= -40.0f && p.z <= 30.0f)
                island->heights[game::IslandMap::idx(i, j)] = 3.0f;  // a beach 12 m off the starboard beam
        }
    // Set before apply_start(), so the request is already waiting when the cruise begins.
    voyage->dev_fight();
    voyage->apply_start(Vec3(0.0f, 0.0f, 0.0f), eng::PI);
    steps(3.0);
    ASSERT_EQ(voyage->state, game::SeaVoyage::CRUISE);
    steps(2.0, 0.05);
    EXPECT_EQ(voyage->state, game::SeaVoyage::CRUISE) << "the beach still beside";
    // Counts from apply_start(): 3 s of launch and 2 s of cruise have passed.
    double t = 5.0;
    for (; t < 60.0 && voyage->state == game::SeaVoyage::CRUISE; t += 0.05) steps(0.05, 0.05);
    ASSERT_EQ(voyage->state, game::SeaVoyage::FIGHT);
    // The beach ends at z = -40 and the ship sails along -z. It must be about 6 m beyond that end
    // before the fight begins; 0.5 m is tolerance.
    EXPECT_LT(voyage->pos.z, -40.0f - 6.0f + 0.5f) << "past the beach, by " << t << " s";
    // The added 3 s are the launch stepped above, so the bound applies to the time spent cruising.
    EXPECT_LT(t, Voyage::DEV_SHORE_WAIT + 3.0);
}

TEST_F(VoyageTest, NearTheHarbourOmensAndFightComeAtOnce) {
    // 250 m from the harbour, near enough for the first omen at once but outside the 180 m where
    // the fight is forced. The 70 m between take about 21 s at 3.4 m/s, far less than the 78 s
    // deadline.
    voyage->apply_start(Vec3(0.0f, 0.0f, -600.0f + 250.0f), eng::PI);
    steps(3.0);
    ASSERT_EQ(voyage->state, game::SeaVoyage::CRUISE);
    EXPECT_EQ(voyage->signs(), 1) << "omen 1 in the cruise's first frame";
    for (int i = 0; i < 2000 && voyage->state == game::SeaVoyage::CRUISE; ++i) steps(0.1);
    EXPECT_EQ(voyage->state, game::SeaVoyage::FIGHT);
    EXPECT_LT(voyage->remaining, 180.0);
    EXPECT_LT(voyage->cruise_time(), 78.0);
}

TEST_F(VoyageTest, DeckSpotsByPeer) {
    struct Row {
        int id;
        float x, t;
    };
    // Id 0 stands for a game without a network and shares the host's spot, that of id 1. Ids 2 and
    // 3 stand on either side, and 4 and 7 share the last spot, so ids beyond the table still get a
    // place.
    for (const Row& r : {Row{0, 0.0f, -0.05f}, Row{1, 0.0f, -0.05f}, Row{2, -0.55f, 0.3f}, Row{3, 0.55f, 0.3f},
                         Row{4, 0.0f, 0.55f}, Row{7, 0.0f, 0.55f}}) {
        if (r.id == 0) {
            net->active = false;
        } else {
            networked(4, r.id != 1);
            net->my_id = r.id;
        }
        // The first row launches the ship and the later ones reuse it, so just the peer id changes
        // between rows.
        if (!hull) launch();
        voyage->put_on_deck();
        EXPECT_LT(glm::length(player->get_global_position() - (hull->deck_point(r.x, r.t) + Vec3(0.0f, 0.15f, 0.0f))), 1e-4f) << r.id;
    }
}

TEST_F(VoyageTest, HudHintRules) {
    launch();
    EXPECT_EQ(voyage->hud_hint(), "");
    voyage->capsized = true;
    // The seconds are rounded up, 30.2 to 31, so the hint does not show 0 while time remains. The
    // righting share 0.4 reads as 40%.
    voyage->cap_t = 30.2;
    voyage->righting = 0.4;
    player->set_global_position(Vec3(30.0f, 0.0f, 0.0f));
    EXPECT_EQ(voyage->hud_hint(), "КОРАБЛЬ ПЕРЕВЕРНУЛСЯ  •  31 с\nплыви к корпусу (держи пробел, чтобы не тонуть)  •  40%");
    // At 3 m the player can reach the hull and the hint turns from swimming to pushing; at 30 m it
    // could not.
    player->set_global_position(Vec3(3.0f, 0.0f, 0.0f));
    EXPECT_EQ(voyage->hud_hint(), "КОРАБЛЬ ПЕРЕВЕРНУЛСЯ  •  31 с\nдержи E — переворачивай!  •  40%");
    // A static flag shared by all tests in the process, so it is put back right after the check.
    game::TouchMode::enabled = true;
    EXPECT_EQ(voyage->hud_hint(), "КОРАБЛЬ ПЕРЕВЕРНУЛСЯ  •  31 с\nдержи «Поднять» — переворачивай!  •  40%");
    game::TouchMode::enabled = false;
    voyage->capsized = false;
    voyage->capsize_on = true;
    voyage->capsize_n = 4;
    voyage->capsize_live = 4;
    // The list is shown without its sign and cut down to whole degrees, -21.7 to 21. With four
    // tentacles, all live, two are still to be cut.
    voyage->roll = eng::deg_to_rad(-21.7f);
    EXPECT_EQ(voyage->hud_hint(), "ПЕРЕВОРАЧИВАЕТ!  крен 21° из 40°  •  перерубите ещё: 2");
    const game::VoyageView v = voyage->voyage_view();
    EXPECT_TRUE(v.active());
    EXPECT_EQ(v.hud_hint, voyage->hud_hint());
}

TEST_F(VoyageTest, HostEventsAreChecked) {
    // Makes this peer a client, so what happens below comes from the messages alone.
    networked(2, true);
    voy({});
    voy({int64_t(3)});
    voy({"dance", 1.0});
    voy({"start", "here", 0.5});
    // The type is right but a coordinate is not a number, so checking types would not be enough.
    // One NaN in the position would spread to all that is computed from it.
    voy({"start", Vec3(std::nanf(""), 0.0f, 0.0f), 0.5});
    EXPECT_EQ(voyage->state, game::SeaVoyage::IDLE) << "unknown words and bad values do nothing";
    voy({"start", Vec3(1.0f, 0.0f, 2.0f), 0.5});
    EXPECT_EQ(voyage->state, game::SeaVoyage::LAUNCH);
    steps(1.0);
    ASSERT_NE(hull, nullptr);
    // Arrives 1 s into the launch, before the client's own cruise has begun. The client has to
    // catch up rather than drop the event, or it would miss the fight.
    voy({"fight"});
    EXPECT_EQ(voyage->state, game::SeaVoyage::FIGHT) << "a client in the launch enters the cruise, then the fight";
    // A NaN or far-off pose never reaches the ship.
    voy({"pose", Vec3(1.0f, 0.0f, 2.0f), std::numeric_limits<double>::quiet_NaN(), 0.0, 1.0, 0.0, 0.0});
    voy({"pose", Vec3(1.0f, 0.0f, 2.0f), 0.5, 0.0, 1e9, 0.0, 0.0});
    steps(0.5);
    const Vec3 p = hull->node()->get_global_position();
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
    // Height is left out because the ship may heave; in x and z it must still lie at its launch
    // point.
    EXPECT_LT(glm::length(Vec3(p.x, 0.0f, p.z) - Vec3(1.0f, 0.0f, 2.0f)), 0.5f);
    // The last value is the hull's remaining health as the host counts it. 5e7 is far above the
    // full 600 and is refused whole, so the hit count below is 1, not 2. The next message fits:
    // 600 - 26 = 574.
    voy({"hit", 26.0, Vec3(0.0f), 5e7});
    EXPECT_DOUBLE_EQ(hull->hp(), 600.0);
    voy({"hit", 26.0, Vec3(0.0f), 574.0});
    EXPECT_DOUBLE_EQ(hull->hp(), 574.0);
    EXPECT_EQ(hull->hits, 1);
    // A round number must come as an integer; the same value sent as a double is ignored.
    voy({"round", 2.0});
    EXPECT_EQ(voyage->round_n, 0);
    voy({"round", int64_t(2)});
    EXPECT_EQ(voyage->round_n, 2);
    voy({"cap", 0.0, int64_t(3)});
    EXPECT_FALSE(voyage->capsize_on) << "side 0 is no side";
    voy({"cap", -1.0, int64_t(3)});
    EXPECT_TRUE(voyage->capsize_on);
    EXPECT_DOUBLE_EQ(voyage->capsize_side, -1.0);
    EXPECT_EQ(voyage->capsize_need(), 2) << "the client's live count: two of three to cut";
    // A good pose is followed.
    voy({"pose", Vec3(5.0f, 0.0f, 2.0f), 0.5, 0.1, 0.0, 0.0, 0.0});
    // The client eases toward the host's pose instead of jumping, so it gets 3 s to come within
    // 0.1 m.
    steps(3.0);
    EXPECT_NEAR(hull->node()->get_global_position().x, 5.0f, 0.1f);
}

TEST(VoyageRules, RoundPlansAndCounts) {
    const auto r1 = Voyage::round_plan(1, 1);
    // An ASSERT, because the lines below index into the plan and must not run on a shorter one.
    ASSERT_EQ(r1.size(), 4u);
    EXPECT_EQ(r1[1].kind, "slam");
    EXPECT_EQ(r1[1].side, -1);
    EXPECT_DOUBLE_EQ(r1[1].t, 2.5);
    const auto r4p = Voyage::round_plan(1, 4);
    // One slam for each player beyond the first: 4 + 3 = 7 entries. They are merged by time, so
    // the plan's own entry at 7 s stands between the added ones at 5 and 8 s.
    ASSERT_EQ(r4p.size(), 7u);
    // Slams at 5, 8 and 11 s, sides 1, -1, 1, in time order among the plan's own.
    EXPECT_DOUBLE_EQ(r4p[2].t, 5.0);
    EXPECT_EQ(r4p[2].side, 1);
    EXPECT_DOUBLE_EQ(r4p[3].t, 7.0);
    EXPECT_DOUBLE_EQ(r4p[4].t, 8.0);
    EXPECT_EQ(r4p[4].side, -1);
    EXPECT_DOUBLE_EQ(r4p[6].t, 11.0);
    struct Row {
        int r, players, cap, tentacles;
    };
    // Round and crew both raise the counts. In round 2, going from one player to three takes the
    // capsize count from 3 to 4 and the total from 6 to 9.
    for (const Row& r : {Row{1, 1, 3, 4}, Row{2, 1, 3, 6}, Row{2, 3, 4, 9}, Row{3, 1, 4, 9}, Row{9, 4, 5, 13}}) {
        EXPECT_EQ(Voyage::capsize_count(r.r, r.players), r.cap) << r.r << " " << r.players;
        EXPECT_EQ(Voyage::tentacle_count(r.r, r.players), r.tentacles) << r.r << " " << r.players;
    }
    // A round far beyond the first ones still yields a full plan, so a long fight does not run out
    // of entries.
    EXPECT_EQ(Voyage::round_plan(7, 1).size(), 7u);
}

TEST(VoyageRules, RightingAndSpeeds) {
    // The times fit a rate of (1 + h) / 12 per second: one pusher needs 12 / 2 = 6 s, four need 12
    // / 5 = 2.4 s. With nobody pushing the rate is 0, not 1 / 12.
    for (auto [h, secs] : {std::pair{1, 6.0}, {2, 4.0}, {3, 3.0}, {4, 2.4}}) EXPECT_NEAR(1.0 / Voyage::righting_rate(h), secs, 1e-9);
    EXPECT_DOUBLE_EQ(Voyage::righting_rate(0), 0.0);
    using S = game::SeaVoyage;
    using V = game::SeaVoyage::V;
    struct Row {
        V st;
        bool cap;
        int gp, gn;
        double rem, want;
    };
    // In the fight the ship slows as the harbour nears, 1.2 at 130 m and 0 at 110 m, so it cannot
    // arrive before the monster is beaten. The cap flag stops it even with 500 m left. In the sail
    // it slows near the end, 6.5 at 300 m and 3.6 at 20 m.
    for (const Row& r : {Row{S::CRUISE, false, 0, 0, 500, 3.4}, Row{S::FIGHT, false, 0, 0, 130, 1.2},
                         Row{S::FIGHT, false, 0, 0, 110, 0.0}, Row{S::FIGHT, false, 1, 1, 150, 0.84},
                         Row{S::FIGHT, false, 2, 0, 200, 1.8}, Row{S::FIGHT, true, 0, 0, 500, 0.0},
                         Row{S::SAIL, false, 0, 0, 20, 3.6}, Row{S::SAIL, false, 0, 0, 300, 6.5},
                         Row{S::ARRIVE, false, 0, 0, 1, 0.0}})
        EXPECT_NEAR(Voyage::wanted_speed(r.st, r.cap, false, r.gp, r.gn, r.rem), r.want, 1e-9);
}

TEST_F(VoyageTest, CapsizeRightingAndLoss) {
    launch();
    voyage->cast = new game_test::StubCast();
    voyage->state = game::SeaVoyage::FIGHT;
    voyage->apply_capsize(1.0);
    EXPECT_TRUE(voyage->capsized);
    EXPECT_FALSE(hull->solid);
    // The hull's half width of 1.45 plus 3.2 m puts the player at about x = 4.65, clear of the
    // overturned ship; the sign follows the side passed in.
    EXPECT_NEAR(player->get_global_position().x, 1.45f + 3.2f, 0.61f) << "in the water on the capsize side";
    steps(1.0);
    voyage->host_push(2);
    steps(0.2);
    EXPECT_GT(voyage->righting, 0.0) << "a fresh push counts";
    steps(0.4);
    const double was = voyage->righting;
    // A single push stays fresh for 0.45 s, and one pusher rights the ship in 6 s, so it earns
    // 0.45 / 6 = 0.075. To go on righting, a peer has to keep sending pushes.
    EXPECT_NEAR(was, 0.45 / 6.0, 0.02);
    steps(1.0);
    EXPECT_DOUBLE_EQ(voyage->righting, was) << "a push older than 0.45 s does not";
    // No further push comes, so the time allowed for righting runs out and the voyage is lost.
    steps(45.0);
    EXPECT_EQ(gs->lose_reason, "capsize");
}

TEST_F(VoyageTest, DamageAndPatches) {
    launch();
    voyage->state = game::SeaVoyage::FIGHT;
    voyage->hold_planks = 2;
    hull->set_hp(310.0);
    voyage->host_damage_ship(26.0, Vec3(0.0f));
    // 310 - 26 = 284 lies below half of 600, which spends a plank: 284 + 90 = 374. Mending follows
    // the damage within the same call.
    EXPECT_DOUBLE_EQ(hull->hp(), 374.0) << "284, under half: a plank mends 90";
    EXPECT_EQ(voyage->hold_planks, 1);
    voyage->host_damage_ship(80.0, Vec3(0.0f));
    EXPECT_DOUBLE_EQ(hull->hp(), 294.0 + 90.0);
    EXPECT_EQ(voyage->hold_planks, 0);
    voyage->host_damage_ship(100.0, Vec3(0.0f));
    EXPECT_DOUBLE_EQ(hull->hp(), 284.0) << "no planks left";
    // 284 - 300 falls below zero with no plank to help, and the loss is put down to the kraken
    // rather than to a capsize.
    voyage->host_damage_ship(300.0, Vec3(0.0f));
    EXPECT_EQ(gs->lose_reason, "kraken");
}

TEST_F(VoyageTest, RidingARollingDeckAndTheRescue) {
    launch(Vec3(0.0f), eng::PI);
    voyage->set_storm_now(1.0);
    voyage->apply_fight();
    // Set after apply_fight(), which would otherwise leave the ship in the fight's slower and
    // changing speed.
    voyage->state = game::SeaVoyage::CRUISE;  // keep sailing at cruise speed for the minute
    // Kept in the ship's own frame. World positions would differ by the whole distance sailed and
    // by the roll, while this offset should stay the same.
    const Vec3 off = hull->node()->to_local(player->get_global_position());
    for (int i = 0; i < 60 * 30; ++i) tree->step_frame(1.0 / 30.0);
    EXPECT_GT(glm::length(hull->node()->get_global_position()), 150.0f) << "the ship sailed";
    EXPECT_TRUE(hull->is_aboard(player->get_global_position()));
    EXPECT_LT(glm::length(hull->node()->to_local(player->get_global_position()) - off), 0.05f) << "on the same spot of the deck";
    // Off the side: pulled back aboard after 2 s.
    player->set_global_position(hull->node()->to_global(Vec3(6.0f, -1.0f, 0.0f)));
    steps(1.8);
    EXPECT_FALSE(hull->is_aboard(player->get_global_position()));
    steps(0.4);
    EXPECT_TRUE(hull->is_aboard(player->get_global_position()));
}

TEST(VoyageRules, ShipRelativePointsRoundTrip) {
    // Without a voyage nothing is encoded, and a relative point comes back beside the origin.
    EXPECT_EQ(Voyage::net_enc(Vec3(3.0f, 1.0f, 2.0f)), Vec3(3.0f, 1.0f, 2.0f));
    // A height raised by 5000 marks a point as relative to the ship. Decoding takes the 5000 off
    // again, while an ordinary height, even 2400, passes through unchanged.
    EXPECT_EQ(Voyage::net_dec(Vec3(3.0f, 1.0f + 5000.0f, 2.0f)), Vec3(3.0f, 1.0f, 2.0f));
    EXPECT_EQ(Voyage::net_dec(Vec3(3.0f, 2400.0f, 2.0f)), Vec3(3.0f, 2400.0f, 2.0f));
}

TEST_F(VoyageTest, ShipRelativePointsAtSea) {
    launch(Vec3(10.0f, 0.0f, 20.0f), 0.5f);
    const Vec3 beside = voyage->flat_xf().xform(Vec3(3.0f, 1.2f, 0.0f));
    const Vec3 e = Voyage::net_enc(beside);
    EXPECT_NEAR(e.x, 3.0f, 1e-4f);
    // Looser than x and z because floats near 5000 lie about 0.0005 apart, so 1e-4 could not be
    // met reliably.
    EXPECT_NEAR(e.y, 5001.2f, 1e-3f);
    EXPECT_NEAR(e.z, 0.0f, 1e-4f);
    EXPECT_LT(glm::length(Voyage::net_dec(e) - beside), 1e-3f);
    // A peer whose ship stands a metre on sees it beside its own ship.
    voyage->pos += Vec3(std::sin(0.5f), 0.0f, std::cos(0.5f));
    EXPECT_LT(glm::length(Voyage::net_dec(e) - voyage->flat_xf().xform(Vec3(3.0f, 1.2f, 0.0f))), 1e-3f);
}

}  // namespace

namespace {

// The director with a stand-in monster: round 1's plan comes in order, on both sides, spaced out.
TEST_F(VoyageTest, RoundOnePlacesItsTentacles) {
    game_test::StubCast* cast = nullptr;
    // Replaced before the start, because the voyage calls this factory to get its monster. The
    // lambda keeps the pointer so the test can read what was asked of the stub.
    Voyage::make_cast = [&cast](Voyage&) { return cast = new game_test::StubCast(); };
    // 170 m is inside the 180 m limit, so no cruise has to be waited out.
    voyage->apply_start(Vec3(0.0f, 0.0f, -600.0f + 170.0f), eng::PI);  // the fight begins at once
    steps(3.0);
    for (int i = 0; i < 20 && voyage->state != game::SeaVoyage::FIGHT; ++i) steps(0.1);
    ASSERT_EQ(voyage->state, game::SeaVoyage::FIGHT);
    ASSERT_NE(cast, nullptr);
    // Long enough for all four entries of the one-player plan. A plan entry of kind "slam" reaches
    // the cast as "tentacle".
    steps(10.5);
    ASSERT_EQ(cast->kinds.size(), 4u);
    EXPECT_EQ(cast->kinds[0], "grab");
    EXPECT_EQ(cast->kinds[1], "tentacle");
    EXPECT_EQ(cast->kinds[2], "grab");
    EXPECT_EQ(cast->kinds[3], "tentacle");
    const eng::Transform3D xf = voyage->flat_xf();
    int plus = 0;
    for (size_t i = 0; i < cast->tentacles.size(); ++i) {
        // Back into the ship's frame, where the sign of x tells the side and its size the distance
        // from the centre line.
        const Vec3 l = xf.xform_inv(cast->tentacles[i]);
        EXPECT_GT(std::fabs(l.x), 1.45f * 0.7f) << "outside the hull";
        EXPECT_LT(std::fabs(l.x), 1.45f + 1.6f);
        plus += l.x > 0.0f ? 1 : 0;
        for (size_t j = 0; j < i; ++j)
            EXPECT_GE(std::hypot(cast->tentacles[i].x - cast->tentacles[j].x, cast->tentacles[i].z - cast->tentacles[j].z),
                      1.7f - 0.3f);
    }
    EXPECT_EQ(plus, 2) << "two on each side";
    EXPECT_EQ(voyage->tentacles_left(), 4) << "the four placed, none waiting";
}

}  // namespace

namespace {

// A grab on +x pulls that side down, and the texts call it what a player facing the bow sees: left.
TEST_F(VoyageTest, ThePulledSideGoesDownAndIsNamedAsSeen) {
    launch();
    voyage->roll = eng::deg_to_rad(10.0f);
    // The roll is a plain number until a physics step carries it over to the hull, so the deck
    // points must be read after it.
    tree->physics_step();
    EXPECT_LT(hull->deck_point(1.0f, 0.0f).y, hull->deck_point(-1.0f, 0.0f).y - 0.2f);
    voyage->apply_capsize_attempt(1.0, 3);
    ASSERT_FALSE(subtitles.empty());
    // With the bow along the ship's own +z, +x lies on the left hand of someone facing forward, so
    // side 1 is "левый" and side -1 "правый".
    EXPECT_NE(subtitles.back().find("левый"), std::string::npos) << subtitles.back();
    voyage->apply_capsize_attempt(-1.0, 3);
    EXPECT_NE(subtitles.back().find("правый"), std::string::npos) << subtitles.back();
}

}  // namespace
