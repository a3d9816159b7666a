#pragma once
// The tiers of the three tools. Defined with GameState's economy.
#include <array>

#include "engine/core/color.h"

namespace game {

// One tier of a tool. Axes use damage; shovels sand and stone; picks rock, stone, sand and combat.
struct ToolTier {
    const char* name;
    double damage, sand, stone, rock, combat, speed;
    eng::Color head, edge;
};
using ToolTable = std::array<ToolTier, 4>;

extern const ToolTable AXES, SHOVELS, PICKS;

}  // namespace game
