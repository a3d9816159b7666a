/*
 * Checks the records kept on disk between runs: which ones a finished run beats, how the totals
 * grow, and what happens when the file is damaged, too large or full of extreme numbers.
 * Records::submit merges one run into the stored file and returns the new records with a list of
 * those beaten, which the small helpers below unpack. The steps of a test build on the file left
 * by the previous step, so their order matters.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core_fixture.h"
#include "engine/io/files.h"
#include "game/core/records.h"

using namespace game;
using eng::Array;
using eng::Dictionary;

namespace {

Dictionary run(int nights, int kills, int coins, bool won = false, int win_day = 0, int endless = 0) {
    return Dictionary{{"nights", nights}, {"kills", kills}, {"coins", coins},
                      {"won", won},       {"win_day", win_day}, {"endless_nights", endless}};
}

// A missing key reads as -1, which no expected record equals.
int64_t rec(const Dictionary& result, const char* key) { return result.get("records", 0).as_dict().get(key, -1).as_int(); }
Array beaten(const Dictionary& result) { return result.get("new", 0).as_array(); }

}  // namespace

using RecordsTest = game_test::CoreFixture;

// The first run and the first victory set their records without announcing them, since there was
// nothing to beat. A tie is not a new record, and for fastest_win the lower day is better: 12
// beats 14.
TEST_F(RecordsTest, SubmitBeatenEqualAndWorseRuns) {
    struct Step {
        const char* name;
        Dictionary stats;
        bool count_run;
        Array expect_new;
        std::vector<std::pair<const char*, int64_t>> expect;
    };
    // The last step is not counted: runs, wins and total_kills stay at 6, 2 and 17 (5 + 5 + 0 + 5
    // + 2 + 0), yet its nights, kills and endless nights still set records.
    const Step steps[] = {
        {"first run: records set silently", run(3, 5, 10), true, {}, {{"best_nights", 3}, {"runs", 1}, {"total_kills", 5}}},
        {"equal run", run(3, 5, 10), true, {}, {{"best_nights", 3}, {"runs", 2}, {"total_kills", 10}}},
        {"worse run", run(1, 0, 2), true, {}, {{"best_nights", 3}, {"best_coins", 10}, {"runs", 3}}},
        {"beaten nights and coins", run(4, 5, 11), true, {"best_nights", "best_coins"}, {{"best_nights", 4}, {"best_kills", 5}}},
        {"first victory: fastest silently", run(13, 2, 0, true, 14, 0), true, {"best_nights"}, {{"wins", 1}, {"fastest_win", 14}}},
        {"faster victory", run(11, 0, 0, true, 12, 0), true, {"fastest_win"}, {{"wins", 2}, {"fastest_win", 12}}},
        {"loss in endless play, not counted", run(15, 9, 0, true, 12, 3), false, {"best_nights", "best_kills", "best_endless"},
         {{"best_endless", 3}, {"runs", 6}, {"wins", 2}, {"total_kills", 17}}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        Dictionary r = Records::submit(s.stats, s.count_run);
        EXPECT_EQ(beaten(r), s.expect_new);
        for (const auto& [k, v] : s.expect) EXPECT_EQ(rec(r, k), v) << k;
        // What submit returns must also be what it saved.
        EXPECT_EQ(Records::load_all(), r.get("records", 0).as_dict());
    }
}

TEST_F(RecordsTest, FirstEmptyRunAndDamagedFiles) {
    Dictionary r = Records::submit(run(0, 0, 40));
    EXPECT_EQ(rec(r, "runs"), 1);
    // A run with no nights and no kills is counted, but its 40 coins set no record.
    EXPECT_EQ(rec(r, "best_coins"), 0);
    EXPECT_TRUE(beaten(r).empty());

    const char* damaged[] = {"", "[records]\nruns=", "\xff\xfe\x00garbage", "[records]\nruns=\"many\"\nbest_kills=7.0\n",
                             "[records]\nbest_nights=-5\n"};
    for (const char* text : damaged) {
        SCOPED_TRACE(text);
        std::ofstream(Records::file_path(), std::ios::binary) << text;
        Dictionary all = Records::load_all();
        // All eight keys are present whatever the file holds, and a stored negative such as -5 is
        // not passed on.
        EXPECT_EQ(all.size(), 8u);
        for (const auto& [k, v] : all) EXPECT_GE(v.as_int(-1), 0) << k;
        Dictionary after = Records::submit(run(1, 1, 1));
        EXPECT_EQ(rec(after, "runs"), all.get("runs", 0).as_int() + 1);
    }
    std::ofstream(Records::file_path()) << "[records]\nbest_kills=7.0\n";
    EXPECT_EQ(Records::load_all().get("best_kills", 0).as_int(), 7);
}

TEST_F(RecordsTest, RecordsSurviveDamageAndOverflow) {
    const std::string path = Records::file_path();
    const std::string max = std::to_string(INT64_MAX);
    struct Case {
        const char* name;
        std::string text;
        const char* aside;  // where the unreadable file must be kept, whole
        std::vector<std::pair<const char*, int64_t>> expect;
    };
    // Totals stop at INT64_MAX: one below it plus 5 kills must not wrap. A file that cannot be
    // read is moved aside and counting restarts at 1. The explicit length of 10 keeps the zero
    // byte and the text after it.
    const Case cases[] = {
        {"counters at the limit", "[records]\nruns=" + max + "\nwins=" + max + "\ntotal_kills=" + std::to_string(INT64_MAX - 1) + "\n",
         nullptr, {{"runs", INT64_MAX}, {"wins", INT64_MAX}, {"total_kills", INT64_MAX}}},
        {"41 runs over the size limit", "[records]\nruns=41\n" + std::string(17u << 20, ';'), ".bad",
         {{"runs", 1}, {"wins", 1}, {"total_kills", 5}}},
        {"nothing readable", std::string("\xff\xfe\x00garbage", 10), ".bad2", {{"runs", 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // submit reads it.
        std::ofstream(path, std::ios::binary) << c.text;
        Dictionary r = Records::submit(run(2, 5, 3, true, 9));
        for (const auto& [k, v] : c.expect) EXPECT_EQ(rec(r, k), v) << k;
        if (c.aside) {
            EXPECT_EQ(eng::read_file(path + c.aside, 64u << 20).value_or(""), c.text);
        }
    }
    // The first file kept aside was not touched by the second.
    EXPECT_EQ(eng::read_file(path + ".bad", 64u << 20).value_or("").substr(0, 18), "[records]\nruns=41\n");
}

// Seconds are cut, not rounded, minutes run on past the hour (4530 = 75 * 60 + 30), and a negative
// time shows as zero.
TEST(RecordsFmt, FmtTime) {
    const std::pair<double, const char*> cases[] = {{0, "0:00"}, {59.99, "0:59"}, {61, "1:01"}, {4530, "75:30"}, {-3, "0:00"}};
    for (auto [sec, text] : cases) EXPECT_EQ(Records::fmt_time(sec), text) << sec;
}
