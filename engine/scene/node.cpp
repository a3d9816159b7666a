#include "engine/scene/node.h"

#include <algorithm>

#include "engine/scene/scene_tree.h"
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
    _children.push_back(std::move(child));
    raw->_parent_changed();
    _child_changed();
    if (_tree) {
        _tree->_tree_changed();
        raw->_propagate_enter(_tree);
        raw->_propagate_ready();
    }
    return raw;
}

std::unique_ptr<Node> Node::remove_child(Node* child) {
    auto it = std::find_if(_children.begin(), _children.end(), [&](const auto& p) { return p.get() == child; });
    if (it == _children.end()) return nullptr;
    if (_tree) {
        child->_propagate_exit();
        _tree->_tree_changed();
    }
    // Exiting hooks may have reordered children; look again.
    it = std::find_if(_children.begin(), _children.end(), [&](const auto& p) { return p.get() == child; });
    std::unique_ptr<Node> out = std::move(*it);
    _children.erase(it);
    out->_parent = nullptr;
    out->_parent_changed();
    _child_changed();
    return out;
}

void Node::move_child(Node* child, int index) {
    auto it = std::find_if(_children.begin(), _children.end(), [&](const auto& p) { return p.get() == child; });
    if (it == _children.end()) return;
    std::unique_ptr<Node> p = std::move(*it);
    _children.erase(it);
    int n = static_cast<int>(_children.size());
    if (index < 0) index = n + 1 + index;
    index = std::clamp(index, 0, n);
    _children.insert(_children.begin() + index, std::move(p));
    if (_tree) _tree->_tree_changed();
    _child_changed();
}

Node* Node::get_child(int i) const {
    int n = get_child_count();
    if (i < 0) i += n;
    if (i < 0 || i >= n) return nullptr;
    return _children[static_cast<size_t>(i)].get();
}

int Node::get_index() const {
    if (!_parent) return -1;
    for (size_t i = 0; i < _parent->_children.size(); ++i)
        if (_parent->_children[i].get() == this) return static_cast<int>(i);
    return -1;
}

Node* Node::find_child(const std::string& name, bool recursive) const {
    for (auto& c : _children)
        if (c->_name == name) return c.get();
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
    std::vector<Node*> stack{this};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        if (n->_tree)
            for (auto& g : n->_groups) n->_tree->_group_remove(n, g);
        n->_groups.clear();
        for (auto& c : n->_children) stack.push_back(c.get());
    }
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
        _ready_done = true;
        _ready();
        ready.emit();
    }
}

void Node::_propagate_exit() {
    for (size_t i = _children.size(); i-- > 0;)
        if (i < _children.size() && _children[i]->_tree) _children[i]->_propagate_exit();
    tree_exiting.emit();
    _exit_tree();
    if (_tree) _tree->_node_exiting(this);
    _tree = nullptr;
    tree_exited.emit();
}

}  // namespace eng
