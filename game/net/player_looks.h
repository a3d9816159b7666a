#pragma once
// The looks members choose: ten colours with their names and seven hats (the last no hat), and the
// colour any peer shows in.
#include <array>

#include "engine/core/color.h"

namespace game::looks {

constexpr int COLOR_COUNT = 10;
constexpr int HAT_COUNT = 7;
extern const std::array<eng::Color, COLOR_COUNT> COLORS;
extern const std::array<const char*, COLOR_COUNT> COLOR_NAMES;
extern const std::array<const char*, HAT_COUNT> HATS;

// Indexes wrapped into range, negative ones from the top.
int wrap_color(int i);
int wrap_hat(int i);
// The current colour of a peer (an unset colour falls back by peer id).
eng::Color color_for(int peer);

}  // namespace game::looks
