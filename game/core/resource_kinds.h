#pragma once
// The resources a player holds. Defined with GameState's economy.
#include <array>

#include "engine/core/color.h"

namespace game {

struct RunState;

// A resource a player holds: its word, the name players read, its counter, its chip on the overlay
// and how its pickup looks (pieces, the colour of its floating text).
struct ResourceKind {
    enum Chip { NO_CHIP, ALWAYS, WHEN_HELD };
    const char* key;
    const char* name;
    int RunState::*count;
    Chip chip;
    int pieces;
    eng::Color text;
};

extern const std::array<ResourceKind, 18> RESOURCES;

}  // namespace game
