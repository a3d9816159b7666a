#pragma once
// What the shop and the craft screen share: resource names as card lines show them, the cost lines
// and the opening and pulse animations.
#include <string>
#include <vector>

#include "engine/core/color.h"
#include "game/core/cost.h"

namespace eng {
class Button;
class Control;
class VBoxContainer;
}  // namespace eng

namespace game {

class GameState;

namespace trade_kit {

inline constexpr eng::Color ENOUGH{0.7f, 0.95f, 0.6f};
inline constexpr eng::Color SHORT{1.0f, 0.55f, 0.45f};

// Every word's first letter in upper case (Cyrillic and Latin).
std::string cap_words(const std::string& s);
// "Name: held / needed" of one resource.
std::string cost_line(const GameState& gs, const std::string& key, int need);
// Replaces the lines of `box` by one line per cost entry, green when enough is held, else red.
void fill_cost_lines(eng::VBoxContainer* box, const GameState& gs, const Cost& cost, int size);
// Opens a closed screen or closes an open one: the game's menu pause, the pointer and the click
// follow. True when it opened.
bool flip(eng::Control* root);
// The keyboard starts on the first button that can be pressed, else on `fallback`.
void focus_first(const std::vector<eng::Button*>& buttons, eng::Button* fallback);
// The opened panel fades in while growing from 0.96 to full size with an overshoot.
void open_anim(eng::Control* panel);
// A bought card swells to 1.05 and settles back.
void pulse(eng::Control* card);
// A card panel in the shared look: dark glass, a faint warm border, round corners.
eng::Control* card_panel(eng::Control* parent, float min_width, int margin);

}  // namespace trade_kit

}  // namespace game
