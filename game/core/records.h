#pragma once
// Records: the best results over all runs, in "records.cfg" of the user data folder.
#include <string>

#include "engine/core/variant.h"

namespace game {

class Records {
public:
    static constexpr const char* FILE_NAME = "records.cfg";
    static constexpr const char* SECTION = "records";
    static constexpr const char* KEYS[8] = {"best_nights", "best_kills", "best_coins", "runs",
                                            "total_kills", "wins",       "fastest_win", "best_endless"};

    // The eight keys as whole numbers; anything missing or unreadable counts 0.
    static eng::Dictionary load_all();
    // stats: run_stats of GameState. Returns {"records": the eight values, "new": [beaten keys]}.
    static eng::Dictionary submit(const eng::Dictionary& stats, bool count_run = true);
    static std::string fmt_time(double sec);
    static std::string file_path();
};

}  // namespace game
