/*
 * Drives a scene tree through its frames: fixed physics steps, then process with timers and
 * tweens, then deletes and the scene change at the end. Nodes report through _node_entered and
 * _node_exiting, which fill and empty the group lists and the hook lists. Both kinds of list blank
 * a removed entry to null and close the holes later, so the slots stored for other nodes stay true
 * in between. Deferred calls are flushed between the stages, which lets work put off in one stage
 * finish before the next.
 */
#include "engine/scene/scene_tree.h"

#include <algorithm>
#include <cmath>

#include "engine/core/deferred.h"
#include "engine/scene/tween.h"

namespace eng {

namespace {
SceneTree* g_current = nullptr;
}

SceneTree::SceneTree() : _root(std::make_unique<Node>("root")) {
    g_current = this;
    // The root enters here, so any child added under it later enters at once.
    _root->_propagate_enter(this);
    _root->_propagate_ready();
}

SceneTree::~SceneTree() {
    _tweens.clear();
    _timers.clear();
    if (_root && _root->is_inside_tree()) _root->_propagate_exit();
    _root.reset();
    // What the dying nodes deferred must run while the services still exist.
    flush_deferred();
    // Services go last, newest first: the nodes that used them are gone.
    while (!_services.empty()) _services.pop_back();
    // A newer tree that has become current keeps its place.
    if (g_current == this) g_current = nullptr;
}

SceneTree* SceneTree::current() { return g_current; }

void SceneTree::make_current() { g_current = this; }

void SceneTree::register_scene(const std::string& name, SceneFactory factory) { _scenes[name] = std::move(factory); }

bool SceneTree::change_scene(const std::string& name) {
    // An unknown name leaves an earlier request standing.
    if (!_scenes.count(name)) return false;
    // The two kinds of request replace each other, so the last one made wins.
    _pending_scene.reset();
    _pending_scene_name = name;
    _scene_change_pending = true;
    return true;
}

bool SceneTree::change_scene_to(std::unique_ptr<Node> scene) {
    if (!scene) return false;
    _pending_scene = std::move(scene);
    _pending_scene_name.clear();
    _scene_change_pending = true;
    return true;
}

bool SceneTree::reload_current_scene() {
    // A scene given to change_scene_to leaves no name behind, so it cannot be made again here.
    if (_current_scene_name.empty()) return false;
    return change_scene(_current_scene_name);
}

void SceneTree::_apply_scene_change() {
    if (!_scene_change_pending) return;
    // Cleared before any hook runs, so a request from the new scene's _ready stands until the next
    // end_frame.
    _scene_change_pending = false;
    // The old scene exits and is gone before the new one is even made.
    if (_current_scene) {
        Node* old = _current_scene;
        _current_scene = nullptr;
        auto owned = _root->remove_child(old);
        owned.reset();
        flush_deferred();
    }
    std::unique_ptr<Node> next = std::move(_pending_scene);
    std::string name = _pending_scene_name;
    if (!next && !name.empty()) next = _scenes[name]();
    if (!next) return;
    _current_scene_name = name;
    // Set before add_child, so the new scene's own hooks already find it as the current one.
    _current_scene = next.get();
    _root->add_child(std::move(next));
}

std::vector<Node*> SceneTree::get_nodes_in_group(const std::string& group) const {
    auto it = _groups.find(group);
    if (it == _groups.end()) return {};
    const Group& g = it->second;
    std::vector<Node*> out;
    // place holds just the live members, while members has holes as well.
    out.reserve(g.place.size());
    for (size_t i = g.head; i < g.members.size(); ++i)
        if (g.members[i]) out.push_back(g.members[i]);
    return out;
}

Node* SceneTree::get_first_node_in_group(const std::string& group) const {
    auto it = _groups.find(group);
    if (it == _groups.end() || it->second.head >= it->second.members.size()) return nullptr;
    // head stands on a live member: _group_remove moves it past holes and erases a group left
    // empty.
    return it->second.members[it->second.head];
}

size_t SceneTree::get_group_count(const std::string& group) const {
    auto it = _groups.find(group);
    return it == _groups.end() ? 0 : it->second.place.size();
}

bool SceneTree::has_group(const std::string& group) const { return get_group_count(group) > 0; }

void SceneTree::call_group(const std::string& group, const std::function<void(Node*)>& fn) {
    // fn may free nodes or change the group, so the calls go over a copy made of handles. A member
    // freed by an earlier call is skipped; one that merely left the group is still called.
    std::vector<Handle<Node>> members;
    for (Node* n : get_nodes_in_group(group)) members.emplace_back(n);
    for (auto& h : members)
        if (Node* n = h.get()) fn(n);
}

// A timer made during the node walk already loses this frame's time in the _step_timers that
// follows.
std::shared_ptr<SceneTreeTimer> SceneTree::create_timer(double seconds, bool process_always, bool ignore_time_scale) {
    auto t = std::make_shared<SceneTreeTimer>();
    t->time_left = seconds;
    t->process_always = process_always;
    t->ignore_time_scale = ignore_time_scale;
    _timers.push_back(t);
    return t;
}

std::shared_ptr<Tween> SceneTree::create_tween() {
    auto t = std::make_shared<Tween>();
    _tweens.push_back(t);
    return t;
}

void SceneTree::call_deferred(std::function<void()> fn) { defer_call(std::move(fn)); }

void SceneTree::step_frame(double real_delta) {
    int n = physics_steps_for(real_delta);
    for (int i = 0; i < n; ++i) physics_step();
    process(real_delta);
    end_frame();
}

// Stores real time and pays it out in whole steps. With a step of 0.02 s, a cap above 2 and 0.05 s
// stored, n is 2 and 0.01 s stays for the next frame.
int SceneTree::physics_steps_for(double real_delta) {
    const double step = 1.0 / PHYSICS_TICKS_PER_SECOND;
    // The negated test also catches NaN, which would stay in the store for good once added.
    if (!(real_delta > 0.0) || !std::isfinite(real_delta)) return 0;
    _physics_accum += real_delta;
    // The 1e-9 counts a step that rounding left a hair short; the subtraction below can then go
    // under zero, hence the clamp.
    int n = static_cast<int>(std::floor(_physics_accum / step + 1e-9));
    if (n > MAX_PHYSICS_STEPS_PER_FRAME) {
        // A long stall: drop the backlog rather than spiral.
        n = MAX_PHYSICS_STEPS_PER_FRAME;
        _physics_accum = 0.0;
    } else {
        _physics_accum -= n * step;
        if (_physics_accum < 0.0) _physics_accum = 0.0;
    }
    return n;
}

void SceneTree::_run_nodes(bool physics, double dt) {
    _walk_hook(physics ? HOOK_PHYSICS : HOOK_PROCESS, false, [&](Node* n) {
        // A node queued for deletion stops running at once, though it stays in the tree until the
        // queue is flushed.
        if (n->_queued_free || !n->can_process()) return false;
        if (physics)
            n->_physics_process(dt);
        else
            n->_process(dt);
        return false;
    });
}

void SceneTree::physics_step() {
    // The time scale changes the dt that nodes see, not the number of steps, which comes from real
    // time.
    const double dt = (1.0 / PHYSICS_TICKS_PER_SECOND) * _time_scale;
    physics_frame_pre.emit(dt);
    _run_nodes(true, dt);
    physics_frame_post.emit(dt);
    flush_deferred();
    ++_physics_frame;
}

void SceneTree::process(double real_delta) {
    // A zero delta still runs the whole frame; negative, NaN and infinite ones are turned into it.
    if (!(real_delta >= 0.0) || !std::isfinite(real_delta)) real_delta = 0.0;
    const double dt = real_delta * _time_scale;
    _run_nodes(false, dt);
    process_frame_post.emit(dt);
    _step_timers(dt, real_delta);
    _step_tweens(dt, real_delta);
    flush_deferred();
    _unscaled_time += real_delta;
    ++_frame;
}

void SceneTree::_step_timers(double scaled, double real) {
    if (_timers.empty()) return;
    auto timers = _timers;
    std::vector<std::shared_ptr<SceneTreeTimer>> fired;
    for (auto& t : timers) {
        if (_paused && !t->process_always) continue;
        t->time_left -= t->ignore_time_scale ? real : scaled;
        if (t->time_left <= 0.0) fired.push_back(t);
    }
    if (fired.empty()) return;
    // Fired timers leave the list before the first timeout is sent, so handlers may create timers
    // without disturbing this pass; fired keeps them alive until then.
    _timers.erase(std::remove_if(_timers.begin(), _timers.end(),
                                 [&](const auto& t) { return std::find(fired.begin(), fired.end(), t) != fired.end(); }),
                  _timers.end());
    for (auto& t : fired) t->timeout.emit();
}

void SceneTree::_step_tweens(double scaled, double real) {
    if (_tweens.empty()) return;
    auto tweens = _tweens;  // tweens made by callbacks start next frame
    // Raw pointers are enough, as the copy in tweens keeps each one alive until the erase below.
    std::vector<Tween*> done;
    for (auto& t : tweens) {
        if (!t->is_valid()) {
            done.push_back(t.get());
            continue;
        }
        if (t->_is_bound() && !t->_bound_node()) {
            done.push_back(t.get());  // its node is gone
            continue;
        }
        // A tween that may not run now, unlike a finished one, stays in the list.
        if (!t->_should_process()) continue;
        if (!t->_step(t->_ignores_time_scale() ? real : scaled)) done.push_back(t.get());
    }
    if (done.empty()) return;
    _tweens.erase(std::remove_if(_tweens.begin(), _tweens.end(),
                                 [&](const auto& t) {
                                     return std::find(done.begin(), done.end(), t.get()) != done.end();
                                 }),
                  _tweens.end());
}

// Deferred calls go first because they may queue deletes or ask for a scene change. The second
// round takes up what the scene change itself deferred or queued, so that does not wait a frame.
void SceneTree::end_frame() {
    flush_deferred();
    _flush_deletes();
    _apply_scene_change();
    flush_deferred();
    _flush_deletes();
}

void SceneTree::_flush_deletes() {
    while (!_delete_queue.empty()) {
        // The batch is moved out because exit hooks and destructors may queue more nodes; the loop
        // goes on until none are left.
        auto queue = std::move(_delete_queue);
        _delete_queue.clear();
        for (auto& h : queue) {
            Node* n = h.get();
            // Already freed, for instance along with a parent earlier in the batch.
            if (!n) continue;
            // Left set, it would dangle, and the next scene change would use it.
            if (n == _current_scene) _current_scene = nullptr;
            if (Node* p = n->get_parent()) {
                auto owned = p->remove_child(n);
                owned.reset();
            }
            // A node without a parent is owned by whoever holds it; nothing to free here.
        }
        flush_deferred();
    }
}

void SceneTree::_node_entered(Node* n) {
    for (auto& g : n->_groups) _group_add(n, g);
    // _tree is already set on the node by now, as _hook_wanted requires.
    for (int h = 0; h < HOOK_COUNT; ++h) _hook_update(n, static_cast<NodeHook>(h));
}

void SceneTree::_node_exiting(Node* n) {
    for (auto& g : n->_groups) _group_remove(n, g);
    for (int h = 0; h < HOOK_COUNT; ++h) _hook_remove(n, static_cast<NodeHook>(h));
}

void SceneTree::_group_add(Node* n, const std::string& name) {
    Group& g = _groups[name];
    // place maps a node to its slot in members. emplace fails for a node already there, so nobody
    // is listed twice.
    if (!g.place.emplace(n, static_cast<uint32_t>(g.members.size())).second) return;
    g.members.push_back(n);
}

void SceneTree::_group_remove(Node* n, const std::string& name) {
    auto it = _groups.find(name);
    if (it == _groups.end()) return;
    Group& g = it->second;
    auto p = g.place.find(n);
    if (p == g.place.end()) return;
    // Blanked, not erased: erasing would shift the later members away from the slots stored for
    // them.
    g.members[p->second] = nullptr;
    g.place.erase(p);
    ++g.dead;
    if (g.place.empty()) {
        _groups.erase(it);
        return;
    }
    while (g.head < g.members.size() && !g.members[g.head]) ++g.head;
    // Squeeze the holes out once they outnumber the members: removal stays cheap on average.
    if (g.dead > 32 && g.dead > g.place.size()) {
        // Reached at the earliest with 33 holes and at most 32 members. k never passes i, so
        // moving members down keeps their order and overwrites none still to be read.
        size_t k = 0;
        for (size_t i = g.head; i < g.members.size(); ++i)
            if (Node* m = g.members[i]) {
                g.members[k] = m;
                g.place[m] = static_cast<uint32_t>(k++);
            }
        g.members.resize(k);
        g.head = 0;
        g.dead = 0;
    }
}

bool SceneTree::_hook_wanted(const Node* n, NodeHook hook) const {
    // A set bit means Node's own empty hook was reached, so the node is left out whatever its
    // switch says.
    if (n->_tree != this || (n->_unused_hooks & (1u << hook))) return false;
    switch (hook) {
        case HOOK_PROCESS: return n->_process_on;
        case HOOK_PHYSICS: return n->_physics_on;
        case HOOK_INPUT: return n->_input_on;
        case HOOK_UNHANDLED_INPUT: return n->_unhandled_on;
        default: return false;
    }
}

void SceneTree::_hook_update(Node* n, NodeHook hook) {
    // Adding a listed node or removing an unlisted one does nothing, so a repeated call changes
    // nothing.
    if (_hook_wanted(n, hook))
        _hook_add(n, hook);
    else
        _hook_remove(n, hook);
}

void SceneTree::_hook_add(Node* n, NodeHook hook) {
    if (n->_hook_slot[hook] != ~0u) return;
    HookList& list = _hooks[hook];
    // Subtrees enter parents first: a node entering at the end of the tree keeps the list sorted.
    if (!list.unsorted) {
        // Looks back over at most 16 slots for the last live node; if it comes before n, the list
        // is still sorted. If only holes turn up while live nodes remain (size above dead), the
        // order is unknown and the list is flagged. A list of nothing but holes counts as sorted.
        const Node* last = nullptr;
        for (size_t i = list.nodes.size(), k = 0; i-- > 0 && k < 16 && !last; ++k) last = list.nodes[i];
        if (last ? !Node::tree_order_before(last, n) : list.nodes.size() > list.dead) list.unsorted = true;
    }
    n->_hook_slot[hook] = static_cast<uint32_t>(list.nodes.size());
    list.nodes.push_back(n);
}

void SceneTree::_hook_remove(Node* n, NodeHook hook) {
    uint32_t slot = n->_hook_slot[hook];
    if (slot == ~0u) return;
    HookList& list = _hooks[hook];
    // The hole keeps the other nodes' slots valid until _hook_tidy closes it.
    list.nodes[slot] = nullptr;
    n->_hook_slot[hook] = ~0u;
    ++list.dead;
}

void SceneTree::_hook_tidy(HookList& list, NodeHook hook) {
    // Holes must go before the sort, since tree_order_before follows both pointers and cannot take
    // null. Either pass moves nodes, so it writes their slots anew; _hook_remove would otherwise
    // blank the wrong entry.
    if (list.dead) {
        std::erase(list.nodes, nullptr);
        list.dead = 0;
        for (size_t i = 0; i < list.nodes.size(); ++i) list.nodes[i]->_hook_slot[hook] = static_cast<uint32_t>(i);
    }
    if (list.unsorted) {
        std::sort(list.nodes.begin(), list.nodes.end(), &Node::tree_order_before);
        list.unsorted = false;
        for (size_t i = 0; i < list.nodes.size(); ++i) list.nodes[i]->_hook_slot[hook] = static_cast<uint32_t>(i);
    }
}

void SceneTree::_order_changed() {
    // One move can shift whole subtrees, so each list is flagged. However many moves come before
    // the next _hook_tidy, a list is sorted once.
    for (auto& list : _hooks) list.unsorted = true;
}

// Kept as a handle, because the node may be freed before the queue is flushed.
void SceneTree::_queue_delete(Node* n) { _delete_queue.emplace_back(n); }

}  // namespace eng
