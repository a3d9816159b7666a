#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/rng.h"
#include "engine/render/draw_collector.h"
#include "engine/render/gl/frustum.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/standard_material.h"

using namespace eng;

// The counting order must be the comparison sort's, whatever the number of distinct keys.
TEST(DrawCollector, SortKeysOrdersAsSortingThePairs) {
    for (int kinds : {0, 1, 5, 64, 65, 3000}) {
        Rng rng(uint64_t(kinds) + 1);
        std::vector<std::pair<uint64_t, uint32_t>> keys;
        for (uint32_t i = 0; i < 4000; ++i)
            if (kinds > 0) keys.push_back({(uint64_t(rng.randi_range(0, kinds - 1)) * 0x9E3779B97F4A7C15ull) >> 3, i});
        auto want = keys;
        std::sort(want.begin(), want.end());
        DrawCollector::sort_keys(keys);
        EXPECT_EQ(keys, want) << kinds << " kinds";
    }
}

// Bands nearest first; inside a band the materials keep their order and each one's draws go nearest
// first, so that what is in front is drawn before what it hides without a change of program.
TEST(DrawCollector, OpaqueDrawsGoNearestFirstWithinABandsMaterial) {
    struct Case {
        float dist;
        int group;
        int want;  // place in the pass
    };
    const Case cases[] = {
        {5.5f, 0, 3},   // band 2 (3..7 m), material 0, the farther of its two
        {3.5f, 1, 4},   // band 2, material 1: after material 0's draws in the band, though nearer
        {0.5f, 1, 0},   // band 0 (under 1 m): first, whatever its material
        {6.5f, 1, 6},   // band 2, material 1, farthest
        {4.0f, 0, 2},   // band 2, material 0, nearer
        {20.0f, 0, 7},  // band 4
        {2.5f, 1, 1},   // band 1
        {4.5f, 1, 5},   // band 2, material 1, between its other two
    };
    std::vector<std::pair<DrawPlace, int>> places;
    for (const Case& c : cases) places.push_back({DrawPlace::at(c.dist, c.group), c.want});
    std::stable_sort(places.begin(), places.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < places.size(); ++i) EXPECT_EQ(places[i].second, int(i)) << places[i].first.dist << " m";
}

namespace {

// A unit sphere with a coarse copy of a quarter of its faces.
MeshRef sphere_with_coarse() {
    MeshRef fine = PrimitiveMesh::mesh(PrimitiveMesh::sphere(1.0f, 2.0f, 16, 8));
    fine->set_coarse(PrimitiveMesh::mesh(PrimitiveMesh::sphere(1.0f, 2.0f, 8, 4)));
    return fine;
}

Mesh* collected_mesh(MeshInstance3D& mi, float pixels_per_metre, const Vec3& at, float scale = 1.0f) {
    DrawCollector out;
    out.pixels_per_metre = pixels_per_metre;
    mi._collect(out, Transform3D(Basis::from_scale(Vec3(scale)), at));
    return out.items.empty() ? nullptr : out.items.front().mesh;
}

}  // namespace

// The coarse copy stands in where the two differ by under half a pixel, with a band round the switch.
TEST(MeshInstance3D, DrawsTheCoarseMeshWhereItDiffersByUnderHalfAPixel) {
    MeshRef fine = sphere_with_coarse();
    Mesh* coarse = fine->coarse();
    ASSERT_TRUE(coarse);
    // Eight sides and four rings for sixteen and eight: the middles of its faces sink by nearly
    // 1 - cos²(pi / 8) of the radius.
    EXPECT_GT(fine->coarse_error(), 0.1f);
    EXPECT_LT(fine->coarse_error(), 0.15f);
    const float ppm = 400.0f;  // a 720-pixel-high view of 84 degrees
    // Half a pixel of error this far from the nearest point of the bounds.
    const float edge = fine->coarse_error() * ppm / 0.5f + fine->bound_radius();
    MeshInstance3D mi;
    mi.mesh = fine;
    struct Step {
        float distance;
        bool coarse;
    };
    // Outward past the switch, back in through the band, on inward.
    const Step steps[] = {{0.5f * edge, false}, {0.97f * edge, false}, {1.2f * edge, true}, {1.02f * edge, true},
                          {0.97f * edge, true}, {0.8f * edge, false},  {3.0f * edge, true}};
    for (const Step& s : steps)
        EXPECT_EQ(collected_mesh(mi, ppm, Vec3(0.0f, 0.0f, -s.distance)), s.coarse ? coarse : fine.get()) << s.distance / edge;
    // Twice the size: its error doubles too.
    EXPECT_EQ(collected_mesh(mi, ppm, Vec3(0.0f, 0.0f, -1.5f * edge), 2.0f), fine.get());
    // No view to measure pixels by (a headless collect): always the mesh itself.
    EXPECT_EQ(collected_mesh(mi, 0.0f, Vec3(0.0f, 0.0f, -100.0f * edge)), fine.get());
    // New arrays for the fine mesh leave it without a coarse copy that no longer matches.
    fine->set_surface_arrays(0, PrimitiveMesh::sphere(2.0f, 4.0f, 16, 8));
    EXPECT_EQ(fine->coarse(), nullptr);
    EXPECT_EQ(collected_mesh(mi, ppm, Vec3(0.0f, 0.0f, -10.0f * edge)), fine.get());
}

// Past coarse_from the coarse copy stands in whatever its error, with a metre's band round the switch;
// nearer, and with coarse_from 0, only the half-pixel rule decides.
TEST(MeshInstance3D, DrawsTheCoarseMeshPastItsCoarseDistance) {
    MeshRef fine = sphere_with_coarse();
    Mesh* coarse = fine->coarse();
    ASSERT_TRUE(coarse);
    const float ppm = 400.0f;
    const float edge = fine->coarse_error() * ppm / 0.5f + fine->bound_radius();  // the half-pixel switch
    MeshInstance3D mi;
    mi.mesh = fine;
    mi.coarse_from = 0.25f * edge;
    const float r = fine->bound_radius();  // the distance counts from the nearest the bounds come
    struct Step {
        float from_bounds;
        bool coarse;
    } steps[] = {{0.1f * edge, false},        {0.25f * edge + 0.5f, false}, {0.25f * edge + 1.5f, true},
                 {0.25f * edge - 0.5f, true}, {0.25f * edge - 1.5f, false}, {0.6f * edge, true}};
    for (const Step& s : steps)
        EXPECT_EQ(collected_mesh(mi, ppm, Vec3(0.0f, 0.0f, -(s.from_bounds + r))), s.coarse ? coarse : fine.get())
            << s.from_bounds;
    mi.coarse_from = 0.0f;
    EXPECT_EQ(collected_mesh(mi, ppm, Vec3(0.0f, 0.0f, -0.6f * edge)), fine.get()) << "by its error alone";
    EXPECT_EQ(collected_mesh(mi, ppm, Vec3(0.0f, 0.0f, -1.2f * edge)), coarse);
    mi.coarse_from = 0.25f * edge;
    EXPECT_EQ(collected_mesh(mi, 0.0f, Vec3(0.0f, 0.0f, -0.6f * edge)), fine.get()) << "no view: the mesh itself";
}

// A part that stands off its origin (a limb hung from its joint) is judged from where it stands:
// its origin far off must not bring in the coarse copy while the part itself is near.
TEST(MeshInstance3D, JudgesTheCoarseCopyFromWhereThePartStands) {
    const float ppm = 400.0f;
    MeshRef plain = sphere_with_coarse();
    const float edge = plain->coarse_error() * ppm / 0.5f + plain->bound_radius();
    auto shifted = [edge](int sides, int rings) {
        SurfaceArrays a = PrimitiveMesh::sphere(1.0f, 2.0f, sides, rings);
        for (Vec3& p : a.positions) p.z += edge;  // towards the eye at the origin
        return a;
    };
    MeshRef fine = PrimitiveMesh::mesh(shifted(16, 8));
    fine->set_coarse(PrimitiveMesh::mesh(shifted(8, 4)));
    MeshInstance3D mi;
    mi.mesh = fine;
    // The sphere itself at 0.8 of the switch's distance, its origin at 1.8.
    EXPECT_EQ(collected_mesh(mi, ppm, Vec3(0.0f, 0.0f, -1.8f * edge)), fine.get());
    EXPECT_EQ(collected_mesh(mi, ppm, Vec3(0.0f, 0.0f, -3.0f * edge)), fine->coarse());
}

// A mesh of several surfaces is culled surface by surface: one behind the eye is left out, or drawn
// into shadow maps only when it casts.
TEST(MeshInstance3D, SurfacesOutOfViewAreLeftOutOrCastShadowsOnly) {
    auto mesh = Mesh::create();
    SurfaceArrays ahead = PrimitiveMesh::box(Vec3(1.0f)), behind = ahead;
    for (Vec3& p : ahead.positions) p.z -= 10.0f;
    for (Vec3& p : behind.positions) p.z += 10.0f;
    const MaterialRef m = StandardMaterial::create(Color(1, 1, 1));
    mesh->add_surface(ahead, m);
    mesh->add_surface(behind, m);
    const Mat4 view_proj = glm::perspective(deg_to_rad(60.0f), 16.0f / 9.0f, 0.1f, 100.0f);  // at the origin, down -z
    const gl::Frustum f(view_proj);
    for (bool shadows : {false, true}) {
        MeshInstance3D mi;
        mi.mesh = mesh;
        DrawCollector out;
        out.view_frustum = &f;
        out.shadow_pass_wanted = shadows;
        mi._collect(out, Transform3D());
        ASSERT_EQ(out.items.size(), shadows ? 2u : 1u);
        EXPECT_EQ(out.items[0].surface, 0);
        EXPECT_TRUE(out.items[0].main);
        EXPECT_LT(out.items[0].box.end().z, 0.0f) << "its own bounds, not the whole mesh's";
        if (shadows) {
            EXPECT_EQ(out.items[1].surface, 1);
            EXPECT_FALSE(out.items[1].main);
            EXPECT_TRUE(out.items[1].shadow);
        }
        EXPECT_TRUE(out.node_in_view) << "left as it was for the next node";
    }
}

// A lit, opaque part whose bounds span under a pixel is left out of the colour passes (with a band
// round the switch) and still casts its shadow; one that glows, or is unshaded or see-through, stays.
TEST(MeshInstance3D, LeavesOutALitPartUnderAPixelAcross) {
    constexpr float ppm = 400.0f;
    MeshRef ball = PrimitiveMesh::mesh(PrimitiveMesh::sphere(0.1f, 0.2f, 8, 4));
    // Where the bounding sphere spans one pixel.
    const float edge = 2.0f * ball->bound_radius() * ppm;
    auto lit = StandardMaterial::create(Color(0.5f, 0.4f, 0.3f));
    auto glowing = StandardMaterial::create(Color(1, 1, 1));
    glowing->emission_enabled = true;
    glowing->emission = Color(1.0f, 0.8f, 0.2f);
    auto unshaded = StandardMaterial::create(Color(1, 1, 1));
    unshaded->unshaded = true;
    auto clear = StandardMaterial::create(Color(1, 1, 1, 0.5f));
    clear->transparency = Transparency::ALPHA;
    struct Row {
        MaterialRef material;
        bool fades;
    };
    for (const Row& row : {Row{lit, true}, Row{glowing, false}, Row{unshaded, false}, Row{clear, false}}) {
        for (bool shadows : {false, true}) {
            MeshInstance3D mi;
            mi.mesh = ball;
            mi.material_override = row.material;
            auto drawn = [&](float distance, float pixels_per_metre) {
                DrawCollector out;
                out.pixels_per_metre = pixels_per_metre;
                out.shadow_pass_wanted = shadows;
                mi._collect(out, Transform3D(Basis(), Vec3(0.0f, 0.0f, -distance)));
                const bool main = !out.items.empty() && out.items[0].main;
                // Left out of the colour pass, it is collected for the shadow maps alone.
                if (!main && shadows) {
                    EXPECT_TRUE(!out.items.empty() && out.items[0].shadow);
                }
                if (!shadows) {
                    EXPECT_LE(out.items.size(), 1u);
                }
                EXPECT_TRUE(out.node_in_view);
                return main;
            };
            // Outward past the switch, back in through the band, on inward.
            const std::pair<float, bool> steps[] = {{0.5f, true},  {0.97f, true}, {1.05f, false},
                                                    {0.9f, false}, {0.8f, true},  {4.0f, false}};
            for (const auto& [k, shown] : steps)
                EXPECT_EQ(drawn(k * edge, ppm), shown || !row.fades) << k << (shadows ? " with shadows" : "");
            // A headless collect has no pixels to measure by.
            EXPECT_TRUE(drawn(100.0f * edge, 0.0f));
        }
    }
}
