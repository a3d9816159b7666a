#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

namespace eng {

class Node;
class SceneTree;
class VisualInstance3D;
class DirectionalLight3D;
class OmniLight3D;
class Camera3D;
class WorldEnvironment;
class SubViewport;
class ViewOccluder;

// What one 3D world holds for drawing. Visual nodes join the world of their nearest
// SubViewport ancestor (else their tree's) when they enter the tree and leave when they exit.
class World3D {
public:
    // The world a node belongs to, or null outside a tree.
    static std::shared_ptr<World3D> of(const Node* n);
    // The tree's own world (made on first use).
    static std::shared_ptr<World3D> for_tree(SceneTree* tree);

    std::vector<VisualInstance3D*> visuals;
    std::vector<DirectionalLight3D*> directional_lights;
    std::vector<OmniLight3D*> omni_lights;
    std::vector<Camera3D*> cameras;
    std::vector<WorldEnvironment*> environments;
    std::vector<SubViewport*> sub_viewports;
    // Roots of nodes outside the tree whose draws the world's first picture prepares with its own:
    // what it will make later (a creature of each kind). Added and removed by their owner.
    std::vector<Node*> later;
    // What hides the occludable visuals behind it (null: none); set and cleared by its owner.
    ViewOccluder* occluder = nullptr;

    // Changes whenever a node joins or leaves one of the lists above through join and leave; no two
    // worlds ever share a value.
    uint64_t serial() const { return _serial; }
    // The visuals that joined or left lately, oldest first, each with the serial it made. What
    // changed after a serial older than changes_kept_after() is no longer all told.
    struct VisualChange {
        uint64_t serial;
        VisualInstance3D* visual;  // may be freed since: compare, never follow
        bool joined;
    };
    const std::vector<VisualChange>& visual_changes() const { return _visual_changes; }
    uint64_t changes_kept_after() const { return _changes_kept_after; }

    Camera3D* get_camera() const { return _camera; }
    void _set_camera(Camera3D* c) { _camera = c; }

    template <class T>
    static void add_to(std::vector<T*>& v, T* p) { v.push_back(p); }
    template <class T>
    static void remove_from(std::vector<T*>& v, T* p) {
        for (size_t i = v.size(); i-- > 0;)
            if (v[i] == p) {
                v.erase(v.begin() + static_cast<long>(i));
                return;
            }
    }

    // Membership of one node in one of the lists above, kept in the node's `slot`.
    template <class T>
    static void join(std::weak_ptr<World3D>& slot, std::vector<T*> World3D::*list, T* self) {
        leave(slot, list, self);
        auto w = of(self);
        slot = w;
        if (w) {
            add_to((*w).*list, self);
            w->_changed();
            if constexpr (std::is_same_v<T, VisualInstance3D>) w->_log(self, true);
        }
    }
    template <class T>
    static void leave(std::weak_ptr<World3D>& slot, std::vector<T*> World3D::*list, T* self) {
        if (auto w = slot.lock()) {
            remove_from((*w).*list, self);
            w->_changed();
            if constexpr (std::is_same_v<T, VisualInstance3D>) w->_log(self, false);
        }
        slot.reset();
    }

private:
    void _changed() { _serial = _next_serial.fetch_add(1, std::memory_order_relaxed); }
    static std::atomic<uint64_t> _next_serial;
    uint64_t _serial = _next_serial.fetch_add(1, std::memory_order_relaxed);
    void _log(VisualInstance3D* v, bool joined);
    static constexpr size_t MAX_CHANGES = 1024;
    std::vector<VisualChange> _visual_changes;
    // A walk of another world, made before this one, never takes this one's changes for its own.
    uint64_t _changes_kept_after = _serial;
    Camera3D* _camera = nullptr;
};

using World3DRef = std::shared_ptr<World3D>;

}  // namespace eng
