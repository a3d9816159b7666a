#pragma once
// The upgrade screen: the axe, the shovel and the pick, each raised one tier at a time for
// resources. The tiers and prices are the run state's; this is the screen over them. Alone the
// open screen pauses the game.
#include <map>
#include <string>

#include "engine/ui/canvas_layer.h"

namespace eng {
class Button;
class Control;
class InputEvent;
class Label;
class VBoxContainer;
}  // namespace eng

namespace game {

class GameState;
class BuildMode;
struct ToolTier;

class CraftMenu : public eng::CanvasLayer {
public:
    static constexpr const char* TOOLS[3] = {"axe", "shovel", "pick"};

    struct Card {
        eng::Label* name = nullptr;
        eng::Label* factors = nullptr;
        eng::Label* next = nullptr;
        eng::Label* next_factors = nullptr;
        eng::VBoxContainer* cost = nullptr;
        eng::Button* btn = nullptr;
        eng::Control* card = nullptr;
    };

    CraftMenu();
    ~CraftMenu() override;

    // A placement under way ends when the screen opens; may stay empty.
    BuildMode* build = nullptr;

    // The factors line of one tier of `tool`.
    static std::string factors(const std::string& tool, const ToolTier& t);
    void toggle();
    bool is_open() const;

    void _ready() override;
    void _unhandled_input(eng::InputEvent& e) override;

    const Card& card(const std::string& tool) const { return _cards.at(tool); }
    eng::Control* root() const { return _root; }

private:
    void _refresh();
    void _buy(const std::string& tool);
    void _make_card(eng::Control* row, const std::string& tool);

    eng::Control* _root = nullptr;
    eng::Control* _panel = nullptr;
    eng::Button* _close = nullptr;
    std::map<std::string, Card> _cards;
};

}  // namespace game
