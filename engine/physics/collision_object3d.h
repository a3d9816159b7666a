#pragma once
// Base of every collision body: shapes with local offsets, 32-bit layer and mask, owner tags,
// and the place in the tree's collision world. The Bullet transform follows the node.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/object.h"
#include "engine/physics/shape3d.h"
#include "engine/scene/node3d.h"

class btCollisionObject;
class btCollisionShape;
class btCompoundShape;

namespace eng {

class PhysicsWorld;

class CollisionObject3D : public Node3D {
public:
    enum class Kind { STATIC, AREA, CHARACTER };

    explicit CollisionObject3D(Kind kind, std::string name = {});
    ~CollisionObject3D() override;

    Kind kind() const { return _kind; }
    bool is_area() const { return _kind == Kind::AREA; }

    // Shapes, each with a transform relative to the body. Scale of the node is not applied.
    int add_shape(std::shared_ptr<Shape3D> shape, const Transform3D& local = {});  // index, or -1 for null
    bool set_shape(int index, std::shared_ptr<Shape3D> shape);                     // swaps one shape in place
    void clear_shapes();
    int get_shape_count() const { return static_cast<int>(_shapes.size()); }
    std::shared_ptr<Shape3D> get_shape(int index) const;
    Transform3D get_shape_transform(int index) const;

    // Layers: bit i is layer i + 1. A query or body with mask M sees bodies whose layer & M != 0.
    void set_collision_layer(uint32_t layer);
    uint32_t get_collision_layer() const { return _layer; }
    void set_collision_mask(uint32_t mask) { _mask = mask; }
    uint32_t get_collision_mask() const { return _mask; }
    void set_collision_layer_value(int layer_number, bool on);  // 1..32
    bool get_collision_layer_value(int layer_number) const;
    void set_collision_mask_value(int layer_number, bool on);
    bool get_collision_mask_value(int layer_number) const;

    // Tags naming what the body belongs to ("tree" -> the Tree3D). The value is held weakly.
    void set_meta(const std::string& key, Object* value);
    bool has_meta(const std::string& key) const;
    Object* get_meta(const std::string& key) const;  // null when missing or freed
    template <class T>
    T* get_meta_as(const std::string& key) const { return dynamic_cast<T*>(get_meta(key)); }
    void remove_meta(const std::string& key);
    std::vector<std::string> get_meta_list() const;

    // Velocity of a point fixed to this body, from its motion over the last fixed step
    // (plus the constant velocity of a static body): how a moving deck carries what stands on it.
    virtual Vec3 get_velocity_at(const Vec3& point) const;

    PhysicsWorld* get_world() const { return _world; }

    // Engine internal.
    btCollisionObject* _bt_object() const { return _object.get(); }
    void _shape_rebuilt();
    void _sync_transform();         // node -> Bullet
    void _world_gone() { _world = nullptr; }
    bool _queued = false;           // in the world's dirty list
    bool _in_movers = false;
    Transform3D _xf_prev, _xf_last;  // transforms at the end of the last two fixed steps
    double _xf_dt = 0.0;
    size_t _world_index = 0;

protected:
    void _transform_changed() override;

private:
    struct Slot {
        std::shared_ptr<Shape3D> shape;
        Transform3D local;
    };
    void _rebuild_bt_shape();
    void _on_entered();
    void _on_exiting();

    Kind _kind;
    std::unique_ptr<btCollisionObject> _object;
    std::unique_ptr<btCompoundShape> _compound;
    std::vector<Slot> _shapes;
    uint32_t _layer = 1;
    uint32_t _mask = 1;
    std::vector<std::pair<std::string, Handle<Object>>> _meta;
    PhysicsWorld* _world = nullptr;
};

}  // namespace eng
