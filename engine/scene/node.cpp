/*
 * Keeps the ownership tree of nodes and carries entering, readiness and exit through it. add_child
 * links a child first and then, if the parent is inside a tree, sends enter and ready through the
 * new subtree; remove_child runs the exit pass before it unlinks. _index, _depth and _canvas_items
 * are cached so that order tests and subtree checks need no search, and changes of structure must
 * keep them right. Groups and hook switches live on the node and are mirrored in the SceneTree
 * only while _tree is set.
 */
#include "engine/scene/node.h"

#include <algorithm>

#include "engine/scene/scene_tree.h"
#include "engine/scene/subtree.h"
#include "engine/scene/tween.h"

namespace eng {

Node::Node() = default;
Node::Node(std::string name) : _name(std::move(name)) {}

Node::~Node() {
    // Normally nodes exit before they die; this only guards group lists when a tree is torn down oddly.
    if (_tree) _tree->_node_exiting(this);
}

Node* Node::add_child(std::unique_ptr<Node> child) {
    if (!child || child->_parent || child.get() == this) return nullptr;
    Node* raw = child.get();
    raw->_parent = this;
    raw->_index = static_cast<uint32_t>(_children.size());
    _children.push_back(std::move(child));
    if (raw->_canvas_items) _add_canvas_items(raw->_canvas_items);
    raw->_parent_changed();
    _child_changed();
    // Enter goes through the whole new subtree before ready starts, and both find the links, index
    // and counts complete.
    if (_tree) {
        raw->_propagate_enter(_tree);
        raw->_propagate_ready();
    }
    return raw;
}

std::unique_ptr<Node> Node::remove_child(Node* child) {
    if (!child || child->_parent != this) return nullptr;
    // Exit runs while the child is still linked, so its hooks can still reach their ancestors.
    if (_tree && child->_tree) child->_propagate_exit();
    // Exiting hooks may have reordered children; the child's index follows.
    if (child->_parent != this) return nullptr;
    size_t at = child->_index;
    std::unique_ptr<Node> out = std::move(_children[at]);
    _children.erase(_children.begin() + static_cast<std::ptrdiff_t>(at));
    _renumber_children(at);
    // The child keeps its own count; this node and its ancestors lose that amount.
    if (out->_canvas_items) _add_canvas_items(-out->_canvas_items);
    out->_parent = nullptr;
    out->_parent_changed();
    _child_changed();
    return out;
}

void Node::move_child(Node* child, int index) {
    if (!child || child->_parent != this) return;
    auto it = _children.begin() + child->_index;
    std::unique_ptr<Node> p = std::move(*it);
    _children.erase(it);
    int n = static_cast<int>(_children.size());
    // n is counted after the removal, so -1 means the last place: of 4 children 3 remain, and 3 +
    // 1 - 1 = 3 inserts at the end.
    if (index < 0) index = n + 1 + index;
    index = std::clamp(index, 0, n);
    _children.insert(_children.begin() + index, std::move(p));
    _renumber_children(0);
    // Only sibling order changed, so the hook lists keep their members and are merely flagged for
    // _hook_tidy to sort.
    if (_tree) _tree->_order_changed();
    _child_changed();
}

void Node::_renumber_children(size_t from) {
    for (size_t i = from; i < _children.size(); ++i) _children[i]->_index = static_cast<uint32_t>(i);
}

void Node::_mark_canvas_item() {
    if (_canvas_item) return;
    _canvas_item = true;
    _add_canvas_items(1);
}

void Node::_add_canvas_items(int64_t n) {
    for (Node* p = this; p; p = p->_parent) p->_canvas_items += n;
}

void Node::_set_hook(NodeHook hook, bool& flag, bool on) {
    // Outside a tree only the flag changes; _node_entered reads it when the node comes in.
    if (flag == on) return;
    flag = on;
    if (_tree) _tree->_hook_update(this, hook);
}

// Lifts the deeper node until both are at one depth, then lifts both until they share a parent,
// where the sibling indices decide. With a at 0/2/1 and b at 0/3, a is lifted to 0/2, and 2 < 3
// puts a first.
bool Node::tree_order_before(const Node* a, const Node* b) {
    // std::sort needs a strict order, in which a node does not come before itself.
    if (a == b) return false;
    const Node* x = a;
    const Node* y = b;
    while (x->_depth > y->_depth) x = x->_parent;
    while (y->_depth > x->_depth) y = y->_parent;
    if (x == y) return a->_depth < b->_depth;  // an ancestor comes first
    while (x->_parent != y->_parent) {
        x = x->_parent;
        y = y->_parent;
    }
    return x->_index < y->_index;
}

Node* Node::get_child(int i) const {
    int n = get_child_count();
    // Negative counts from the end: with 3 children, -1 becomes 2, while -4 becomes -1 and gives
    // null.
    if (i < 0) i += n;
    if (i < 0 || i >= n) return nullptr;
    return _children[static_cast<size_t>(i)].get();
}

Node* Node::find_child(const std::string& name, bool recursive) const {
    for (auto& c : _children)
        if (c->_name == name) return c.get();
    // Goes branch by branch, not level by level: a deep match under the first child beats a
    // grandchild under the second.
    if (recursive)
        for (auto& c : _children)
            if (Node* f = c->find_child(name, true)) return f;
    return nullptr;
}

bool Node::is_ancestor_of(const Node* n) const {
    for (const Node* p = n ? n->_parent : nullptr; p; p = p->_parent)
        if (p == this) return true;
    return false;
}

void Node::queue_free() {
    if (_queued_free) return;
    _queued_free = true;
    // Leaves every group at once, with its whole subtree.
    walk_subtree(this, [](Node* n) {
        if (n->_tree)
            for (auto& g : n->_groups) n->_tree->_group_remove(n, g);
        // With the names gone, the later exit has no group left to take the node out of.
        n->_groups.clear();
    });
    // A node outside any tree goes to the current tree's queue; with no current tree nothing is
    // queued.
    SceneTree* t = _tree ? _tree : SceneTree::current();
    if (t) t->_queue_delete(this);
}

void Node::add_to_group(const std::string& group) {
    if (is_in_group(group)) return;
    _groups.push_back(group);
    if (_tree) _tree->_group_add(this, group);
}

void Node::remove_from_group(const std::string& group) {
    auto it = std::find(_groups.begin(), _groups.end(), group);
    if (it == _groups.end()) return;
    _groups.erase(it);
    if (_tree) _tree->_group_remove(this, group);
}

bool Node::is_in_group(const std::string& group) const {
    return std::find(_groups.begin(), _groups.end(), group) != _groups.end();
}

ProcessMode Node::effective_process_mode() const {
    // The nearest mode that is not INHERIT decides, counting this node's own first.
    for (const Node* n = this; n; n = n->_parent)
        if (n->_process_mode != ProcessMode::INHERIT) return n->_process_mode;
    return ProcessMode::PAUSABLE;
}

bool Node::can_process() const {
    switch (effective_process_mode()) {
        case ProcessMode::ALWAYS: return true;
        case ProcessMode::DISABLED: return false;
        default: return !(_tree && _tree->is_paused());
    }
}

std::shared_ptr<Tween> Node::create_tween() {
    SceneTree* t = _tree ? _tree : SceneTree::current();
    if (!t) return std::make_shared<Tween>();  // no tree: a tween that never runs
    auto tw = t->create_tween();
    tw->_bind(this);
    return tw;
}

void Node::call_deferred(std::function<void()> fn) {
    Handle<Node> self(this);
    defer_call([self, fn = std::move(fn)]() {
        if (self) fn();
    });
}

void Node::_propagate_enter(SceneTree* tree) {
    _tree = tree;
    // Must be set before _node_entered, which compares tree order by depth when it fills the hook
    // lists.
    _depth = _parent ? _parent->_depth + 1 : 0;
    tree->_node_entered(this);
    _enter_tree();
    tree_entered.emit();
    // Children may be added by the hooks; iterate by index over a stable count snapshot.
    for (size_t i = 0; i < _children.size(); ++i)
        if (!_children[i]->_tree) _children[i]->_propagate_enter(tree);
}

void Node::_propagate_ready() {
    for (size_t i = 0; i < _children.size(); ++i) _children[i]->_propagate_ready();
    if (!_ready_done && _tree) {
        // Set before the hook and left set by _propagate_exit, so a node that enters a tree again
        // gets no second _ready.
        _ready_done = true;
        _ready();
        ready.emit();
    }
}

void Node::_propagate_exit() {
    // Goes backwards and tests the bound again, because an exit hook may remove siblings.
    for (size_t i = _children.size(); i-- > 0;)
        if (i < _children.size() && _children[i]->_tree) _children[i]->_propagate_exit();
    tree_exiting.emit();
    _exit_tree();
    if (_tree) _tree->_node_exiting(this);
    // _tree stays set through tree_exiting and _exit_tree, which may still use it, and is null by
    // the time tree_exited is sent.
    _tree = nullptr;
    tree_exited.emit();
}

}  // namespace eng
