#pragma once
// The shop: cards on which the local player spends the haul on the camp's defence and the way off
// the island. Placement cards are the structure kinds' and hand over to the build mode, which pays
// on placing; the turret upgrade, walls, repair and the hide are the shop's own and pay here. Alone
// the open shop pauses the game.
#include <map>
#include <string>
#include <vector>

#include "engine/ui/canvas_layer.h"
#include "game/build/shop_card.h"
#include "game/core/capabilities.h"
#include "game/core/cost.h"

namespace eng {
class Button;
class Control;
class InputEvent;
class Label;
class VBoxContainer;
}  // namespace eng

namespace game {

class BuildMode;
class DrawnControl;
class GameState;

class ShopMenu : public eng::CanvasLayer, public ShopHint {
public:
    // The card ids in display order: the structure kinds' cards and the shop's own, by slot.
    static const std::vector<std::string>& order();

    using Info = ShopCardInfo;
    struct Card {
        eng::Label* name = nullptr;
        eng::Label* desc = nullptr;
        eng::VBoxContainer* cost = nullptr;
        eng::Button* btn = nullptr;
        eng::Button* btn2 = nullptr;
        eng::Control* card = nullptr;
        DrawnControl* icon = nullptr;
    };

    ShopMenu();
    ~ShopMenu() override;

    // The run's placement mode; absent: placement cards only close the shop.
    BuildMode* build = nullptr;

    bool can_buy_something() const override;
    // What the card of `id` shows now: name, text, price and whether it can be bought.
    static Info info(const GameState& gs, const std::string& id);
    void toggle();
    bool is_open() const;

    void _ready() override;
    // Its own keys come before the interface moves the focus with Tab.
    void _input(eng::InputEvent& e) override;

    const Card& card(const std::string& id) const { return _cards.at(id); }
    eng::Label* wallet() const { return _wallet; }
    eng::Control* root() const { return _root; }
    eng::Control* panel() const { return _panel; }

private:
    void _refresh();
    void _buy(const std::string& id);
    void _buy2(const std::string& id);
    void _make_card(eng::Control* grid, const std::string& id);
    void _draw_icon(DrawnControl& c, const std::string& id) const;
    static bool _buy_walls(GameState& gs);
    static bool _buy_repair(GameState& gs);

    eng::Control* _root = nullptr;
    eng::Control* _panel = nullptr;
    eng::Button* _close = nullptr;
    std::map<std::string, Card> _cards;
    eng::Label* _wallet = nullptr;
};

}  // namespace game
