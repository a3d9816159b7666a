/*
 * Wraps Bullet shapes behind factories that check their input and return null when it is unusable.
 * Convex shapes are made once, while triangle shapes go through _build_mesh, which picks an empty
 * shape, a height grid or a triangle tree and can run again on a live shape. Bullet reads vertices
 * and indices straight from this object's vectors, so shape, mesh and buffers must be replaced
 * together. Registered users are told after each rebuild.
 */
#include "engine/physics/shape3d.h"

#include <algorithm>
#include <utility>
#include <btBulletCollisionCommon.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btEmptyShape.h>

#include "engine/physics/collision_object3d.h"
#include "engine/physics/grid_shape.h"

namespace eng {

namespace {

// NaN and infinity fail here as well as zero and negative sizes.
bool positive(float v) { return std::isfinite(v) && v > 0.0f; }

// Every time-of-impact test asks both shapes for their bounding radius, which Bullet finds from
// their bounds each time; our convex shapes never change after they are made, so it is kept.
template <class Base>
class Fixed : public Base {
public:
    template <class... A>
    explicit Fixed(A&&... a) : Base(std::forward<A>(a)...) {}
    // Must run after the margin is set, because the radius depends on it. The call names Base
    // because the override would only return the stored value.
    void freeze() { _disc = Base::getAngularMotionDisc(); }
    btScalar getAngularMotionDisc() const override { return _disc; }

private:
    btScalar _disc = 0.0f;
};

// A negative margin means leave Bullet's own. Spheres and capsules pass -1 because Bullet ties
// their margin to the radius.
template <class Base, class... A>
std::unique_ptr<btCollisionShape> fixed(float margin, A&&... a) {
    auto s = std::make_unique<Fixed<Base>>(std::forward<A>(a)...);
    if (margin >= 0.0f) s->setMargin(margin);
    s->freeze();
    return s;
}

// Terrain chunks are rebuilt after every dig. Bullet's own builder finds each split with a variance pass
// and reorders whole nodes; a median split of the triangle centres on their longest axis gives a
// balanced tree in the same layout (pre-order, escape indices) much faster.
class PlainBvh : public btOptimizedBvh {
public:
    // Needs at least one triangle. With n leaves a binary tree has 2n - 1 nodes, so 3 triangles
    // take 5; the array is sized once and _split fills it by index.
    void build_from(const std::vector<float>& verts, const std::vector<int>& idx) {
        const int n = static_cast<int>(idx.size() / 3);
        _leaves.resize(n);
        // Starts inside out, so the first triangle replaces both corners.
        btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi = -lo;
        for (int t = 0; t < n; ++t) {
            Leaf& l = _leaves[t];
            l.lo = btVector3(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT);
            l.hi = -l.lo;
            for (int k = 0; k < 3; ++k) {
                const int i = idx[3 * t + k];
                const btVector3 v(verts[3 * i], verts[3 * i + 1], verts[3 * i + 2]);
                l.lo.setMin(v);
                l.hi.setMax(v);
            }
            l.centre = (l.lo + l.hi) * 0.5f;
            l.tri = t;
            lo.setMin(l.lo);
            hi.setMax(l.hi);
        }
        // Tells Bullet to walk m_contiguousNodes, the plain nodes filled below, rather than the
        // quantized array.
        m_useQuantization = false;
        m_bvhAabbMin = lo;
        m_bvhAabbMax = hi;
        m_leafNodes.clear();
        m_SubtreeHeaders.clear();
        m_subtreeHeaderCount = 0;
        m_contiguousNodes.resize(2 * n - 1);
        m_curNodeIndex = 0;
        _split(0, n);
        _leaves.clear();
        _leaves.shrink_to_fit();
    }

private:
    struct Leaf {
        btVector3 lo, hi, centre;
        int tri;
    };
    std::vector<Leaf> _leaves;

    // Builds the subtree over leaves [first, last), which must not be empty. Halving by count, not
    // by position, keeps the depth near log2(n) even when all centres coincide.
    void _split(int first, int last) {
        // Taking the slot before recursing gives the pre-order layout: the left child is always at
        // + 1, and the right child follows the whole left subtree.
        const int at = m_curNodeIndex++;
        if (last - first == 1) {
            btOptimizedBvhNode& node = m_contiguousNodes[at];
            node.m_aabbMinOrg = _leaves[first].lo;
            node.m_aabbMaxOrg = _leaves[first].hi;
            // Bullet recognises a leaf by an escape index of -1.
            node.m_escapeIndex = -1;
            node.m_subPart = 0;
            node.m_triangleIndex = _leaves[first].tri;
            return;
        }
        btVector3 clo = _leaves[first].centre, chi = clo;
        for (int i = first + 1; i < last; ++i) {
            clo.setMin(_leaves[i].centre);
            chi.setMax(_leaves[i].centre);
        }
        const int axis = (chi - clo).maxAxis();
        const int mid = first + (last - first) / 2;
        // Only the median has to be in place, so a full sort is not needed. Ties are settled by
        // triangle number, so equal centres still have a definite order.
        std::nth_element(_leaves.begin() + first, _leaves.begin() + mid, _leaves.begin() + last,
                         [axis](const Leaf& a, const Leaf& b) {
                             return a.centre[axis] < b.centre[axis] ||
                                    (a.centre[axis] == b.centre[axis] && a.tri < b.tri);
                         });
        _split(first, mid);
        const int right = m_curNodeIndex;
        _split(mid, last);
        btOptimizedBvhNode& node = m_contiguousNodes[at];
        // The children's bounds are final only after both recursive calls.
        node.m_aabbMinOrg = m_contiguousNodes[at + 1].m_aabbMinOrg;
        node.m_aabbMaxOrg = m_contiguousNodes[at + 1].m_aabbMaxOrg;
        node.m_aabbMinOrg.setMin(m_contiguousNodes[right].m_aabbMinOrg);
        node.m_aabbMaxOrg.setMax(m_contiguousNodes[right].m_aabbMaxOrg);
        // The number of nodes in this subtree, which a walk adds to skip it when the box is
        // missed. With 3 triangles the root at 0 gets 5, its left leaf is 1, and the right node at
        // 2 gets 3, covering 2, 3 and 4.
        node.m_escapeIndex = m_curNodeIndex - at;
        node.m_subPart = 0;
        node.m_triangleIndex = 0;
    }
};

}  // namespace

// The array holds bare pointers into the owning shape's _verts and _indices, so it is valid only
// while those buffers live.
struct Shape3D::Mesh {
    btTriangleIndexVertexArray array;
    std::unique_ptr<PlainBvh> bvh;  // plain trees only; the shape uses it but does not own it
};

Shape3D::Shape3D(Type t) : _type(t) {}

// Defined here because the unique_ptr to Mesh needs the complete type to delete it.
Shape3D::~Shape3D() = default;

std::shared_ptr<Shape3D> Shape3D::box(const Vec3& size) {
    if (!positive(size.x) || !positive(size.y) || !positive(size.z)) return nullptr;
    std::shared_ptr<Shape3D> s(new Shape3D(Type::BOX));
    Vec3 h = size * 0.5f;
    // The margin is at most a quarter of the thinnest half extent: a plate 0.08 thick gets 0.01, a
    // 2 unit cube the full 0.04. setMargin adjusts the core so the outer size stays as asked.
    float m = std::min({0.04f, h.x * 0.25f, h.y * 0.25f, h.z * 0.25f});
    auto* b = new btBoxShape(btVector3(h.x, h.y, h.z));
    b->setMargin(m);
    s->_shape.reset(b);
    return s;
}

std::shared_ptr<Shape3D> Shape3D::sphere(float radius) {
    if (!positive(radius)) return nullptr;
    std::shared_ptr<Shape3D> s(new Shape3D(Type::SPHERE));
    s->_shape = fixed<btSphereShape>(-1.0f, radius);
    return s;
}

// Radius 0.4 and height 1.8 leave a straight part of 1.0. A height below twice the radius clamps
// that part to 0, so the result is a sphere of the given radius, taller than requested.
std::shared_ptr<Shape3D> Shape3D::capsule(float radius, float height) {
    if (!positive(radius) || !positive(height)) return nullptr;
    std::shared_ptr<Shape3D> s(new Shape3D(Type::CAPSULE));
    // Bullet's height is the straight part only.
    s->_shape = fixed<btCapsuleShape>(-1.0f, radius, std::max(0.0f, height - 2.0f * radius));
    return s;
}

std::shared_ptr<Shape3D> Shape3D::cylinder(float radius, float height) {
    if (!positive(radius) || !positive(height)) return nullptr;
    std::shared_ptr<Shape3D> s(new Shape3D(Type::CYLINDER));
    // Bullet shrinks boxes and cylinders by their margin; keep it well inside small shapes.
    const float half = std::min(radius, height * 0.5f);
    s->_shape = fixed<btCylinderShape>(std::min(0.04f, half * 0.25f), btVector3(radius, height * 0.5f, radius));
    return s;
}

// Points that are not finite are dropped, not treated as failure; null comes back only when none
// remain.
std::shared_ptr<Shape3D> Shape3D::convex(const std::vector<Vec3>& points) {
    std::vector<Vec3> ok;
    ok.reserve(points.size());
    for (const Vec3& p : points)
        if (is_finite(p)) ok.push_back(p);
    if (ok.empty()) return nullptr;
    std::shared_ptr<Shape3D> s(new Shape3D(Type::CONVEX));
    auto* h = new btConvexHullShape();
    // Only the last point asks Bullet to recompute the bounds, which saves a pass over the hull
    // for every earlier one.
    for (size_t i = 0; i < ok.size(); ++i) h->addPoint(btVector3(ok[i].x, ok[i].y, ok[i].z), i + 1 == ok.size());
    h->setMargin(0.004f);  // hulls grow by their margin
    s->_shape.reset(h);
    return s;
}

std::shared_ptr<Shape3D> Shape3D::triangles(const std::vector<Vec3>& faces) {
    std::shared_ptr<Shape3D> s(new Shape3D(Type::TRIANGLES));
    if (!s->set_faces(faces)) return nullptr;
    return s;
}

std::shared_ptr<Shape3D> Shape3D::triangles(const std::vector<Vec3>& vertices, const std::vector<uint32_t>& indices) {
    std::shared_ptr<Shape3D> s(new Shape3D(Type::TRIANGLES));
    if (!s->set_triangles(vertices, indices)) return nullptr;
    return s;
}

// All checks come before _build_mesh, so a false return leaves the current triangles in place.
// Corners are not merged: two triangles give six vertices, indexed 0 to 5.
bool Shape3D::set_faces(const std::vector<Vec3>& faces) {
    if (_type != Type::TRIANGLES || faces.size() % 3 != 0) return false;
    std::vector<float> verts;
    verts.reserve(faces.size() * 3);
    for (const Vec3& p : faces) {
        if (!is_finite(p)) return false;
        verts.insert(verts.end(), {p.x, p.y, p.z});
    }
    std::vector<int> idx(faces.size());
    for (size_t i = 0; i < idx.size(); ++i) idx[i] = static_cast<int>(i);
    return _build_mesh(std::move(verts), std::move(idx));
}

// Every vertex must be finite, even one no index refers to, and an index past the end rejects the
// whole mesh.
bool Shape3D::set_triangles(const std::vector<Vec3>& vertices, const std::vector<uint32_t>& indices) {
    if (_type != Type::TRIANGLES || indices.size() % 3 != 0) return false;
    std::vector<float> verts;
    verts.reserve(vertices.size() * 3);
    for (const Vec3& p : vertices) {
        if (!is_finite(p)) return false;
        verts.insert(verts.end(), {p.x, p.y, p.z});
    }
    std::vector<int> idx;
    idx.reserve(indices.size());
    for (uint32_t i : indices) {
        if (i >= vertices.size()) return false;
        idx.push_back(static_cast<int>(i));
    }
    return _build_mesh(std::move(verts), std::move(idx));
}

// Assembles the new shape in locals, swaps it in, then notifies the users. The old shape, mesh and
// buffers stay in locals until return, so bodies can still hold the old Bullet pointer while they
// rebind.
bool Shape3D::_build_mesh(std::vector<float> verts, std::vector<int> idx) {
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<Mesh> mesh;
    bool grid = false;
    if (idx.empty()) {
        shape = std::make_unique<btEmptyShape>();
    } else if (auto found = GridShape::detect(verts, idx)) {
        shape = std::move(found);  // terrain: its cells are found by index, no tree to build
        grid = true;
    } else {
        mesh = std::make_unique<Mesh>();
        btIndexedMesh part;
        part.m_numTriangles = static_cast<int>(idx.size() / 3);
        part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(idx.data());
        part.m_triangleIndexStride = 3 * sizeof(int);
        part.m_numVertices = static_cast<int>(verts.size() / 3);
        part.m_vertexBase = reinterpret_cast<const unsigned char*>(verts.data());
        part.m_vertexStride = 3 * sizeof(float);
        mesh->array.addIndexedMesh(part, PHY_INTEGER);
        // Bullet would find the bounds with six passes over all triangles; one pass over the corners does.
        btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi = -lo;
        for (int i : idx) {
            const btVector3 v(verts[3 * i], verts[3 * i + 1], verts[3 * i + 2]);
            lo.setMin(v);
            hi.setMax(v);
        }
        // Has to precede the shape's constructor, which takes its local bounds from here when they
        // are set.
        mesh->array.setPremadeAabb(lo, hi);
        // Quantized trees save memory on big meshes; plain ones (ours) rebuild fast (terrain chunks).
        const bool quantized = part.m_numTriangles > 16384;
        // The last argument says whether Bullet builds the tree itself. At 16384 triangles it does
        // not and ours is attached below; at 16385 it does, quantized.
        auto* tri = new btBvhTriangleMeshShape(&mesh->array, quantized, quantized);
        shape.reset(tri);
        if (!quantized) {
            mesh->bvh = std::make_unique<PlainBvh>();
            mesh->bvh->build_from(verts, idx);
            tri->setOptimizedBvh(mesh->bvh.get());
        }
    }
    // Bodies rebind before the old Bullet shape and arrays go away.
    std::swap(_shape, shape);
    std::swap(_mesh, mesh);
    // Never read again, but the old mesh array points into these buffers, so they must outlive the
    // callbacks below.
    std::vector<float> old_verts = std::move(_verts);
    std::vector<int> old_idx = std::move(_indices);
    _verts = std::move(verts);
    _indices = std::move(idx);
    _grid = grid;
    if (_mesh) {
        // The vectors moved; their buffers did not, but point at ours to be explicit.
        auto& arr = _mesh->array.getIndexedMeshArray();
        arr[0].m_triangleIndexBase = reinterpret_cast<const unsigned char*>(_indices.data());
        arr[0].m_vertexBase = reinterpret_cast<const unsigned char*>(_verts.data());
    }
    ++_version;
    // Iterates over a copy, so a callback that adds or removes users cannot invalidate the loop.
    auto users = _users;
    for (CollisionObject3D* u : users) u->_shape_rebuilt();
    return true;
}

btConvexShape* Shape3D::_bt_convex() const {
    // The cast holds because every factory except triangles creates a Bullet convex shape.
    return is_convex() ? static_cast<btConvexShape*>(_shape.get()) : nullptr;
}

// Duplicates are kept: a body added twice is notified twice and needs two removals, since
// _remove_user drops one entry per call.
void Shape3D::_add_user(CollisionObject3D* o) { _users.push_back(o); }

void Shape3D::_remove_user(CollisionObject3D* o) {
    auto it = std::find(_users.begin(), _users.end(), o);
    if (it != _users.end()) _users.erase(it);
}

}  // namespace eng
