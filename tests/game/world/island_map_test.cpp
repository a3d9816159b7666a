/*
 * Checks the island's layers and the questions asked of them, with no scene or physics. The first
 * half generates whole islands, kept in a cache by seed, and runs single generation steps on small
 * made-up layers. The second half lays a flat, uniform ground into a map and asks for biome, dig
 * material or step surface at one fixed point, so each table row shows which rule wins. Tests that
 * change a map work on a copy or on a fresh one, as the cached islands are shared.
 */
#include "game/world/island_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "engine/core/rng.h"
#include "game/world/flood.h"
#include "game/core/ground_obstacle.h"

using eng::Vec3;
using game::GroundObstacle;
using game::IslandMap;

namespace {

// One value for each grid vertex: 200 cells a side have 201 vertices, 40401 in all.
constexpr size_t COUNT = IslandMap::SIDE * IslandMap::SIDE;

// FNV-1a: each byte is mixed in before the multiplication, so the order of the bytes counts. The
// running hash is passed in, which lets a caller chain several blocks.
uint64_t fnv(uint64_t h, const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t k = 0; k < n; ++k) h = (h ^ p[k]) * 0x100000001B3ull;
    return h;
}
// Hashes the raw memory of the elements, so floats must agree in every bit: 0.0 and -0.0 give
// different sums although they compare equal. Only fits element types without padding.
template <class T>
uint64_t sum_of(const std::vector<T>& v) {
    return fnv(0xCBF29CE484222325ull, v.data(), v.size() * sizeof(T));
}

// The generation steps, one at a time.
struct Steps : IslandMap {
    using IslandMap::_blur;
    using IslandMap::_make_biomes;
    using IslandMap::_make_camp_pad;
    using IslandMap::_tide_relief;
    using IslandMap::_tide_remap;
};

// Generated islands are shared between tests (generation is the slow part).
const IslandMap& island(int64_t seed) {
    // Map nodes stay where they are when others are added, so a reference handed out for one seed
    // stays valid while further seeds are generated.
    static std::map<int64_t, IslandMap> cache;
    auto it = cache.find(seed);
    if (it == cache.end()) {
        it = cache.emplace(seed, IslandMap()).first;
        it->second.generate(seed);
    }
    return it->second;
}

// Distance on the ground plane only; the heights of the vertex and of c play no part.
float dist_to(int i, int j, const Vec3& c) {
    Vec3 v = IslandMap::vertex_position(i, j, 0.0f);
    return std::hypot(v.x - c.x, v.z - c.z);
}

// By default it stands and blocks. The tables fill it by position: foot, radius, drowned, solid.
struct FakeObstacle : GroundObstacle {
    Vec3 foot{0.0f};
    float radius = 1.0f;
    bool drowned = false, solid = true;
    FakeObstacle(Vec3 f, float r, bool d = false, bool s = true) : foot(f), radius(r), drowned(d), solid(s) {}
    Vec3 obstacle_foot() const override { return foot; }
    float obstacle_radius() const override { return radius; }
    bool is_drowned() const override { return drowned; }
    bool is_solid() const override { return solid; }
};

// A flat island with uniform layers, for decision tables.
struct Ground {
    // The defaults are dry, undug ground at 3 m with no biome weight, so a table row names only
    // what differs. Designated initialisers must follow the order of declaration, so moving a
    // member here breaks the rows.
    float orig = 3.0f, dug = 0.0f, swamp = 0.0f, highland = 0.0f, meadow = 0.0f, sea = 0.0f;
    bool no_base = false, camp = false, refill = false;
    std::vector<FakeObstacle> trees{}, rocks{}, crags{};

    // Writes the layers straight into the map in place of generation. The present height is orig -
    // dug, while the original and base layers keep orig, so a row can tell natural ground from dug
    // ground.
    void apply(IslandMap& m) const {
        m.orig_heights.assign(COUNT, orig);
        m.heights.assign(COUNT, orig - dug);
        if (no_base)
            m.base_heights.clear();
        else
            m.base_heights.assign(COUNT, orig);
        m.swamp.assign(COUNT, swamp);
        m.highland.assign(COUNT, highland);
        m.meadow.assign(COUNT, meadow);
        m.moisture.assign(COUNT, 0.5f);
        m.sea_level = sea;
        // 2 m from P, which puts P inside the zone.
        if (camp) m.add_no_dig_zone(Vec3(10.0f, 0.0f, 12.0f));
        // P lies in the cell between vertices 106 and 107 on both axes. The refilling vertex is a
        // corner of that cell but not the one nearest to P.
        if (refill) m.set_refilling(IslandMap::idx(107, 106), true);
        // The callback keeps this object's address and hands out pointers into its lists, so the
        // Ground must stay alive and unmoved while the map asks for obstacles.
        m.set_obstacle_source([this](IslandMap::ObstacleKind k) {
            const auto& src = k == IslandMap::ObstacleKind::TREES ? trees
                              : k == IslandMap::ObstacleKind::ROCKS ? rocks
                                                                    : crags;
            std::vector<const GroundObstacle*> out;
            for (const auto& o : src) out.push_back(&o);
            return out;
        });
    }
};

const Vec3 P(10.0f, 0.0f, 10.0f);  // near vertex (107, 107)

}  // namespace

// Every peer must build the same island from the same seed: any change here splits a networked game.
TEST(IslandGen, PinnedChecksums) {
    // Nine significant digits are enough to bring back a float exactly, so the spawn point and the
    // summit are compared with == just like the hashed layers.
    struct Pin {
        int64_t seed;
        uint64_t heights, moisture, meadow, swamp, highland, detail;
        Vec3 spawn;
        float summit;
    } pins[] = {
        {1, 777032440832398704ull, 16896987903284515214ull, 4107352166141752480ull, 9822067027642237979ull,
         1656244680719423497ull, 3709250899818873305ull, Vec3(58.8686905f, 3.23398709f, 0.575946271f), 6.66944981f},
        {424242, 645560674103773745ull, 6103803306969858925ull, 5507780354668691306ull, 3573330749673515505ull,
         15257989012624161046ull, 10460571478157226102ull, Vec3(58.0897598f, 4.48245335f, 50.5530014f), 6.66944981f},
    };
    for (const Pin& p : pins) {
        const IslandMap& m = island(p.seed);
        SCOPED_TRACE("seed " + std::to_string(p.seed));
        EXPECT_EQ(sum_of(m.heights), p.heights);
        EXPECT_EQ(sum_of(m.moisture), p.moisture);
        EXPECT_EQ(sum_of(m.meadow), p.meadow);
        EXPECT_EQ(sum_of(m.swamp), p.swamp);
        EXPECT_EQ(sum_of(m.highland), p.highland);
        EXPECT_EQ(sum_of(m.detail_image), p.detail);
        EXPECT_EQ(m.spawn_point, p.spawn) << m.spawn_point.x << " " << m.spawn_point.y << " " << m.spawn_point.z;
        EXPECT_EQ(m.summit_h, p.summit);
        // Right after generation nothing has been dug or filled, so the present, base and original
        // heights are the same.
        EXPECT_EQ(m.heights, m.base_heights);
        EXPECT_EQ(m.heights, m.orig_heights);
        EXPECT_EQ(m.world_seed, p.seed);
    }
    // Guards against a generator that ignores its seed and would still be stable from run to run.
    EXPECT_NE(island(1).heights, island(2).heights);
    EXPECT_NE(island(1).spawn_point, island(2).spawn_point);
}

TEST(IslandGen, InvariantsOverSeeds) {
    // The expected summit comes from the flood's own schedule: its level after 20 steps plus a
    // margin. Every seed must end at this height, or the flood would end differently from island
    // to island.
    const float summit = static_cast<float>(game::Flood::level_after(20) + game::Flood::SUMMIT_ABOVE);
    for (int64_t seed = 1; seed <= 10; ++seed) {
        // Spreads ten seeds from 7916 to 79187 instead of using neighbouring numbers.
        const IslandMap& m = island(seed * 7919 - 3);
        SCOPED_TRACE("seed " + std::to_string(seed * 7919 - 3));
        ASSERT_EQ(m.heights.size(), COUNT);
        // The island never touches the border; corners are open-sea floor.
        for (int k = 0; k <= IslandMap::N; ++k)
            for (int e : {IslandMap::idx(k, 0), IslandMap::idx(k, 200), IslandMap::idx(0, k), IslandMap::idx(200, k)})
                ASSERT_LE(m.heights[e], -4.85f);
        for (int c : {IslandMap::idx(0, 0), IslandMap::idx(200, 0), IslandMap::idx(0, 200), IslandMap::idx(200, 200)})
            EXPECT_EQ(m.heights[c], IslandMap::FLOOR);
        // Flat pad, kept clear of highland and swamp.
        const Vec3 sp = m.spawn_point;
        EXPECT_GE(sp.y, 1.0f);
        // Interpolating between equal corners may round, hence the comparison within a few float
        // steps.
        EXPECT_FLOAT_EQ(m.height_at(sp), sp.y);
        float max_h = -100.0f;
        for (int j = 0; j <= IslandMap::N; ++j)
            for (int i = 0; i <= IslandMap::N; ++i) {
                const int k = IslandMap::idx(i, j);
                const float d = dist_to(i, j, sp);
                max_h = std::max(max_h, m.heights[k]);
                // The 1 cm slack leaves out vertices right on the pad's rim, where rounding may
                // put them on either side.
                if (d < IslandMap::PAD_FLAT - 0.01f) {
                    ASSERT_EQ(m.heights[k], sp.y) << i << "," << j;
                }
                if (d < 19.0f) {
                    ASSERT_EQ(m.highland[k], 0.0f) << i << "," << j;
                }
                // The band starts at 30 m; the blur spreads it by two cells on each axis (4.24 m on a
                // diagonal), so only a trace below the reshaping threshold reaches 27 m.
                if (d < 25.7f) {
                    ASSERT_EQ(m.swamp[k], 0.0f) << i << "," << j;
                }
                if (d < 27.0f) {
                    ASSERT_LT(m.swamp[k], 0.01f) << i << "," << j;
                }
                ASSERT_GE(m.moisture[k], 0.0f);
                ASSERT_LE(m.moisture[k], 1.0f);
            }
        EXPECT_EQ(m.summit_h, max_h);
        EXPECT_NEAR(m.summit_h, summit, 1e-3);
        // The share is taken of the land that stands above level 0, so it starts at 1. At the
        // summit's height nothing is higher any more and it falls to 0.
        EXPECT_EQ(m.land_fraction(0.0f), 1.0f);
        EXPECT_LT(m.land_fraction(static_cast<float>(game::Flood::level_after(15))), 0.36f);
        EXPECT_GT(m.land_fraction(static_cast<float>(game::Flood::level_after(15))), 0.30f);
        EXPECT_EQ(m.land_fraction(m.summit_h), 0.0f);
    }
}

// The detail texture is the noise itself at full size, seamless: its opposite edges meet as smoothly as
// neighbouring texels do.
TEST(IslandGen, DetailTextureIsFullSizeAndSeamless) {
    const IslandMap& m = island(1);
    const int S = IslandMap::DETAIL_SIZE;
    ASSERT_EQ(m.detail_image.size(), static_cast<size_t>(S) * S);
    auto at = [&](int x, int y) { return static_cast<int>(m.detail_image[static_cast<size_t>(y) * S + x]); };
    // Adds up the steps between neighbouring texels, once across the opposite edges and once
    // across the middle, on both axes.
    double wrap = 0, inside = 0;
    for (int k = 0; k < S; ++k) {
        wrap += std::abs(at(S - 1, k) - at(0, k)) + std::abs(at(k, S - 1) - at(k, 0));
        inside += std::abs(at(S / 2, k) - at(S / 2 + 1, k)) + std::abs(at(k, S / 2) - at(k, S / 2 + 1));
    }
    // The seam may be twice as rough as the middle plus one grey level for each k, which leaves
    // room for the noise but not for a visible edge.
    EXPECT_LT(wrap, 2.0 * inside + S);
    EXPECT_GT(*std::max_element(m.detail_image.begin(), m.detail_image.end()) -
                  *std::min_element(m.detail_image.begin(), m.detail_image.end()),
              200) << "the image spans the grey range";
}

TEST(IslandGen, CampPadDraws) {
    Steps m;
    // Copies the cached island into the derived type, so the protected step can be called without
    // changing the shared one.
    static_cast<IslandMap&>(m) = island(1);
    // The pad's own generator always makes two draws per candidate, 400 candidates.
    EXPECT_EQ(m._make_camp_pad(), 800u);
    // Nothing high enough for a pad: it is made at the centre.
    Steps low;
    // All the ground is at 1 m and no candidate is accepted, yet the count stays at 800: the draws
    // must not depend on which candidates pass. The pad then takes its height from the ground at
    // the centre.
    low.heights.assign(COUNT, 1.0f);
    EXPECT_EQ(low._make_camp_pad(), 800u);
    EXPECT_EQ(low.spawn_point, Vec3(0.0f, 1.0f, 0.0f));
}

TEST(IslandGen, TooLittleLand) {
    // Fewer than 200 land vertices: no biomes, no relief, the summit is never reached.
    Steps m;
    // Raises 150 vertices, column 50 in rows 0 to 149, out of a sea floor at -3 m.
    m.heights.assign(COUNT, -3.0f);
    for (int k = 0; k < 150; ++k) m.heights[k * 201 + 50] = 5.0f;
    m.meadow.assign(COUNT, 0.0f);
    // The relief step must give up before it touches a height, so the whole layer is compared and
    // not just the land.
    const auto before = m.heights;
    m._make_biomes();
    m._tide_relief();
    EXPECT_EQ(m.summit_h, 99.0f);
    EXPECT_EQ(m.heights, before);
    EXPECT_EQ(*std::max_element(m.swamp.begin(), m.swamp.end()), 0.0f);
    EXPECT_EQ(*std::max_element(m.highland.begin(), m.highland.end()), 0.0f);
}

TEST(IslandGen, TideRemap) {
    // Knots of a piecewise linear curve from x to y. For 2 the way from 1 to 3 is half done, so
    // the result is 1 + 0.5 * 3.5 = 2.75; 7 gives 6 + 0.5 * 0.5 = 6.25. Below the first knot
    // heights pass unchanged, so -14 stays the sea floor, and above the last one they stop at 6.5.
    const float x[5] = {0.0f, 1.0f, 3.0f, 5.0f, 9.0f};
    const float y[5] = {0.0f, 1.0f, 4.5f, 6.0f, 6.5f};
    const float rows[][2] = {{-14.0f, -14.0f}, {0.5f, 0.5f}, {1.0f, 1.0f}, {2.0f, 2.75f}, {3.0f, 4.5f},
                             {4.0f, 5.25f},    {5.0f, 6.0f}, {7.0f, 6.25f}, {9.0f, 6.5f}, {12.0f, 6.5f}};
    for (const auto& r : rows) EXPECT_FLOAT_EQ(Steps::_tide_remap(r[0], x, y), r[1]) << r[0];
}

TEST(IslandGen, BlurClipsAtTheBorder) {
    IslandMap::Layer l(COUNT, 0.0f);
    // With 9 in the corner the results can be read off: 9 / 9 = 1 there and 9 / 12 = 0.75 beside
    // it. Dividing by the cells really inside keeps the border from sinking; column 3 is out of
    // reach of a radius of 2.
    l[IslandMap::idx(0, 0)] = 9.0f;
    auto b = Steps::_blur(l, 2);
    // The corner averages a 3 x 3 window, its neighbour 4 x 3.
    EXPECT_FLOAT_EQ(b[IslandMap::idx(0, 0)], 1.0f);
    EXPECT_FLOAT_EQ(b[IslandMap::idx(1, 0)], 9.0f / 12.0f);
    EXPECT_FLOAT_EQ(b[IslandMap::idx(3, 0)], 0.0f);
}

TEST(IslandQueries, SamplingFollowsTheChunkTriangles) {
    const IslandMap& m = island(1);
    // Exact at vertices; at a cell's middle the mean of the split diagonal (b + c) / 2.
    EXPECT_EQ(m.height_at(IslandMap::vertex_position(57, 93, 0.0f)), m.heights[IslandMap::idx(57, 93)]);
    // Cells are 1.5 m wide, so 0.75 m on both axes is the middle of the cell.
    Vec3 mid = IslandMap::vertex_position(57, 93, 0.0f) + Vec3(0.75f, 0.0f, 0.75f);
    // The diagonal runs between (58, 93) and (57, 94), so only these two corners count here. A
    // split along the other diagonal would average the other two and fail on uneven ground.
    EXPECT_FLOAT_EQ(m.height_at(mid), (m.heights[IslandMap::idx(58, 93)] + m.heights[IslandMap::idx(57, 94)]) * 0.5f);

    eng::Rng rng(99);
    for (int n = 0; n < 300; ++n) {
        const Vec3 p(rng.randf_range(-149.9f, 149.9f), 0.0f, rng.randf_range(-149.9f, 149.9f));
        // A chunk is 30 m wide and the map starts at -150 m. The limit of 9 keeps a point that
        // rounds onto the far edge in the last chunk.
        const int ci = std::min(static_cast<int>((p.x + 150.0f) / 30.0f), 9);
        const int cj = std::min(static_cast<int>((p.z + 150.0f) / 30.0f), 9);
        const game::TerrainChunkArrays a = m.chunk_arrays(ci, cj);
        ASSERT_EQ(a.positions.size(), 441u);
        ASSERT_EQ(a.indices.size(), 2400u);
        bool hit = false;
        for (size_t t = 0; t < a.indices.size() && !hit; t += 3) {
            const Vec3 A = a.positions[a.indices[t]], B = a.positions[a.indices[t + 1]], C = a.positions[a.indices[t + 2]];
            // Faces point up.
            ASSERT_GT(glm::cross(B - A, C - A).y, 0.0f);
            // Barycentric coordinates of p in the triangle's ground projection.
            const float det = (B.z - C.z) * (A.x - C.x) + (C.x - B.x) * (A.z - C.z);
            const float l1 = ((B.z - C.z) * (p.x - C.x) + (C.x - B.x) * (p.z - C.z)) / det;
            const float l2 = ((C.z - A.z) * (p.x - C.x) + (A.x - C.x) * (p.z - C.z)) / det;
            const float l3 = 1.0f - l1 - l2;
            // The slack accepts a point on a shared edge in whichever triangle comes first; both
            // give the same height there.
            if (l1 < -1e-5f || l2 < -1e-5f || l3 < -1e-5f) continue;
            hit = true;
            // The weights of the three corners give the height of the drawn triangle at p, which
            // height_at must match although it works from the layer alone.
            EXPECT_NEAR(m.height_at(p), l1 * A.y + l2 * B.y + l3 * C.y, 2e-4f) << p.x << "," << p.z;
        }
        EXPECT_TRUE(hit) << p.x << "," << p.z;
    }
}

TEST(IslandQueries, BorderValuesOutsideTheSquare) {
    const IslandMap& m = island(1);
    // Vertex (200, 100) is at x = 150, z = 0, the nearest border point to the query below. The
    // query's own height of 5 is not used.
    const float edge = m.heights[IslandMap::idx(200, 100)];
    EXPECT_EQ(m.height_at(Vec3(400.0f, 5.0f, 0.0f)), edge);
    EXPECT_EQ(m.height_at(Vec3(-1e9f, 0.0f, -1e9f)), IslandMap::FLOOR);
    EXPECT_EQ(m.biome_at(Vec3(500.0f, 0.0f, 500.0f)), IslandMap::BEACH);
    EXPECT_EQ(m.step_surface(Vec3(0.0f, 0.0f, 900.0f)), "water");
    EXPECT_EQ(m.dig_material(Vec3(-900.0f, 0.0f, 0.0f)), "water");
    // Out here the neighbouring samples are clamped to the same border value, so no slope is left
    // between them.
    EXPECT_EQ(m.slope_at(Vec3(1000.0f, 0.0f, 1000.0f)), 0.0f);
    // Each axis is clamped on its own: a large x ends at column 200, a large negative z at row 0.
    EXPECT_EQ(m.moisture_at(Vec3(1000.0f, 0.0f, -1000.0f)), m.moisture[IslandMap::idx(200, 0)]);
    // Turning NaN into an int is undefined, so it has to be caught before the index is formed; it
    // then lands on vertex 0.
    EXPECT_EQ(m.height_at(Vec3(NAN, 0.0f, NAN)), m.heights[0]);
    // Before generation every query answers quietly.
    IslandMap empty;
    EXPECT_EQ(empty.height_at(Vec3(1.0f)), 0.0f);
    EXPECT_EQ(empty.swamp_at(Vec3(1.0f)), 0.0f);
    EXPECT_EQ(empty.land_fraction(0.0f), 0.0f);
    EXPECT_TRUE(empty.chunk_arrays(0, 0).positions.empty());
}

TEST(IslandQueries, Slope) {
    IslandMap m;
    m.heights.assign(COUNT, 2.0f);
    EXPECT_EQ(m.slope_at(P), 0.0f);
    // Rises by 1.15 m with each column of 1.5 m, a slope of about 0.767 along x and none along z.
    for (int j = 0; j <= IslandMap::N; ++j)
        for (int i = 0; i <= IslandMap::N; ++i) m.heights[IslandMap::idx(i, j)] = 1.15f * i;
    EXPECT_NEAR(m.slope_at(P), 1.15f / 1.5f, 1e-3f);
}

TEST(IslandQueries, BiomeTable) {
    // The rows follow the order of the tests. Swamp at 0.6 beats highland at 0.9, but 0.5 isn't
    // enough and highland wins. Below that, a base height of 1.8 is beach even with a strong
    // meadow weight, while 1.9 is not. The meadow limit lies between 0.45 and 0.46. The last row
    // digs 4 m ground down to 1 m and stays forest, because the base height decides and not the
    // present one.
    struct Row {
        Ground g;
        int biome;
    } rows[] = {
        {{.swamp = 0.6f, .highland = 0.9f}, IslandMap::SWAMP},
        {{.swamp = 0.5f, .highland = 0.6f}, IslandMap::HIGH},
        {{.orig = 1.8f, .meadow = 0.9f}, IslandMap::BEACH},
        {{.orig = 1.9f, .meadow = 0.9f}, IslandMap::MEADOW},
        {{.orig = 3.0f, .meadow = 0.45f}, IslandMap::FOREST},
        {{.orig = 3.0f, .meadow = 0.46f}, IslandMap::MEADOW},
        // Without a generated base the current height decides.
        {{.orig = 1.0f, .no_base = true}, IslandMap::BEACH},
        {{.orig = 4.0f, .dug = 3.0f}, IslandMap::FOREST},
    };
    for (size_t r = 0; r < std::size(rows); ++r) {
        IslandMap m;
        rows[r].g.apply(m);
        EXPECT_EQ(m.biome_at(P), rows[r].biome) << "row " << r;
    }
}

TEST(IslandQueries, DigMaterialTable) {
    // 1.2 m from P: near enough for a trunk of 0.5 m radius to hold the ground, while the same
    // trunk at 1.55 m no longer does.
    const Vec3 near(P.x + 1.2f, 0.0f, P.z);
    // Each row sets up two rules at once or sits just beside a limit, so their order can be read
    // from the answers. Natural ground at 0.5 m is "water", but 3 m ground dug down to 0.4 m is
    // "deep", so the water test can't go by the present height alone. In swamp, peat gives way to
    // sand between 0.5 and 1 m of depth, and stone comes after more than 1.7 m either way.
    struct Row {
        Ground g;
        const char* word;
    } rows[] = {
        {{.orig = 0.5f, .camp = true}, "water"},  // the water test comes first
        {{.orig = 2.0f, .sea = 1.5f}, "water"},
        {{.camp = true, .refill = true}, "camp"},
        {{.refill = true}, "filling"},
        {{.orig = 8.0f, .dug = 5.9f}, "deep"},       // limit 8 - 6 = 2
        {{.orig = 3.0f, .dug = 2.6f}, "deep"},       // limit the sea + 0.3
        {{.trees = {{near, 0.5f}}}, "roots"},
        // A drowned tree, or one cleared for the camp, no longer holds the ground.
        {{.trees = {{near, 0.5f, true}}}, "sand"},
        {{.trees = {{Vec3(P.x + 1.55f, 0.0f, P.z), 0.5f}}}, "sand"},
        {{.rocks = {{Vec3(P.x + 1.5f, 0.0f, P.z), 1.0f}}}, "rock"},
        {{.rocks = {{Vec3(P.x + 1.5f, 0.0f, P.z), 1.0f, false, false}}}, "sand"},  // rubble
        {{.crags = {{Vec3(P.x, 0.0f, P.z + 2.7f), 2.0f}}}, "crag"},
        {{.crags = {{Vec3(P.x, 0.0f, P.z + 3.1f), 3.0f}}}, "sand"},  // outside the cheap 3 m box
        {{.dug = 0.5f, .swamp = 0.6f}, "peat"},
        {{.dug = 1.0f, .swamp = 0.6f}, "sand"},
        {{.dug = 1.8f, .swamp = 0.6f}, "stone"},
        {{.dug = 1.7f}, "sand"},
        {{.dug = 1.75f}, "stone"},
        {{}, "sand"},
    };
    for (size_t r = 0; r < std::size(rows); ++r) {
        IslandMap m;
        rows[r].g.apply(m);
        EXPECT_EQ(m.dig_material(P), rows[r].word) << "row " << r;
    }
}

TEST(IslandQueries, StepSurfaceTable) {
    // Water level comes first, here 0.1 m above the sea. Stone laid bare by digging, or a solid
    // rock within reach, then beats the wet swamp, while rubble doesn't. Highland turns to stone
    // between 0.6 and 0.7. Ground at 3 m is grass, but 0.2 m of digging is enough to make it sand.
    struct Row {
        Ground g;
        const char* word;
    } rows[] = {
        {{.orig = 0.1f}, "water"},
        {{.orig = 1.0f, .sea = 0.9f}, "water"},
        {{.dug = 1.8f, .swamp = 0.9f}, "stone"},
        {{.swamp = 0.9f, .rocks = {{Vec3(P.x + 1.3f, 0.0f, P.z), 1.0f}}}, "stone"},
        {{.swamp = 0.9f, .rocks = {{Vec3(P.x + 1.3f, 0.0f, P.z), 1.0f, false, false}}}, "water"},
        {{.swamp = 0.6f}, "water"},
        {{.highland = 0.7f}, "stone"},
        {{.highland = 0.6f}, "grass"},
        {{.orig = 1.7f}, "sand"},
        {{.orig = 3.0f, .dug = 0.2f}, "sand"},
        {{.orig = 3.0f}, "grass"},
    };
    for (size_t r = 0; r < std::size(rows); ++r) {
        IslandMap m;
        rows[r].g.apply(m);
        EXPECT_EQ(m.step_surface(P), rows[r].word) << "row " << r;
    }
}

TEST(IslandQueries, NoDigZoneProtectsItsRim) {
    IslandMap m;
    Ground{}.apply(m);
    m.add_no_dig_zone(Vec3(0.0f, 3.0f, 0.0f));
    // The radius is 5 m and the rim itself is outside.
    EXPECT_TRUE(m.in_no_dig_zone(Vec3(4.9f, 0.0f, 0.0f)));
    EXPECT_FALSE(m.in_no_dig_zone(Vec3(5.0f, 0.0f, 0.0f)));
    // Vertex protection reaches 1.125 m further than the zone.
    EXPECT_TRUE(m.is_protected(100 + 4, 100));   // 6.0 m
    // Vertex 100 is at 0 m and each step is 1.5 m. The reach is 5 + 1.125 = 6.125 m, so the fourth
    // vertex is held and the fifth isn't. Moving a vertex tilts the cells around it, which is why
    // the protection goes past the zone.
    EXPECT_FALSE(m.is_protected(100 + 5, 100));  // 7.5 m
    // Moving must release the old place as well as hold the new one; vertex 140 is at 40 * 1.5 =
    // 60 m.
    m.move_no_dig_zone(Vec3(60.0f, 0.0f, 0.0f));
    EXPECT_FALSE(m.in_no_dig_zone(Vec3(0.0f)));
    EXPECT_FALSE(m.is_protected(100, 100));
    EXPECT_TRUE(m.is_protected(140, 100));
}

TEST(IslandQueries, ChunkVertexData) {
    // A copy, as the cached island is shared and the heights are changed below.
    IslandMap m = island(1);
    // A hole and a fill show in the colour channels.
    m.heights[IslandMap::idx(30, 40)] -= 4.0f;
    m.heights[IslandMap::idx(31, 40)] += 1.0f;
    const game::TerrainChunkArrays a = m.chunk_arrays(1, 2);
    // Chunk (1, 2) starts at vertex (20, 40), so vertex (30, 40) is in its first row at column 10,
    // and the filled one comes right after it.
    const int q = (40 - 40) * 21 + (30 - 20);
    // Red is the depth over 8 m, 4 / 8 = 0.5; green is the fill over 4 m, 1 / 4 = 0.25.
    EXPECT_FLOAT_EQ(a.colors[q].r, 0.5f);
    EXPECT_FLOAT_EQ(a.colors[q + 1].g, 0.25f);
    EXPECT_EQ(a.colors[q].a, 1.0f);
    EXPECT_EQ(a.uv[q], eng::Vec2(30.0f / 200.0f, 40.0f / 200.0f));
    EXPECT_EQ(a.uv2[q], eng::Vec2(m.swamp[IslandMap::idx(30, 40)], m.highland[IslandMap::idx(30, 40)]));
    EXPECT_EQ(a.positions[q], IslandMap::vertex_position(30, 40, m.heights[IslandMap::idx(30, 40)]));
    // Neighbouring chunks share their border vertices.
    const game::TerrainChunkArrays b = m.chunk_arrays(0, 2);
    // Column 20 of the left chunk is column 0 of the right one. The positions must be equal in
    // every bit, or a crack would open between the two meshes.
    for (int r = 0; r < 21; ++r) EXPECT_EQ(b.positions[r * 21 + 20], a.positions[r * 21]);
    EXPECT_TRUE(m.chunk_arrays(10, 0).positions.empty());
    // Shore texture: grey from 8 m under the sea to 2 m above.
    auto shore = m.shore_image();
    // Four bytes for each vertex, the fourth being alpha. The corner is far below the 8 m limit,
    // so its grey is clamped to 0 instead of wrapping around.
    ASSERT_EQ(shore.size(), COUNT * 4);
    EXPECT_EQ(shore[0], 0);  // corner floor at -14
    EXPECT_EQ(shore[3], 255);
}
