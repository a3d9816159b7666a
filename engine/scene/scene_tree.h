#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/signal.h"
#include "engine/scene/node.h"

namespace eng {

class Tween;

// A one-shot timer made by SceneTree::create_timer. Pausable unless made with process_always.
class SceneTreeTimer {
public:
    Signal<> timeout;
    double time_left = 0.0;
    bool process_always = false;
    bool ignore_time_scale = false;
};

// The tree: root, current scene, groups, pause, time scale, fixed steps, timers, tweens, deferred calls, frees.
class SceneTree {
public:
    static constexpr int PHYSICS_TICKS_PER_SECOND = 60;
    static constexpr int MAX_PHYSICS_STEPS_PER_FRAME = 8;

    SceneTree();
    ~SceneTree();
    SceneTree(const SceneTree&) = delete;
    SceneTree& operator=(const SceneTree&) = delete;

    // The tree alive now (one per process in the game; tests may make their own).
    static SceneTree* current();
    // A test that runs several peers in one process chooses whose tree answers current().
    void make_current();

    Node* get_root() const { return _root.get(); }

    // Singletons: nodes directly under the root, above scenes, running while paused.
    template <class T, class... A>
    T* add_singleton(A&&... args) {
        auto p = std::make_unique<T>(std::forward<A>(args)...);
        p->set_process_mode(ProcessMode::ALWAYS);
        T* raw = p.get();
        _root->add_child(std::move(p));
        return raw;
    }

    // Scenes registered by name.
    using SceneFactory = std::function<std::unique_ptr<Node>()>;
    void register_scene(const std::string& name, SceneFactory factory);
    bool has_scene(const std::string& name) const { return _scenes.count(name) != 0; }
    // At the end of the frame: the old scene exits and is freed, then the new one enters.
    bool change_scene(const std::string& name);
    bool change_scene_to(std::unique_ptr<Node> scene);
    bool reload_current_scene();
    bool is_scene_change_pending() const { return _scene_change_pending; }
    Node* get_current_scene() const { return _current_scene; }
    const std::string& get_current_scene_name() const { return _current_scene_name; }
    // Applies a pending scene change now (the main loop calls this at the end of each frame).
    void _apply_scene_change();

    // Pause and time.
    void set_pause(bool p) { _paused = p; }
    bool is_paused() const { return _paused; }
    void set_time_scale(double s) { _time_scale = s < 0.0 ? 0.0 : s; }
    double get_time_scale() const { return _time_scale; }
    uint64_t get_frame() const { return _frame; }
    uint64_t get_physics_frame() const { return _physics_frame; }
    double get_unscaled_time() const { return _unscaled_time; }  // real seconds run by frames

    // Groups, in insertion order.
    std::vector<Node*> get_nodes_in_group(const std::string& group) const;
    Node* get_first_node_in_group(const std::string& group) const;
    size_t get_group_count(const std::string& group) const;
    bool has_group(const std::string& group) const;
    void call_group(const std::string& group, const std::function<void(Node*)>& fn);

    // Timers and tweens.
    std::shared_ptr<SceneTreeTimer> create_timer(double seconds, bool process_always = false,
                                                 bool ignore_time_scale = false);
    std::shared_ptr<Tween> create_tween();  // not bound to a node
    void call_deferred(std::function<void()> fn);

    // One frame of the main loop with `real_delta` seconds of real time:
    // fixed steps (60 per real second, scaled delta), then the frame update, timers and tweens,
    // deferred calls, queued frees and a pending scene change.
    void step_frame(double real_delta);
    // The stages, for loops that interleave their own work (input, drawing).
    int physics_steps_for(double real_delta);  // how many fixed steps this frame owes
    void physics_step();                        // one fixed step of delta (1/60) × time scale
    void process(double real_delta);            // frame update with real_delta × time scale
    void end_frame();                           // deferred calls, frees, scene change

    // Per-tree state of the engine's services (3D world, collision world, interface): `make` builds it on
    // first use; it is dropped with the tree, after every node has left. The scene layer knows none of them.
    template <class T, class Make>
    std::shared_ptr<T> service(Make&& make) {
        for (const auto& s : _services)
            if (s.key == &_service_key<T>) return std::static_pointer_cast<T>(s.ptr);
        std::shared_ptr<T> made = make();
        if (made) _services.push_back({&_service_key<T>, made});
        return made;
    }
    template <class T>
    T* find_service() const {
        for (const auto& s : _services)
            if (s.key == &_service_key<T>) return static_cast<T*>(s.ptr.get());
        return nullptr;
    }

    // Hooks for engine services.
    Signal<double> physics_frame_pre;   // before nodes' _physics_process (delta)
    Signal<double> physics_frame_post;  // after nodes' _physics_process: collision world steps here
    Signal<double> process_frame_post;  // after nodes' _process

    // Engine internal.
    void _node_entered(Node* n);
    void _node_exiting(Node* n);
    void _group_add(Node* n, const std::string& g);
    void _group_remove(Node* n, const std::string& g);
    void _queue_delete(Node* n);
    void _hook_update(Node* n, NodeHook hook);
    void _order_changed();
    // Calls fn on every node whose `hook` is on, in tree order (or reversed), until fn returns true.
    // Nodes joining during the walk wait for the next one; nodes leaving are skipped.
    template <class F>
    bool _walk_hook(NodeHook hook, bool reversed, F&& fn);

private:
    // Nodes with one hook on, in tree order once sorted; leavers leave a null behind until the next walk.
    struct HookList {
        std::vector<Node*> nodes;
        size_t dead = 0;
        bool unsorted = false;
        int walking = 0;
    };
    // A group: members in insertion order, with nulls where members left, and each member's place.
    struct Group {
        std::vector<Node*> members;
        std::unordered_map<const Node*, uint32_t> place;
        size_t head = 0;  // first live member
        size_t dead = 0;
    };
    void _hook_add(Node* n, NodeHook hook);
    void _hook_remove(Node* n, NodeHook hook);
    void _hook_tidy(HookList& list, NodeHook hook);
    bool _hook_wanted(const Node* n, NodeHook hook) const;

    void _flush_deletes();
    void _run_nodes(bool physics, double dt);
    void _step_tweens(double scaled, double real);
    void _step_timers(double scaled, double real);

    template <class T>
    static inline const char _service_key = 0;
    struct Service {
        const void* key;
        std::shared_ptr<void> ptr;
    };
    std::vector<Service> _services;

    std::unique_ptr<Node> _root;
    Node* _current_scene = nullptr;
    std::string _current_scene_name;
    std::map<std::string, SceneFactory> _scenes;
    std::unique_ptr<Node> _pending_scene;
    std::string _pending_scene_name;
    bool _scene_change_pending = false;

    std::unordered_map<std::string, Group> _groups;
    HookList _hooks[HOOK_COUNT];
    std::vector<std::shared_ptr<SceneTreeTimer>> _timers;
    std::vector<std::shared_ptr<Tween>> _tweens;
    std::vector<Handle<Node>> _delete_queue;

    bool _paused = false;
    double _time_scale = 1.0;
    double _physics_accum = 0.0;
    double _unscaled_time = 0.0;
    uint64_t _frame = 0;
    uint64_t _physics_frame = 0;
};

template <class F>
bool SceneTree::_walk_hook(NodeHook hook, bool reversed, F&& fn) {
    HookList& list = _hooks[hook];
    if (list.walking == 0) _hook_tidy(list, hook);
    const size_t n = list.nodes.size();
    bool stopped = false;
    ++list.walking;
    for (size_t k = 0; k < n && !stopped; ++k) {
        const size_t i = reversed ? n - 1 - k : k;
        Node* node = list.nodes[i];
        if (!node) continue;
        stopped = fn(node);
        // The base hook ran: nothing overrides it, so stop calling it. (A node freed by fn left a null.)
        if (list.nodes[i] == node && (node->_unused_hooks & (1u << hook))) _hook_remove(node, hook);
    }
    --list.walking;
    return stopped;
}

}  // namespace eng
