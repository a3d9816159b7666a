#include "engine/physics/character_body3d.h"

#include <algorithm>
#include <btBulletCollisionCommon.h>

#include "engine/physics/bt_convert.h"
#include "engine/physics/physics_world.h"

namespace eng {

namespace {

constexpr float ANGLE_SLACK = 0.01f;  // radians: a 50° floor still counts at 50.0°
constexpr float TINY = 1e-7f;
constexpr float MAX_CARRY = 50.0f;  // m/s: faster floors were teleported, not moving
constexpr float MAX_MOTION = 100.0f;  // m per move: a wild velocity must not sweep the whole world

// Removes the part of v that goes into the plane.
Vec3 slide(const Vec3& v, const Vec3& n) {
    const float d = glm::dot(v, n);
    return d < 0.0f ? v - n * d : v;
}

// Against a wall, walking or falling never turns into climbing: first stop against the wall's
// upright face, then slide down what is still in the way.
Vec3 wall_slide(const Vec3& v, const Vec3& n, const Vec3& up) {
    if (glm::dot(v, n) >= 0.0f) return v;
    if (glm::dot(v, up) > 0.0f) return slide(v, n);
    Vec3 out = v;
    Vec3 flat = n - up * glm::dot(n, up);
    if (length_sq(flat) > 1e-8f) out = slide(out, glm::normalize(flat));
    return slide(out, n);
}

}  // namespace

struct CharacterBody3D::Probe {
    PhysicsWorld* world = nullptr;
    const btConvexShape* shape = nullptr;
    Transform3D local;
    Basis basis;
    uint32_t mask = 0;
    std::vector<const CollisionObject3D*> exclude;
    float margin = 0.0f;

    Transform3D at(const Vec3& pos) const { return Transform3D(basis, pos) * local; }

    SweepHit sweep(const Vec3& pos, const Vec3& motion, const CollisionObject3D* also_skip = nullptr) const {
        SweepHit h;
        if (also_skip) {
            auto ex = exclude;
            ex.push_back(also_skip);
            h = world->_sweep(shape, at(pos), motion, mask, ex, true, false);
        } else {
            h = world->_sweep(shape, at(pos), motion, mask, exclude, true, false);
        }
        return h;
    }

    // Where a move that stopped at `h` ends: at the contact, then off the surface by the margin
    // (backing off along the motion would leave almost no gap when it grazes the floor).
    Vec3 stop(const Vec3& pos, const Vec3& motion, const SweepHit& h) const {
        return pos + motion * h.unsafe_fraction + h.normal * margin;
    }
};

bool CharacterBody3D::_probe(Probe& p) {
    p.world = get_world();
    if (!p.world) return false;
    for (int i = 0; i < get_shape_count(); ++i)
        if (auto s = get_shape(i); s && s->is_convex()) {
            p.shape = s->_bt_convex();
            p.local = get_shape_transform(i);
            break;
        }
    if (!p.shape) return false;
    const Basis& basis = get_global_transform().basis;
    p.basis = basis == Basis() ? basis : basis.orthonormalized();  // identity stays exactly itself
    p.mask = get_collision_mask();
    p.exclude = {this};
    p.margin = std::max(0.0f, safe_margin);
    p.world->flush();
    return true;
}

CharacterBody3D::Surface CharacterBody3D::_classify(const Vec3& n, const Vec3& up) const {
    const float limit = std::cos(std::clamp(floor_max_angle + ANGLE_SLACK, 0.0f, PI));
    const float c = glm::dot(n, up);
    if (c >= limit) return Surface::FLOOR;
    if (-c >= limit) return Surface::CEILING;
    return Surface::WALL;
}

float CharacterBody3D::get_floor_angle() const {
    const Vec3 up = safe_normalize(up_direction, Vec3(0, 1, 0));
    return std::acos(std::clamp(glm::dot(_floor_normal, up), -1.0f, 1.0f));
}

const SlideCollision* CharacterBody3D::get_slide_collision(int i) const {
    return i >= 0 && i < get_slide_collision_count() ? &_collisions[i] : nullptr;
}

const SlideCollision* CharacterBody3D::get_last_slide_collision() const {
    return _collisions.empty() ? nullptr : &_collisions.back();
}

void CharacterBody3D::_recover(const Probe& p, Vec3& pos) {
    btCollisionObject* obj = _bt_object();
    for (int iter = 0; iter < 4; ++iter) {
        obj->setWorldTransform(to_bt(Transform3D(p.basis, pos)));
        auto contacts = p.world->_contacts(obj, p.mask, p.exclude, true, false, 16, false);
        // Push out of each contact by what the pushes so far have not already covered.
        Vec3 push(0.0f);
        for (const ContactPoint& c : contacts) {
            const float d = c.depth - glm::dot(push, c.normal);
            if (d > 1e-5f) push += c.normal * d;
        }
        if (length_sq(push) < 1e-12f) break;
        pos += push;
    }
}

bool CharacterBody3D::_snap(const Probe& p, Vec3& pos, const Vec3& up) {
    const float reach = floor_snap_length;
    if (!(reach > 0.0f)) return false;
    Vec3 cur = pos;
    Vec3 motion = -up * reach;
    for (int i = 0; i < 4; ++i) {
        SweepHit h = p.sweep(cur, motion);
        if (!h) return false;
        cur = p.stop(cur, motion, h);
        if (_classify(h.normal, up) == Surface::FLOOR) {
            if (glm::dot(pos - cur, up) > reach + 1e-4f) return false;
            pos = cur;
            _on_floor = true;
            _floor_normal = h.normal;
            _floor_collider.reset(h.collider);
            return true;
        }
        // An edge or a steep face: slide off it and keep looking below, within the reach.
        const float left = reach - glm::dot(pos - cur, up);
        if (left <= 1e-5f) return false;
        motion = slide(-up * left, h.normal);
        if (length_sq(motion) < 1e-10f) return false;
    }
    return false;
}

void CharacterBody3D::_place(const Probe& p, const Vec3& pos) {
    set_global_position(pos);
    _sync_transform();  // undo the recovery probes' placement even when nothing moved
    p.world->_queue_sync(this);
    _seen_version = transform_version();
}

bool CharacterBody3D::apply_floor_snap() {
    Probe p;
    if (!_probe(p)) return false;
    const Vec3 up = safe_normalize(up_direction, Vec3(0, 1, 0));
    Vec3 pos = get_global_position();
    if (!_snap(p, pos, up)) return false;
    _place(p, pos);
    return true;
}

bool CharacterBody3D::move_and_slide() {
    PhysicsWorld* w = get_world();
    return move_and_slide(w ? w->get_step_delta() : 1.0 / 60.0);
}

bool CharacterBody3D::move_and_slide(double delta) {
    const float dt = static_cast<float>(delta);
    if (!is_finite(velocity)) velocity = Vec3(0.0f);
    Probe p;
    if (!_probe(p) || !(dt > 0.0f)) {
        _collisions.clear();
        _real_velocity = Vec3(0.0f);
        _position_delta = Vec3(0.0f);
        return false;
    }
    const Vec3 up = safe_normalize(up_direction, Vec3(0, 1, 0));
    const Vec3 start = get_global_position();
    Vec3 pos = start;
    const bool was_on_floor = _on_floor;
    CollisionObject3D* old_floor = _floor_collider.get();
    _collisions.clear();
    _on_floor = _on_wall = _on_ceiling = false;
    _wall_normal = Vec3(0.0f);
    _floor_collider.reset();

    // Ride the floor first: it moved under us during the last step.
    Vec3 platform(0.0f);
    if (ride_floors && was_on_floor && old_floor && old_floor->get_world() == p.world) platform = old_floor->get_velocity_at(pos);
    if (length_sq(platform) > 1e-12f) {
        const Vec3 m = platform * dt;
        SweepHit h = p.sweep(pos, m, old_floor);
        pos = h ? p.stop(pos, m, h) : pos + m;
    }

    // Overlaps come from being placed or carried, or from solid bodies that moved or came; otherwise
    // the sweeps keep us clear, and a sweep that starts in touch (below) asks for a recovery too.
    bool recovered = _seen_version != transform_version() || length_sq(platform) > 0.0f || p.world->_solids_changed();
    if (recovered) _recover(p, pos);

    Vec3 motion = velocity * dt;
    if (length_sq(motion) > MAX_MOTION * MAX_MOTION) motion *= MAX_MOTION / glm::length(motion);
    const int slides = std::max(1, max_slides);
    for (int i = 0; i < slides && length_sq(motion) > TINY * TINY; ++i) {
        SweepHit h = p.sweep(pos, motion);
        if (h && !recovered && h.unsafe_fraction <= 0.0f) {
            recovered = true;
            _recover(p, pos);
            h = p.sweep(pos, motion);
        }
        if (!h) {
            pos += motion;
            break;
        }
        const Vec3 travel = motion * h.unsafe_fraction;
        pos = p.stop(pos, motion, h);
        Vec3 rem = motion - travel;
        const Vec3 n = h.normal;
        SlideCollision c;
        c.collider.reset(h.collider);
        c.position = h.position;
        c.normal = n;
        c.collider_velocity = h.collider->get_velocity_at(h.position);
        c.travel = travel;
        c.remainder = rem;
        c.angle = std::acos(std::clamp(glm::dot(n, up), -1.0f, 1.0f));
        _collisions.push_back(c);
        switch (_classify(n, up)) {
        case Surface::FLOOR: {
            _on_floor = true;
            _floor_normal = n;
            _floor_collider.reset(h.collider);
            if (floor_stop_on_slope) {
                const float down = glm::dot(rem, up);
                if (down < 0.0f) rem -= up * down;
            }
            rem = slide(rem, n);
            const float vdown = glm::dot(velocity, up);
            if (vdown < 0.0f) velocity -= up * vdown;
            break;
        }
        case Surface::CEILING:
            _on_ceiling = true;
            rem = slide(rem, n);
            velocity = slide(velocity, n);
            break;
        case Surface::WALL:
            _on_wall = true;
            _wall_normal = n;
            rem = wall_slide(rem, n, up);
            velocity = wall_slide(velocity, n, up);
            break;
        }
        motion = rem;
    }

    if (!_on_floor && was_on_floor && glm::dot(velocity, up) <= 1e-4f) _snap(p, pos, up);

    // Leaving a moving floor keeps its motion (not a floor that was put somewhere else in one step).
    if (was_on_floor && !_on_floor && length_sq(platform) < MAX_CARRY * MAX_CARRY) velocity += platform;
    CollisionObject3D* floor = _floor_collider.get();
    _platform_velocity = (_on_floor && floor) ? floor->get_velocity_at(pos) : Vec3(0.0f);

    _place(p, pos);
    _position_delta = pos - start;
    _real_velocity = _position_delta / dt;
    return !_collisions.empty();
}

}  // namespace eng
