/*
 * Turns network ids into live trees and rocks and passes gathering messages on to them. number()
 * fills the two lists that tree() and rock() read, so a message handled before it has run finds
 * nothing and its handler returns false. The handlers keep a pointer to this GatherNet and look
 * the object up at each message, so it must outlive them, while renumbering needs no new
 * registration.
 */
#include "game/gather/gather_net.h"

#include <functional>

#include "engine/scene/scene_tree.h"
#include "game/gather/rock3d.h"
#include "game/gather/tree3d.h"
#include "game/net/message.h"
#include "game/net/net.h"
#include "game/net/msg_gather.h"

namespace game {

namespace msg = proto::msg;

namespace {

template <class T>
void file(eng::SceneTree* tree, const char* group, std::vector<eng::Handle<T>>& list) {
    list.clear();
    for (eng::Node* n : tree->get_nodes_in_group(group))
        if (auto* o = dynamic_cast<T*>(n)) {
            // The id is read before the append, so it equals the object's slot: the first gets 0.
            // A node of another type in the group uses up no number.
            o->net_id = static_cast<int>(list.size());
            list.emplace_back(o);
        }
}

template <class T>
T* filed(const std::vector<eng::Handle<T>>& list, int64_t id) {
    // Ids come out of messages, so both ends are tested before the cast: with 5 entries, -1 and 5
    // both give null.
    return id >= 0 && id < static_cast<int64_t>(list.size()) ? list[static_cast<size_t>(id)].get() : nullptr;
}

// What trees and rocks share: a client's strike carried out on the host, the host's hit report and
// regrowth on every client.
template <class T>
void on_strikes(Net& net, const char* hit, const char* fx, const char* grow, std::function<T*(int64_t)> find) {
    // Each handler copies find, because the parameter itself is gone once on_strikes returns.
    net.on(hit, [find](const Message& m) {
        T* o = find(m.whole("id"));
        if (!o) return false;
        o->apply_hit(m.real("damage"), m.point("from"), m.point("at"), m.sender);
        return true;
    });
    net.on(fx, [find](const Message& m) {
        T* o = find(m.whole("id"));
        if (!o) return false;
        o->net_fx(m.real("hp"), m.point("from"), m.point("at"));
        return true;
    });
    net.on(grow, [find](const Message& m) {
        T* o = find(m.whole("id"));
        if (!o) return false;
        o->net_regrow();
        return true;
    });
}

}  // namespace

void GatherNet::number(eng::SceneTree* tree) {
    trees.clear();
    rocks.clear();
    if (!tree) return;
    file(tree, "trees", trees);
    file(tree, "rocks", rocks);
}

Tree3D* GatherNet::tree(int64_t id) const { return filed(trees, id); }
Rock3D* GatherNet::rock(int64_t id) const { return filed(rocks, id); }

void GatherNet::register_handlers(Net& net) {
    on_strikes<Tree3D>(net, msg::TREE_HIT, msg::TREE_FX, msg::TREE_GROW, [this](int64_t id) { return tree(id); });
    on_strikes<Rock3D>(net, msg::ROCK_HIT, msg::ROCK_FX, msg::ROCK_GROW, [this](int64_t id) { return rock(id); });
    net.on(msg::TREE_FALL, [this](const Message& m) {
        Tree3D* t = tree(m.whole("id"));
        if (!t) return false;
        // A settled message needs only its id, since from and by are read just in the other
        // branch.
        if (m.flag("settled"))
            t->net_felled();
        else
            t->net_fall(m.point("from"), m.id("by"));
        return true;
    });
    net.on(msg::ROCK_BREAK, [this](const Message& m) {
        Rock3D* r = rock(m.whole("id"));
        if (!r) return false;
        if (m.flag("settled"))
            r->net_broken();
        else
            r->net_break(m.id("by"));
        return true;
    });
}

}  // namespace game
