#pragma once
// A copy's flash over materials its kind shares: the shared materials with this copy's flashing
// copies of them. While the copy flashes, its parts that wear a shared material (as their own
// material or as a mesh surface's) wear the flashing copy instead, so the other copies of the kind
// stay in one draw apart from the struck one.
#include <utility>
#include <vector>

#include "engine/render/material.h"

namespace eng {
class Node;
}

namespace game {

struct KindFlash {
    std::vector<std::pair<eng::MaterialRef, eng::MaterialRef>> mats;  // shared, own
    bool on = false;

    // Dresses the parts under `root` (itself included) for the flash on or off.
    void show(eng::Node* root, bool flash);
    // After parts were added or rebuilt: they wear what the flash asks for now.
    void redress(eng::Node* root) { show(root, on); }
};

}  // namespace game
