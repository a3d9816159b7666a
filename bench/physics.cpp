// Collision cost of one fixed step on an island-sized world:
// a 300 m square terrain of 80,000 triangles (one mesh, or 100 chunks as the island builds it),
// 800 tree cylinders and 300 rock spheres; 60 walking characters and 200 rays.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "engine/core/rng.h"
#include "engine/physics/character_body3d.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/static_body3d.h"
#include "engine/scene/scene_tree.h"

using namespace eng;

namespace {

// 200 cells of 1.5 m span 300 m, which is twice HALF; change one of the three and the others must
// follow. Two triangles per cell make the 80,000.
constexpr int N = 200;  // cells per side
constexpr float CELL = 1.5f, HALF = 150.0f;

// Takes grid corners from 0 to N, not metres. Neighbouring chunks compute their shared edge from
// the same indices, so their borders meet exactly. Heights stay between 0.5 and 11.5.
float height(int i, int j) {
    const float x = -HALF + CELL * i, z = -HALF + CELL * j;
    return 6.0f + 4.0f * std::sin(x * 0.05f) * std::cos(z * 0.04f) + 1.5f * std::sin(x * 0.23f + z * 0.17f);
}

Vec3 vertex(int i, int j) { return Vec3(-HALF + CELL * i, height(i, j), -HALF + CELL * j); }

// Triangles of the cells [i0, i1) × [j0, j1), split like the island's mesh.
std::vector<Vec3> cells(int i0, int i1, int j0, int j1) {
    std::vector<Vec3> f;
    for (int j = j0; j < j1; ++j)
        for (int i = i0; i < i1; ++i) {
            // The two triangles share the diagonal a-b and are listed in the same turning
            // direction, so both face the same way.
            Vec3 q = vertex(i, j), a = vertex(i + 1, j), b = vertex(i, j + 1), d = vertex(i + 1, j + 1);
            f.insert(f.end(), {q, a, b, a, d, b});
        }
    return f;
}

// Returns the highest corner of the cell, not the exact surface, so that a point placed there is
// never below the slope. x = 0 gives i = 100; the clamp keeps i + 1 within the grid at the far
// edge.
float ground(float x, float z) {
    const int i = std::clamp(static_cast<int>((x + HALF) / CELL), 0, N - 1);
    const int j = std::clamp(static_cast<int>((z + HALF) / CELL), 0, N - 1);
    return std::max({height(i, j), height(i + 1, j), height(i, j + 1), height(i + 1, j + 1)});
}

class Walker : public CharacterBody3D {
public:
    Vec3 dir{0.0f};
    void _physics_process(double delta) override {
        // Horizontal speed is set afresh each step, while gravity is added to whatever vertical
        // speed is left from the last one.
        velocity.x = dir.x * 4.6f;
        velocity.z = dir.z * 4.6f;
        velocity.y -= 16.0f * static_cast<float>(delta);
        move_and_slide();
        // Read after the move, since the flag describes that move; the new direction counts from
        // the next step. Each hit is a quarter turn: (1, 0, 0) becomes (0, 0, 1).
        if (is_on_wall()) dir = Vec3(-dir.z, 0, dir.x);  // turn away from trees
    }
};

// All positions come from one generator with a fixed seed, and ground() ignores the chunking, so
// both terrain variants get the same trees, rocks, walkers and rays. An extra draw anywhere shifts
// all that follow it.
struct Island {
    SceneTree tree;
    std::vector<RayQuery> rays;

    explicit Island(bool chunks) {
        Node* root = tree.get_root();
        if (chunks) {
            // Each of the 100 chunks covers 20 by 20 cells, that is 800 triangles.
            for (int cj = 0; cj < 10; ++cj)
                for (int ci = 0; ci < 10; ++ci)
                    root->add<StaticBody3D>()->add_shape(
                        Shape3D::triangles(cells(ci * 20, ci * 20 + 20, cj * 20, cj * 20 + 20)));
        } else {
            root->add<StaticBody3D>()->add_shape(Shape3D::triangles(cells(0, N, 0, N)));
        }
        Rng rng(7);
        auto trunk = Shape3D::cylinder(0.3f, 6.0f);
        for (int k = 0; k < 800; ++k) {
            float x = rng.randf_range(-140, 140), z = rng.randf_range(-140, 140);
            auto* t = root->add<StaticBody3D>();
            // Raising the 6 m cylinder by half its height puts the body's origin at the foot of
            // the trunk; the 0.2 below sinks it slightly into the ground.
            t->add_shape(trunk, Transform3D(Basis(), Vec3(0, 3, 0)));
            t->set_collision_layer(0b11);
            t->set_position(Vec3(x, ground(x, z) - 0.2f, z));
        }
        for (int k = 0; k < 300; ++k) {
            float x = rng.randf_range(-140, 140), z = rng.randf_range(-140, 140);
            auto* s = root->add<StaticBody3D>();
            s->add_shape(Shape3D::sphere(rng.randf_range(0.5f, 1.2f)));
            s->set_collision_layer(0b11);
            s->set_position(Vec3(x, ground(x, z), z));
        }
        auto capsule = Shape3D::capsule(0.35f, 1.75f);
        for (int k = 0; k < 60; ++k) {
            float x = rng.randf_range(-100, 100), z = rng.randf_range(-100, 100);
            auto* w = root->add<Walker>();
            // Half of 1.75, so that the walker's position is at its feet.
            w->add_shape(capsule, Transform3D(Basis(), Vec3(0, 0.875f, 0)));
            w->floor_max_angle = deg_to_rad(50.0f);
            w->floor_snap_length = 0.4f;
            float a = rng.randf_range(0, TAU);
            w->dir = Vec3(std::cos(a), 0, std::sin(a));
            w->set_position(Vec3(x, ground(x, z) + 0.05f, z));
        }
        // Half ground probes from high up, half aim rays of 3.2 m near the ground.
        for (int k = 0; k < 200; ++k) {
            float x = rng.randf_range(-140, 140), z = rng.randf_range(-140, 140);
            RayQuery q;
            // Terrain heights lie between 0.5 and 11.5, so a probe from 40 down to -20 crosses the
            // ground. An aim ray drops only 0.96 over its length and can miss everything.
            if (k % 2 == 0) {
                q.from = Vec3(x, 40, z);
                q.to = Vec3(x, -20, z);
            } else {
                float a = rng.randf_range(0, TAU);
                q.from = Vec3(x, ground(x, z) + 1.6f, z);
                q.to = q.from + Vec3(std::cos(a), -0.3f, std::sin(a)) * 3.2f;
                q.mask = 0b11;
            }
            rays.push_back(q);
        }
        // Done before timing, so the walkers' first drop from 0.05 above the ground is not
        // measured.
        for (int i = 0; i < 10; ++i) tree.physics_step();  // settle onto the ground
    }
};

void run(benchmark::State& state, bool chunks) {
    Island island(chunks);
    PhysicsWorld* world = PhysicsWorld::of(&island.tree);
    int hits = 0;
    for (auto _ : state) {
        island.tree.physics_step();  // 60 moves
        for (const RayQuery& q : island.rays) hits += world->intersect_ray(q) ? 1 : 0;
    }
    // Using the sum keeps the compiler from dropping the ray queries.
    benchmark::DoNotOptimize(hits);
    int on_floor = 0, grids = 0;
    for (auto& c : island.tree.get_root()->children()) {
        // A check on the workload: if few walkers stand on the floor, the step measured falling
        // bodies instead of walking ones.
        if (auto* w = dynamic_cast<Walker*>(c.get())) on_floor += w->is_on_floor();
        // Every static body here has exactly one shape, so index 0 is enough.
        if (auto* b = dynamic_cast<StaticBody3D*>(c.get()); b && b->get_shape(0)->is_grid()) ++grids;
    }
    state.counters["walkers_on_floor"] = on_floor;
    state.counters["terrain_grids"] = grids;  // the ground's meshes queried by cell (1 or 100)
    state.counters["hits_per_step"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}

void BM_Step60MovesAnd200Rays(benchmark::State& state) { run(state, false); }
void BM_Step60MovesAnd200RaysChunked(benchmark::State& state) { run(state, true); }

// The tree is not stepped here, so the time is that of the 200 rays alone.
void BM_Rays200(benchmark::State& state) {
    Island island(false);
    PhysicsWorld* world = PhysicsWorld::of(&island.tree);
    for (auto _ : state)
        for (const RayQuery& q : island.rays) benchmark::DoNotOptimize(world->intersect_ray(q));
}

void BM_RebuildChunk800(benchmark::State& state) {
    auto shape = Shape3D::triangles(cells(0, 20, 0, 20));
    // Built outside the loop so that only set_faces is timed; both face lists hold 800 triangles.
    auto faces = cells(20, 40, 0, 20);
    for (auto _ : state) benchmark::DoNotOptimize(shape->set_faces(faces));
}

}  // namespace

// The machine is shared: the fastest of several runs is the figure to compare.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
// Adds a "min" row over the five repetitions. `fastest` relies on being given at least one value.
#define PHYSICS_BENCH(fn) \
    BENCHMARK(fn)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ComputeStatistics("min", fastest)

PHYSICS_BENCH(BM_Step60MovesAnd200Rays);
PHYSICS_BENCH(BM_Step60MovesAnd200RaysChunked);
PHYSICS_BENCH(BM_Rays200);
PHYSICS_BENCH(BM_RebuildChunk800);
BENCHMARK_MAIN();
