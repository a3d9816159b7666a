#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/signal.h"

namespace eng {

class SceneTree;
class InputEvent;
class Node3D;
class Tween;

enum class ProcessMode { INHERIT, PAUSABLE, ALWAYS, DISABLED };

// The per-frame hooks the tree keeps lists for.
enum NodeHook { HOOK_PROCESS, HOOK_PHYSICS, HOOK_INPUT, HOOK_UNHANDLED_INPUT, HOOK_COUNT };

// A node of the scene tree. Parents own their children.
// Hooks: _enter_tree (parent first), _ready (children first, once), _exit_tree (children first),
// _process / _physics_process (tree order, when enabled and allowed by pause), _input / _unhandled_input.
class Node : public Object {
public:
    Node();
    explicit Node(std::string name);
    ~Node() override;

    const std::string& get_name() const { return _name; }
    void set_name(const std::string& n) { _name = n; }

    // Children. add_child takes ownership; the child enters the tree when this node is inside it.
    Node* add_child(std::unique_ptr<Node> child);
    template <class T, class... A>
    T* add(A&&... args) {
        auto p = std::make_unique<T>(std::forward<A>(args)...);
        T* raw = p.get();
        add_child(std::move(p));
        return raw;
    }
    // Detaches a child (it exits the tree) and hands back ownership.
    std::unique_ptr<Node> remove_child(Node* child);
    void move_child(Node* child, int index);
    Node* get_parent() const { return _parent; }
    // This node as a Node3D, or null: what a dynamic_cast answers, without its cost on the paths a
    // frame walks thousands of times (transforms, visibility).
    virtual Node3D* as_node3d() { return nullptr; }
    virtual const Node3D* as_node3d() const { return nullptr; }
    int get_child_count() const { return static_cast<int>(_children.size()); }
    Node* get_child(int i) const;
    int get_index() const { return _parent ? _index : -1; }
    const std::vector<std::unique_ptr<Node>>& children() const { return _children; }
    Node* find_child(const std::string& name, bool recursive = true) const;
    bool is_ancestor_of(const Node* n) const;
    template <class T>
    T* find_parent_of_type() const {
        for (Node* p = _parent; p; p = p->_parent)
            if (auto* t = dynamic_cast<T*>(p)) return t;
        return nullptr;
    }

    // Tree membership.
    bool is_inside_tree() const { return _tree != nullptr; }
    bool is_ready() const { return _ready_done; }
    SceneTree* get_tree() const { return _tree; }

    // Frees the node (and its children) at the end of the frame; it leaves its groups at once.
    void queue_free();
    bool is_queued_for_deletion() const { return _queued_free; }

    // Groups: insertion order is kept by the tree.
    void add_to_group(const std::string& group);
    void remove_from_group(const std::string& group);
    bool is_in_group(const std::string& group) const;
    const std::vector<std::string>& get_groups() const { return _groups; }

    // Processing switches.
    void set_process(bool on) { _set_hook(HOOK_PROCESS, _process_on, on); }
    void set_physics_process(bool on) { _set_hook(HOOK_PHYSICS, _physics_on, on); }
    void set_process_input(bool on) { _set_hook(HOOK_INPUT, _input_on, on); }
    void set_process_unhandled_input(bool on) { _set_hook(HOOK_UNHANDLED_INPUT, _unhandled_on, on); }
    bool is_processing() const { return _process_on; }
    bool is_physics_processing() const { return _physics_on; }
    bool is_processing_input() const { return _input_on; }
    bool is_processing_unhandled_input() const { return _unhandled_on; }
    void set_process_mode(ProcessMode m) { _process_mode = m; }
    ProcessMode get_process_mode() const { return _process_mode; }
    // True when the node runs now, given the tree's pause state and inherited process modes.
    bool can_process() const;
    ProcessMode effective_process_mode() const;

    // A tween bound to this node: it dies with the node and follows its pause mode.
    std::shared_ptr<Tween> create_tween();

    // Defers a call to the end of the current frame stage.
    void call_deferred(std::function<void()> fn);

    Signal<> tree_entered;
    Signal<> ready;
    Signal<> tree_exiting;
    Signal<> tree_exited;

    // Hooks. The per-frame ones left as they are here mark the node, so the tree stops calling them.
    virtual void _enter_tree() {}
    virtual void _ready() {}
    virtual void _exit_tree() {}
    virtual void _process(double /*delta*/) { _unused_hooks |= 1u << HOOK_PROCESS; }
    virtual void _physics_process(double /*delta*/) { _unused_hooks |= 1u << HOOK_PHYSICS; }
    virtual void _input(InputEvent& /*event*/) { _unused_hooks |= 1u << HOOK_INPUT; }
    virtual void _unhandled_input(InputEvent& /*event*/) { _unused_hooks |= 1u << HOOK_UNHANDLED_INPUT; }

    // True when this node or one below it draws on a canvas (the interface skips other subtrees).
    bool has_canvas_items() const { return _canvas_items > 0; }
    // Tree order: true when `a` comes before `b` in a walk parents-first (both inside one tree).
    static bool tree_order_before(const Node* a, const Node* b);

    // Engine internal: invoked by the tree.
    void _propagate_enter(SceneTree* tree);
    void _propagate_ready();
    void _propagate_exit();

protected:
    // Controls and canvas layers call this once, in their constructor.
    void _mark_canvas_item();
    // Called after a child was added or removed (containers re-layout, etc).
    virtual void _child_changed() {}
    // Called on the child after it was attached to or detached from a parent.
    virtual void _parent_changed() {}

private:
    friend class SceneTree;
    void _set_hook(NodeHook hook, bool& flag, bool on);
    void _add_canvas_items(int64_t n);
    void _renumber_children(size_t from);

    std::string _name;
    Node* _parent = nullptr;
    std::vector<std::unique_ptr<Node>> _children;
    SceneTree* _tree = nullptr;
    std::vector<std::string> _groups;
    ProcessMode _process_mode = ProcessMode::INHERIT;
    bool _process_on = true;
    bool _physics_on = true;
    bool _input_on = true;
    bool _unhandled_on = true;
    bool _ready_done = false;
    bool _queued_free = false;
    bool _canvas_item = false;
    uint32_t _unused_hooks = 0;                  // hooks found not overridden
    uint32_t _hook_slot[HOOK_COUNT] = {~0u, ~0u, ~0u, ~0u};  // place in the tree's hook lists
    uint32_t _index = 0;                         // place among the parent's children
    uint32_t _depth = 0;                         // inside a tree: distance from the root
    int64_t _canvas_items = 0;                   // canvas items in this subtree, self included
};

}  // namespace eng
