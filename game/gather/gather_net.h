#pragma once
// The shared trees and rocks of a networked run by network id (their index in group order, the same
// on every peer from the shared seed) and the handlers of the messages that carry their hits, falls,
// breaks and regrowth.
#include <cstdint>
#include <vector>

#include "engine/core/object.h"

namespace eng {
class SceneTree;
}

namespace game {

class Net;
class Rock3D;
class Tree3D;

class GatherNet {
public:
    // Gives every tree and rock in the scene its network id in group order.
    void number(eng::SceneTree* tree);
    // "th", "tfx", "tf", "tg" of trees and "rh", "rfx", "rb", "rg" of rocks.
    void register_handlers(Net& net);
    Tree3D* tree(int64_t id) const;
    Rock3D* rock(int64_t id) const;

    std::vector<eng::Handle<Tree3D>> trees;
    std::vector<eng::Handle<Rock3D>> rocks;
};

}  // namespace game
