#pragma once
// The boss nights: asked long before any boss exists and by layers below the creatures (the evening's
// warning, the gulls, the trader's rumours), so they stand on their own. The bosses (creatures/king_crab.h,
// creatures/great_mole.h) take their nights and names from here.
#include <cstdint>

namespace game {

struct KingCrabNights {
    static constexpr const char* NAME = "Краб-Король";
    static constexpr int FIRST = 5, EVERY = 5;
    // Nights 5, 10, 15, …
    static bool is_boss_night(int64_t day) { return day >= FIRST && (day - FIRST) % EVERY == 0; }
};

struct GreatMoleNights {
    static constexpr const char* NAME = "Великий Кротокраб";
    static constexpr int FIRST = 8, EVERY = 5;
    // Nights 8, 13, 18, …: never a king crab's night.
    static bool is_boss_night(int64_t day) { return day >= FIRST && (day - FIRST) % EVERY == 0; }
};

// The boss of the spider lair in the highlands.
struct SpiderQueenBoss {
    static constexpr const char* NAME = "Паучиха-матка";
};

}  // namespace game
