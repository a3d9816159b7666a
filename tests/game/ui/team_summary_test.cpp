// The team block of the end-of-run screen: the awards' rules and the table as records arrive.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../core/core_fixture.h"
#include "game/replication/team_play.h"
#include "game/ui/team_summary.h"
#include "game/core/game_state.h"
#include "game/net/net.h"

using namespace game;

namespace {

// The role is always written, as an empty string when none is given, while a number left out stays
// missing from the dictionary.
eng::Dictionary rec(std::initializer_list<std::pair<const char*, int64_t>> values, const std::string& role = "") {
    eng::Dictionary d;
    for (const auto& [k, v] : values) d.set(k, v);
    d.set("role", role);
    return d;
}

// Takes an ordered list and not a map, because the order of the put calls is the order that ties
// are listed in.
TeamRecords records(const std::vector<std::pair<int, eng::Dictionary>>& list) {
    TeamRecords r;
    for (const auto& [peer, d] : list) r.put(peer, d);
    return r;
}

// The award lines as (peer, key, value text).
std::vector<std::string> lines(const std::vector<TeamSummary::Entry>& es) {
    std::vector<std::string> out;
    for (const auto& e : es) out.push_back(std::to_string(e.peer) + " " + e.key + " " + e.value);
    return out;
}

// The local game is the host of a three-member session, so it holds peer 1 and the records of
// peers 2 and 3 come from others.
class TeamSummaryTest : public game_test::CoreFixture {
public:
    TeamSummaryTest() : CoreFixture(options()) {}
    static game_test::GameOptions options() {
        game_test::GameOptions o;
        o.role = game_test::GameOptions::HOST;
        o.members = 3;
        return o;
    }
};

}  // namespace

// A lone record wins nothing, having nobody to be compared with. Equal bests each get a line, so 5
// kills by peers 3 and 2 give two lines in arrival order. A best of 0 earns no award for the most
// of something, yet 0 falls does win the award for the fewest, unless everybody fell equally
// often. Building adds its two counts: 3 + 4 = 7 beats 6.
TEST(TeamSummaryAwards, RulesTiesAndMinimums) {
    struct Case {
        const char* what;
        TeamRecords in;
        std::vector<std::string> want;
    };
    const std::vector<Case> cases = {
        {"one record", records({{1, rec({{"kills", 9}})}}), {}},
        {"a tie in the order the records came",
         records({{3, rec({{"kills", 5}, {"downs", 1}})},
                  {1, rec({{"kills", 2}, {"downs", 1}})},
                  {2, rec({{"kills", 5}, {"downs", 1}})}}),
         {"3 kills 5 врагов", "2 kills 5 врагов"}},
        {"nobody gave or dug, all fell alike",
         records({{1, rec({{"downs", 2}})}, {2, rec({{"downs", 2}})}, {3, rec({{"downs", 2}})}}),
         {}},
        {"least downs",
         records({{1, rec({{"downs", 0}})}, {2, rec({{"downs", 1}})}, {3, rec({{"downs", 1}})}}),
         {"1 downs 0 раз падал"}},
        {"built and repaired together",
         records({{1, rec({{"built", 3}, {"repairs", 4}})}, {2, rec({{"built", 6}})}}),
         {"1 build 7 построек и починок"}},
        {"a missing key counts 0", records({{1, rec({{"gifts", 12}})}, {2, eng::Dictionary()}}), {"1 gifts 12 ресурсов отдано"}},
    };
    for (const Case& c : cases) EXPECT_EQ(lines(TeamSummary::awards(c.in)), c.want) << c.what;
}

// Peer 2 came first and stays first, though its record is the last one put. If a replacement were
// moved to the end, the order after both puts would be 1, 2.
TEST(TeamSummaryAwards, AReplacedRecordKeepsItsPlaceInTies) {
    TeamRecords r = records({{2, rec({{"kills", 5}})}, {1, rec({{"kills", 1}})}});
    r.put(1, rec({{"kills", 5}}));
    r.put(2, rec({{"kills", 5}}));
    EXPECT_EQ(lines(TeamSummary::awards(r)), (std::vector<std::string>{"2 kills 5 врагов", "1 kills 5 врагов"}));
}

TEST_F(TeamSummaryTest, TheTableFollowsTheRecordsAndWaitsForTheMissing) {
    net->peers[1].nick = "Аня";
    net->peers[2].nick = "Боря";
    auto* team = add_node<TeamPlay>();
    // Three builds and four repairs: the table's column shows only the 3, while the building award
    // counts both.
    team->team_stats.put(2, rec({{"kills", 4}, {"dmg", 120}, {"wood", 30}, {"built", 3}, {"repairs", 4}}, "lumber"));
    team->team_stats.put(1, rec({{"kills", 2}, {"downs", 1}}));
    auto* sum = add_node<TeamSummary>();
    // The heading is a row too, so two records make three rows.
    ASSERT_EQ(sum->rows().size(), 3u);
    EXPECT_EQ(sum->rows()[0],
              (std::vector<std::string>{"Игрок", "Враги", "Урон", "Дерево", "Камень", "Постройки", "Подняли", "Падал"}));
    // The own row comes first, although the record of peer 2 was put before it.
    EXPECT_EQ(sum->rows()[1][0], Net::nick() + " (ты)");
    EXPECT_EQ(sum->rows()[2],
              (std::vector<std::string>{"Боря · " + gs->role_name("lumber"), "4", "120", "30", "0", "3", "0", "0"}));
    EXPECT_EQ(sum->award_lines().front(), "★ Лучший охотник — Боря (4 врагов)");
    EXPECT_EQ(sum->waiting_line(), "Ждём итоги ещё от 1…");
    const int shown = sum->shown_awards();
    EXPECT_EQ(shown, static_cast<int>(sum->award_lines().size()));

    // The third record comes: no more waiting; its awards raise the count the sound follows.
    team->team_stats.put(3, rec({{"kills", 4}, {"stone", 50}}));
    // The test stands in for the network here: it puts the record, then emits the signal that the
    // summary rebuilds on.
    team->stats_updated.emit();
    EXPECT_EQ(sum->rows().size(), 4u);
    EXPECT_EQ(sum->waiting_line(), "");
    EXPECT_GT(sum->shown_awards(), shown);

    // A member who leaves keeps its row, named "Игрок" from then on, and is not waited for.
    net->peers.erase(3);
    team->stats_updated.emit();
    EXPECT_EQ(sum->rows().back()[0], "Игрок");
    EXPECT_EQ(sum->waiting_line(), "");
}

// With no TeamPlay in the tree there are no records to read, so the table is the heading and the
// player's own row, with no awards.
TEST_F(TeamSummaryTest, WithoutTeamPlayOnlyTheOwnRow) {
    auto* sum = add_node<TeamSummary>();
    EXPECT_EQ(sum->rows().size(), 2u);
    EXPECT_TRUE(sum->award_lines().empty());
}
