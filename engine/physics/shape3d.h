#pragma once
// Collision shapes, shared by bodies and queries. A triangle mesh can be rebuilt in place
// (terrain after digs): every body that uses it picks up the new triangles at once.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"

class btCollisionShape;
class btConvexShape;

namespace eng {

class CollisionObject3D;

class Shape3D {
public:
    enum class Type { BOX, SPHERE, CAPSULE, CYLINDER, CONVEX, TRIANGLES };

    // Each returns null on sizes that are not finite and positive.
    static std::shared_ptr<Shape3D> box(const Vec3& size);  // full edge lengths, centred
    static std::shared_ptr<Shape3D> sphere(float radius);
    // Height is the whole length including both caps, along local Y, centred.
    static std::shared_ptr<Shape3D> capsule(float radius, float height);
    static std::shared_ptr<Shape3D> cylinder(float radius, float height);  // along local Y, centred
    // Convex hull of the points (at least 1 finite point).
    static std::shared_ptr<Shape3D> convex(const std::vector<Vec3>& points);
    // Triangle soup: three consecutive vertices per triangle. Empty is allowed (hits nothing).
    static std::shared_ptr<Shape3D> triangles(const std::vector<Vec3>& faces);
    // Indexed triangles.
    static std::shared_ptr<Shape3D> triangles(const std::vector<Vec3>& vertices, const std::vector<uint32_t>& indices);

    ~Shape3D();
    Shape3D(const Shape3D&) = delete;
    Shape3D& operator=(const Shape3D&) = delete;

    Type type() const { return _type; }
    bool is_convex() const { return _type != Type::TRIANGLES; }
    // Replaces the triangles of a TRIANGLES shape; false (nothing changed) for other types or bad data.
    bool set_faces(const std::vector<Vec3>& faces);
    bool set_triangles(const std::vector<Vec3>& vertices, const std::vector<uint32_t>& indices);
    int triangle_count() const { return static_cast<int>(_indices.size() / 3); }
    // The triangles are two in every cell of a height grid (terrain): queries find them by cell.
    bool is_grid() const { return _grid; }
    // Bumped by every rebuild.
    uint64_t version() const { return _version; }

    // Engine internal.
    btCollisionShape* _bt() const { return _shape.get(); }
    btConvexShape* _bt_convex() const;
    void _add_user(CollisionObject3D* o);
    void _remove_user(CollisionObject3D* o);

private:
    struct Mesh;
    explicit Shape3D(Type t);
    bool _build_mesh(std::vector<float> verts, std::vector<int> idx);

    Type _type;
    std::unique_ptr<btCollisionShape> _shape;
    std::unique_ptr<Mesh> _mesh;
    std::vector<float> _verts;
    std::vector<int> _indices;
    std::vector<CollisionObject3D*> _users;
    uint64_t _version = 0;
    bool _grid = false;
};

}  // namespace eng
