#pragma once
// A card of the shop: what it shows now, and the card by which the shop sells a structure kind (its
// place among the cards, its texts and its icon), held in the kind's row so that the shop reads the
// table for it.
#include <optional>
#include <string>

#include "game/core/cost.h"

namespace game {

class DrawnControl;
class GameState;
struct StructureKind;

struct ShopCardInfo {
    std::string name, desc;
    Cost cost;  // empty: nothing to pay
    std::string btn;
    std::optional<std::string> btn2;  // a second action's button, shown only when present
    bool ok = false;                  // it may be bought at all, whatever the player holds
    std::string why;                  // the main button's text while not ok
};

struct ShopCard {
    const char* id = nullptr;  // none: the shop does not sell the kind
    int slot = 0;              // the cards stand in ascending slots, four to a row
    bool hint = false;         // buyable, it lights the shop's hint
    // The card's texts now; `i` comes with the kind's price.
    void (*text)(const GameState& gs, const StructureKind& kind, ShopCardInfo& i) = nullptr;
    void (*icon)(DrawnControl& d) = nullptr;  // in 44 × 44
};

}  // namespace game
