#include "engine/physics/physics_world.h"

#include <algorithm>
#include <unordered_map>
#include <btBulletCollisionCommon.h>
#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include "engine/physics/area3d.h"
#include "engine/physics/bt_convert.h"
#include "engine/physics/collision_object3d.h"
#include "engine/physics/grid_shape.h"
#include "engine/physics/query_grid.h"
#include "engine/scene/scene_tree.h"

namespace eng {

namespace {

struct GridCandidate {
    btScalar t;  // the sweep cannot touch the triangle before this fraction
    int index;
    btVector3 v[3];
};

}  // namespace

struct PhysicsWorld::Bullet {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btNullPairCache pairs;  // we never ask for pairs, only for queries
    btDbvtBroadphase broadphase{&pairs};
    btCollisionWorld world{&dispatcher, &broadphase, &config};
    QueryGrid query;  // rays and sweeps find their bodies here, not in the broadphase tree
    std::vector<const btCollisionObject*> grids;  // height grids a sweep met, swept after the rest
    std::vector<GridCandidate> candidates;
    // No pair cache to fill: a moved body need not look for its overlaps in the broadphase.
    Bullet() { broadphase.m_deferedcollide = true; }
};

namespace {

CollisionObject3D* owner_of(const btCollisionObject* o) {
    return o ? static_cast<CollisionObject3D*>(o->getUserPointer()) : nullptr;
}

// The filter every query shares: layer & mask, exclusions, bodies or areas.
struct Filter {
    uint32_t mask;
    const std::vector<const CollisionObject3D*>* exclude;
    bool bodies, areas;
    const btCollisionObject* self = nullptr;

    bool accepts(const btCollisionObject* o) const {
        if (o == self) return false;
        const CollisionObject3D* b = owner_of(o);
        if (!b || (b->get_collision_layer() & mask) == 0) return false;
        if (b->is_area() ? !areas : !bodies) return false;
        if (exclude)
            for (const CollisionObject3D* e : *exclude)
                if (e == b) return false;
        return true;
    }
};

struct RayCallback : btCollisionWorld::RayResultCallback {
    Filter filter;
    btVector3 normal;
    explicit RayCallback(const Filter& f) : filter(f) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return filter.accepts(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normal_in_world) override {
        if (r.m_hitFraction > m_closestHitFraction) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        normal = normal_in_world ? r.m_hitNormalLocal
                                 : m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        return r.m_hitFraction;
    }
};

struct SweepCallback : btCollisionWorld::ConvexResultCallback {
    Filter filter;
    btVector3 dir;
    btVector3 normal, point;
    const btCollisionObject* hit = nullptr;
    std::vector<const btCollisionObject*>* grids;
    SweepCallback(const Filter& f, const btVector3& d, std::vector<const btCollisionObject*>* g)
        : filter(f), dir(d), grids(g) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (!filter.accepts(o)) return false;
        if (o->getCollisionShape()->getShapeType() != CUSTOM_CONCAVE_SHAPE_TYPE) return true;
        grids->push_back(o);
        return false;
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normal_in_world) override {
        btVector3 n = normal_in_world ? r.m_hitNormalLocal
                                      : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        // Surfaces we slide along or move away from do not stop us (starting in touch is common).
        if (n.dot(dir) > -1e-4f) return m_closestHitFraction;
        if (r.m_hitFraction > m_closestHitFraction) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        hit = r.m_hitCollisionObject;
        normal = n;
        point = r.m_hitPointLocal;
        return r.m_hitFraction;
    }
};

struct ContactCallback : btCollisionWorld::ContactResultCallback {
    Filter filter;
    const btCollisionObject* self;
    std::vector<ContactPoint>* out;
    int max_results;
    bool unique;  // one contact per body
    ContactCallback(const Filter& f, const btCollisionObject* s, std::vector<ContactPoint>* o, int m, bool u)
        : filter(f), self(s), out(o), max_results(m), unique(u) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return filter.accepts(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                             const btCollisionObjectWrapper* w1, int, int) override {
        if (cp.getDistance() >= 0.0f || static_cast<int>(out->size()) >= max_results) return 0;
        const bool self_first = w0->getCollisionObject() == self;
        const btCollisionObjectWrapper* other = self_first ? w1 : w0;
        ContactPoint c;
        c.collider = owner_of(other->getCollisionObject());
        if (unique)
            for (const ContactPoint& e : *out)
                if (e.collider == c.collider) return 0;
        // The normal on B points toward A.
        c.normal = from_bt(self_first ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB);
        c.position = from_bt(self_first ? cp.getPositionWorldOnB() : cp.getPositionWorldOnA());
        c.depth = -cp.getDistance();
        out->push_back(c);
        return 0;
    }
};

// Bullet's own test of one triangle; hits reach the sweep's callback as from its mesh path.
struct GridCast : btTriangleConvexcastCallback {
    SweepCallback* out;
    const btCollisionObject* obj;
    GridCast(const btConvexShape* shape, const btTransform& a, const btTransform& b, const btCollisionObject* o,
             SweepCallback* cb)
        : btTriangleConvexcastCallback(shape, a, b, o->getWorldTransform(), o->getCollisionShape()->getMargin()),
          out(cb), obj(o) {
        m_hitFraction = cb->m_closestHitFraction;
        m_allowedPenetration = 0.0f;
    }
    btScalar reportHit(const btVector3& n, const btVector3& p, btScalar f, int part, int index) override {
        if (f > out->m_closestHitFraction) return f;
        btCollisionWorld::LocalShapeInfo info;
        info.m_shapePart = part;
        info.m_triangleIndex = index;
        btCollisionWorld::LocalConvexResult r(obj, &info, n, p, f);
        return out->addSingleResult(r, true);
    }
};

// Bullet's time of impact counts shapes within 1 mm as touching; the rest covers rounding.
constexpr btScalar TOUCH_SLACK = 0.0015f;

btVector3 closest_on_triangle(const btVector3& p, const btVector3* v) {
    const btVector3 ab = v[1] - v[0], ac = v[2] - v[0], ap = p - v[0];
    const btScalar d1 = ab.dot(ap), d2 = ac.dot(ap);
    if (d1 <= 0.0f && d2 <= 0.0f) return v[0];
    const btVector3 bp = p - v[1];
    const btScalar d3 = ab.dot(bp), d4 = ac.dot(bp);
    if (d3 >= 0.0f && d4 <= d3) return v[1];
    const btScalar vc = d1 * d4 - d3 * d2;
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) return v[0] + ab * (d1 / (d1 - d3));
    const btVector3 cp = p - v[2];
    const btScalar d5 = ab.dot(cp), d6 = ac.dot(cp);
    if (d6 >= 0.0f && d5 <= d6) return v[2];
    const btScalar vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) return v[0] + ac * (d2 / (d2 - d6));
    const btScalar va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && d4 - d3 >= 0.0f && d5 - d6 >= 0.0f)
        return v[1] + (v[2] - v[1]) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const btScalar den = 1.0f / (va + vb + vc);
    return v[0] + ab * (vb * den) + ac * (vc * den);
}

// How a shape sweeping by `motion` (without turning) stands off a triangle along unit axes.
struct Approach {
    const btConvexShape* shape;
    btVector3 from, motion;
    btMatrix3x3 basis, back;
    btScalar slack;
    // Capsules and spheres are a segment from - half to from + half, grown by the radius.
    bool round = false;
    btVector3 half{0, 0, 0};
    btScalar radius = 0.0f;

    // The first fraction at which the shape could come within slack of the triangle along u,
    // the shape on u's positive side; a value past 1 when it never does.
    btScalar along(const btVector3& u, const btVector3* v) const {
        const btScalar tri = btMax(u.dot(v[0]), btMax(u.dot(v[1]), u.dot(v[2])));
        const btScalar low = round ? u.dot(from) - btFabs(u.dot(half)) - radius
                                   : u.dot(from + basis * shape->localGetSupportingVertex(back * -u));
        const btScalar gap = low - tri;
        if (gap <= slack) return 0.0f;
        const btScalar rate = u.dot(motion);
        return rate < 0.0f ? (gap - slack) / -rate : 2.0f;
    }
};

// A sweep against a height grid: the triangles whose bounds meet the swept box, each with the
// earliest fraction at which the shape could touch it, tested nearest first until none can beat
// the best hit. The fractions come from separating axes (the face normal, and the way from the
// triangle to the shape's core), so a triangle left out could not have been hit.
void sweep_grid(const btCollisionObject* o, const btConvexShape* shape, const btTransform& a, const btTransform& b,
                SweepCallback& cb, std::vector<GridCandidate>& list) {
    const auto* grid = static_cast<const GridShape*>(o->getCollisionShape());
    const btTransform inv = o->getWorldTransform().inverse();
    const btVector3 from = inv * a.getOrigin(), to = inv * b.getOrigin();
    btVector3 box_lo, box_hi;
    shape->getAabb(btTransform(inv.getBasis() * b.getBasis()), box_lo, box_hi);
    btVector3 lo = from, hi = from;
    lo.setMin(to);
    hi.setMax(to);
    lo += box_lo;
    hi += box_hi;
    // Only a shape that keeps its rotation sweeps the hull of its two ends.
    const bool straight = a.getBasis() == b.getBasis();
    const btMatrix3x3 basis = inv.getBasis() * a.getBasis();
    Approach ap{shape, from, to - from, basis, basis.transpose(), grid->getMargin() + TOUCH_SLACK};
    if (shape->getShapeType() == CAPSULE_SHAPE_PROXYTYPE) {
        const auto* c = static_cast<const btCapsuleShape*>(shape);
        btVector3 axis(0, 0, 0);
        axis[c->getUpAxis()] = c->getHalfHeight();
        ap.round = true;
        ap.half = basis * axis;
        ap.radius = c->getRadius();
    } else if (shape->getShapeType() == SPHERE_SHAPE_PROXYTYPE) {
        ap.round = true;
        ap.radius = static_cast<const btSphereShape*>(shape)->getRadius();
    }
    // The core's ends: a capsule's segment, else its centre.
    const btVector3 core[2] = {from + ap.half, from - ap.half};
    list.clear();
    grid->for_each_in(lo, hi, [&](const GridShape::Triangle& t) {
        GridCandidate c{0.0f, t.index, {t.v[0], t.v[1], t.v[2]}};
        btVector3 n = (t.v[1] - t.v[0]).cross(t.v[2] - t.v[0]);
        if (straight && n.length2() > 1e-20f) {
            n.normalize();
            c.t = btMax(ap.along(n, t.v), ap.along(-n, t.v));
            if (c.t < 1.0f) {
                btVector3 u = core[0] - closest_on_triangle(core[0], t.v);
                const btVector3 u1 = core[1] - closest_on_triangle(core[1], t.v);
                if (u1.length2() < u.length2()) u = u1;
                if (u.length2() > 1e-12f) c.t = btMax(c.t, ap.along(u.normalized(), t.v));
            }
            if (!(c.t <= 1.0f)) return;
        }
        list.push_back(c);
    });
    std::sort(list.begin(), list.end(),
              [](const GridCandidate& x, const GridCandidate& y) { return x.t < y.t || (x.t == y.t && x.index < y.index); });
    GridCast cast(shape, a, b, o, &cb);
    for (GridCandidate& c : list) {
        if (c.t > cb.m_closestHitFraction || cb.m_closestHitFraction == 0.0f) break;
        cast.processTriangle(c.v, 0, c.index);
    }
}

constexpr float SWEEP_PIECE = 2.0f;  // long sweeps over big meshes are slow: go in pieces
constexpr int MAX_PIECES = 64;       // absurd motions get longer pieces, not endless work
constexpr float SAFE_GAP = 0.002f;   // Bullet stops a sweep within a millimetre of the contact

}  // namespace

PhysicsWorld* PhysicsWorld::of(SceneTree* tree) {
    if (!tree) return nullptr;
    return tree->service<PhysicsWorld>([tree] {
        // The tree owns the world and its step hooks alike, and emits nothing once it is going.
        std::shared_ptr<PhysicsWorld> w(new PhysicsWorld(tree));
        PhysicsWorld* raw = w.get();
        tree->physics_frame_pre.connect([raw](double dt) { raw->_step_begin(dt); });
        tree->physics_frame_post.connect([raw](double dt) { raw->_step_end(dt); });
        return w;
    }).get();
}

PhysicsWorld::PhysicsWorld(SceneTree* tree) : _tree(tree), _bt(std::make_unique<Bullet>()) {}

PhysicsWorld::~PhysicsWorld() {
    for (CollisionObject3D* b : _bodies) {
        _bt->world.removeCollisionObject(b->_bt_object());
        b->_queued = false;
        b->_in_movers = false;
        b->_world_gone();
    }
}

btCollisionWorld* PhysicsWorld::_bt_world() const { return &_bt->world; }

void PhysicsWorld::_add(CollisionObject3D* body) {
    if (body->kind() != CollisionObject3D::Kind::CHARACTER) _solid_change_step = _step_index;
    body->_world_index = _bodies.size();
    _bodies.push_back(body);
    body->_sync_transform();
    body->_xf_prev = body->_xf_last = from_bt(body->_bt_object()->getWorldTransform());
    body->_xf_dt = 0.0;
    _bt->world.addCollisionObject(body->_bt_object(), 1, -1);
    _bt->query.update(body->_bt_object());
    ++_added_since_optimize;
    if (auto* a = dynamic_cast<Area3D*>(body)) _areas.push_back(a);
}

void PhysicsWorld::_remove(CollisionObject3D* body, bool notify_areas) {
    size_t i = body->_world_index;
    if (i >= _bodies.size() || _bodies[i] != body) return;
    _bodies[i] = _bodies.back();
    _bodies[i]->_world_index = i;
    _bodies.pop_back();
    _bt->query.remove(body->_bt_object());
    _bt->world.removeCollisionObject(body->_bt_object());
    if (body->_queued) {
        std::erase(_dirty, body);
        body->_queued = false;
    }
    if (body->_in_movers) {
        std::erase(_movers, body);
        body->_in_movers = false;
    }
    if (auto* a = dynamic_cast<Area3D*>(body)) {
        std::erase(_areas, a);
        a->_clear();
    }
    auto areas = _areas;  // exit handlers may change the list
    for (Area3D* a : areas)
        if (std::find(_areas.begin(), _areas.end(), a) != _areas.end()) a->_body_removed(body, notify_areas);
}

void PhysicsWorld::_queue_sync(CollisionObject3D* body) {
    if (body->_queued) return;
    body->_queued = true;
    _dirty.push_back(body);
}

void PhysicsWorld::_rebind(CollisionObject3D* body) {
    if (body->kind() != CollisionObject3D::Kind::CHARACTER) _solid_change_step = _step_index;
    _queue_sync(body);
}

void PhysicsWorld::flush() {
    if (_dirty.empty()) return;
    for (CollisionObject3D* b : _dirty) {
        b->_queued = false;
        if (b->kind() != CollisionObject3D::Kind::CHARACTER) _solid_change_step = _step_index;
        b->_sync_transform();
        _bt->world.updateSingleAabb(b->_bt_object());
        _bt->query.update(b->_bt_object());
        if (!_in_step) {
            // Placed between steps (set-up, teleports): that is no motion to ride along with.
            b->_xf_prev = b->_xf_last = from_bt(b->_bt_object()->getWorldTransform());
            b->_xf_dt = 0.0;
            continue;
        }
        if (!b->_in_movers) {
            b->_in_movers = true;
            _movers.push_back(b);
        }
    }
    _dirty.clear();
}

void PhysicsWorld::_step_begin(double delta) {
    _delta = delta;
    ++_step_index;
    // Rebuild the broadphase tree after bulk loading (a new island): queries walk it all the time.
    // Bodies placed after they entered the tree are synced first, or the tree is built around the origin.
    flush();
    if (_added_since_optimize > 256) {
        _bt->broadphase.optimize();
        _added_since_optimize = 0;
    }
    _in_step = true;
}

void PhysicsWorld::_step_end(double delta) {
    flush();
    _in_step = false;
    // Each body's transform at this step end against the last one: the velocity of moving floors.
    size_t keep = 0;
    for (size_t i = 0; i < _movers.size(); ++i) {
        CollisionObject3D* b = _movers[i];
        b->_xf_prev = b->_xf_last;
        b->_xf_last = from_bt(b->_bt_object()->getWorldTransform());
        b->_xf_dt = delta;
        if (b->_xf_prev == b->_xf_last || delta <= 0.0)
            b->_in_movers = false;
        else
            _movers[keep++] = b;
    }
    _movers.resize(keep);
    _update_areas();
}

void PhysicsWorld::_update_areas() {
    if (_areas.empty()) return;
    std::vector<Handle<Area3D>> areas;
    for (Area3D* a : _areas) areas.emplace_back(a);
    for (auto& h : areas)
        if (Area3D* a = h.get(); a && a->get_world() == this) a->_update();
}

RayHit PhysicsWorld::intersect_ray(const RayQuery& q) {
    RayHit out;
    if (!is_finite(q.from) || !is_finite(q.to) || q.from == q.to) return out;
    flush();
    RayCallback cb(Filter{q.mask, &q.exclude, q.collide_with_bodies, q.collide_with_areas});
    const btVector3 a = to_bt(q.from), b = to_bt(q.to);
    btTransform ta, tb;
    ta.setIdentity();
    tb.setIdentity();
    ta.setOrigin(a);
    tb.setOrigin(b);
    const btVector3 none(0, 0, 0);
    _bt->query.visit(a, b, none, none, [&](btCollisionObject* o) {
        // As Bullet's own ray test: nothing more once a hit is at the start.
        if (cb.m_closestHitFraction == 0.0f || !cb.needsCollision(o->getBroadphaseHandle())) return;
        btCollisionWorld::rayTestSingle(ta, tb, o, o->getCollisionShape(), o->getWorldTransform(), cb);
    });
    if (!cb.m_collisionObject) return out;
    out.collider = owner_of(cb.m_collisionObject);
    out.fraction = cb.m_closestHitFraction;
    out.position = lerp(q.from, q.to, out.fraction);
    out.normal = safe_normalize(from_bt(cb.normal), Vec3(0, 1, 0));
    return out;
}

SweepHit PhysicsWorld::_sweep(const btConvexShape* shape, const Transform3D& from, const Vec3& motion, uint32_t mask,
                              const std::vector<const CollisionObject3D*>& exclude, bool bodies, bool areas) {
    SweepHit out;
    const float len = glm::length(motion);
    if (!shape || !(len > 1e-7f) || !is_finite(motion)) return out;
    const btTransform start = to_bt(from);
    const Vec3 dir = motion / len;
    const int pieces = std::clamp(static_cast<int>(std::ceil(len / SWEEP_PIECE)), 1, MAX_PIECES);
    for (int p = 0; p < pieces; ++p) {
        const float t0 = static_cast<float>(p) / pieces, t1 = static_cast<float>(p + 1) / pieces;
        btTransform a = start, b = start;
        a.setOrigin(to_bt(from.origin + motion * t0));
        b.setOrigin(to_bt(from.origin + motion * t1));
        _bt->grids.clear();
        SweepCallback cb(Filter{mask, &exclude, bodies, areas}, to_bt(dir), &_bt->grids);
        // The shape's box at its rotation, a little wider than Bullet's own for the broadphase.
        btVector3 grow_lo, grow_hi;
        shape->getAabb(btTransform(a.getBasis()), grow_lo, grow_hi);
        grow_lo -= btVector3(0.01f, 0.01f, 0.01f);
        grow_hi += btVector3(0.01f, 0.01f, 0.01f);
        _bt->query.visit(a.getOrigin(), b.getOrigin(), grow_lo, grow_hi, [&](btCollisionObject* o) {
            if (cb.m_closestHitFraction == 0.0f || !cb.needsCollision(o->getBroadphaseHandle())) return;
            btCollisionWorld::objectQuerySingle(shape, a, b, o, o->getCollisionShape(), o->getWorldTransform(), cb,
                                                0.0f);
        });
        for (const btCollisionObject* o : _bt->grids) {
            if (cb.m_closestHitFraction == 0.0f) break;  // Bullet stops there too
            sweep_grid(o, shape, a, b, cb, _bt->candidates);
        }
        if (!cb.hit) continue;
        const float f = t0 + (t1 - t0) * cb.m_closestHitFraction;
        out.collider = owner_of(cb.hit);
        out.unsafe_fraction = f;
        out.safe_fraction = std::max(0.0f, f * len - SAFE_GAP) / len;
        out.normal = safe_normalize(from_bt(cb.normal), -dir);
        out.position = from_bt(cb.point);
        return out;
    }
    return out;
}

SweepHit PhysicsWorld::cast_motion(const ShapeQuery& q) {
    if (!q.shape || !q.shape->is_convex()) return {};
    flush();
    return _sweep(q.shape->_bt_convex(), q.transform, q.motion, q.mask, q.exclude, q.collide_with_bodies,
                  q.collide_with_areas);
}

std::vector<ContactPoint> PhysicsWorld::_contacts(btCollisionObject* obj, uint32_t mask,
                                                  const std::vector<const CollisionObject3D*>& exclude, bool bodies,
                                                  bool areas, int max_results, bool unique) {
    std::vector<ContactPoint> out;
    if (max_results <= 0) return out;
    Filter f{mask, &exclude, bodies, areas, obj};
    ContactCallback cb(f, obj, &out, max_results, unique);
    _bt->world.contactTest(obj, cb);
    return out;
}

std::vector<ContactPoint> PhysicsWorld::_probe(const ShapeQuery& q, int max_results, bool unique) {
    if (!q.shape || !is_finite(q.transform.origin)) return {};
    flush();
    btCollisionObject probe;
    probe.setCollisionShape(q.shape->_bt());
    probe.setWorldTransform(to_bt(q.transform));
    return _contacts(&probe, q.mask, q.exclude, q.collide_with_bodies, q.collide_with_areas, max_results, unique);
}

std::vector<ContactPoint> PhysicsWorld::collide_shape(const ShapeQuery& q, int max_results) {
    return _probe(q, max_results, false);
}

std::vector<CollisionObject3D*> PhysicsWorld::intersect_shape(const ShapeQuery& q, int max_results) {
    std::vector<CollisionObject3D*> out;
    for (const ContactPoint& c : _probe(q, max_results, true)) out.push_back(c.collider);
    return out;
}

}  // namespace eng
