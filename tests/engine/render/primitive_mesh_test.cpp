/*
 * Builds primitive shapes and checks the raw arrays that come back: vertex and triangle counts,
 * winding, size and centre, and what happens to subdivisions of zero or less. The table of counts
 * also passes each of its shapes to one shared check of normals and winding, so a shape added
 * there is covered by both.
 */
#include "engine/render/primitive_mesh.h"

#include <gtest/gtest.h>

#include <functional>

using namespace eng;

namespace {

// Every triangle's winding agrees with its vertex normals (front faces outward) and all
// normals are unit length.
void expect_consistent(const SurfaceArrays& a, const char* what) {
    // A failed ASSERT returns from this helper alone, so the caller's loop still goes on to the
    // next shape. The sizes must match before the loops below, which look up normals with the
    // position indices.
    ASSERT_TRUE(a.is_valid()) << what;
    ASSERT_EQ(a.normals.size(), a.positions.size()) << what;
    ASSERT_EQ(a.uvs.size(), a.positions.size()) << what;
    for (const Vec3& n : a.normals) EXPECT_NEAR(glm::length(n), 1.0f, 1e-4f) << what;
    int bad = 0, counted = 0;
    for (size_t t = 0; t + 2 < a.indices.size(); t += 3) {
        Vec3 p0 = a.positions[a.indices[t]], p1 = a.positions[a.indices[t + 1]], p2 = a.positions[a.indices[t + 2]];
        // Points to the side from which p0, p1, p2 run counter-clockwise. Its length is twice the
        // triangle's area, so a triangle squeezed to a line has no direction to compare.
        Vec3 f = glm::cross(p1 - p0, p2 - p0);
        if (glm::length(f) < 1e-7f) continue;  // degenerate at a pole
        // Left unnormalised, as only the sign of the dot product counts.
        Vec3 n = a.normals[a.indices[t]] + a.normals[a.indices[t + 1]] + a.normals[a.indices[t + 2]];
        ++counted;
        if (glm::dot(f, n) <= 0.0f) ++bad;
    }
    // Without this, a shape whose triangles were all skipped as degenerate would pass.
    EXPECT_GT(counted, 0) << what;
    EXPECT_EQ(bad, 0) << what << ": triangles wound against their normals";
}

}  // namespace

TEST(PrimitiveMesh, VertexCountsAndWinding) {
    struct Case {
        const char* name;
        SurfaceArrays arrays;
        size_t vertices;
        size_t triangles;
    };
    // Plane 3x2 has 3 and 2 cuts inside it: 4 by 3 cells, 5 * 4 = 20 vertices. Round shapes need
    // one more column than they have sides, so the 7-sided sphere has 8 vertices in each of 5
    // rows, 40 in all.
    const Case cases[] = {
        {"box", PrimitiveMesh::box(Vec3(1, 2, 3)), 24, 12},
        {"quad", PrimitiveMesh::quad(Vec2(2, 1)), 4, 2},
        {"plane 3x2", PrimitiveMesh::plane(Vec2(4, 4), 3, 2), 5 * 4, 4 * 3 * 2},
        {"prism", PrimitiveMesh::prism(Vec3(1, 1, 2)), 18, 8},
        {"sphere 7x4", PrimitiveMesh::sphere(0.5f, 0.7f, 7, 4), 5 * 8, 4 * 7 * 2},
        {"cylinder", PrimitiveMesh::cylinder(0.5f, 0.5f, 2.0f, 8, 1), 2 * 9 + 2 * 10, 8 * 2 + 2 * 8},
        {"cone", PrimitiveMesh::cone(0.5f, 1.0f, 8), 2 * 9 + 10, 8 * 2 + 8},
        {"capsule", PrimitiveMesh::capsule(0.5f, 2.0f, 8, 3), (2 * 3 + 2) * 9, (2 * 3 + 1) * 8 * 2},
        {"torus", PrimitiveMesh::torus(0.5f, 1.0f, 12, 6), 7 * 13, 6 * 12 * 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.arrays.vertex_count(), c.vertices) << c.name;
        EXPECT_EQ(c.arrays.triangle_count(), c.triangles) << c.name;
        expect_consistent(c.arrays, c.name);
    }
}

TEST(PrimitiveMesh, BoundsMatchTheRequestedSize) {
    struct Case {
        const char* name;
        SurfaceArrays arrays;
        Vec3 size;
    };
    // The capsule's height includes its caps. The torus takes its inner and outer radius: 2 * 0.78
    // = 1.56 across and 0.78 - 0.72 = 0.06 thick.
    const Case cases[] = {
        {"box", PrimitiveMesh::box(Vec3(1, 2, 3)), {1, 2, 3}},
        {"sphere", PrimitiveMesh::sphere(0.5f, 0.7f, 16, 8), {1.0f, 0.7f, 1.0f}},
        {"capsule", PrimitiveMesh::capsule(0.5f, 3.0f, 16, 4), {1.0f, 3.0f, 1.0f}},
        {"cylinder", PrimitiveMesh::cylinder(0.06f, 0.06f, 1.7f, 16), {0.12f, 1.7f, 0.12f}},
        {"torus", PrimitiveMesh::torus(0.72f, 0.78f, 16, 8), {1.56f, 0.06f, 1.56f}},
        {"plane", PrimitiveMesh::plane(Vec2(360, 360), 160, 160), {360, 0, 360}},
    };
    for (const Case& c : cases) {
        AABB b = c.arrays.aabb();
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(b.size[k], c.size[k], 0.02f) << c.name << " axis " << k;
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(b.center()[k], 0.0f, 1e-4f) << c.name << " axis " << k;
    }
}

TEST(PrimitiveMesh, HemisphereKeepsTheTopHalfAndConeHasNoTopCap) {
    SurfaceArrays h = PrimitiveMesh::sphere(1.0f, 2.0f, 8, 4, true);
    for (const Vec3& p : h.positions) EXPECT_GE(p.y, -1e-5f);
    SurfaceArrays c = PrimitiveMesh::cone(0.5f, 1.0f, 8);
    // A flat cap's vertices would point straight up, which the normals of the slanted side do not.
    for (size_t i = 0; i < c.positions.size(); ++i)
        if (c.normals[i] == Vec3(0, 1, 0)) ADD_FAILURE() << "cone has a top cap";
}

TEST(PrimitiveMesh, DegenerateParametersAreClampedNotCrashing) {
    SurfaceArrays s = PrimitiveMesh::sphere(1.0f, 2.0f, 0, 0);
    EXPECT_TRUE(s.is_valid());
    EXPECT_GT(s.triangle_count(), 0u);
    // Negative cuts count as none, which leaves one quad with its 4 corners.
    SurfaceArrays p = PrimitiveMesh::plane(Vec2(1), -5, -5);
    EXPECT_EQ(p.vertex_count(), 4u);
}
