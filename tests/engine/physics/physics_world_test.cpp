/*
 * Builds small scenes by hand and asks the physics world about them with rays, sweeps and
 * overlaps, checking the answers against known distances or a slow exact calculation. Bodies enter
 * a scene as nodes under a SceneTree root, and PhysicsWorld::of(&tree) gives the world that
 * answers for that tree. Queries must see a moved node or a rebuilt mesh at once, without a step,
 * while area entries are reported by tree.physics_step(). The randomised cases use fixed seeds, so
 * a failure repeats, and they count their hits so that two sides agreeing on nothing cannot pass.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/rng.h"
#include "engine/physics/area3d.h"
#include "engine/physics/character_body3d.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/ray_cast3d.h"
#include "engine/physics/static_body3d.h"
#include "engine/scene/scene_tree.h"

using namespace eng;

namespace {

// The returned pointer does not own the body: the parent does, until remove_child hands ownership
// back. The default layer 1 is the same bit as the 0b01 in the masks below.
template <class T = StaticBody3D>
T* add_body(Node* parent, std::shared_ptr<Shape3D> shape, const Vec3& at, uint32_t layer = 1) {
    auto* b = parent->add<T>();
    b->add_shape(std::move(shape));
    b->set_position(at);
    b->set_collision_layer(layer);
    return b;
}

// Two triangles split along the line x = z, both wound so that their normals point up. The first
// three vertices cover the half where x >= z, so cutting the list to three leaves a known half.
std::vector<Vec3> flat_square(float half, float y) {
    return {{-half, y, -half}, {half, y, half}, {half, y, -half}, {-half, y, -half}, {-half, y, half}, {half, y, half}};
}

// A bumpy grid of n x n cells of 1 m, two triangles each.
std::vector<Vec3> bumpy_grid(int n, float phase) {
    // Corner positions depend on i and j alone, so neighbouring cells get identical corners and
    // the surface has no cracks for a ray to slip through.
    auto at = [&](int i, int j) {
        const float x = static_cast<float>(i) - n * 0.5f, z = static_cast<float>(j) - n * 0.5f;
        return Vec3(x, 2.0f * std::sin(x * 0.7f + phase) * std::cos(z * 0.5f), z);
    };
    std::vector<Vec3> f;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            f.insert(f.end(), {at(i, j), at(i, j + 1), at(i + 1, j), at(i + 1, j), at(i, j + 1), at(i + 1, j + 1)});
    return f;
}

// Nearest fraction along from -> to over every triangle, or 2 for none.
float brute_ray(const std::vector<Vec3>& f, const Vec3& from, const Vec3& to) {
    // Solves each triangle for its barycentric u and v and for t. Since d keeps its full length, t
    // is a fraction of the segment and compares directly with RayHit::fraction. Dividing by the
    // signed det accepts a triangle from either side, so the world has to report both sides too.
    const Vec3 d = to - from;
    float best = 2.0f;
    for (size_t k = 0; k + 2 < f.size(); k += 3) {
        const Vec3 e1 = f[k + 1] - f[k], e2 = f[k + 2] - f[k], p = glm::cross(d, e2);
        const float det = glm::dot(e1, p);
        // A determinant near zero means the ray runs parallel to the triangle's plane or the
        // triangle has no area; dividing by it would give useless u, v and t.
        if (std::abs(det) < 1e-12f) continue;
        const Vec3 s = from - f[k];
        const float u = glm::dot(s, p) / det, v = glm::dot(d, glm::cross(s, e1)) / det;
        const float t = glm::dot(e2, glm::cross(s, e1)) / det;
        if (u >= 0.0f && v >= 0.0f && u + v <= 1.0f && t >= 0.0f && t <= 1.0f) best = std::min(best, t);
    }
    return best;
}

}  // namespace

// Small meshes get our own tree, big ones Bullet's: neither may lose a triangle, also after a rebuild.
TEST(PhysicsWorld, MeshTreesFindTheSameHitsAsEveryTriangle) {
    // 20 cells a side make 800 triangles and 100 make 20000, one mesh for each kind of tree.
    for (int n : {20, 100}) {
        SceneTree tree;
        auto faces = bumpy_grid(n, 0.0f);
        auto shape = Shape3D::triangles(faces);
        add_body(tree.get_root(), shape, Vec3(0));
        PhysicsWorld* w = PhysicsWorld::of(&tree);
        for (int round = 0; round < 2; ++round) {
            if (round == 1) {
                faces = bumpy_grid(n, 1.3f);
                // The shape is refilled in place after answering 400 rays, and the body is left
                // alone. An answer still based on the first surface would differ from brute_ray,
                // which gets the new faces.
                ASSERT_TRUE(shape->set_faces(faces));
            }
            Rng rng(11 + n + round);
            const float h = n * 0.5f;
            int hits = 0;
            for (int k = 0; k < 400; ++k) {
                RayQuery q;
                // Starts lie between y -1 and 5 while the surface stays within -2 and 2, so rays
                // can begin above it or below it.
                q.from = Vec3(rng.randf_range(-h, h), rng.randf_range(-1.0f, 5.0f), rng.randf_range(-h, h));
                q.to = q.from + Vec3(rng.randf_range(-8, 8), rng.randf_range(-9, 3), rng.randf_range(-8, 8));
                const float want = brute_ray(faces, q.from, q.to);
                RayHit hit = w->intersect_ray(q);
                // A miss is 2 in brute_ray, so want <= 1 is its verdict that something was hit;
                // both sides must agree before the fractions mean anything.
                ASSERT_EQ(bool(hit), want <= 1.0f) << "n " << n << " ray " << k;
                if (hit) {
                    EXPECT_NEAR(hit.fraction, want, 1e-3f) << "n " << n << " ray " << k;
                    ++hits;
                }
            }
            EXPECT_GT(hits, 100);
        }
    }
}

TEST(PhysicsWorld, RayFindsTheNearestBodyItMaySee) {
    SceneTree tree;
    Node* r = tree.get_root();
    // All four stand on the x axis, and their near faces are at half a metre before their centres:
    // 1.5, 3.5, 5.5 and, for the area, 0.5. The expected x of each row is one of these.
    auto* near1 = add_body(r, Shape3D::box(Vec3(1)), Vec3(2, 0, 0), 0b01);
    auto* mid2 = add_body(r, Shape3D::sphere(0.5f), Vec3(4, 0, 0), 0b10);
    auto* both = add_body(r, Shape3D::cylinder(0.5f, 2.0f), Vec3(6, 0, 0), 0b11);
    auto* area = add_body<Area3D>(r, Shape3D::box(Vec3(1)), Vec3(1, 0, 0), 0b11);
    PhysicsWorld* w = PhysicsWorld::of(&tree);
    // Asking twice for the same tree must give the same world, not a second one.
    ASSERT_EQ(w, PhysicsWorld::of(&tree));

    struct Row {
        const char* name;
        uint32_t mask;
        std::vector<const CollisionObject3D*> exclude;
        bool areas;
        CollisionObject3D* expect;
        float x;
    };
    const Row rows[] = {
        {"layer 1", 0b01, {}, false, near1, 1.5f},
        {"layer 2", 0b10, {}, false, mid2, 3.5f},
        {"both layers", 0b11, {}, false, near1, 1.5f},
        {"nearest excluded", 0b11, {near1}, false, mid2, 3.5f},
        {"two excluded", 0b01, {near1, mid2}, false, both, 5.5f},
        {"other layer only", 0b100, {}, false, nullptr, 0.0f},
        {"areas when asked", 0b01, {}, true, area, 0.5f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        RayQuery q;
        q.from = Vec3(0, 0, 0);
        q.to = Vec3(10, 0, 0);
        q.mask = row.mask;
        q.exclude = row.exclude;
        q.collide_with_areas = row.areas;
        RayHit h = w->intersect_ray(q);
        EXPECT_EQ(h.collider, row.expect);
        if (row.expect) {
            EXPECT_NEAR(h.position.x, row.x, 1e-3f);
            EXPECT_NEAR(h.normal.x, -1.0f, 1e-3f);
            // The ray is 10 m long, so a face at x 3.5 is met at fraction 0.35.
            EXPECT_NEAR(h.fraction, row.x / 10.0f, 1e-4f);
        }
    }
    // A body moved by its node is hit where it is now, in the same frame.
    near1->set_position(Vec3(2, 5, 0));
    // The moved box now spans y 4.5 to 5.5, clear above the ray. No step runs in between, and the
    // mask is left at its default, which has to include layer 0b10 for the sphere to be found.
    RayQuery q;
    q.to = Vec3(10, 0, 0);
    EXPECT_EQ(w->intersect_ray(q).collider, mid2);
}

TEST(PhysicsWorld, RebuiltTriangleMeshChangesWhatRaysHit) {
    SceneTree tree;
    auto ground = Shape3D::triangles(flat_square(10, 0));
    ASSERT_TRUE(ground);
    auto* body = add_body(tree.get_root(), ground, Vec3(0));
    auto* other = add_body(tree.get_root(), ground, Vec3(50, 0, 0));  // shares the shape
    PhysicsWorld* w = PhysicsWorld::of(&tree);
    // Looks straight down at z 1. That keeps the rays at x 0, 5 and -5 off the diagonal x = z,
    // where two triangles meet.
    auto down = [&](float x) {
        RayQuery q;
        q.from = Vec3(x, 10, 1);
        q.to = Vec3(x, -10, 1);
        return w->intersect_ray(q);
    };
    EXPECT_NEAR(down(0).position.y, 0.0f, 1e-4f);
    EXPECT_EQ(down(0).collider, body);

    ASSERT_TRUE(ground->set_faces(flat_square(10, 2.5f)));  // the ground rises
    EXPECT_NEAR(down(0).position.y, 2.5f, 1e-4f);
    // The second body was never touched, yet it must rise too, because both hold the same shape.
    EXPECT_NEAR(down(50).position.y, 2.5f, 1e-4f);
    EXPECT_EQ(down(50).collider, other);

    // A hole: only half the square is left.
    std::vector<Vec3> half = flat_square(10, 2.5f);
    // Keeps the triangle where x >= z. At z 1 the ray at x 5 still lands on it, and the one at x
    // -5 falls through.
    half.resize(3);
    ASSERT_TRUE(ground->set_faces(half));
    EXPECT_TRUE(down(5));
    EXPECT_FALSE(down(-5));

    // Bad data leaves the mesh as it was.
    EXPECT_FALSE(ground->set_faces({Vec3(0), Vec3(1)}));
    EXPECT_FALSE(ground->set_triangles({Vec3(0), Vec3(1), Vec3(2)}, {0, 1, 7}));
    EXPECT_FALSE(ground->set_faces({Vec3(0), Vec3(NAN), Vec3(1)}));
    EXPECT_TRUE(down(5));
    // An empty list is valid, unlike the bad ones above: it clears the mesh and leaves nothing to
    // hit.
    ASSERT_TRUE(ground->set_faces({}));
    EXPECT_FALSE(down(5));
    EXPECT_EQ(ground->triangle_count(), 0);

    // The body can also swap in a new shape.
    ASSERT_TRUE(body->set_shape(0, Shape3D::triangles(flat_square(10, -1))));
    EXPECT_NEAR(down(0).position.y, -1.0f, 1e-4f);
}

TEST(PhysicsWorld, SweepsAndOverlaps) {
    SceneTree tree;
    Node* r = tree.get_root();
    auto* wall = add_body(r, Shape3D::box(Vec3(1, 4, 4)), Vec3(5, 0, 0), 0b01);
    auto* rock = add_body(r, Shape3D::sphere(1.0f), Vec3(0, 0, 3), 0b10);
    auto* area = add_body<Area3D>(r, Shape3D::sphere(1.0f), Vec3(0, 0, -3), 0b01);
    PhysicsWorld* w = PhysicsWorld::of(&tree);

    ShapeQuery q;
    q.shape = Shape3D::sphere(0.5f);
    q.motion = Vec3(10, 0, 0);
    SweepHit s = w->cast_motion(q);
    ASSERT_TRUE(s);
    EXPECT_EQ(s.collider, wall);
    // The fraction times the 10 m of motion gives metres. The sphere's centre stops its radius of
    // 0.5 short of the face, so at 4.0.
    EXPECT_NEAR(s.unsafe_fraction * 10.0f, 4.0f, 0.01f);  // the wall face is at x 4.5
    // The safe fraction must stay strictly short of contact, but by no more than about 2 cm.
    EXPECT_LT(s.safe_fraction, s.unsafe_fraction);
    EXPECT_GT(s.safe_fraction * 10.0f, 3.98f);
    EXPECT_NEAR(s.normal.x, -1.0f, 1e-2f);
    q.exclude = {wall};
    EXPECT_FALSE(w->cast_motion(q));
    q.shape = Shape3D::triangles(flat_square(1, 0));
    EXPECT_FALSE(w->cast_motion(q));  // not convex

    ShapeQuery o;
    // The box reaches from z -4 to 4, into both the rock and the area, while the wall begins at x
    // 4.5, out of its reach. Areas count only when asked for, so the first answer is the rock
    // alone.
    o.shape = Shape3D::box(Vec3(1, 1, 8));
    auto found = w->intersect_shape(o);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], rock);
    o.collide_with_areas = true;
    EXPECT_EQ(w->intersect_shape(o).size(), 2u);
    // Drops the rock, which is on layer 0b10, and leaves the area.
    o.mask = 0b01;
    found = w->intersect_shape(o);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], area);
    auto contacts = w->collide_shape(o);
    ASSERT_FALSE(contacts.empty());
    EXPECT_GT(contacts[0].depth, 0.0f);
}

TEST(PhysicsWorld, AreaReportsEachEntryAndExitOnce) {
    SceneTree tree;
    Node* r = tree.get_root();
    auto* zone = add_body<Area3D>(r, Shape3D::sphere(2.0f), Vec3(0));
    zone->set_collision_mask(0b01);
    auto* walker = add_body<CharacterBody3D>(r, Shape3D::sphere(0.3f), Vec3(-5, 0, 0));
    auto* ghost = add_body(r, Shape3D::sphere(0.3f), Vec3(0), 0b10);  // other layer: never seen
    int entered = 0, exited = 0;
    CollisionObject3D* last = nullptr;
    // The callbacks write to locals by reference, so these must outlive the connections' last use.
    zone->body_entered.connect([&](CollisionObject3D* b) { ++entered, last = b; });
    zone->body_exited.connect([&](CollisionObject3D* b) { ++exited, last = b; });

    // Moves 0.1 m a step from x -5 to 5. The spheres overlap while the centres are less than 2.3 m
    // apart, so many steps in a row see the walker inside, yet only the first may signal an entry.
    // At i 50 it stands at the centre.
    for (int i = 0; i <= 100; ++i) {  // walk straight through
        walker->set_position(Vec3(-5 + 0.1f * i, 0, 0));
        tree.physics_step();
        if (i == 50) {
            EXPECT_TRUE(zone->overlaps_body(walker));
            EXPECT_FALSE(zone->overlaps_body(ghost));
        }
    }
    EXPECT_EQ(entered, 1);
    EXPECT_EQ(exited, 1);
    EXPECT_EQ(last, walker);

    // Leaving the tree while inside reports the exit once.
    walker->set_position(Vec3(0));
    tree.physics_step();
    EXPECT_EQ(entered, 2);
    // Holding the returned owner keeps the walker alive. The exit is signalled during removal
    // itself, before any step, and the next step must not signal it again.
    auto owned = r->remove_child(walker);
    EXPECT_EQ(exited, 2);
    tree.physics_step();
    EXPECT_EQ(exited, 2);
    // The ghost is still at the centre of the zone, but its layer is not in the zone's mask.
    EXPECT_TRUE(zone->get_overlapping_bodies().empty());
}

TEST(PhysicsWorld, MetaTagsNameTheOwnerWeakly) {
    SceneTree tree;
    auto* body = add_body(tree.get_root(), Shape3D::box(Vec3(1)), Vec3(0));
    auto owner = std::make_unique<Node3D>("tree");
    body->set_meta("tree", owner.get());
    EXPECT_TRUE(body->has_meta("tree"));
    EXPECT_EQ(body->get_meta_as<Node3D>("tree"), owner.get());
    EXPECT_EQ(body->get_meta("rock"), nullptr);
    // Freeing the owner leaves the tag behind with a null value, so has_meta alone does not show
    // that the owner still exists; callers have to check the pointer.
    owner.reset();
    EXPECT_TRUE(body->has_meta("tree"));
    EXPECT_EQ(body->get_meta("tree"), nullptr);
    body->remove_meta("tree");
    EXPECT_FALSE(body->has_meta("tree"));
}

TEST(PhysicsWorld, RejectsBadShapesAndQueries) {
    EXPECT_FALSE(Shape3D::box(Vec3(1, 0, 1)));
    EXPECT_FALSE(Shape3D::sphere(NAN));
    EXPECT_FALSE(Shape3D::capsule(-1, 2));
    EXPECT_FALSE(Shape3D::convex({}));
    EXPECT_FALSE(Shape3D::triangles({Vec3(0)}));
    SceneTree tree;
    PhysicsWorld* w = PhysicsWorld::of(&tree);
    // Gives the world something to find, so that empty answers below come from the queries being
    // refused.
    add_body(tree.get_root(), Shape3D::box(Vec3(1)), Vec3(0));
    RayQuery q;
    q.from = Vec3(NAN);
    EXPECT_FALSE(w->intersect_ray(q));
    ShapeQuery s;
    // A query without a shape is answered with no hit, not a crash.
    EXPECT_FALSE(w->cast_motion(s));
    EXPECT_TRUE(w->intersect_shape(s).empty());
}

TEST(RayCast3D, AimRaySeesBothLayersButNeverItsOwnBody) {
    SceneTree tree;
    Node* r = tree.get_root();
    add_body(r, Shape3D::box(Vec3(20, 1, 20)), Vec3(0, -0.5f, 0));
    auto* player = add_body<CharacterBody3D>(r, Shape3D::capsule(0.35f, 1.75f), Vec3(0));
    auto* bush = add_body(r, Shape3D::box(Vec3(1)), Vec3(0, 1.6f, -2.0f), 0b10);
    add_body(r, Shape3D::box(Vec3(1)), Vec3(0, 1.6f, -1.0f), 0b100);  // a layer the aim ignores
    auto* aim = player->add<RayCast3D>();
    aim->set_position(Vec3(0, 1.62f, 0));
    // The target is an offset from the ray node, so the aim runs from z 0 to -3.2 and meets the
    // bush's near face at -1.5. The box on 0b100 stands before it and would win if the mask let it
    // through.
    aim->target_position = Vec3(0, 0, -3.2f);
    aim->collision_mask = 0b11;
    tree.physics_step();
    EXPECT_EQ(aim->get_collider(), bush);
    EXPECT_NEAR(aim->get_collision_point().z, -1.5f, 1e-3f);

    // Looking down from above the head: the own capsule is skipped, the ground is hit.
    aim->set_position(Vec3(0, 2.5f, 0));
    aim->target_position = Vec3(0, -5, 0);
    // Casts at once, without waiting for the next physics step, so the changed position and target
    // are used here.
    ASSERT_TRUE(aim->force_raycast_update());
    EXPECT_NEAR(aim->get_collision_point().y, 0.0f, 1e-3f);
    aim->exclude_parent = false;
    ASSERT_TRUE(aim->force_raycast_update());
    EXPECT_EQ(aim->get_collider(), player);

    // A freed collider is not reported.
    aim->exclude_parent = true;
    aim->target_position = Vec3(0, 0, -3.2f);
    aim->set_position(Vec3(0, 1.62f, 0));
    ASSERT_TRUE(aim->force_raycast_update());
    auto gone = r->remove_child(bush);
    // Destroys the bush while the ray still remembers it. is_colliding must turn false even before
    // a new cast, and the new cast finds nothing, as the remaining box ahead is on an ignored
    // layer.
    gone.reset();
    EXPECT_FALSE(aim->is_colliding());
    EXPECT_FALSE(aim->force_raycast_update());
}

// Rays and sweeps look bodies up by the ground cells they cover: long and short queries must still
// meet every ball, big or small, also after balls moved or left.
TEST(PhysicsWorld, QueriesMeetBodiesWhereverTheyAre) {
    SceneTree tree;
    Node* r = tree.get_root();
    // A copy of each body's place and size for the exact calculation. Whoever moves or frees a
    // body must update it here too, or expected() answers for a scene that is gone.
    struct Ball {
        StaticBody3D* body;
        Vec3 at;
        float radius;
    };
    std::vector<Ball> balls;
    Rng rng(21);
    for (int k = 0; k < 400; ++k) {
        const float radius = k == 0 ? 60.0f : rng.randf_range(0.3f, 4.0f);  // the first spans many cells
        const Vec3 at = k == 0 ? Vec3(0, -70, 0)
                               : Vec3(rng.randf_range(-120, 120), rng.randf_range(-2, 12), rng.randf_range(-120, 120));
        balls.push_back({add_body(r, Shape3D::sphere(radius), at), at, radius});
    }
    PhysicsWorld* w = PhysicsWorld::of(&tree);
    // Nearest fraction at which a point moving from -> to comes within `grow` of a ball's surface;
    // -1 when a ball is met within a few millimetres either way (a graze, or starting in touch).
    // Bullet's casts against round shapes stop a few centimetres early at grazing angles.
    auto expected = [&](const Vec3& from, const Vec3& to, float grow, StaticBody3D** who) {
        const Vec3 d = to - from;
        float best = 2.0f;
        for (const Ball& b : balls) {
            const Vec3 m = from - b.at;
            // Where on the segment the point comes closest to the ball's centre, clamped to the
            // two ends. A positive gap there means the ball is never reached.
            const float s = std::clamp(-glm::dot(m, d) / glm::dot(d, d), 0.0f, 1.0f);
            const float gap = glm::length(m + d * s) - b.radius - grow;
            if (std::abs(gap) < 5e-3f || glm::length(m) - b.radius - grow < 5e-3f) return -1.0f;
            if (gap > 0.0f) continue;
            // A sphere sweeping past a ball is the same as a point moving past a ball grown by the
            // sphere's radius. The smaller root of the quadratic is the entry. A 12 m path along x
            // towards a ball of radius 1 centred 5 m ahead has a 144, bb -60 and c 24, giving t =
            // (60 - 12) / 144 = 1/3, or 4 m.
            const float rr = b.radius + grow, a = glm::dot(d, d), bb = glm::dot(m, d), c = glm::dot(m, m) - rr * rr;
            const float t = (-bb - std::sqrt(std::max(0.0f, bb * bb - a * c))) / a;
            if (t < best) {
                best = t;
                *who = b.body;
            }
        }
        return best;
    };
    auto probe = Shape3D::sphere(0.5f);
    for (int round = 0; round < 3; ++round) {
        if (round > 0)
            for (int k = 1; k < 40; ++k) {
                if (round == 2 && k % 2 == 0) {
                    // Even balls are freed in the last round. Their entries stay, shrunk to
                    // nothing and placed far out of reach, so the indices still match.
                    r->remove_child(balls[k].body).reset();  // gone
                    balls[k].at = Vec3(1e6f);
                    balls[k].radius = 0.0f;
                    continue;
                }
                // Shifts up to 30 m each way on the ground, enough to take a ball into other
                // cells; the lookup must follow the node's new position.
                balls[k].at += Vec3(rng.randf_range(-30, 30), 0, rng.randf_range(-30, 30));
                balls[k].body->set_position(balls[k].at);
            }
        int hits = 0;
        for (int k = 0; k < 500; ++k) {
            const Vec3 from(rng.randf_range(-130, 130), rng.randf_range(-1, 14), rng.randf_range(-130, 130));
            // Long, medium and short paths, so that a query may cover many ground cells or very
            // few.
            const float len = k % 3 == 0 ? 150.0f : k % 3 == 1 ? 12.0f : 2.0f;
            const Vec3 dir = safe_normalize(Vec3(rng.randf_range(-1, 1), rng.randf_range(-0.6f, 0.3f), rng.randf_range(-1, 1)),
                                            Vec3(1, 0, 0));
            const Vec3 to = from + dir * len;
            StaticBody3D* want = nullptr;
            const float f = expected(from, to, 0.0f, &want);
            if (f < 0.0f) continue;
            RayQuery q;
            q.from = from;
            q.to = to;
            const RayHit hit = w->intersect_ray(q);
            ASSERT_EQ(bool(hit), f <= 1.0f) << "round " << round << " ray " << k;
            if (hit) {
                ++hits;
                // Compared in metres, not fractions, so the tolerance is 5 cm whatever the length.
                EXPECT_NEAR(hit.fraction * len, f * len, 0.05f) << "round " << round << " ray " << k;
                if (hit.collider != want) {  // only a near tie may pick the other ball
                    // With the expected ball left out, the ray must still stop within 5 cm of the
                    // same distance; that proves the ball it reported really was that near.
                    q.exclude = {want};
                    EXPECT_NEAR(w->intersect_ray(q).fraction * len, f * len, 0.05f) << "round " << round << " ray " << k;
                }
            }
            if (len > 20.0f) continue;  // sweeps are short
            ShapeQuery s;
            s.shape = probe;
            s.transform.origin = from;
            s.motion = to - from;
            // Grown by 0.5, the radius of the probe.
            const float fs = expected(from, to, 0.5f, &want);
            if (fs < 0.0f) continue;
            const SweepHit sh = w->cast_motion(s);
            ASSERT_EQ(bool(sh), fs <= 1.0f) << "round " << round << " sweep " << k;
            if (sh) {
                EXPECT_NEAR(sh.unsafe_fraction * len, fs * len, 0.02f) << "round " << round << " sweep " << k;
            }
        }
        EXPECT_GT(hits, 40);
    }
}
