#pragma once
// A body moved by code: move_and_slide sweeps its first convex shape along the velocity, slides
// along what it meets, recovers from overlaps, sorts contacts into floor, wall and ceiling, snaps
// down to the floor and rides moving floors. Walking never climbs what is steeper than a floor.
#include <vector>

#include "engine/physics/collision_object3d.h"

namespace eng {

struct SlideCollision {
    Handle<CollisionObject3D> collider;
    Vec3 position{0.0f};
    Vec3 normal{0.0f};
    Vec3 collider_velocity{0.0f};
    Vec3 travel{0.0f};     // moved before this contact
    Vec3 remainder{0.0f};  // motion left at the contact
    float angle = 0.0f;    // between the normal and up
};

class CharacterBody3D : public CollisionObject3D {
public:
    explicit CharacterBody3D(std::string name = {}) : CollisionObject3D(Kind::CHARACTER, std::move(name)) {}

    Vec3 velocity{0.0f};
    Vec3 up_direction{0.0f, 1.0f, 0.0f};
    float floor_max_angle = 0.785398f;  // 45°
    float floor_snap_length = 0.1f;
    int max_slides = 4;
    float safe_margin = 0.002f;
    bool floor_stop_on_slope = true;  // standing still on a slope does not slide down

    // Moves by velocity × the fixed-step delta (or `delta`); true when it touched something.
    bool move_and_slide();
    bool move_and_slide(double delta);
    // Pulls the body down onto a floor within floor_snap_length.
    bool apply_floor_snap();

    // Off: a moving floor does not carry the body (its owner moves it with the floor itself).
    bool ride_floors = true;
    bool is_on_floor() const { return _on_floor; }
    bool is_on_wall() const { return _on_wall; }
    bool is_on_ceiling() const { return _on_ceiling; }
    bool is_on_floor_only() const { return _on_floor && !_on_wall && !_on_ceiling; }
    Vec3 get_floor_normal() const { return _floor_normal; }
    Vec3 get_wall_normal() const { return _wall_normal; }
    float get_floor_angle() const;
    // Velocity of the floor under the body at the last move (a ship's deck).
    Vec3 get_platform_velocity() const { return _platform_velocity; }
    CollisionObject3D* get_floor_collider() const { return _floor_collider.get(); }
    // What the last move really did.
    Vec3 get_real_velocity() const { return _real_velocity; }
    Vec3 get_position_delta() const { return _position_delta; }
    int get_slide_collision_count() const { return static_cast<int>(_collisions.size()); }
    const SlideCollision* get_slide_collision(int i) const;
    const SlideCollision* get_last_slide_collision() const;

private:
    enum class Surface { FLOOR, WALL, CEILING };
    struct Probe;
    Surface _classify(const Vec3& n, const Vec3& up) const;
    bool _probe(Probe& p);
    void _recover(const Probe& p, Vec3& pos);
    bool _snap(const Probe& p, Vec3& pos, const Vec3& up);
    void _place(const Probe& p, const Vec3& pos);

    bool _on_floor = false, _on_wall = false, _on_ceiling = false;
    Vec3 _floor_normal{0.0f, 1.0f, 0.0f};
    Vec3 _wall_normal{0.0f};
    Vec3 _platform_velocity{0.0f};
    Handle<CollisionObject3D> _floor_collider;
    Vec3 _real_velocity{0.0f};
    Vec3 _position_delta{0.0f};
    std::vector<SlideCollision> _collisions;
    uint64_t _seen_version = ~0ull;  // transform version after our last move: others moved us when it differs
};

}  // namespace eng
