#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/world3d.h"
#include "engine/scene/node3d.h"

namespace eng {

enum class ShadowCasting { OFF, ON, SHADOWS_ONLY };

class DrawCollector;
class Material;
class Mesh;
class VisualInstance3D;

// A few instances and one that draws the same as all of them together (one draw instead of several).
// The whole shows, and the members hide, while every member is shown and past its range's begin; else
// the whole hides and the members keep to their own ranges. The shadows stay the members' (the whole
// casts none of its own). A member freed breaks the group for good.
struct RangeGroup {
    std::vector<VisualInstance3D*> members;
    VisualInstance3D* whole = nullptr;
    bool broken = false;
    // The renderer's answer for one collection.
    uint64_t pass = 0;
    bool merged = false;
};

// Base of everything the renderer draws. Subclasses overriding _enter_tree / _exit_tree must
// call these versions (they join and leave the world).
class VisualInstance3D : public Node3D {
public:
    using Node3D::Node3D;
    ~VisualInstance3D() override;

    uint32_t layers = 1;
    ShadowCasting cast_shadow = ShadowCasting::ON;
    // Hidden beyond `end` metres from the camera (0: no limit). The margin is a hysteresis band:
    // once hidden it shows again only within end − margin, once shown it hides beyond end + margin.
    float visibility_range_begin = 0.0f;
    float visibility_range_end = 0.0f;
    float visibility_range_end_margin = 0.0f;
    void set_visibility_range_end(float end, float margin = 0.0f) {
        visibility_range_end = end;
        visibility_range_end_margin = margin;
    }

    // Left out of the colour passes where its world's occluder hides its bounds (for big, far things
    // that lie behind the ground from most eyes: the sea, a far coast).
    bool occludable = false;

    // Set on a group's members and its whole alike.
    std::shared_ptr<RangeGroup> range_group;
    // Joins `members` and `whole` into a new group (each leaves any group it was in); leave clears it.
    static void group_ranges(const std::vector<VisualInstance3D*>& members, VisualInstance3D* whole);
    void leave_range_group();

    // Bounds in local space.
    virtual AABB get_aabb() const = 0;
    // What get_aabb answers from and its version, where the two tell its answer (the renderer keeps
    // the bounds in the world while they and the transform stay); false: asked every frame.
    virtual bool _bounds_source(const void*& of, uint64_t& version) const {
        (void)of;
        (void)version;
        return false;
    }
    // Adds this frame's draws; `world_xf` is the global transform.
    virtual void _collect(DrawCollector& out, const Transform3D& world_xf) = 0;
    // Every surface it may draw and its material (null: the renderer's default), shown or not, so
    // that their programs can be built before a frame needs them.
    struct MaterialUse {
        Mesh* mesh;
        int surface;
        Material* material;
    };
    virtual void _materials(std::vector<MaterialUse>& out) = 0;

    World3D* get_world() const { return _world.lock().get(); }

    void _enter_tree() override;
    void _exit_tree() override;

    // Renderer state.
    bool _range_hidden = false;
    uint64_t _shape = 0;         // what it last put into shadow maps (a digest)
    uint32_t _still_frames = 0;  // collected frames since that changed

private:
    std::weak_ptr<World3D> _world;
};

}  // namespace eng
