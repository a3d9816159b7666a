#pragma once
// The collision world of one SceneTree (Bullet's collision module, no dynamics).
// Bodies register when they enter the tree; their Bullet transforms follow their nodes
// (moved bodies are synced before every query and at each fixed step). Areas report
// bodies entering and leaving after each fixed step.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/physics/shape3d.h"

class btCollisionWorld;
class btCollisionObject;
class btConvexShape;

namespace eng {

class SceneTree;
class CollisionObject3D;
class Area3D;

struct RayQuery {
    Vec3 from{0.0f};
    Vec3 to{0.0f};
    uint32_t mask = 0xFFFFFFFFu;
    std::vector<const CollisionObject3D*> exclude;
    bool collide_with_bodies = true;
    bool collide_with_areas = false;
};

struct RayHit {
    CollisionObject3D* collider = nullptr;  // null: nothing hit
    Vec3 position{0.0f};
    Vec3 normal{0.0f};
    float fraction = 1.0f;  // along from -> to
    explicit operator bool() const { return collider != nullptr; }
};

// A shape placed in the world, for sweeps and overlaps.
struct ShapeQuery {
    std::shared_ptr<Shape3D> shape;
    Transform3D transform;
    Vec3 motion{0.0f};  // sweeps only
    uint32_t mask = 0xFFFFFFFFu;
    std::vector<const CollisionObject3D*> exclude;
    bool collide_with_bodies = true;
    bool collide_with_areas = false;
};

struct SweepHit {
    CollisionObject3D* collider = nullptr;  // null: the whole motion is free
    float safe_fraction = 1.0f;             // can move this far without touching
    float unsafe_fraction = 1.0f;           // touching at this fraction
    Vec3 position{0.0f};                    // contact point
    Vec3 normal{0.0f};                      // of the surface hit, facing the moving shape
    explicit operator bool() const { return collider != nullptr; }
};

struct ContactPoint {
    CollisionObject3D* collider = nullptr;
    Vec3 position{0.0f};  // on the other body
    Vec3 normal{0.0f};    // pushes the query shape out of the other body
    float depth = 0.0f;   // penetration, > 0 when overlapping
};

class PhysicsWorld {
public:
    // The world of a tree, made on first use; it lives as long as the tree.
    static PhysicsWorld* of(SceneTree* tree);

    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    // Nearest hit along the segment.
    RayHit intersect_ray(const RayQuery& q);
    // Convex shapes only: how far the shape moves along `motion` before it touches something.
    // Long motions are swept in short pieces.
    SweepHit cast_motion(const ShapeQuery& q);
    // Bodies (and areas when asked) that overlap the shape, at most max_results.
    std::vector<CollisionObject3D*> intersect_shape(const ShapeQuery& q, int max_results = 32);
    // Penetrating contacts of the shape with the world (depth > 0), at most max_results.
    std::vector<ContactPoint> collide_shape(const ShapeQuery& q, int max_results = 32);

    // Delta of the current (or last) fixed step.
    double get_step_delta() const { return _delta; }
    int get_body_count() const { return static_cast<int>(_bodies.size()); }
    SceneTree* get_tree() const { return _tree; }

    // Brings moved bodies up to date (queries do this themselves).
    void flush();

    // Engine internal.
    void _add(CollisionObject3D* body);
    void _remove(CollisionObject3D* body, bool notify_areas = true);
    void _queue_sync(CollisionObject3D* body);
    void _rebind(CollisionObject3D* body);  // its Bullet shape changed
    btCollisionWorld* _bt_world() const;
    // A solid body (not a character) moved, came or changed shape in this step or the last:
    // characters then check themselves for overlaps.
    bool _solids_changed() const { return _step_index - _solid_change_step <= 1; }
    // Sweep of a convex shape (already in Bullet form) for the character's moves.
    SweepHit _sweep(const btConvexShape* shape, const Transform3D& from, const Vec3& motion, uint32_t mask,
                    const std::vector<const CollisionObject3D*>& exclude, bool bodies, bool areas);
    std::vector<ContactPoint> _contacts(btCollisionObject* obj, uint32_t mask,
                                        const std::vector<const CollisionObject3D*>& exclude, bool bodies,
                                        bool areas, int max_results, bool unique);

private:
    struct Bullet;
    explicit PhysicsWorld(SceneTree* tree);
    void _step_begin(double delta);
    void _step_end(double delta);
    void _update_areas();
    std::vector<ContactPoint> _probe(const ShapeQuery& q, int max_results, bool unique);

    SceneTree* _tree;
    std::unique_ptr<Bullet> _bt;
    std::vector<CollisionObject3D*> _bodies;
    std::vector<CollisionObject3D*> _dirty;
    std::vector<CollisionObject3D*> _movers;  // moved since the last step end, or still moving
    std::vector<Area3D*> _areas;
    double _delta = 1.0 / 60.0;
    bool _in_step = false;
    uint64_t _step_index = 2, _solid_change_step = 0;
    int _added_since_optimize = 0;
};

}  // namespace eng
