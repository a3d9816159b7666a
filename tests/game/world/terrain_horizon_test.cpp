#include "game/world/terrain_horizon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "engine/core/rng.h"

using eng::AABB;
using eng::Vec3;
using game::TerrainHorizon;

namespace {

// 300 m of ground in 1.5-m cells, centred on the origin, as the island's.
constexpr int CELLS = 200;
constexpr float CELL = 1.5f, X0 = -150.0f;
constexpr int SIDE = CELLS + 1;

std::vector<float> ground(const std::function<float(float, float)>& h) {
    std::vector<float> out(SIDE * SIDE);
    for (int j = 0; j < SIDE; ++j)
        for (int i = 0; i < SIDE; ++i) out[j * SIDE + i] = h(X0 + CELL * float(i), X0 + CELL * float(j));
    return out;
}

// The drawn fine grid's height: two triangles a cell, split from (i + 1, j) to (i, j + 1).
float drawn(const std::vector<float>& g, float x, float z) {
    const float u = (x - X0) / CELL, v = (z - X0) / CELL;
    const int i = std::clamp(int(std::floor(u)), 0, CELLS - 1), j = std::clamp(int(std::floor(v)), 0, CELLS - 1);
    const float fx = u - float(i), fz = v - float(j);
    const float h00 = g[j * SIDE + i], h10 = g[j * SIDE + i + 1], h01 = g[(j + 1) * SIDE + i], h11 = g[(j + 1) * SIDE + i + 1];
    if (fx + fz < 1.0f) return h00 + fx * (h10 - h00) + fz * (h01 - h00);
    return h11 + (1.0f - fx) * (h01 - h11) + (1.0f - fz) * (h10 - h11);
}

// Whether the straight line from the eye to p passes under the drawn ground on the way.
bool ground_between(const std::vector<float>& g, const Vec3& eye, const Vec3& p) {
    const float len = glm::length(p - eye);
    for (float t = 0.1f; t < len; t += 0.2f) {
        const Vec3 q = eye + (p - eye) * (t / len);
        if (std::fabs(q.x) < 150.0f && std::fabs(q.z) < 150.0f && q.y < drawn(g, q.x, q.z) - 1e-3f) return true;
    }
    return false;
}

AABB box(const Vec3& lo, const Vec3& hi) { return AABB{lo, hi - lo}; }

// An eye at a player's height or a little above, somewhere over the middle of the ground.
Vec3 random_eye(const std::vector<float>& g, eng::Rng& rng) {
    const float ex = rng.randf_range(-120, 120), ez = rng.randf_range(-120, 120);
    return Vec3(ex, drawn(g, ex, ez) + rng.randf_range(0.5f, 4.0f), ez);
}

TerrainHorizon horizon_of(const std::vector<float>& g) {
    TerrainHorizon h(CELLS, CELL, X0, X0);
    h.ground_changed(g, 0, 0, CELLS, CELLS);
    return h;
}

// A ridge 10 m high across x = 30..40 m, over z -60..60, with a notch 3 m wide (under a block) at z = 20.
float ridge(float x, float z) {
    if (x < 30.0f || x > 40.0f || std::fabs(z) > 60.0f) return 0.0f;
    return std::fabs(z - 20.0f) < 1.5f ? 0.0f : 10.0f;
}

TEST(TerrainHorizon, HidesWhatLiesWhollyBehindTheGround) {
    const std::vector<float> g = ground(ridge);
    struct Case {
        const char* what;
        Vec3 eye;
        AABB box;
        bool hidden;
    };
    const Vec3 eye(0.0f, 1.7f, -20.0f);
    const Case cases[] = {
        {"low, behind the ridge", eye, box(Vec3(60, 0, -40), Vec3(80, 2, -10)), true},
        {"far beyond the ground, low", eye, box(Vec3(400, 0, -100), Vec3(500, 0, 40)), true},
        {"its top above the ridge's line", eye, box(Vec3(60, 0, -40), Vec3(80, 30, -10)), false},
        {"before the ridge", eye, box(Vec3(10, 0, -40), Vec3(20, 1, -10)), false},
        {"reaching past the ridge's end", eye, box(Vec3(60, 0, -40), Vec3(80, 2, 150)), false},
        {"behind the notch", Vec3(0.0f, 1.7f, 20.0f), box(Vec3(60, 0, 19), Vec3(80, 2, 21)), false},
        {"beside the notch", Vec3(0.0f, 1.7f, 20.0f), box(Vec3(60, 0, 5), Vec3(80, 2, 12)), true},
        {"the eye inside its span", eye, box(Vec3(-5, -5, -30), Vec3(5, 0, -10)), false},
        {"the eye under the ground", Vec3(35, 5, -20), box(Vec3(60, 0, -40), Vec3(80, 2, -10)), false},
        {"the eye off the ground", Vec3(-160, 1.7f, -20), box(Vec3(60, 0, -40), Vec3(80, 2, -10)), false},
    };
    TerrainHorizon h = horizon_of(g);
    for (const Case& c : cases) {
        h.begin_view(c.eye);
        EXPECT_EQ(h.hides(c.box), c.hidden) << c.what;
    }
    // Flat ground hides nothing that stands on it.
    TerrainHorizon flat = horizon_of(ground([](float, float) { return 0.0f; }));
    flat.begin_view(eye);
    EXPECT_FALSE(flat.hides(box(Vec3(60, 0, -40), Vec3(80, 0, -10))));
    EXPECT_FALSE(flat.hides(box(Vec3(400, 0, -100), Vec3(500, 0, 40))));
}

TEST(TerrainHorizon, FollowsTheGroundAsItChanges) {
    std::vector<float> g = ground(ridge);
    TerrainHorizon h = horizon_of(g);
    const AABB behind = box(Vec3(60, 0, -40), Vec3(80, 2, -10));
    h.begin_view(Vec3(0.0f, 1.7f, -20.0f));
    ASSERT_TRUE(h.hides(behind));
    // A cut 6 m wide dug through the ridge (as digging lowers the ground and its chunk is rebuilt).
    for (int j = 0; j < SIDE; ++j)
        for (int i = 0; i < SIDE; ++i) {
            const float z = X0 + CELL * float(j);
            if (std::fabs(z + 25.0f) < 3.0f) g[j * SIDE + i] = 0.0f;
        }
    h.ground_changed(g, 0, 75, CELLS, 95);
    h.begin_view(Vec3(0.0f, 1.7f, -20.0f));  // the same eye: still worked out anew
    EXPECT_FALSE(h.hides(behind));
}

// Over rolling hills, from eyes all over them, whatever it calls hidden is: every line from the eye to
// the box's corners, edges and middle passes under the drawn ground first. And it does hide some.
TEST(TerrainHorizon, WhatItHidesTheGroundHides) {
    eng::Rng rng(11);
    struct Hill {
        float x, z, r, h;
    };
    std::vector<Hill> hills;
    for (int k = 0; k < 24; ++k)
        hills.push_back({rng.randf_range(-140, 140), rng.randf_range(-140, 140), rng.randf_range(8, 40), rng.randf_range(2, 25)});
    const std::vector<float> g = ground([&](float x, float z) {
        float h = 0.0f;
        for (const Hill& k : hills) h += k.h * std::exp(-((x - k.x) * (x - k.x) + (z - k.z) * (z - k.z)) / (k.r * k.r));
        return h;
    });
    TerrainHorizon h = horizon_of(g);
    int hidden = 0, asked = 0;
    for (int e = 0; e < 40; ++e) {
        const Vec3 eye = random_eye(g, rng);
        h.begin_view(eye);
        for (int b = 0; b < 60; ++b) {
            const Vec3 lo(rng.randf_range(-400, 400), rng.randf_range(-2, 6), rng.randf_range(-400, 400));
            const Vec3 hi = lo + Vec3(rng.randf_range(1, 40), rng.randf_range(0, 8), rng.randf_range(1, 40));
            ++asked;
            if (!h.hides(box(lo, hi))) continue;
            ++hidden;
            const Vec3 top = hi + Vec3(0.0f, TerrainHorizon::RAISE, 0.0f);
            for (float fx : {0.0f, 0.5f, 1.0f})
                for (float fz : {0.0f, 0.5f, 1.0f}) {
                    const Vec3 p(lo.x + fx * (hi.x - lo.x), top.y, lo.z + fz * (hi.z - lo.z));
                    ASSERT_TRUE(ground_between(g, eye, p))
                        << "eye " << eye.x << " " << eye.y << " " << eye.z << " point " << p.x << " " << p.y << " " << p.z;
                }
        }
    }
    EXPECT_GT(hidden, asked / 20) << "hidden " << hidden << " of " << asked;
}

// Below the rise it names, every ray of those headings meets the ground within the reach asked.
TEST(TerrainHorizon, WhereItSaysTheGroundCoversARayTheRayMeetsIt) {
    eng::Rng rng(5);
    const std::vector<float> g =
        ground([](float x, float z) { return 6.0f * std::sin(x * 0.05f) * std::cos(z * 0.04f) + ridge(x, z); });
    TerrainHorizon h = horizon_of(g);
    int covered = 0, asked = 0;
    for (int e = 0; e < 40; ++e) {
        const Vec3 eye = random_eye(g, rng);
        h.begin_view(eye);
        for (int q = 0; q < 30; ++q) {
            const float h0 = rng.randf_range(-4.0f, 4.0f), h1 = h0 + rng.randf_range(0.0f, 0.3f);
            const float reach = q % 2 ? 1000.0f : rng.randf_range(5.0f, 80.0f);
            const float rise = h.covers_below(h0, h1, reach);
            ++asked;
            if (!std::isfinite(rise)) continue;
            ++covered;
            for (float f : {0.0f, 0.3f, 0.7f, 1.0f}) {
                const float a = h0 + f * (h1 - h0);
                for (float s : {rise - 1e-3f, rise - 0.3f, -2.0f}) {
                    if (s >= rise) continue;
                    const Vec3 dir = glm::normalize(Vec3(std::cos(a), s, std::sin(a)));
                    ASSERT_TRUE(ground_between(g, eye, eye + dir * reach))
                        << "eye " << eye.x << " " << eye.y << " " << eye.z << " heading " << a << " rise " << s << " reach "
                        << reach;
                }
            }
        }
    }
    EXPECT_GT(covered, asked / 3) << "covered " << covered << " of " << asked;
    // Without ground measured, or across a half turn, it tells nothing.
    TerrainHorizon bare(CELLS, CELL, X0, X0);
    bare.begin_view(Vec3(0, 5, 0));
    EXPECT_FALSE(std::isfinite(bare.covers_below(0.0f, 0.1f, 1000.0f)));
    h.begin_view(Vec3(0, drawn(g, 0, 0) + 1.7f, 0));
    EXPECT_FALSE(std::isfinite(h.covers_below(0.0f, 4.0f, 1000.0f)));
}

}  // namespace
