/*
 * Runs a generated island through its scene nodes: chunk meshes and materials, collision bodies,
 * sea planes and the coarser far grids. All tests but the repeated-generation one share a single
 * island of seed 1, so heights, sea level and detail changed in one test are seen by the next and
 * are mostly put back at its end. Edits follow one path: a test writes to the height layer, calls
 * rebuild_chunk, then reads the mesh, the physics ray or the sea triangles. Sea tests go through
 * one coverage helper that samples the inner plane on a fixed grid and compares it with the ground
 * height.
 */
#include "game/world/island3d.h"

#include <gtest/gtest.h>

#include "engine/render/primitive_mesh.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/core/rng.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/static_body3d.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/shader_material.h"
#include "engine/scene/scene_tree.h"
#include "game/core/ground_obstacle.h"

using eng::Vec3;
using game::Island3D;

namespace {

// The tree has to be declared before the constructor body uses it, and the island hangs below its
// root, so the raw pointer is only good as long as the tree lives.
struct World {
    eng::SceneTree tree;
    Island3D* island = nullptr;
    World() {
        island = tree.get_root()->add<Island3D>();
        island->generate(1);
    }
};

// Built on the first call and never deleted, so generation is paid for once and no scene or
// physics teardown runs at process exit. Callers get a mutable world and must leave heights and
// sea level as they found them.
World& world() {
    static World* w = new World();
    return *w;
}

// Returns null both when the parameter isn't set and when it holds another type: asking for a
// float where a bool is stored gives null. A caller that dereferences the result at once relies on
// the name and the exact type.
template <class T>
const T* param(const eng::ShaderMaterial& m, const char* name) {
    const eng::ShaderValue* v = m.get_shader_parameter(name);
    return v ? std::get_if<T>(v) : nullptr;
}

}  // namespace

TEST(Island3D, ChunksMeshesAndMaterials) {
    Island3D& is = *world().island;
    auto mat = is.get_terrain_material(), plain = is.get_plain_terrain_material();
    ASSERT_TRUE(mat && plain && plain != mat);
    EXPECT_EQ(mat->get_shader(), "terrain");
    EXPECT_EQ(plain->get_shader(), "terrain");
    EXPECT_EQ(mat->fixed_switches, -1);
    EXPECT_EQ(plain->fixed_switches, 0);
    int plain_chunks = 0;
    for (int cj = 0; cj < 10; ++cj)
        for (int ci = 0; ci < 10; ++ci) {
            eng::MeshInstance3D* m = is.get_chunk_mesh(ci, cj);
            ASSERT_TRUE(m && m->mesh);
            ASSERT_EQ(m->mesh->get_surface_count(), 1);
            // A chunk is 20 x 20 cells: 21 x 21 = 441 vertices, and two triangles a cell make 800.
            // The collision shape below must have the same 800.
            EXPECT_EQ(m->mesh->surface_arrays(0).vertex_count(), 441u);
            EXPECT_EQ(m->mesh->triangle_count(), 800u);
            // Chunks without swamp or dug ground share the plain copy, the others the whole one.
            const auto& a = m->mesh->surface_arrays(0);
            // uv2.x carries the swamp weight, red the dug depth and green the fill. One vertex
            // past a limit is enough to give the whole chunk the full material.
            bool swamp_or_dug = false;
            for (size_t v = 0; v < a.positions.size(); ++v)
                swamp_or_dug = swamp_or_dug || a.uv2s[v].x > 0.3f || a.colors[v].r > 0.0f || a.colors[v].g > 0.0f;
            EXPECT_EQ(m->mesh->surface_get_material(0), swamp_or_dug ? mat : plain) << ci << " " << cj;
            plain_chunks += !swamp_or_dug;
            eng::StaticBody3D* b = is.get_chunk_body(ci, cj);
            ASSERT_TRUE(b);
            EXPECT_EQ(b->get_collision_layer(), 1u);
            EXPECT_EQ(b->get_meta("terrain"), &is);
            EXPECT_EQ(b->get_shape(0)->triangle_count(), 800);
        }
    // Both kinds of chunk have to occur among the 100, or the material choice above would have
    // been tried on one side only.
    EXPECT_GT(plain_chunks, 0);
    EXPECT_LT(plain_chunks, 100);
    // Chunk indices run from 0 to 9 on each axis; past that the getter answers null instead of
    // reading beyond its table.
    EXPECT_EQ(is.get_chunk_mesh(10, 0), nullptr);
    // The far floor draws the same shader without the dig layers.
    ASSERT_TRUE(is.get_floor());
    EXPECT_FLOAT_EQ(is.get_floor()->get_position().y, -13.95f);
    auto floor = is.get_floor_material();
    ASSERT_TRUE(floor && floor != mat);
    EXPECT_EQ(*param<bool>(*floor, "dig_layers"), false);
    EXPECT_EQ(*param<bool>(*mat, "dig_layers"), true);
    EXPECT_TRUE(param<eng::TextureRef>(*mat, "noise_tex"));
    EXPECT_EQ(is.noise_tex->get_width(), 512);
}

TEST(Island3D, SecondGenerateReplacesTheNodes) {
    // Uses a tree of its own, because generating again would replace the seed and the nodes that
    // the other tests share.
    eng::SceneTree tree;
    auto* is = tree.get_root()->add<Island3D>();
    is->generate(3);
    // The expected sum is 500 + 50 + 1 + 5 = 556. The second generate must come to the same count
    // at once, so the old nodes have to leave the child list before it returns; otherwise the
    // count would grow.
    const int children = is->get_child_count();
    // A chunk's mesh, its two coarser meshes, its shadow and its body; two distant blocks a 2x2 of them.
    EXPECT_EQ(children, 100 * 5 + 25 * 2 + 1 + 5);
    is->generate(4);
    EXPECT_EQ(is->get_child_count(), children);
    EXPECT_EQ(is->world_seed, 4);
    // The ray checks that the collision was replaced along with the meshes. A body left over from
    // seed 3 would be hit first wherever it stands higher than the new ground.
    eng::RayQuery q;
    q.from = Vec3(0.0f, 60.0f, 0.0f);
    q.to = Vec3(0.0f, -60.0f, 0.0f);
    eng::RayHit hit = eng::PhysicsWorld::of(&tree)->intersect_ray(q);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit.position.y, is->height_at(Vec3(0.0f)), 2e-3f);
}

TEST(Island3D, DownwardRaysLandOnHeightAt) {
    World& w = world();
    eng::PhysicsWorld* pw = eng::PhysicsWorld::of(&w.tree);
    // The fixed seed gives the same 200 points on every run, so a failure can be repeated from the
    // printed coordinates.
    eng::Rng rng(5);
    for (int n = 0; n < 200; ++n) {
        // Stays 1 m inside the 150 m half-width, so that no ray runs along the outer rim of the
        // terrain.
        Vec3 p(rng.randf_range(-149.0f, 149.0f), 0.0f, rng.randf_range(-149.0f, 149.0f));
        eng::RayQuery q;
        q.from = Vec3(p.x, 60.0f, p.z);
        q.to = Vec3(p.x, -60.0f, p.z);
        q.mask = 1;
        eng::RayHit hit = pw->intersect_ray(q);
        ASSERT_TRUE(hit) << p.x << "," << p.z;
        // The body's "terrain" entry is how code that only has a collider finds its way back to
        // the island.
        EXPECT_EQ(hit.collider->get_meta("terrain"), w.island);
        // Physics and height_at may differ by 2 mm at most. That only holds while both split each
        // cell along the same diagonal.
        EXPECT_NEAR(hit.position.y, w.island->height_at(p), 2e-3f) << p.x << "," << p.z;
        EXPECT_GT(hit.normal.y, 0.0f);
    }
}

TEST(Island3D, RebuiltChunkFollowsTheGround) {
    World& w = world();
    Island3D& is = *w.island;
    // The vertex lies in chunk (47 / 20, 113 / 20) = (2, 5), at column 7 and row 13 inside it.
    // It's away from the chunk's border, so one rebuild is enough; a border vertex would belong to
    // two or four chunks.
    const int i = 47, j = 113, k = Island3D::idx(i, j);
    const float before = is.heights[k];
    is.heights[k] = before - 2.0f;
    is.rebuild_chunk(i / 20, j / 20);
    // Aiming exactly at the vertex lets the hit be compared with the stored height, without
    // interpolating between corners.
    const Vec3 at = Island3D::vertex_position(i, j, 0.0f);
    eng::RayQuery q;
    q.from = Vec3(at.x, 60.0f, at.z);
    q.to = Vec3(at.x, -60.0f, at.z);
    eng::RayHit hit = eng::PhysicsWorld::of(&w.tree)->intersect_ray(q);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit.position.y, before - 2.0f, 1e-3f);
    // Vertices are stored row by row, 21 to a row, so this one is at 13 * 21 + 7 = 280.
    const auto& a = is.get_chunk_mesh(i / 20, j / 20)->mesh->surface_arrays(0);
    EXPECT_NEAR(a.colors[(j % 20) * 21 + (i % 20)].r, 0.25f, 1e-6f);  // dug 2 m of 8
    // A red value above zero must move the chunk to the full material on rebuild, even if it was
    // drawn with the plain copy before.
    EXPECT_EQ(is.get_chunk_mesh(i / 20, j / 20)->mesh->surface_get_material(0), is.get_terrain_material());
    // The mesh and the body only follow the layer on a rebuild, so restoring the height alone
    // would leave the hole in the shared world.
    is.heights[k] = before;
    is.rebuild_chunk(i / 20, j / 20);
}

TEST(Island3D, SeaLevelHandOver) {
    Island3D& is = *world().island;
    auto sea = is.get_sea_material();
    ASSERT_TRUE(sea);
    EXPECT_EQ(sea->get_shader(), "water");
    ASSERT_EQ(is.get_sea_planes().size(), 5u);
    EXPECT_EQ(*param<bool>(*sea, "use_shore"), true);
    // Half of the terrain's width: 10 chunks of 30 m are 300 m across.
    EXPECT_EQ(*param<float>(*sea, "map_half"), 150.0f);
    EXPECT_TRUE(param<eng::TextureRef>(*sea, "normal_a"));
    EXPECT_TRUE(param<eng::TextureRef>(*sea, "normal_b"));
    EXPECT_TRUE(param<eng::TextureRef>(*sea, "foam_tex"));

    is.set_sea_level(0.0f);  // the sea's start: first refresh of the shore texture
    auto shore0 = *param<eng::TextureRef>(*sea, "shore_tex");
    // The planes follow each small step, but the shore texture is only made anew once the level
    // has moved more than 0.04 m from the one it was made for. "shore_off" holds that level: it
    // stays 0 at 0.03 and becomes 0.05 at the next step.
    is.set_sea_level(0.03f);  // within 0.04 m: no new texture
    EXPECT_EQ(*param<eng::TextureRef>(*sea, "shore_tex"), shore0);
    EXPECT_EQ(*param<float>(*sea, "shore_off"), 0.0f);
    is.set_sea_level(0.05f);
    EXPECT_NE(*param<eng::TextureRef>(*sea, "shore_tex"), shore0);
    EXPECT_EQ(*param<float>(*sea, "shore_off"), 0.05f);
    // Chunks draw with either of the two terrain materials, so a level handed to just one would
    // show a different waterline from chunk to chunk.
    EXPECT_EQ(*param<float>(*is.get_terrain_material(), "sea_level"), 0.05f);
    EXPECT_EQ(*param<float>(*is.get_plain_terrain_material(), "sea_level"), 0.05f);
    for (auto* p : is.get_sea_planes()) EXPECT_EQ(p->get_position().y, 0.05f);
    EXPECT_EQ(is.sea_level, 0.05f);
    // A NaN level must be dropped before it's stored. It compares false with everything, so the
    // distance checks for the texture and the cut could not be relied on afterwards.
    is.set_sea_level(NAN);
    EXPECT_EQ(is.sea_level, 0.05f);
    // Later tests take their triangle counts at level 0.
    is.set_sea_level(0.0f);
}

namespace {

// Every point of the inner sea plane over ground lower than the level plus the left-out margin (less
// the level's drift before a new cut) is covered by one of its triangles.
void expect_wet_covered(const Island3D& is, const char* what) {
    // The first plane is the inner one, around the island; it's the one that has triangles left
    // out.
    const eng::MeshInstance3D* inner = is.get_sea_planes()[0];
    // Samples lie 0.75 m apart, half a terrain cell, so they fall on vertices and on cell middles
    // alike. They reach 30 m past the map's 150 m, which makes 360 / 0.75 + 1 = 481 points on each
    // axis.
    constexpr float STEP = 0.75f, EDGE = 180.0f;
    constexpr int S = static_cast<int>(2.0f * EDGE / STEP) + 1;
    std::vector<uint8_t> hit(S * S, 0);
    const Vec3 at = inner->get_position();
    // Twice the signed area of the triangle o, p, (x, z) on the ground plane; its sign tells on
    // which side of the edge the point lies.
    auto cross = [](const Vec3& o, const Vec3& p, float x, float z) { return (p.x - o.x) * (z - o.z) - (p.z - o.z) * (x - o.x); };
    // The plane comes in tiles, a surface each.
    for (int s = 0; s < inner->mesh->get_surface_count(); ++s) {
        const eng::SurfaceArrays& a = inner->mesh->surface_arrays(s);
        for (size_t t = 0; t + 2 < a.indices.size(); t += 3) {
            // Mesh positions are local, so the node's position is added; a rotation or scale on
            // the plane would not be taken into account here.
            const Vec3 v[3] = {a.positions[a.indices[t]] + at, a.positions[a.indices[t + 1]] + at,
                               a.positions[a.indices[t + 2]] + at};
            const float x0 = std::min({v[0].x, v[1].x, v[2].x}), x1 = std::max({v[0].x, v[1].x, v[2].x});
            const float z0 = std::min({v[0].z, v[1].z, v[2].z}), z1 = std::max({v[0].z, v[1].z, v[2].z});
            // Only samples in the triangle's bounding box are tried, clipped to the grid. With z0
            // = -150 the loop starts at 30 / 0.75 = 40. Rounding down may start one sample early,
            // which the edge test below sorts out.
            for (int j = std::max(0, static_cast<int>(std::floor((z0 + EDGE) / STEP))); j < S && -EDGE + j * STEP <= z1; ++j)
                for (int i = std::max(0, static_cast<int>(std::floor((x0 + EDGE) / STEP))); i < S && -EDGE + i * STEP <= x1;
                     ++i) {
                    const float x = -EDGE + i * STEP, z = -EDGE + j * STEP;
                    const float c0 = cross(v[0], v[1], x, z), c1 = cross(v[1], v[2], x, z), c2 = cross(v[2], v[0], x, z);
                    constexpr float E = 1e-3f;
                    // Either sign is accepted, so the winding doesn't matter. The tolerance lets a
                    // sample on a shared edge count as covered instead of falling between two
                    // triangles.
                    if ((c0 >= -E && c1 >= -E && c2 >= -E) || (c0 <= E && c1 <= E && c2 <= E)) hit[j * S + i] = 1;
                }
        }
    }
    // The cut belongs to the level it was made at, and the sea may rise by SEA_RECUT before the
    // next one. Without taking that off, a sea at 0.6 on a cut made at 0.4 would ask for water
    // over ground the cut rightly left out.
    const float wet = is.sea_level + Island3D::SEA_DRY - Island3D::SEA_RECUT;
    int missing = 0, dry = 0;
    for (int j = 0; j < S; ++j)
        for (int i = 0; i < S; ++i) {
            const Vec3 p(-EDGE + i * STEP, 0.0f, -EDGE + j * STEP);
            // Outside the square height_at only repeats border values, so the water there is
            // required whatever the height says.
            const bool off = std::fabs(p.x) > Island3D::HALF || std::fabs(p.z) > Island3D::HALF;
            if (!hit[j * S + i]) ++dry;
            if (!hit[j * S + i] && (off || is.height_at(p) < wet)) ++missing;
        }
    // The two checks need each other: a plane with too much cut away fails the first, one with
    // nothing cut away fails the second. The second asks for more than 481 * 481 / 20 = 11568
    // uncovered samples.
    EXPECT_EQ(missing, 0) << what;
    EXPECT_GT(dry, S * S / 20) << what;  // the island's inland does leave triangles out
}

}  // namespace

// Lower detail levels cut the sea's triangles, never the water it covers nor its level; at every level
// the inner plane leaves out what the land always hides.
TEST(Island3D, SeaDetailKeepsCoverage) {
    Island3D& is = *world().island;
    // The extents and the triangle count taken next are the yardstick for the lower levels, so
    // they have to come from the highest one.
    ASSERT_EQ(is.get_sea_detail(), 2);
    // Bounds are moved into world space by each node's transform, so that levels can be compared
    // by the ground they cover and not by how a mesh is laid out.
    auto extents = [&] {
        std::vector<eng::AABB> out;
        for (auto* p : is.get_sea_planes()) out.push_back(p->mesh->get_aabb().transformed(p->get_transform()));
        return out;
    };
    auto triangles = [&] {
        size_t n = 0;
        for (auto* p : is.get_sea_planes()) n += p->mesh->triangle_count();
        return n;
    };
    const std::vector<eng::AABB> full = extents();
    const size_t high = triangles();
    // A gap between the planes would make the sum smaller, an overlap larger. Near 9 million a
    // float moves in steps of 1, so the tolerance is a single step.
    float area = 0.0f;
    for (const eng::AABB& b : full) area += b.size.x * b.size.z;
    EXPECT_NEAR(area, 3000.0f * 3000.0f, 1.0f);
    // The outer planes come in tiles of about 500 m (the view and the ground leave out tile by tile)
    // that keep every one of their triangles.
    for (size_t i = 1; i < is.get_sea_planes().size(); ++i) {
        const eng::MeshInstance3D* p = is.get_sea_planes()[i];
        EXPECT_GT(p->mesh->get_surface_count(), 1) << i;
        const eng::AABB b = p->mesh->get_aabb();
        // An untiled plane of the same size with 40 subdivisions serves as the reference: cutting
        // it into tiles may neither drop nor double a triangle.
        EXPECT_EQ(p->mesh->triangle_count(), eng::PrimitiveMesh::plane(eng::Vec2(b.size.x, b.size.z), 40, 40).triangle_count())
            << i;
        for (int s = 0; s < p->mesh->get_surface_count(); ++s)
            EXPECT_LE(std::max(p->mesh->surface_aabb(s).size.x, p->mesh->surface_aabb(s).size.z), 700.0f) << i << " " << s;
    }
    // 161 x 161 cells of two triangles are 51842; the inner plane has to stay below nine tenths of
    // that, 46657.
    EXPECT_LT(is.get_sea_planes()[0]->mesh->triangle_count(), 161u * 161u * 2u * 9u / 10u);
    expect_wet_covered(is, "high");
    is.set_sea_level(0.4f);
    EXPECT_EQ(is.get_sea_cut_level(), 0.4f);
    is.set_sea_level(0.6f);  // within the drift: the same cut
    EXPECT_EQ(is.get_sea_cut_level(), 0.4f);
    expect_wet_covered(is, "drift");
    // Taken at the drifted level, on the cut made at 0.4. Each lower level must then have fewer
    // triangles than the one before and at most half of those at high.
    size_t prev = triangles();
    for (int level : {1, 0}) {
        is.set_sea_detail(level);
        const size_t n = triangles();
        EXPECT_LE(n * 2, high) << level;
        EXPECT_LT(n, prev) << level;
        prev = n;
        expect_wet_covered(is, "level");
        const std::vector<eng::AABB> now = extents();
        ASSERT_EQ(now.size(), full.size());
        for (size_t i = 0; i < now.size(); ++i) {
            EXPECT_NEAR(now[i].position.x, full[i].position.x, 1e-3f) << level << " " << i;
            EXPECT_NEAR(now[i].position.z, full[i].position.z, 1e-3f) << level << " " << i;
            EXPECT_NEAR(now[i].size.x, full[i].size.x, 1e-3f) << level << " " << i;
            EXPECT_NEAR(now[i].size.z, full[i].size.z, 1e-3f) << level << " " << i;
            // Changing the detail swaps the meshes, and the new ones must keep the planes' height
            // and the sea material.
            EXPECT_EQ(is.get_sea_planes()[i]->get_position().y, 0.6f);
            EXPECT_EQ(is.get_sea_planes()[i]->mesh->surface_get_material(0), is.get_sea_material());
        }
    }
    is.set_sea_detail(7);  // out of range: clamped to high
    is.set_sea_level(2.0f);  // the flood: the water reaches farther inland
    EXPECT_EQ(is.get_sea_cut_level(), 2.0f);
    expect_wet_covered(is, "flood");
    is.set_sea_level(0.0f);
    // The same count as at the start shows that a cut depends on level, detail and ground, and not
    // on the levels passed through on the way.
    EXPECT_EQ(triangles(), high);

    // Ground under left-out water dug down to just above the sea: the hole gets its water back.
    int hi = -1, hj = -1;
    // Takes the first vertex between 2.5 and 3 m. The margin of 10 keeps the 3 x 3 patch around it
    // inside the grid.
    for (int j = 10; j < 190 && hi < 0; ++j)
        for (int i = 10; i < 190 && hi < 0; ++i)
            if (is.heights[Island3D::idx(i, j)] > 2.5f && is.heights[Island3D::idx(i, j)] < 3.0f) hi = i, hj = j;
    ASSERT_GE(hi, 0);
    const Island3D::Layer saved = is.heights;
    for (int j = hj - 1; j <= hj + 1; ++j)
        for (int i = hi - 1; i <= hi + 1; ++i) is.heights[Island3D::idx(i, j)] = 0.3f;
    const size_t before = triangles();
    // The sea level doesn't change here, so it's the rebuild of the ground that has to bring the
    // water back over the pit.
    is.rebuild_chunk(hi / Island3D::CH, hj / Island3D::CH);
    EXPECT_GT(triangles(), before);
    expect_wet_covered(is, "dug");
    // The whole layer goes back first. The sea then moves to 1 m and returns, because setting 0
    // while the cut is already at 0 would keep the cut with the pit in it.
    is.heights = saved;
    is.set_sea_level(1.0f);
    is.set_sea_level(0.0f);  // a new cut on the ground as it was
    // All chunks are rebuilt, since the patch may have touched the neighbours of the one rebuilt
    // above.
    for (int cj = 0; cj < Island3D::CHUNKS; ++cj)
        for (int ci = 0; ci < Island3D::CHUNKS; ++ci) is.rebuild_chunk(ci, cj);
    EXPECT_EQ(triangles(), high);
}

TEST(Island3D, CampZoneAndGroups) {
    World& w = world();
    Island3D& is = *w.island;
    is.add_no_dig_zone(is.spawn_point);
    EXPECT_EQ(*param<Vec3>(*is.get_terrain_material(), "camp_pos"), is.spawn_point);
    EXPECT_EQ(*param<Vec3>(*is.get_plain_terrain_material(), "camp_pos"), is.spawn_point);
    EXPECT_EQ(is.dig_material(is.spawn_point), "camp");
    // Trees are found through their group; a tree cleared for the camp no longer blocks.
    struct Tree : eng::Node3D, game::GroundObstacle {
        bool drowned = false;
        Vec3 obstacle_foot() const override { return get_global_position(); }
        bool is_drowned() const override { return drowned; }
    };
    // 14 m from the camp's centre is well outside its no-dig zone, so "camp" can't hide the answer
    // about the tree.
    const Vec3 spot = is.spawn_point + Vec3(14.0f, 0.0f, 0.0f);
    // The word for the bare ground is read before the tree stands there, so the test doesn't
    // depend on what this seed has at that spot.
    const std::string bare = is.dig_material(spot);
    auto* t = w.tree.get_root()->add<Tree>();
    t->set_position(spot + Vec3(0.5f, 0.0f, 0.0f));
    t->add_to_group("trees");
    EXPECT_EQ(is.dig_material(spot), "roots");
    t->drowned = true;
    EXPECT_EQ(is.dig_material(spot), bare);
    // The node goes away later, but it's already marked as drowned and holds no ground until then.
    t->queue_free();
    is.move_no_dig_zone(Vec3(-70.0f, 0.0f, 0.0f));
    EXPECT_EQ(*param<Vec3>(*is.get_terrain_material(), "camp_pos"), Vec3(-70.0f, 0.0f, 0.0f));
    EXPECT_EQ(*param<Vec3>(*is.get_plain_terrain_material(), "camp_pos"), Vec3(-70.0f, 0.0f, 0.0f));
}

// Below detail 2 far chunks draw a coarser grid: it must cover the same ground with the same open
// edges as the full grid (else a crack shows the sky between neighbours of different grids).
TEST(Island3D, FarTerrainMeetsItsNeighbours) {
    Island3D& is = *world().island;
    // Low keeps its switch; medium, which draws farther, takes the distant grid sooner.
    is.set_terrain_detail(0);
    EXPECT_EQ(is.distant_terrain(), Island3D::DISTANT_TERRAIN);
    is.set_terrain_detail(1);
    EXPECT_EQ(is.distant_terrain(), Island3D::MEDIUM_DISTANT_TERRAIN);
    using Edge = std::pair<std::tuple<float, float, float>, std::tuple<float, float, float>>;
    // Collects the outline of a grid: an edge inside it is used by two triangles, one on the rim
    // by a single triangle. Edges are keyed by exact positions, so a coarser grid only matches if
    // it keeps the rim vertices of the full one bit for bit.
    auto open_edges = [](const eng::SurfaceArrays& a) {
        std::map<Edge, int> uses;
        for (size_t t = 0; t + 2 < a.indices.size(); t += 3)
            for (int k = 0; k < 3; ++k) {
                const Vec3 p = a.positions[a.indices[t + k]], q = a.positions[a.indices[t + (k + 1) % 3]];
                auto key = [](const Vec3& v) { return std::make_tuple(v.x, v.y, v.z); };
                // Sorting the two ends makes an edge the same key from either side. std::minmax
                // returns references to the temporary keys, so the pair must become an Edge within
                // this expression and not be kept in an auto variable.
                ++uses[std::minmax(key(p), key(q))];
            }
        std::set<Edge> out;
        for (const auto& [e, n] : uses)
            if (n == 1) out.insert(e);
        return out;
    };
    for (int cj = 0; cj < 10; ++cj)
        for (int ci = 0; ci < 10; ++ci) {
            const eng::MeshInstance3D* near = is.get_chunk_mesh(ci, cj);
            const eng::MeshInstance3D* far = is.get_chunk_far(ci, cj);
            const eng::MeshInstance3D* distant = is.get_chunk_far(ci, cj, true);
            // Each grid's range starts where the one before ends, so at no distance is a chunk
            // drawn by none of them.
            EXPECT_EQ(near->visibility_range_end, Island3D::FAR_TERRAIN);
            EXPECT_EQ(far->visibility_range_begin, Island3D::FAR_TERRAIN);
            EXPECT_EQ(far->visibility_range_end, is.distant_terrain());
            EXPECT_EQ(distant->visibility_range_begin, is.distant_terrain());
            for (const auto& [mi, tris] : {std::pair{far, 312u}, std::pair{distant, 142u}}) {
                ASSERT_TRUE(mi && mi->mesh && mi->is_visible());
                const eng::SurfaceArrays& a = mi->mesh->surface_arrays(0);
                EXPECT_EQ(a.triangle_count(), tris);
                float area = 0.0f;
                for (size_t t = 0; t + 2 < a.indices.size(); t += 3) {
                    const Vec3 p = a.positions[a.indices[t]], q = a.positions[a.indices[t + 1]], r = a.positions[a.indices[t + 2]];
                    // The upward part of the cross product is twice the triangle's area seen from
                    // above. All of them being positive rules out folds, so the sum of 900 square
                    // metres together with the same outline means the ground is covered just once.
                    const float up = glm::cross(q - p, r - p).y;  // faces up, seen from above
                    EXPECT_GT(up, 0.0f);
                    area += 0.5f * up;
                }
                EXPECT_NEAR(area, 30.0f * 30.0f, 1e-2f);
                EXPECT_EQ(open_edges(a), open_edges(near->mesh->surface_arrays(0))) << ci << "," << cj << " " << tris;
            }
            EXPECT_EQ(is.get_chunk_body(ci, cj)->get_shape(0)->triangle_count(), 800);  // collision stays exact
            // The near and far grids' shadow comes from a coarser grid, under the ground everywhere and close to it.
            const eng::MeshInstance3D* caster = is.get_chunk_shadow(ci, cj);
            ASSERT_TRUE(caster && caster->mesh && caster->is_visible());
            EXPECT_EQ(caster->cast_shadow, eng::ShadowCasting::SHADOWS_ONLY);
            EXPECT_EQ(near->cast_shadow, eng::ShadowCasting::OFF);
            EXPECT_EQ(far->cast_shadow, eng::ShadowCasting::OFF);
            EXPECT_EQ(distant->cast_shadow, eng::ShadowCasting::ON);
            // The caster has to last until the distant grid, which casts its own shadow, takes
            // over.
            EXPECT_GE(caster->visibility_range_end, is.distant_terrain());
            const eng::SurfaceArrays& cs = caster->mesh->surface_arrays(0);
            // 10 x 10 cells of two triangles: the shadow grid takes every second vertex's spacing,
            // 3 m.
            EXPECT_EQ(cs.triangle_count(), 200u);
            float above = -1e9f, below = 0.0f;
            // For each of the 441 drawn vertices, finds the shadow triangle above or below it and
            // reads that triangle's height there through the weights u and v.
            for (const Vec3& f : near->mesh->surface_arrays(0).positions)
                for (size_t t = 0; t + 2 < cs.indices.size(); t += 3) {
                    const Vec3 p = cs.positions[cs.indices[t]], q = cs.positions[cs.indices[t + 1]], r = cs.positions[cs.indices[t + 2]];
                    const float det = (q.x - p.x) * (r.z - p.z) - (r.x - p.x) * (q.z - p.z);
                    const float u = ((f.x - p.x) * (r.z - p.z) - (r.x - p.x) * (f.z - p.z)) / det;
                    const float v = ((q.x - p.x) * (f.z - p.z) - (f.x - p.x) * (q.z - p.z)) / det;
                    // The small slack keeps a vertex on a shared edge from being turned down by
                    // both triangles.
                    if (u < -1e-4f || v < -1e-4f || u + v > 1.0f + 1e-4f) continue;
                    const float y = p.y + u * (q.y - p.y) + v * (r.y - p.y);
                    above = std::max(above, y - f.y);
                    below = std::max(below, f.y - y);
                }
            // A caster above the drawn ground would put that ground in its own shadow; one too far
            // below would let shadows come loose from the hills.
            EXPECT_LE(above, 1e-4f) << ci << "," << cj;
            EXPECT_LT(below, 1.5f) << ci << "," << cj;
        }
    // At the highest detail the full grid is drawn at every distance and casts its own shadow, so
    // the coarser grids and the separate caster must all be hidden.
    is.set_terrain_detail(2);
    EXPECT_FALSE(is.get_chunk_shadow(0, 0)->is_visible());
    EXPECT_EQ(is.get_chunk_mesh(0, 0)->cast_shadow, eng::ShadowCasting::ON);
    EXPECT_FALSE(is.get_chunk_far(0, 0)->is_visible());
    EXPECT_FALSE(is.get_chunk_far(0, 0, true)->is_visible());
    EXPECT_EQ(is.get_chunk_mesh(0, 0)->visibility_range_end, 0.0f);
}
