// Terrain laid out as a height grid is queried by cell instead of through a triangle tree: rays,
// sweeps and walking characters must find exactly what the tree finds, also after digs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/core/rng.h"
#include "engine/physics/character_body3d.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/static_body3d.h"
#include "engine/scene/scene_tree.h"

using namespace eng;

namespace {

constexpr int CELLS = 24;
constexpr float CELL = 1.5f;

float height(int i, int j, float dig) {
    const float x = CELL * i, z = CELL * j;
    float h = 3.0f * std::sin(x * 0.21f) * std::cos(z * 0.17f) + 0.8f * std::sin(x * 0.9f + z * 0.5f);
    if (dig > 0.0f && std::abs(i - 12) < 3 && std::abs(j - 10) < 3) h -= dig;  // a dug pit
    return h;
}

// Cells of the grid in rows, both halves of each split on one diagonal, as the island's chunks.
std::vector<Vec3> terrain(float dig, bool hole = false) {
    auto at = [&](int i, int j) { return Vec3(CELL * i - 18.0f, height(i, j, dig), CELL * j - 18.0f); };
    std::vector<Vec3> f;
    for (int j = 0; j < CELLS; ++j)
        for (int i = 0; i < CELLS; ++i) {
            if (hole && i == 5 && j == 7) continue;
            f.insert(f.end(), {at(i, j), at(i, j + 1), at(i + 1, j), at(i + 1, j), at(i, j + 1), at(i + 1, j + 1)});
        }
    return f;
}

// The same triangles and one more far below, which no grid holds: the tree's copy.
std::vector<Vec3> with_stray(std::vector<Vec3> f) {
    f.insert(f.end(), {Vec3(0, -500, 0), Vec3(1, -500, 0), Vec3(0, -500, 1)});
    return f;
}

struct World {
    SceneTree tree;
    std::shared_ptr<Shape3D> shape;
    StaticBody3D* ground = nullptr;
    PhysicsWorld* w = nullptr;
    explicit World(const std::vector<Vec3>& faces) {
        shape = Shape3D::triangles(faces);
        ground = tree.get_root()->add<StaticBody3D>();
        ground->add_shape(shape);
        ground->set_position(Vec3(3.0f, -1.0f, 2.0f));
        auto* post = tree.get_root()->add<StaticBody3D>();  // something else to meet on the way
        post->add_shape(Shape3D::cylinder(0.4f, 8.0f));
        post->set_position(Vec3(4.0f, 0.0f, 1.0f));
        w = PhysicsWorld::of(&tree);
    }
};

// Rays and sweeps of every shape, starting on, near and well above the ground, short and long.
void expect_same_queries(World& grid, World& mesh, uint64_t seed) {
    Rng rng(seed);
    const std::shared_ptr<Shape3D> shapes[] = {Shape3D::capsule(0.35f, 1.75f), Shape3D::sphere(0.5f),
                                               Shape3D::box(Vec3(0.6f, 0.4f, 0.8f))};
    int hits = 0, ties = 0;
    for (int k = 0; k < 600; ++k) {
        const float x = rng.randf_range(-16.0f, 22.0f), z = rng.randf_range(-16.0f, 22.0f);
        RayQuery down;
        down.from = Vec3(x, 20.0f, z);
        down.to = Vec3(x, -20.0f, z);
        const RayHit floor = mesh.w->intersect_ray(down);
        if (!floor) continue;

        RayQuery ray;
        ray.from = floor.position + Vec3(0.0f, rng.randf_range(0.2f, 3.0f), 0.0f);
        ray.to = ray.from + Vec3(rng.randf_range(-30, 30), rng.randf_range(-8, 2), rng.randf_range(-30, 30));
        const RayHit rg = grid.w->intersect_ray(ray), rm = mesh.w->intersect_ray(ray);
        ASSERT_EQ(bool(rg), bool(rm)) << "ray " << k;
        if (rm) {
            EXPECT_EQ(rg.collider == grid.ground, rm.collider == mesh.ground) << "ray " << k;
            EXPECT_NEAR(rg.fraction, rm.fraction, 1e-6f) << "ray " << k;
            EXPECT_NEAR(glm::distance(rg.normal, rm.normal), 0.0f, 1e-5f) << "ray " << k;
        }

        ShapeQuery q;
        q.shape = shapes[k % 3];
        const float lift[] = {0.002f, 0.02f, 0.6f, 3.0f};
        const float reach[] = {0.08f, 0.4f, 3.0f, 9.0f};
        const float tilt = k % 7 == 0 ? rng.randf_range(0.0f, 1.2f) : 0.0f;
        q.transform = Transform3D(Basis::from_euler(Vec3(tilt, rng.randf_range(0.0f, TAU), 0.0f)),
                                  floor.position + Vec3(0.0f, 1.5f + lift[k % 4], 0.0f));
        const Vec3 dir = safe_normalize(
            Vec3(rng.randf_range(-1, 1), rng.randf_range(-1.2f, 0.4f), rng.randf_range(-1, 1)), Vec3(0, -1, 0));
        q.motion = dir * reach[(k / 4) % 4];
        const SweepHit sg = grid.w->cast_motion(q), sm = mesh.w->cast_motion(q);
        ASSERT_EQ(bool(sg), bool(sm)) << "sweep " << k;
        if (!sm) continue;
        ++hits;
        EXPECT_EQ(sg.collider == grid.ground, sm.collider == mesh.ground) << "sweep " << k;
        EXPECT_NEAR(sg.unsafe_fraction, sm.unsafe_fraction, 1e-6f) << "sweep " << k;
        // Two triangles touched at the very same fraction (across a shared edge): either report
        // may win, as between Bullet's own trees. Otherwise the reports are the same.
        if (glm::distance(sg.normal, sm.normal) > 1e-5f || glm::distance(sg.position, sm.position) > 1e-4f) {
            ++ties;
            EXPECT_EQ(sg.unsafe_fraction, sm.unsafe_fraction) << "sweep " << k;
            EXPECT_LT(glm::distance(sg.position, sm.position), 0.05f) << "sweep " << k;
        }
    }
    EXPECT_GT(hits, 100);
    EXPECT_LE(ties, 3);
}

// Walks straight on and turns a quarter at walls, as the benchmark's walkers do.
class Walker : public CharacterBody3D {
public:
    Vec3 heading{0.0f};
    void _physics_process(double delta) override {
        const Vec3 v = heading * 4.6f;
        velocity = Vec3(v.x, velocity.y - 16.0f * static_cast<float>(delta), v.z);
        move_and_slide();
        if (is_on_wall()) heading = Vec3(-heading.z, 0.0f, heading.x);
    }
};

std::vector<Walker*> add_walkers(World& world) {
    std::vector<Walker*> out;
    Rng rng(5);
    for (int k = 0; k < 12; ++k) {
        auto* w = world.tree.get_root()->add<Walker>();
        w->add_shape(Shape3D::capsule(0.35f, 1.75f), Transform3D(Basis(), Vec3(0, 0.875f, 0)));
        w->floor_max_angle = deg_to_rad(50.0f);
        w->floor_snap_length = 0.4f;
        const float a = rng.randf_range(0, TAU);
        w->heading = Vec3(std::cos(a), 0, std::sin(a));
        w->set_position(Vec3(rng.randf_range(-10, 16), 6.0f, rng.randf_range(-10, 16)));
        out.push_back(w);
    }
    return out;
}

}  // namespace

TEST(HeightGrid, QueriesMatchTheTriangleTreeAlsoAfterDigs) {
    World grid(terrain(0.0f)), mesh(with_stray(terrain(0.0f)));
    ASSERT_TRUE(grid.shape->is_grid());
    ASSERT_FALSE(mesh.shape->is_grid());
    expect_same_queries(grid, mesh, 1);

    // A dig lowers the pit in both; the grid stays a grid.
    ASSERT_TRUE(grid.shape->set_faces(terrain(2.5f)));
    ASSERT_TRUE(mesh.shape->set_faces(with_stray(terrain(2.5f))));
    ASSERT_TRUE(grid.shape->is_grid());
    expect_same_queries(grid, mesh, 2);
    RayQuery pit;
    pit.from = Vec3(CELL * 12 - 18.0f + 3.0f, 20.0f, CELL * 10 - 18.0f + 2.0f);
    pit.to = pit.from - Vec3(0, 40, 0);
    EXPECT_NEAR(grid.w->intersect_ray(pit).position.y, height(12, 10, 2.5f) - 1.0f, 1e-4f);

    // A missing cell is no grid: the tree takes over and rays fall through the hole.
    ASSERT_TRUE(grid.shape->set_faces(terrain(2.5f, true)));
    EXPECT_FALSE(grid.shape->is_grid());
    RayQuery hole;
    hole.from = Vec3(CELL * 5.5f - 18.0f + 3.0f, 20.0f, CELL * 7.5f - 18.0f + 2.0f);
    hole.to = hole.from - Vec3(0, 40, 0);
    EXPECT_FALSE(grid.w->intersect_ray(hole));
}

// Indexed vertices (the island's chunks) make the same grid as a triangle soup.
TEST(HeightGrid, IndexedChunksAreGridsAndOtherMeshesAreNot) {
    std::vector<Vec3> verts;
    std::vector<uint32_t> idx;
    constexpr uint32_t V = 5;
    for (uint32_t b = 0; b < V; ++b)
        for (uint32_t c = 0; c < V; ++c) verts.emplace_back(2.0f * c, 0.1f * (b * c), 2.0f * b);
    for (uint32_t b = 0; b + 1 < V; ++b)
        for (uint32_t c = 0; c + 1 < V; ++c) {
            const uint32_t q = b * V + c;
            idx.insert(idx.end(), {q, q + V, q + 1, q + 1, q + V, q + V + 1});
        }
    EXPECT_TRUE(Shape3D::triangles(verts, idx)->is_grid());
    auto overhang = verts;
    overhang.emplace_back(2.0f, 5.0f, 2.0f);  // a second height over the point of vertex 6
    auto idx2 = idx;
    *std::find(idx2.begin(), idx2.end(), 6u) = static_cast<uint32_t>(overhang.size() - 1);
    EXPECT_FALSE(Shape3D::triangles(overhang, idx2)->is_grid());
    auto wall = verts;
    wall[6].x += 0.5f;  // a vertex off its column line
    EXPECT_FALSE(Shape3D::triangles(wall, idx)->is_grid());
}

TEST(HeightGrid, WalkersTakeTheSamePathsAsOnTheTree) {
    World grid(terrain(0.0f)), mesh(with_stray(terrain(0.0f)));
    auto wg = add_walkers(grid), wm = add_walkers(mesh);
    for (int step = 0; step < 240; ++step) {
        grid.tree.physics_step();
        mesh.tree.physics_step();
    }
    int on_floor = 0;
    for (size_t k = 0; k < wg.size(); ++k) {
        EXPECT_NEAR(glm::distance(wg[k]->get_position(), wm[k]->get_position()), 0.0f, 1e-4f) << "walker " << k;
        EXPECT_EQ(wg[k]->is_on_floor(), wm[k]->is_on_floor()) << "walker " << k;
        on_floor += wg[k]->is_on_floor();
    }
    EXPECT_GT(on_floor, 6);
}
