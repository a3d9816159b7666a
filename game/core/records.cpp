/*
 * Keeps the best results and running totals in a config file. submit loads the old values,
 * compares the finished run with them, writes everything back and reports which records were
 * beaten.
 */
#include "game/core/records.h"

#include <cmath>
#include <cstdio>

#include "engine/io/config_file.h"
#include "engine/io/files.h"

namespace game {

using eng::Dictionary;
using eng::Variant;

std::string Records::file_path() { return eng::UserDir::file(FILE_NAME); }

namespace {
// Counters stop at the largest whole number instead of wrapping to negative.
int64_t plus(int64_t a, int64_t b) {
    int64_t r;
    // A sum can only overflow when both numbers share a sign, so the sign of b tells which limit
    // was passed.
    if (__builtin_add_overflow(a, b, &r)) return b > 0 ? INT64_MAX : INT64_MIN;
    return r;
}
}  // namespace

Dictionary Records::load_all() {
    eng::ConfigFile cfg;
    // A file we cannot read is kept aside, never overwritten by the next run's records.
    cfg.load_user_file(file_path());
    Dictionary d;
    // Negative stored values are raised to 0, so later comparisons start from a sensible floor.
    for (const char* k : KEYS) d.set(k, std::max<int64_t>(cfg.get_value(SECTION, k, 0).as_int(0), 0));
    return d;
}

Dictionary Records::submit(const Dictionary& stats, bool count_run) {
    Dictionary rec = load_all();
    auto get = [&rec](const char* k) { return rec.get(k, 0).as_int(0); };
    auto run = [&stats](const char* k) { return stats.get(k, 0).as_int(0); };
    eng::Array beaten;
    // Read before runs is raised below. A first run sets its bests but does not announce them as
    // beaten.
    bool counted_before = get("runs") > 0;

    // A first run without nights or kills sets no bests, even if it gathered coins.
    if (counted_before || run("nights") > 0 || run("kills") > 0) {
        const std::pair<const char*, const char*> pairs[] = {
            {"best_nights", "nights"}, {"best_kills", "kills"}, {"best_coins", "coins"}, {"best_endless", "endless_nights"}};
        for (const auto& [best, key] : pairs) {
            if (run(key) > get(best)) {
                rec.set(best, run(key));
                if (counted_before) beaten.push_back(best);
            }
        }
    }
    if (count_run && stats.get("won", false).as_bool(false)) {
        rec.set("wins", plus(get("wins"), 1));
        int64_t win_day = run("win_day");
        int64_t fastest = get("fastest_win");
        // Zero means no win yet, so it must not count as the fastest. A win on day 9 beats 12; a
        // first win is stored without being announced.
        if (win_day > 0 && (fastest == 0 || fastest > win_day)) {
            rec.set("fastest_win", win_day);
            if (fastest > 0) beaten.push_back("fastest_win");
        }
    }
    if (count_run) {
        rec.set("runs", plus(get("runs"), 1));
        rec.set("total_kills", plus(get("total_kills"), std::max<int64_t>(run("kills"), 0)));
    }

    eng::ConfigFile cfg;
    // This config starts empty, so unchanged keys have to be written too.
    for (const char* k : KEYS) cfg.set_value(SECTION, k, rec.get(k, 0));
    cfg.save(file_path());  // a failed write loses only this run's records
    Dictionary out;
    out.set("records", rec);
    out.set("new", beaten);
    return out;
}

std::string Records::fmt_time(double sec) {
    // Converting a NaN or infinity to an integer is undefined, so such input shows as 0:00.
    if (!std::isfinite(sec) || sec < 0) sec = 0;
    auto s = static_cast<long long>(sec);
    char buf[32];
    // Minutes are not split into hours: 125.9 gives 2:05 and 3700 gives 61:40.
    std::snprintf(buf, sizeof(buf), "%lld:%02lld", s / 60, s % 60);
    return buf;
}

}  // namespace game
