/*
 * Ties a scene node to the Bullet object that stands for it. The tree signals add the body to the
 * physics world and take it out; in between, a moved node is only queued, and _sync_transform()
 * copies its transform to Bullet. Shape changes all end in _rebuild_bt_shape(), which picks the
 * one shape Bullet sees. Shapes are shared, so each slot also registers this body as a user of its
 * shape.
 */
#include "engine/physics/collision_object3d.h"

#include <algorithm>
#include <btBulletCollisionCommon.h>
#include <BulletCollision/CollisionShapes/btEmptyShape.h>

#include "engine/physics/bt_convert.h"
#include "engine/physics/physics_world.h"
#include "engine/scene/scene_tree.h"

namespace eng {

namespace {

// Shared by all bodies without shapes, so that a Bullet object has a valid shape pointer from
// construction on.
btEmptyShape& empty_shape() {
    static btEmptyShape s;
    return s;
}

bool is_identity(const Transform3D& t) { return t == Transform3D(); }

// Layer numbers run 1..32; others are ignored.
void set_bit(uint32_t& bits, int n, bool on) {
    // Also keeps the shift below within 0..31; shifting a 32-bit value by 32 or more is undefined.
    if (n < 1 || n > 32) return;
    const uint32_t bit = 1u << (n - 1);
    bits = on ? (bits | bit) : (bits & ~bit);
}

bool get_bit(uint32_t bits, int n) { return n >= 1 && n <= 32 && (bits & (1u << (n - 1))) != 0; }

}  // namespace

CollisionObject3D::CollisionObject3D(Kind kind, std::string name)
    : Node3D(std::move(name)), _kind(kind), _object(std::make_unique<btCollisionObject>()) {
    // Leads from a Bullet object back to its body.
    _object->setUserPointer(this);
    _object->setCollisionShape(&empty_shape());
    int flags = _object->getCollisionFlags();
    if (kind == Kind::STATIC) flags |= btCollisionObject::CF_STATIC_OBJECT;
    if (kind == Kind::CHARACTER) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    if (kind == Kind::AREA) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    _object->setCollisionFlags(flags);
    _object->setActivationState(DISABLE_DEACTIVATION);
    // Registration through the signals, so subclasses' hooks need not call ours.
    tree_entered.connect(this, [this]() { _on_entered(); });
    tree_exiting.connect(this, [this]() { _on_exiting(); });
}

CollisionObject3D::~CollisionObject3D() {
    // Destroyed without leaving the tree first: nobody may see the half-destroyed body.
    if (_world) _world->_remove(this, false);
    // A shape can outlive this body through other owners, so it must not keep a pointer to it.
    for (Slot& s : _shapes) s.shape->_remove_user(this);
}

void CollisionObject3D::_on_entered() {
    // Without a world for this tree, _world stays null and the body takes no part in collisions.
    if (PhysicsWorld* w = PhysicsWorld::of(get_tree())) {
        _world = w;
        w->_add(this);
    }
}

void CollisionObject3D::_on_exiting() {
    if (_world) _world->_remove(this);
    _world = nullptr;
}

void CollisionObject3D::_transform_changed() {
    if (_world) _world->_queue_sync(this);
}

void CollisionObject3D::_sync_transform() { _object->setWorldTransform(to_bt(get_global_transform())); }

int CollisionObject3D::add_shape(std::shared_ptr<Shape3D> shape, const Transform3D& local) {
    if (!shape || !is_finite(local.origin)) return -1;
    // Must come before the push, which moves the pointer out and leaves shape null.
    shape->_add_user(this);
    _shapes.push_back({std::move(shape), local});
    _rebuild_bt_shape();
    return static_cast<int>(_shapes.size()) - 1;
}

bool CollisionObject3D::set_shape(int index, std::shared_ptr<Shape3D> shape) {
    if (!shape || index < 0 || index >= get_shape_count()) return false;
    _shapes[index].shape->_remove_user(this);
    shape->_add_user(this);
    // Only the shape is replaced: the slot keeps its index and local transform.
    _shapes[index].shape = std::move(shape);
    _rebuild_bt_shape();
    return true;
}

void CollisionObject3D::clear_shapes() {
    for (Slot& s : _shapes) s.shape->_remove_user(this);
    _shapes.clear();
    _rebuild_bt_shape();
}

std::shared_ptr<Shape3D> CollisionObject3D::get_shape(int index) const {
    return index >= 0 && index < get_shape_count() ? _shapes[index].shape : nullptr;
}

Transform3D CollisionObject3D::get_shape_transform(int index) const {
    return index >= 0 && index < get_shape_count() ? _shapes[index].local : Transform3D();
}

void CollisionObject3D::_shape_rebuilt() { _rebuild_bt_shape(); }

void CollisionObject3D::_rebuild_bt_shape() {
    btCollisionShape* use = &empty_shape();
    std::unique_ptr<btCompoundShape> compound;
    // A lone shape without an offset is handed to Bullet directly. An offset needs a compound even
    // for one shape, since the compound carries the child transforms.
    if (_shapes.size() == 1 && is_identity(_shapes[0].local)) {
        use = _shapes[0].shape->_bt();
    } else if (!_shapes.empty()) {
        // False leaves out the compound's own bounding tree. The compound holds plain pointers to
        // its children; the slots keep those alive.
        compound = std::make_unique<btCompoundShape>(false, static_cast<int>(_shapes.size()));
        for (Slot& s : _shapes) compound->addChildShape(to_bt(s.local), s.shape->_bt());
        use = compound.get();
    }
    // Bullet keeps the old shape pointer in the broadphase only by AABB, so swapping is safe here.
    _object->setCollisionShape(use);
    // Has to follow setCollisionShape(): this assignment destroys the old compound, which the
    // object pointed to until then.
    _compound = std::move(compound);
    if (_world) {
        _world->_rebind(this);
        _world->flush();
    }
}

void CollisionObject3D::set_collision_layer(uint32_t layer) { _layer = layer; }

void CollisionObject3D::set_collision_layer_value(int n, bool on) { set_bit(_layer, n, on); }
bool CollisionObject3D::get_collision_layer_value(int n) const { return get_bit(_layer, n); }
void CollisionObject3D::set_collision_mask_value(int n, bool on) { set_bit(_mask, n, on); }
bool CollisionObject3D::get_collision_mask_value(int n) const { return get_bit(_mask, n); }

void CollisionObject3D::set_meta(const std::string& key, Object* value) {
    // An existing key is overwritten in place, so a key appears once and keeps its position in the
    // list.
    for (auto& m : _meta)
        if (m.first == key) {
            m.second.reset(value);
            return;
        }
    _meta.emplace_back(key, Handle<Object>(value));
}

// True even when the tagged object has been freed, while get_meta() then returns null.
bool CollisionObject3D::has_meta(const std::string& key) const {
    for (auto& m : _meta)
        if (m.first == key) return true;
    return false;
}

Object* CollisionObject3D::get_meta(const std::string& key) const {
    for (auto& m : _meta)
        if (m.first == key) return m.second.get();
    return nullptr;
}

void CollisionObject3D::remove_meta(const std::string& key) {
    std::erase_if(_meta, [&](const auto& m) { return m.first == key; });
}

std::vector<std::string> CollisionObject3D::get_meta_list() const {
    std::vector<std::string> out;
    for (auto& m : _meta) out.push_back(m.first);
    return out;
}

Vec3 CollisionObject3D::get_velocity_at(const Vec3& point) const {
    if (!_in_movers || _xf_dt <= 0.0) return Vec3(0.0f);
    // The point is taken as it was at the start of the step, carried along by the body's motion,
    // rotation included. Moving from x = 0 to 0.1 in 1/60 s, the point (1, 0, 0) ends at (1.1, 0,
    // 0), which gives 0.1 * 60 = 6 units per second.
    const Vec3 local = _xf_prev.affine_inverse().xform(point);
    return (_xf_last.xform(local) - point) / static_cast<float>(_xf_dt);
}

}  // namespace eng
