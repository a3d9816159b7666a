#include "engine/physics/physics_world.h"

#include <algorithm>
#include <unordered_map>
#include <btBulletCollisionCommon.h>
#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>

#include "engine/physics/area3d.h"
#include "engine/physics/bt_convert.h"
#include "engine/physics/collision_object3d.h"
#include "engine/scene/scene_tree.h"

namespace eng {

struct PhysicsWorld::Bullet {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btNullPairCache pairs;  // we never ask for pairs, only for queries
    btDbvtBroadphase broadphase{&pairs};
    btCollisionWorld world{&dispatcher, &broadphase, &config};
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
    SweepCallback(const Filter& f, const btVector3& d) : filter(f), dir(d) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return filter.accepts(static_cast<const btCollisionObject*>(proxy->m_clientObject));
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
    ++_added_since_optimize;
    if (auto* a = dynamic_cast<Area3D*>(body)) _areas.push_back(a);
}

void PhysicsWorld::_remove(CollisionObject3D* body, bool notify_areas) {
    size_t i = body->_world_index;
    if (i >= _bodies.size() || _bodies[i] != body) return;
    _bodies[i] = _bodies.back();
    _bodies[i]->_world_index = i;
    _bodies.pop_back();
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
    _bt->world.rayTest(a, b, cb);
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
        SweepCallback cb(Filter{mask, &exclude, bodies, areas}, to_bt(dir));
        _bt->world.convexSweepTest(shape, a, b, cb, 0.0f);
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
