/*
 * Holds a local transform for each node and works out the global one only when asked. Transform
 * setters end in _mark_dirty, which flags the node and the Node3D children that follow it;
 * get_global_transform then rebuilds upward until it meets a node whose cache still holds.
 * Visibility is apart from this: a flag on each node, and one serial shared by them all.
 */
#include "engine/scene/node3d.h"

namespace eng {

std::atomic<uint64_t> Node3D::_visibility_serial{0};

Node3D* Node3D::get_parent_node3d() const {
    if (_top_level) return nullptr;
    // Only the direct parent counts, so a plain Node in between ends the transform chain.
    Node* p = get_parent();
    return p ? p->as_node3d() : nullptr;
}

void Node3D::_mark_dirty() {
    _global_dirty = true;
    // The walk does not stop at nodes already dirty, since the version must rise and
    // _transform_changed must run for each change.
    ++_xf_version;
    _transform_changed();
    for (auto& c : children())
        if (Node3D* c3 = c->as_node3d())
            if (!c3->_top_level) c3->_mark_dirty();
}

void Node3D::set_transform(const Transform3D& t) {
    _local = t;
    _mark_dirty();
}

Transform3D Node3D::get_global_transform() const {
    if (_global_dirty) {
        Node3D* p = get_parent_node3d();
        _global = p ? p->get_global_transform() * _local : _local;
        _global_dirty = false;
    }
    return _global;
}

void Node3D::set_global_transform(const Transform3D& t) {
    Node3D* p = get_parent_node3d();
    // As global = parent * local, the local one is the parent's inverse times the wanted global.
    set_transform(p ? p->get_global_transform().affine_inverse() * t : t);
}

void Node3D::set_position(const Vec3& p) {
    _local.origin = p;
    _mark_dirty();
}

void Node3D::set_global_position(const Vec3& p) {
    Transform3D g = get_global_transform();
    g.origin = p;
    set_global_transform(g);
}

Vec3 Node3D::get_rotation() const { return _local.basis.get_euler(); }

void Node3D::set_rotation(const Vec3& euler) {
    // Scale lives in the same basis, so it is read before the basis is replaced.
    Vec3 s = get_scale();
    _local.basis = Basis::from_euler(euler).scaled_local(s);
    _mark_dirty();
}

Vec3 Node3D::get_scale() const { return _local.basis.get_scale(); }

void Node3D::set_scale(const Vec3& s) {
    // The old scale is taken out first, so scales do not pile up: 2 and then 3 gives 3, not 6.
    _local.basis = _local.basis.orthonormalized().scaled_local(s);
    _mark_dirty();
}

void Node3D::set_basis(const Basis& b) {
    _local.basis = b;
    _mark_dirty();
}

void Node3D::rotate_y(float angle) {
    _local.basis = _local.basis.rotated(Vec3(0, 1, 0), angle);
    _mark_dirty();
}

void Node3D::rotate_x(float angle) {
    _local.basis = _local.basis.rotated(Vec3(1, 0, 0), angle);
    _mark_dirty();
}

void Node3D::rotate_object_local(const Vec3& axis, float angle) {
    // The new turn stands on the right, so the axis is read in the node's own space.
    _local.basis = Basis(_local.basis.m * Basis::from_axis_angle(axis, angle).m);
    _mark_dirty();
}

void Node3D::look_at(const Vec3& target, const Vec3& up) {
    Transform3D g = get_global_transform();
    set_global_transform(g.looking_at(target, up));
}

void Node3D::look_at_from_position(const Vec3& pos, const Vec3& target, const Vec3& up) {
    Transform3D g = get_global_transform();
    g.origin = pos;
    set_global_transform(g.looking_at(target, up));
}

void Node3D::set_as_top_level(bool on) {
    if (_top_level == on) return;
    // Read before the flag flips, because the flag decides whether the parent counts; setting it
    // again afterwards keeps the node in place.
    Transform3D g = get_global_transform();
    _top_level = on;
    set_global_transform(g);
}

void Node3D::set_visible(bool v) {
    if (_visible == v) return;
    _visible = v;
    _visibility_serial.fetch_add(1, std::memory_order_relaxed);
    _visibility_changed();
}

bool Node3D::is_visible_in_tree() const {
    // Plain nodes are passed over and top-level makes no difference, so a hidden Node3D hides more
    // than the transform chain reaches.
    for (const Node* n = this; n; n = n->get_parent()) {
        if (const Node3D* n3 = n->as_node3d()) {
            if (!n3->_visible) return false;
        }
    }
    return true;
}

}  // namespace eng
