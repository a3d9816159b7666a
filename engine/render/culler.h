#pragma once
#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/gl/node_flags.h"

namespace eng {

class DrawCollector;
class Node;
class VisualInstance3D;
class World3D;

// Walks a world's visuals for one view and fills a collector with their draws: what is shown in the
// tree, within its visibility range, and in view (or, with shadows, casting into them).
// Between walks it keeps what only changes when the tree does: which visuals are shown in the tree
// (most of a world's are hidden), and each one's bounds in the world while it neither moves nor
// changes its mesh. A new culler finds everything anew and fills the same lists.
class Culler {
public:
    struct View {
        Mat4 view_proj{1.0f};
        Vec3 eye{0.0f};
        Basis basis;
        float pixels_per_metre = 0.0f;  // 0: no view (coarse meshes never chosen)
        bool cheap_colour_curve = false;
        bool shadows = false;
        bool track_still = false;  // each node's items marked still once they drew the same shape a while
    };
    struct Counts {
        int visible = 0, culled = 0;
    };
    Counts collect(World3D& world, const View& view, DrawCollector& out);
    // Room for a world of this many visuals, so that a steady frame does not allocate.
    void reserve(size_t visuals);

private:
    struct Shown {
        VisualInstance3D* v;
        bool kept = false;  // `box` holds the bounds made from these:
        uint64_t xf_version = 0;
        const void* bounds_of = nullptr;
        uint64_t bounds_version = 0;
        AABB box{};
    };
    // The visuals shown in the tree, in the world's order.
    void _update_shown(World3D& world);
    // The same from the world's joins and leaves since the last walk.
    void _follow_changes(World3D& world);
    bool _visible(const Node* n);

    std::vector<Shown> _shown;
    const World3D* _world = nullptr;
    uint64_t _world_serial = 0, _visibility_serial = 0;
    gl::NodeFlags _visible_parents;
    std::vector<const Node*> _chain;
    std::vector<const VisualInstance3D*> _gone;
};

}  // namespace eng
