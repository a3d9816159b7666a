// Procedural textures: cached per kind, seamless, in the kind's grey ramp; materials textured as asked.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "game/visual/proc_tex.h"

using eng::Color;
using game::ProcTex;

namespace {

// Checks ProcTex through its public calls: `tex` hands out a detail or a normal map for a named
// kind, `apply` puts both on an existing material, and `mat` makes a new material with them. The
// maps live in one static cache shared by the tests here, so equal pointers mean the same cached
// map. Only the build test empties that cache, and it does so to force real builds.
TEST(ProcTexTest, TexturesAreBuiltOnceAndShared) {
    auto n1 = ProcTex::tex("stone", true);
    ASSERT_NE(n1, nullptr);
    EXPECT_EQ(ProcTex::tex("stone", true), n1);
    auto d = ProcTex::tex("stone");
    ASSERT_NE(d, nullptr);
    EXPECT_NE(d, n1);
    // Two materials of one kind share its textures.
    auto a = ProcTex::mat(Color(0.5f, 0.5f, 0.5f), "stone");
    auto b = ProcTex::mat(Color(0.2f, 0.3f, 0.4f), "stone");
    EXPECT_NE(a, b);
    EXPECT_EQ(a->albedo_texture, d);
    EXPECT_EQ(b->albedo_texture, d);
    EXPECT_EQ(b->normal_texture, n1);
    EXPECT_EQ(ProcTex::tex("glass"), nullptr);
    EXPECT_EQ(ProcTex::tex(""), nullptr);
}

// Opposite edges of every map differ no more than neighbouring columns and rows do inside it.
TEST(ProcTexTest, EveryMapIsSeamless) {
    const int n = ProcTex::SIZE;
    std::set<std::string> seen_patterns;
    for (const ProcTex::Kind& k : ProcTex::KINDS) {
        for (bool normal : {false, true}) {
            auto t = ProcTex::tex(k.name, normal);
            ASSERT_NE(t, nullptr) << k.name;
            const eng::Image& img = t->get_image();
            ASSERT_EQ(img.get_width(), n);
            ASSERT_EQ(img.get_height(), n);
            // Reads the red channel only; for a normal map this is one component of the direction.
            auto ch = [&](int x, int y) { return img.get_pixel(x, y).r; };
            double inner = 0.0, wrap_x = 0.0, wrap_y = 0.0;
            for (int i = 0; i < n; ++i) {
                // Each step adds two differences, one between the middle columns and one between
                // the middle rows. Halving the sum later makes it comparable with a single wrap
                // sum.
                inner += std::fabs(ch(n / 2, i) - ch(n / 2 + 1, i)) + std::fabs(ch(i, n / 2) - ch(i, n / 2 + 1));
                wrap_x += std::fabs(ch(n - 1, i) - ch(0, i));
                wrap_y += std::fabs(ch(i, n - 1) - ch(i, 0));
            }
            inner /= 2.0;
            std::string what = std::string(k.name) + (normal ? "_n" : "");
            // The limit is twice the inner roughness plus a fixed 0.5, so a map that happens to be
            // flat in the middle does not get a limit of zero. An inner sum of 10 allows 20.5
            // across the edge.
            EXPECT_LE(wrap_x, inner * 2.0 + 0.5) << what;
            EXPECT_LE(wrap_y, inner * 2.0 + 0.5) << what;
            if (!normal) {
                std::string row;
                // Sixteen samples along row 40, seven pixels apart (x from 0 to 105), serve as the
                // fingerprint of the pattern. The map must therefore be at least 106 wide and 41
                // high.
                for (int x = 0; x < 16; ++x) row += char(img.get_pixel(x * 7, 40).r * 255.0f);
                seen_patterns.insert(row);
            }
        }
    }
    EXPECT_EQ(seen_patterns.size(), ProcTex::KINDS.size()) << "every kind has its own pattern";
}

TEST(ProcTexTest, DetailMapOnlyDarkensDownToTheRampsLowEnd) {
    for (const ProcTex::Kind& k : ProcTex::KINDS) {
        const eng::Image& img = ProcTex::tex(k.name)->get_image();
        // Both start at the opposite end of the range, so the first pixel already replaces them.
        float lo = 1.0f, hi = 0.0f;
        for (int y = 0; y < img.get_height(); ++y)
            for (int x = 0; x < img.get_width(); ++x) {
                Color c = img.get_pixel(x, y);
                EXPECT_EQ(c.r, c.g);
                lo = std::min(lo, c.r);
                hi = std::max(hi, c.r);
            }
        // One and a half steps of an 8-bit channel leave room for rounding when the ramp is
        // stored.
        EXPECT_NEAR(lo, k.lo, 1.5f / 255.0f) << k.name;
        EXPECT_NEAR(hi, 1.0f, 1.5f / 255.0f) << k.name;
    }
}

// The start-up build must give the maps a single request builds, and build nothing twice.
TEST(ProcTexTest, BuildAllGivesTheSameMapsAsSingleRequests) {
    // Earlier tests may have filled the cache; without this the requests below could return old
    // maps instead of building.
    ProcTex::clear_cache();
    // Holds copies of the pixels, not textures, so the second clearing cannot touch them. The
    // later comparison must go through kinds and flags in this same order, as `i` simply counts
    // along.
    std::vector<std::vector<uint8_t>> single;
    for (const ProcTex::Kind& k : ProcTex::KINDS)
        for (bool normal : {false, true}) single.push_back(ProcTex::tex(k.name, normal)->get_image().data());
    ProcTex::clear_cache();
    ProcTex::build_all();
    // Counted before any `tex` call, so the number, two maps per kind, comes from `build_all`
    // alone.
    EXPECT_EQ(ProcTex::cached_count(), 2 * ProcTex::KINDS.size());
    size_t i = 0;
    for (const ProcTex::Kind& k : ProcTex::KINDS)
        for (bool normal : {false, true})
            EXPECT_TRUE(ProcTex::tex(k.name, normal)->get_image().data() == single[i++]) << k.name << normal;
    // Already built: nothing is rebuilt.
    auto stone = ProcTex::tex("stone");
    ProcTex::build_all();
    EXPECT_EQ(ProcTex::tex("stone"), stone);
}

TEST(ProcTexTest, ApplyBrightensTexturesAndMapsFromThreeAxes) {
    auto white = eng::StandardMaterial::create(Color(1, 1, 1, 0.7f));
    EXPECT_EQ(ProcTex::apply(white, "bark"), white);
    // Brightening stops at 1, so white stays white; alpha is not scaled and stays 0.7.
    EXPECT_FLOAT_EQ(white->albedo_color.r, 1.0f);
    EXPECT_FLOAT_EQ(white->albedo_color.b, 1.0f);
    EXPECT_FLOAT_EQ(white->albedo_color.a, 0.7f);

    auto m = eng::StandardMaterial::create(Color(0.5f, 0.4f, 0.3f));
    ProcTex::apply(m, "bark");
    // Bark multiplies the colour by 1.25: 0.5 becomes 0.625, 0.4 becomes 0.5 and 0.3 becomes
    // 0.375.
    EXPECT_NEAR(m->albedo_color.r, 0.625f, 1e-6);
    EXPECT_NEAR(m->albedo_color.g, 0.5f, 1e-6);
    EXPECT_NEAR(m->albedo_color.b, 0.375f, 1e-6);
    EXPECT_EQ(m->albedo_texture, ProcTex::tex("bark"));
    EXPECT_TRUE(m->normal_enabled);
    EXPECT_EQ(m->normal_texture, ProcTex::tex("bark", true));
    EXPECT_FLOAT_EQ(m->normal_scale, 1.0f);
    EXPECT_TRUE(m->uv1_triplanar);
    EXPECT_FALSE(m->uv1_world_triplanar);
    EXPECT_FLOAT_EQ(m->uv1_triplanar_sharpness, 2.0f);
    // A larger scale repeats the map more often, so bark's pattern is stretched along y, about 5.6
    // times as long as it is wide.
    EXPECT_FLOAT_EQ(m->uv1_scale.x, 2.5f);
    EXPECT_FLOAT_EQ(m->uv1_scale.y, 0.45f);

    auto w = ProcTex::apply(eng::StandardMaterial::create(), "stone", 1.0f, true);
    EXPECT_TRUE(w->uv1_world_triplanar);
}

TEST(ProcTexTest, MatScalesTheMappingAndKeepsRoughness) {
    auto m = ProcTex::mat(Color(0.6f, 0.45f, 0.3f), "planks", 0.9f, 2.0f);
    EXPECT_FLOAT_EQ(m->roughness, 0.9f);
    // The last argument multiplies the kind's own scale: with 2.0, planks go from 0.6, 2.4, 0.6 to
    // 1.2, 4.8, 1.2.
    EXPECT_NEAR(m->uv1_scale.x, 1.2f, 1e-6);
    EXPECT_NEAR(m->uv1_scale.y, 4.8f, 1e-6);
    EXPECT_NEAR(m->uv1_scale.z, 1.2f, 1e-6);
    // The gain belongs to the kind: planks use 1.15 (0.6 to 0.69) where bark uses 1.25.
    EXPECT_NEAR(m->albedo_color.r, 0.69f, 1e-6);
    EXPECT_FLOAT_EQ(ProcTex::mat(Color(1, 0, 0), "metal", 0.35f)->roughness, 0.35f);
}

TEST(ProcTexTest, UnknownKindLeavesTheMaterialAlone) {
    auto m = eng::StandardMaterial::create(Color(0.5f, 0.4f, 0.3f));
    // An unknown kind hands back the same material with nothing set, and the scale of 3 is ignored
    // too.
    EXPECT_EQ(ProcTex::apply(m, "marble", 3.0f), m);
    EXPECT_FLOAT_EQ(m->albedo_color.r, 0.5f);
    EXPECT_EQ(m->albedo_texture, nullptr);
    EXPECT_FALSE(m->uv1_triplanar);
    EXPECT_EQ(ProcTex::apply(nullptr, "bark"), nullptr);
}

}  // namespace
