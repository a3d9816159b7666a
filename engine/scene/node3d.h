#pragma once
#include <atomic>
#include <cstdint>

#include "engine/core/math.h"
#include "engine/scene/node.h"

namespace eng {

// A node with a place in 3D space. Top-level nodes ignore the parent's transform.
class Node3D : public Node {
public:
    using Node::Node;

    Node3D* as_node3d() final { return this; }
    const Node3D* as_node3d() const final { return this; }

    const Transform3D& get_transform() const { return _local; }
    void set_transform(const Transform3D& t);
    Transform3D get_global_transform() const;
    void set_global_transform(const Transform3D& t);

    Vec3 get_position() const { return _local.origin; }
    void set_position(const Vec3& p);
    Vec3 get_global_position() const { return get_global_transform().origin; }
    void set_global_position(const Vec3& p);
    // Euler YXZ; setting it keeps the scale.
    Vec3 get_rotation() const;
    void set_rotation(const Vec3& euler);
    Vec3 get_scale() const;
    void set_scale(const Vec3& s);
    const Basis& get_basis() const { return _local.basis; }
    void set_basis(const Basis& b);
    Basis get_global_basis() const { return get_global_transform().basis; }
    void rotate_y(float angle);
    void rotate_x(float angle);
    void rotate_object_local(const Vec3& axis, float angle);
    void translate(const Vec3& off) { set_position(_local.origin + off); }
    // Turns -Z toward the target (safe when the direction is parallel to up).
    void look_at(const Vec3& target, const Vec3& up = Vec3(0, 1, 0));
    void look_at_from_position(const Vec3& pos, const Vec3& target, const Vec3& up = Vec3(0, 1, 0));
    Vec3 to_local(const Vec3& global) const { return get_global_transform().xform_inv(global); }
    Vec3 to_global(const Vec3& local) const { return get_global_transform().xform(local); }

    bool is_top_level() const { return _top_level; }
    void set_as_top_level(bool on);

    bool is_visible() const { return _visible; }
    void set_visible(bool v);
    void show() { set_visible(true); }
    void hide() { set_visible(false); }
    // Visible itself and every Node3D ancestor visible.
    bool is_visible_in_tree() const;
    // Bumped whenever any Node3D is shown or hidden (what was shown in a tree is shown still while
    // this stays and no node joins or leaves it).
    static uint64_t visibility_serial() { return _visibility_serial.load(std::memory_order_relaxed); }

    // Parent Node3D in the transform chain (null for top-level nodes or no 3D parent).
    Node3D* get_parent_node3d() const;

    // Bumped whenever this node's global transform may have changed (cache and body sync).
    uint64_t transform_version() const { return _xf_version; }

protected:
    // Called when the global transform changed (self or an ancestor).
    virtual void _transform_changed() {}
    virtual void _visibility_changed() {}
    void _parent_changed() override { _mark_dirty(); }

private:
    void _mark_dirty();
    Transform3D _local;
    mutable Transform3D _global;
    mutable bool _global_dirty = true;
    uint64_t _xf_version = 0;
    bool _top_level = false;
    bool _visible = true;
    static std::atomic<uint64_t> _visibility_serial;
};

}  // namespace eng
