/*
 * Generates an island from its seed in three steps, one for each call of generate_next, so the
 * work can be spread over frames. The first step builds the height grid and reworks it in place:
 * meadows are smoothed, a level camp pad is cut, swamp and highland are weighted and shaped, and
 * the result is remapped to the flood levels. Each stage reads the heights and weights left by the
 * earlier ones, so their order decides the island. The last step copies the finished heights into
 * the reference layers before the world is built from them. Noise and random draws are seeded from
 * world_seed plus fixed offsets, which makes the result repeatable.
 */
#include "game/world/island_map.h"

#include <algorithm>
#include <cmath>

#include "engine/core/noise.h"
#include "engine/core/rng.h"
#include "game/world/flood.h"

namespace game {

using eng::Noise;
using eng::Vec3;

namespace {

constexpr int SIDE = IslandMap::SIDE;
constexpr size_t COUNT = static_cast<size_t>(SIDE) * SIDE;

// Smooth step t^2 (3 - 2t) of x between a and b.
inline double S(double a, double b, double x) {
    // The bounds must differ, since their distance is the divisor. S(0, 6, 1.5) has t = 0.25 and
    // gives 0.15625.
    double t = (x - a) / (b - a);
    t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    return t * t * (3.0 - 2.0 * t);
}
// a + (b - a) t, exactly b at t = 1 so a fully flattened pad is exactly flat.
inline double mix(double a, double b, double t) { return t >= 1.0 ? b : a + (b - a) * t; }

// Normalised radius of vertex (i, j): 1.0 at the middle of each edge.
inline double radius01(int i, int j) {
    double nx = (i - 100) / 100.0, nz = (j - 100) / 100.0;
    return std::sqrt(nx * nx + nz * nz);
}

// The 12 directions a * 30 degrees, written out so the pad does not depend on libm's cos and sin.
constexpr double R3 = 0.86602540378443864676;
constexpr double DIR12[12][2] = {{1, 0},  {R3, 0.5},   {0.5, R3},   {0, 1},  {-0.5, R3}, {-R3, 0.5},
                                 {-1, 0}, {-R3, -0.5}, {-0.5, -R3}, {0, -1}, {0.5, -R3}, {R3, -0.5}};

Noise fbm(int64_t seed, float freq, int octaves, float gain, Noise::FractalType type = Noise::FRACTAL_FBM) {
    Noise n(seed);
    n.set_noise_type(Noise::TYPE_SIMPLEX_SMOOTH);
    n.set_fractal_type(type);
    n.set_frequency(freq);
    n.set_fractal_octaves(octaves);
    n.set_fractal_gain(gain);
    n.set_fractal_lacunarity(2.0f);
    return n;
}

double camp_distance(int i, int j, const Vec3& c) {
    // Vertex 100 lies at 0 and vertex 0 at -150. The distance is horizontal; c.y plays no part.
    double dx = -150.0 + 1.5 * i - c.x, dz = -150.0 + 1.5 * j - c.z;
    return std::sqrt(dx * dx + dz * dz);
}

// Ascending order lets callers read percentiles straight from an index.
std::vector<float> sorted_above(const IslandMap::Layer& layer, float above) {
    std::vector<float> v;
    v.reserve(layer.size());
    for (float h : layer)
        if (h > above) v.push_back(h);
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace

void IslandMap::generate(int64_t seed_value) {
    begin_generate(seed_value);
    while (generate_next()) {}
}

void IslandMap::begin_generate(int64_t seed_value) {
    world_seed = seed_value;
    summit_h = 99.0f;
    spawn_point = Vec3(0.0f);
    // The layers are not cleared here; the stages that fill them assign them anew.
    _generate_step = 0;
}

bool IslandMap::generate_next() {
    // The counter moves on before the step runs, so calls after the last step fall to the default
    // and change nothing until begin_generate resets it.
    switch (_generate_step++) {
        case 0:
            _raw_heights();
            _flatten_meadows();
            _make_camp_pad();
            _make_biomes();
            _tide_relief();
            return true;
        case 1: _detail_texture(); return true;
        case 2:
            // Both copies must wait for the tide relief, or they would hold heights that the
            // finished island no longer has.
            orig_heights = heights;
            base_heights = heights;
            _build_world();
            return false;
        default: return false;
    }
}

void IslandMap::_raw_heights() {
    heights.assign(COUNT, 0.0f);
    moisture.assign(COUNT, 0.0f);
    const Noise hn = fbm(world_seed, 0.022f, 4, 0.4f);
    const Noise mn = fbm(world_seed + 77, 0.035f, 5, 0.5f);
    for (int j = 0; j < SIDE; ++j)
        for (int i = 0; i < SIDE; ++i) {
            double d = radius01(i, j);
            // Falls from 1 at the centre to -0.25 at the middle of an edge. With zero noise the
            // centre ends at (0.67 - 0.35) * 36 = 11.52 and the edge at -16.38, which is then
            // raised to FLOOR.
            double base = 1.0 - 1.25 * std::pow(d, 2.2);
            double h = 0.62 * base + 0.32 * hn.get_noise_2d(i, j) + 0.05;
            double y = (h - SEA_H) * HEIGHT;
            // A height of 3 is scaled by 0.25 + 0.75 * 0.5 and becomes 1.875; from 6 up the factor
            // is 1.
            if (y > 0.0) y *= 0.25 + 0.75 * S(0.0, 6.0, y);  // low shores, higher ground unchanged
            heights[idx(i, j)] = static_cast<float>(std::max(y, static_cast<double>(FLOOR)));
            double m = 0.7 * mn.get_noise_2d(i, j) + 0.5;
            moisture[idx(i, j)] = static_cast<float>(std::clamp(m, 0.0, 1.0));
        }
}

IslandMap::Layer IslandMap::_blur(const Layer& src, int r) {
    if (src.size() != COUNT || r <= 0) return src;
    // One pass of window means along i (step 1) or j (step SIDE). Each window is summed afresh
    // (no running sum), so an all-zero window gives exactly 0.
    auto pass = [r](const Layer& in, int step) {
        Layer out(COUNT);
        for (int j = 0; j < SIDE; ++j)
            for (int i = 0; i < SIDE; ++i) {
                const int at = step == 1 ? i : j;
                // The window shrinks at the border instead of reading outside: at index 0 with r =
                // 7 it averages the 8 entries 0 to 7.
                const int lo = std::max(at - r, 0), hi = std::min(at + r, SIDE - 1);
                const int first = idx(i, j) + (lo - at) * step;
                double sum = 0.0;
                for (int a = 0; a <= hi - lo; ++a) sum += in[first + a * step];
                out[idx(i, j)] = static_cast<float>(sum / (hi - lo + 1));
            }
        return out;
    };
    return pass(pass(src, 1), SIDE);
}

void IslandMap::_flatten_meadows() {
    meadow.assign(COUNT, 0.0f);
    // Taken before any height changes, so flattening one vertex in the loop does not affect the
    // target of its neighbours.
    const Layer smooth = _blur(_blur(heights, 7), 7);
    const Noise mask = fbm(world_seed + 313, 0.016f, 2, 0.5f);
    for (int j = 0; j < SIDE; ++j)
        for (int i = 0; i < SIDE; ++i) {
            const int k = idx(i, j);
            const double y = heights[k];
            if (y < 0.6) continue;
            // The mask is sampled only where the other factors leave room for a meadow.
            const double inland = (1.0 - S(0.62, 0.82, radius01(i, j))) * S(0.6, 2.5, y);
            if (inland <= 0.0) continue;
            const double m = S(-0.05, 0.25, mask.get_noise_2d(i, j)) * inland;
            if (m <= 0.0) continue;
            meadow[k] = static_cast<float>(m);
            // At most 88 percent of the way to the smoothed height, so some relief remains: 4 with
            // a smoothed 3 and m = 1 gives 3.12. The minimum of 0.8 stops nearby sea floor in the
            // blur from dragging a meadow under water.
            heights[k] = static_cast<float>(mix(y, std::max(static_cast<double>(smooth[k]), 0.8), 0.88 * m));
        }
}

float IslandMap::_land_pct(float f) const {
    const std::vector<float> land = sorted_above(heights, KEEP_H);
    if (land.empty()) return 0.0f;
    const int n = static_cast<int>(land.size());
    return land[std::clamp(static_cast<int>(f * (n - 1)), 0, n - 1)];
}

uint64_t IslandMap::_make_camp_pad() {
    eng::Rng rng(static_cast<uint64_t>(world_seed + 901));
    // The island's middle is the fallback when no candidate passes, so a pad is made in any case.
    Vec3 center(0.0f, sample(heights, Vec3(0.0f)), 0.0f);
    const double cap = std::clamp(static_cast<double>(_land_pct(0.62f)), 4.0, 14.0);
    double best = 0.0;
    bool found = false;
    for (int c = 0; c < 400; ++c) {
        // Both coordinates are drawn before any test: every candidate takes two draws.
        const float x = rng.randf_range(-0.2f, 0.2f) * 300.0f;
        const float z = rng.randf_range(-0.2f, 0.2f) * 300.0f;
        const float hc = sample(heights, Vec3(x, 0.0f, z));
        if (hc < 2.5f || hc > cap) continue;
        float lo = hc, hi = hc;
        for (float r : {4.0f, 8.0f})
            for (const auto& d : DIR12) {
                float h = sample(heights, Vec3(x + r * static_cast<float>(d[0]), 0.0f, z + r * static_cast<float>(d[1])));
                lo = std::min(lo, h);
                hi = std::max(hi, h);
            }
        if (lo < 1.5f) continue;
        // Height spread counts in full and distance from the middle at 0.02 a metre, so 50 metres
        // farther out weighs as much as one metre of unevenness. The lowest score wins, and the
        // first candidate keeps a tie.
        const double score = (hi - lo) + 0.02 * std::sqrt(static_cast<double>(x) * x + static_cast<double>(z) * z);
        if (!found || score < best) {
            found = true;
            best = score;
            center = Vec3(x, hc, z);
        }
    }
    double sum = 0.0;
    // Radius 0 samples the centre 12 times, so it makes up a third of the 36 samples in the mean.
    for (float r : {0.0f, 3.0f, 6.0f})
        for (const auto& d : DIR12)
            sum += sample(heights, Vec3(center.x + r * static_cast<float>(d[0]), 0.0f, center.z + r * static_cast<float>(d[1])));
    const float target = static_cast<float>(sum / 36.0);
    for (int j = 0; j < SIDE; ++j)
        for (int i = 0; i < SIDE; ++i) {
            const double dist = camp_distance(i, j, center);
            if (dist >= PAD_BLEND) continue;
            // Within PAD_FLAT t is exactly 1 and the vertex takes the target itself. Halfway
            // through the blend, at 10 metres, it is 0.5.
            const double t = 1.0 - S(PAD_FLAT, PAD_BLEND, dist);
            heights[idx(i, j)] = static_cast<float>(mix(heights[idx(i, j)], target, t));
        }
    spawn_point = Vec3(center.x, target, center.z);
    return rng.draws();
}

void IslandMap::_make_biomes() {
    swamp.assign(COUNT, 0.0f);
    highland.assign(COUNT, 0.0f);
    const std::vector<float> land = sorted_above(heights, KEEP_H);
    // With too little land for useful percentiles both weights stay zero and the heights are left
    // alone.
    if (land.size() < 200) return;
    const int nl = static_cast<int>(land.size()) - 1;
    const double hi0 = land[static_cast<int>(0.70 * nl)], hi1 = land[static_cast<int>(0.84 * nl)];
    const double sw_top = land[static_cast<int>(0.34 * nl)], sw_h = land[static_cast<int>(0.10 * nl)];
    const double top = land[nl];

    const Noise wobble = fbm(world_seed + 421, 0.06f, 5, 0.5f);
    const Noise swamp_n = fbm(world_seed + 433, 0.03f, 2, 0.5f);
    const Noise ridge = fbm(world_seed + 447, 0.09f, 3, 0.5f, Noise::FRACTAL_RIDGED);

    // Highland: from the 70th to the 84th percentile of land height, with a noisy edge, away from the camp.
    const double edge = (hi1 - hi0) * 0.6;
    for (int j = 0; j < SIDE; ++j)
        for (int i = 0; i < SIDE; ++i) {
            const double h = heights[idx(i, j)];
            const double away = S(19.0, 37.0, camp_distance(i, j, spawn_point));
            // Noise can shift h by about edge at most. With hi0 = 10 and hi1 = 12 the edge is 1.2,
            // so ground at 8.8 or lower cannot qualify.
            if (away <= 0.0 || h + edge <= hi0) continue;  // the weight is 0 whatever the wobble
            highland[idx(i, j)] = static_cast<float>(S(hi0, hi1, h + wobble.get_noise_2d(i, j) * edge) * away);
        }

    // Swamp band on low land away from the camp; the noise picks a share of it.
    std::vector<float> band(COUNT, 0.0f), sn(COUNT, 0.0f), cand;
    for (int j = 0; j < SIDE; ++j)
        for (int i = 0; i < SIDE; ++i) {
            const int k = idx(i, j);
            const double h = heights[k];
            // Four conditions multiplied: above the shore, below the low-land limit, far from the
            // camp and not highland. The highland loop must therefore be finished first.
            const double b = S(1.05, 1.7, h) * (1.0 - S(0.85 * sw_top, 1.1 * sw_top, h)) *
                             S(30.0, 45.0, camp_distance(i, j, spawn_point)) * (1.0 - highland[k]);
            if (b <= 0.0) continue;
            band[k] = static_cast<float>(b);
            sn[k] = swamp_n.get_noise_2d(i, j);
            if (b > 0.5) cand.push_back(sn[k]);
        }
    if (cand.size() > 50) {
        std::sort(cand.begin(), cand.end());
        const int size = static_cast<int>(cand.size());
        // The swamp aims for 9 percent of the land but no more than 60 percent of the candidates.
        // With 10000 land vertices and 1000 candidates, want is 600 and the threshold is entry
        // 399, leaving 600 entries after it.
        const int want = std::min(static_cast<int>(static_cast<double>(land.size()) * SWAMP_SHARE),
                                  static_cast<int>(size * 0.6));
        const double thr = cand[std::clamp(size - 1 - want, 0, size - 1)];
        Layer raw(COUNT, 0.0f);
        for (size_t k = 0; k < COUNT; ++k)
            if (band[k] > 0.0f) raw[k] = static_cast<float>(S(thr - 0.04, thr + 0.08, sn[k]) * band[k]);
        // The blur softens the swamp's edge, so vertices just outside the band can get a small
        // weight too.
        swamp = _blur(raw, 2);
    }

    // Reshaping: swamps sink to a hummocky flat, highland gets ridges.
    for (int j = 0; j < SIDE; ++j)
        for (int i = 0; i < SIDE; ++i) {
            const int k = idx(i, j);
            const double s = swamp[k];
            if (s > 0.01) {
                // Coordinates times 7 turn the broad swamp noise into small bumps, and negative
                // values are cut so that hummocks only rise from the flat.
                const double hummock = std::max(static_cast<double>(swamp_n.get_noise_2d(7.0 * i, 7.0 * j)), 0.0) *
                                       (sw_top - sw_h) * 0.25;
                heights[k] = static_cast<float>(mix(heights[k], sw_h + hummock, 0.85 * s));
                meadow[k] = static_cast<float>(meadow[k] * (1.0 - s));
            }
            const double w = highland[k];
            if (w > 0.01) {
                const double r = 0.5 * ridge.get_noise_2d(i, j) + 0.5;
                // Squaring r keeps middling values low and leaves the crests standing out.
                heights[k] = static_cast<float>(heights[k] + r * r * w * (top - hi1) * 0.18);
                meadow[k] = static_cast<float>(meadow[k] * (1.0 - 0.8 * w));
            }
        }
    // Highland begins 19 metres from the camp and swamp 30, beyond the pad's 13, so this reshaping
    // leaves the pad level.
    spawn_point.y = sample(heights, spawn_point);
}

float IslandMap::_tide_remap(float h, const float x[5], const float y[5]) {
    // Low ground keeps its height, and since the second breakpoint and its target are both KEEP_H,
    // the remap joins it without a step.
    if (h <= KEEP_H) return h;
    int s = 1;
    while (s < 3 && h > x[s + 1]) ++s;
    // Linear within the segment: from breakpoints 1 and 5 to targets 1 and 3, a height of 3 has t
    // = 0.5 and becomes 2.
    const double t = (static_cast<double>(h) - x[s]) / (static_cast<double>(x[s + 1]) - x[s]);
    if (t > 1.0) return y[4];
    return static_cast<float>(static_cast<double>(y[s]) + (static_cast<double>(y[s + 1]) - y[s]) * t);
}

void IslandMap::_tide_relief() {
    const std::vector<float> land = sorted_above(heights, 0.0f);
    // Returning here leaves summit_h at the value begin_generate gave it.
    if (land.size() < 200) return;
    const int n = static_cast<int>(land.size());
    auto P = [&](double f) { return land[static_cast<int>(f * (n - 1))]; };
    const float w15 = static_cast<float>(Flood::level_after(Flood::THIRD_NIGHT));
    const float w20 = static_cast<float>(Flood::level_after(Flood::SUMMIT_NIGHT));
    // Land at the 66.7th percentile is moved to the level after THIRD_NIGHT, and land at the 99th
    // to the level after SUMMIT_NIGHT, so the share under water at those levels hardly depends on
    // the seed.
    float x[5] = {0.0f, KEEP_H, P(0.667), P(0.99), land[n - 1]};
    const float y[5] = {0.0f, KEEP_H, w15, w20, w20 + static_cast<float>(Flood::SUMMIT_ABOVE)};
    // Forces the breakpoints at least 0.05 apart, because _tide_remap divides by their distance;
    // equal percentiles on flat land would otherwise give zero.
    for (int k = 1; k < 5; ++k) x[k] = std::max(x[k], x[k - 1] + 0.05f);
    float top = -1.0e9f;
    for (float& h : heights) {
        h = _tide_remap(h, x, y);
        top = std::max(top, h);
    }
    summit_h = top;
    // The remap moves the pad to a new height, still level because equal heights get equal
    // results, so the spawn height is read again.
    spawn_point.y = sample(heights, spawn_point);
}

void IslandMap::_detail_texture() {
    // Uses the seed but none of the height layers, so it can run as a step of its own.
    const Noise detail = fbm(world_seed + 5, 0.01f, 4, 0.5f);
    detail_image = detail.get_image_grey8(DETAIL_SIZE, DETAIL_SIZE, true);
}
}  // namespace game
