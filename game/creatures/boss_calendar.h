#pragma once
// The boss nights: asked long before any boss exists (the spawner's plan, the evening's warning, the
// gulls and the trader's rumours), so they stand on their own. The bosses themselves come later.
#include <cstdint>

namespace game {

struct KingCrab {
    // Nights 5, 10, 15, …
    static bool is_boss_night(int64_t day) { return day >= 5 && day % 5 == 0; }
};

struct GreatMole {
    // Nights 8, 13, 18, …: never a king crab's night.
    static bool is_boss_night(int64_t day) { return day >= 8 && (day - 8) % 5 == 0; }
};

}  // namespace game
