#pragma once
// A walk over a node and everything under it, in a header of its own so that its users rebuild
// only when it changes.
#include <type_traits>
#include <vector>

#include "engine/scene/node.h"

namespace eng {

// Calls `visit` for `root` and for every node under it, each node before the nodes under it and
// children in their order. When `visit` returns false for a node, the nodes under it are left out.
// `visit` must not add or free nodes under `root`.
template <class F>
void walk_subtree(Node* root, F&& visit) {
    if (!root) return;
    std::vector<Node*> todo{root};
    while (!todo.empty()) {
        Node* n = todo.back();
        todo.pop_back();
        if constexpr (std::is_same_v<std::invoke_result_t<F&, Node*>, bool>) {
            if (!visit(n)) continue;
        } else {
            visit(n);
        }
        const auto& kids = n->children();
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) todo.push_back(it->get());
    }
}

// The same walk, calling `visit` only for the nodes that are a T.
template <class T, class F>
void walk_subtree_of(Node* root, F&& visit) {
    walk_subtree(root, [&visit](Node* n) {
        if (auto* t = dynamic_cast<T*>(n)) visit(t);
    });
}

}  // namespace eng
