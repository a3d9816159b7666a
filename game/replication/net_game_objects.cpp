// NetGame: the world's shared objects (trees and rocks by their index in generation order) and the
// messages that carry their hits, falls, breaks and regrowth.
#include <cmath>

#include "engine/scene/scene_tree.h"
#include "game/core/game_state.h"
#include "game/gather/rock3d.h"
#include "game/gather/tree3d.h"
#include "game/net/net.h"
#include "game/replication/net_game.h"
#include "game/net/protocol.h"

namespace game {

namespace msg = proto::msg;

// No ids are sent: each is the object's place in its group, so peers agree only while their groups
// list the same objects in the same order. Clearing first lets a second call start again from 0.
void NetGame::number_world() {
    trees.clear();
    rocks.clear();
    // Falls back to the current tree when this node is not in one yet.
    eng::SceneTree* t = get_tree() ? get_tree() : eng::SceneTree::current();
    if (!t) return;
    for (eng::Node* n : t->get_nodes_in_group("trees"))
        if (auto* tr = dynamic_cast<Tree3D*>(n)) {
            // Taken before the append, so the id equals the index: the first tree gets 0, the
            // second 1.
            tr->net_id = static_cast<int>(trees.size());
            trees.emplace_back(tr);
        }
    for (eng::Node* n : t->get_nodes_in_group("rocks"))
        if (auto* r = dynamic_cast<Rock3D*>(n)) {
            r->net_id = static_cast<int>(rocks.size());
            rocks.emplace_back(r);
        }
}

// The range is checked in 64 bits before the cast, since the id comes from a message. With three
// trees, 0 to 2 are looked up and 3 or -1 give null, as does a tree already freed.
Tree3D* NetGame::tree_of(int64_t id) const {
    return id >= 0 && id < static_cast<int64_t>(trees.size()) ? trees[static_cast<size_t>(id)].get() : nullptr;
}

// Rocks count from 0 on their own, so tree 0 and rock 0 both exist and the message type decides
// which is meant.
Rock3D* NetGame::rock_of(int64_t id) const {
    return id >= 0 && id < static_cast<int64_t>(rocks.size()) ? rocks[static_cast<size_t>(id)].get() : nullptr;
}

void NetGame::register_object_handlers() {
    Net* net = Net::get();
    if (!net) return;
    // Carries a damage amount and passes the sender on with it, while TREE_FX below carries the
    // hit points left and goes to net_fx.
    net->on(msg::TREE_HIT, [this](const Message& m) {
        Tree3D* t = tree_of(m.whole("id"));
        if (!t) return false;
        t->apply_hit(m.real("damage"), m.point("from"), m.point("at"), m.sender);
        return true;
    });
    net->on(msg::TREE_FX, [this](const Message& m) {
        Tree3D* t = tree_of(m.whole("id"));
        if (!t) return false;
        t->net_fx(m.real("hp"), m.point("from"), m.point("at"));
        return true;
    });
    net->on(msg::TREE_FALL, [this](const Message& m) {
        Tree3D* t = tree_of(m.whole("id"));
        if (!t) return false;
        // Set by _send_world_to for a member that loaded late: the tree is put straight into its
        // felled state, and "from" and "by" are not read.
        if (m.flag("settled"))
            t->net_felled();
        else
            t->net_fall(m.point("from"), m.id("by"));
        return true;
    });
    net->on(msg::TREE_GROW, [this](const Message& m) {
        Tree3D* t = tree_of(m.whole("id"));
        if (!t) return false;
        t->net_regrow();
        return true;
    });
    net->on(msg::ROCK_HIT, [this](const Message& m) {
        Rock3D* r = rock_of(m.whole("id"));
        if (!r) return false;
        r->apply_hit(m.real("damage"), m.point("from"), m.point("at"), m.sender);
        return true;
    });
    net->on(msg::ROCK_FX, [this](const Message& m) {
        Rock3D* r = rock_of(m.whole("id"));
        if (!r) return false;
        r->net_fx(m.real("hp"), m.point("from"), m.point("at"));
        return true;
    });
    // Same split as for trees, except that a break has no direction, so net_break needs just who
    // did it.
    net->on(msg::ROCK_BREAK, [this](const Message& m) {
        Rock3D* r = rock_of(m.whole("id"));
        if (!r) return false;
        if (m.flag("settled"))
            r->net_broken();
        else
            r->net_break(m.id("by"));
        return true;
    });
    net->on(msg::ROCK_GROW, [this](const Message& m) {
        Rock3D* r = rock_of(m.whole("id"));
        if (!r) return false;
        r->net_regrow();
        return true;
    });
}

}  // namespace game
