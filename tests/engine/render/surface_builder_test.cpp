/*
 * Fills a SurfaceBuilder by hand or from ready-made arrays and checks the arrays or mesh it
 * commits, then checks how Mesh takes in surfaces and how bounding boxes combine and turn. A
 * builder is started with begin, gathers vertices, indices or whole appended sources, and is
 * emptied by its commit, so the tests look at what was returned and not at the builder.
 */
#include "engine/render/surface_builder.h"

#include <gtest/gtest.h>

#include "engine/render/primitive_mesh.h"
#include "engine/render/standard_material.h"

using namespace eng;

TEST(SurfaceBuilder, VerticesWithoutIndicesMakeTrianglesAndBackfillAttributes) {
    SurfaceBuilder sb;
    sb.begin();
    sb.add_vertex({0, 0, 0});  // before any colour: gets white
    // A colour holds for the vertices added after it, here 1 and 2. Vertex 0 has to be filled in
    // later, because the colours must stay as many as the positions.
    sb.set_color(Color(1, 0, 0));
    sb.add_vertex({1, 0, 0});
    sb.add_vertex({0, 0, -1});
    SurfaceArrays a = sb.commit_arrays();
    ASSERT_EQ(a.vertex_count(), 3u);
    ASSERT_EQ(a.colors.size(), 3u);
    EXPECT_EQ(a.colors[0], Color(1, 1, 1, 1));
    EXPECT_EQ(a.colors[2], Color(1, 0, 0, 1));
    // An attribute that was never set stays empty and gets no defaults.
    EXPECT_TRUE(a.normals.empty());
    EXPECT_EQ(a.triangle_count(), 1u);
    EXPECT_EQ(sb.vertex_count(), 0u) << "commit resets the builder";
}

TEST(SurfaceBuilder, GenerateNormalsFollowsWindingAndSmoothsSharedVertices) {
    SurfaceBuilder sb;
    sb.begin(true);
    // Two triangles of a roof sharing the ridge edge (vertices 1 and 2).
    sb.add_vertex({-1, 0, 0});
    sb.add_vertex({0, 1, 1});
    sb.add_vertex({0, 1, -1});
    sb.add_vertex({1, 0, 0});
    // The second triangle takes the ridge as 2, 1 where the first took 1, 2, so both faces look
    // outward: their cross products are (-2, 2, 0) and (2, 2, 0).
    for (uint32_t i : {0u, 1u, 2u, 3u, 2u, 1u}) sb.add_index(i);
    sb.generate_normals();
    SurfaceArrays a = sb.commit_arrays();
    ASSERT_EQ(a.normals.size(), 4u);
    // Vertices 0 and 3 belong to one face each and keep its slope: (-2, 2, 0) at unit length is
    // (-0.7071, 0.7071, 0).
    EXPECT_NEAR(a.normals[0].x, -0.7071f, 1e-3f);
    EXPECT_NEAR(a.normals[0].y, 0.7071f, 1e-3f);
    EXPECT_NEAR(a.normals[3].x, 0.7071f, 1e-3f);
    // The shared ridge vertices average both faces: straight up.
    EXPECT_NEAR(a.normals[1].x, 0.0f, 1e-4f);
    EXPECT_NEAR(a.normals[1].y, 1.0f, 1e-4f);
}

TEST(SurfaceBuilder, AppendFromTransformsPositionsAndNormals) {
    SurfaceBuilder sb;
    sb.begin();
    SurfaceArrays box = PrimitiveMesh::box(Vec3(1));
    // A quarter turn with an uneven scale, moved to x = 10. Such a basis can change a normal's
    // length, hence the unit length check below.
    Transform3D t(Basis::from_axis_angle(Vec3(0, 0, 1), PI * 0.5f).scaled(Vec3(2, 1, 1)), Vec3(10, 0, 0));
    sb.append_from(box, Transform3D());
    sb.append_from(box, t);
    SurfaceArrays a = sb.commit_arrays();
    ASSERT_EQ(a.vertex_count(), 48u);
    ASSERT_EQ(a.triangle_count(), 24u);
    AABB second = {};
    SurfaceArrays tail;
    // Vertices 0 to 23 are the first box and 24 to 47 the second, so adding 24 to a vertex of the
    // source finds its transformed copy.
    tail.positions.assign(a.positions.begin() + 24, a.positions.end());
    second = tail.aabb();
    EXPECT_NEAR(second.center().x, 10.0f, 1e-4f);
    // Rotated 90° about Z, the +X face's normal now points to +Y, still unit length.
    Vec3 n = a.normals[24 + 8];
    EXPECT_NEAR(glm::length(n), 1.0f, 1e-4f);
    EXPECT_NEAR(n.y, 1.0f, 1e-4f);
    // An appended source's indices count on from the vertices already held: 23 in the second box
    // becomes 47.
    for (uint32_t i : a.indices) EXPECT_LT(i, a.vertex_count());
}

TEST(SurfaceBuilder, MirroringTransformKeepsFrontFaces) {
    SurfaceBuilder sb;
    sb.begin();
    SurfaceArrays q = PrimitiveMesh::quad(Vec2(1));
    // A negative scale on one axis turns the triangles inside out. The order of their indices has
    // to be reversed as well, or the quad would face away from its own normal.
    sb.append_from(q, Transform3D(Basis::from_scale(Vec3(-1, 1, 1)), Vec3(0)));
    SurfaceArrays a = sb.commit_arrays();
    Vec3 p0 = a.positions[a.indices[0]], p1 = a.positions[a.indices[1]], p2 = a.positions[a.indices[2]];
    EXPECT_GT(glm::dot(glm::cross(p1 - p0, p2 - p0), a.normals[a.indices[0]]), 0.0f);
}

TEST(SurfaceBuilder, MixedSourcesGetDefaultsAndCommitMakesAMeshWithMaterial) {
    SurfaceBuilder sb;
    sb.begin();
    SurfaceArrays coloured = PrimitiveMesh::quad();
    // Only the second source has colours, so the 4 vertices already appended must be given white
    // to keep the two in step.
    coloured.colors.assign(coloured.positions.size(), Color(0, 1, 0));
    sb.append_from(PrimitiveMesh::quad());
    sb.append_from(coloured);
    auto mat = StandardMaterial::create();
    // With no mesh to add to, commit makes a new one with a single surface.
    MeshRef m = sb.commit(nullptr, mat);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->get_surface_count(), 1);
    const SurfaceArrays& a = m->surface_arrays(0);
    ASSERT_EQ(a.colors.size(), 8u);
    EXPECT_EQ(a.colors[0], Color(1, 1, 1, 1));
    EXPECT_EQ(a.colors[7], Color(0, 1, 0, 1));
    EXPECT_EQ(m->surface_get_material(0), mat);
    EXPECT_EQ(sb.commit(), nullptr) << "an empty builder commits nothing";
}

TEST(Mesh, InvalidSurfacesAreRefusedAndBoundsCoverAllSurfaces) {
    auto m = Mesh::create();
    SurfaceArrays bad = PrimitiveMesh::box();
    // A box has 24 vertices, so 999 is out of range. Three indices are added to keep whole
    // triangles, leaving the range as the only reason to refuse.
    bad.indices.push_back(999);
    bad.indices.push_back(0);
    bad.indices.push_back(1);
    EXPECT_EQ(m->add_surface(bad), -1);
    SurfaceArrays short_normals = PrimitiveMesh::box();
    short_normals.normals.pop_back();
    EXPECT_EQ(m->add_surface(short_normals), -1);
    // A refused surface takes no slot, so the next good one gets index 0.
    EXPECT_EQ(m->get_surface_count(), 0);
    EXPECT_EQ(m->add_surface(PrimitiveMesh::box(Vec3(2))), 0);
    SurfaceBuilder sb;
    sb.begin();
    sb.append_from(PrimitiveMesh::box(Vec3(1)), Transform3D(Basis(), Vec3(5, 0, 0)));
    EXPECT_EQ(m->add_surface(sb.commit_arrays()), 1);
    // The first box spans -1 to 1 in x and the second 4.5 to 5.5, so together they run from -1 to
    // 5.5.
    AABB b = m->get_aabb();
    EXPECT_NEAR(b.position.x, -1.0f, 1e-5f);
    EXPECT_NEAR(b.end().x, 5.5f, 1e-5f);
    EXPECT_EQ(m->triangle_count(), 24u);
    // A surface index past the end is answered with false or null, not with a new surface.
    EXPECT_FALSE(m->set_surface_arrays(5, PrimitiveMesh::box()));
    EXPECT_EQ(m->surface_get_material(7), nullptr);
}

TEST(Aabb, TransformedBoxEnclosesRotatedCorners) {
    // An AABB is its lowest corner and its size, so this one is centred on the origin. Turned by
    // 45 degrees its corners reach 0.7071 to each side, 1.4142 across, while the height stays 1.
    AABB unit{Vec3(-0.5f), Vec3(1.0f)};
    Transform3D t(Basis::from_axis_angle(Vec3(0, 1, 0), PI * 0.25f), Vec3(3, 0, 0));
    AABB b = unit.transformed(t);
    EXPECT_NEAR(b.size.x, std::sqrt(2.0f), 1e-4f);
    EXPECT_NEAR(b.size.y, 1.0f, 1e-4f);
    EXPECT_NEAR(b.center().x, 3.0f, 1e-4f);
}
