// Ground queries, no-dig zones and terrain vertex data of IslandMap.
#include <algorithm>
#include <cmath>

#include "game/core/ground_obstacle.h"
#include "game/world/island_map.h"

namespace game {

using eng::Vec3;

namespace {
// Answers questions about the ground by reading the grids, with neutral defaults when a layer
// lacks its full size. Most point queries rest on sample, which interpolates over the same
// triangles that chunk_arrays draws. dig_material and step_surface combine depth, biome layers and
// obstacles into one word, where the first match wins. No-dig zones are kept twice, as circles for
// points and as a vertex mask for the brushes, and the two must change together.
constexpr size_t COUNT = static_cast<size_t>(IslandMap::SIDE) * IslandMap::SIDE;

inline bool ready(const IslandMap::Layer& l) { return l.size() == COUNT; }

inline float flat_dist(const Vec3& a, const Vec3& b) {
    const float dx = a.x - b.x, dz = a.z - b.z;
    return std::sqrt(dx * dx + dz * dz);
}
}  // namespace

float IslandMap::sample(const Layer& layer, const Vec3& p) {
    if (!ready(layer)) return 0.0f;
    // NaN falls to the first cell rather than indexing anything.
    const float fx = std::isfinite(p.x) ? (p.x + HALF) / CELL : 0.0f;
    const float fz = std::isfinite(p.z) ? (p.z + HALF) / CELL : 0.0f;
    // Stopping at N - 1 keeps i + 1 on the grid, and clamping before the cast keeps huge values
    // within int. Beyond the border, tx and tz clamp too, so the edge height carries on outwards.
    const int i = static_cast<int>(std::clamp(std::floor(fx), 0.0f, static_cast<float>(N - 1)));
    const int j = static_cast<int>(std::clamp(std::floor(fz), 0.0f, static_cast<float>(N - 1)));
    const float tx = std::clamp(fx - static_cast<float>(i), 0.0f, 1.0f);
    const float tz = std::clamp(fz - static_cast<float>(j), 0.0f, 1.0f);
    const float a = layer[idx(i, j)], b = layer[idx(i + 1, j)];
    const float c = layer[idx(i, j + 1)], d = layer[idx(i + 1, j + 1)];
    // The cell's two triangles meet on the diagonal from (i + 1, j) to (i, j + 1), as in the mesh.
    if (tx + tz <= 1.0f) return a + (b - a) * tx + (c - a) * tz;
    // Works back from corner d. With b = 3, c = 2, d = 4 and tx = tz = 0.75 this gives 4 - 0.5 -
    // 0.25 = 3.25. On the diagonal both formulas agree, so there is no jump.
    return d + (c - d) * (1.0f - tx) + (b - d) * (1.0f - tz);
}

float IslandMap::height_at(const Vec3& p) const { return sample(heights, p); }

// Rise per unit of distance, not an angle: 1 means 45 degrees. The samples lie 0.7 to either side,
// hence the division by 1.4.
float IslandMap::slope_at(const Vec3& p) const {
    const float dx = height_at(Vec3(p.x + 0.7f, 0.0f, p.z)) - height_at(Vec3(p.x - 0.7f, 0.0f, p.z));
    const float dz = height_at(Vec3(p.x, 0.0f, p.z + 0.7f)) - height_at(Vec3(p.x, 0.0f, p.z - 0.7f));
    return std::sqrt(dx * dx + dz * dz) / 1.4f;
}

float IslandMap::moisture_at(const Vec3& p) const {
    if (!ready(moisture)) return 0.0f;
    auto cell = [](float v) {
        const float f = std::isfinite(v) ? (v + HALF) / CELL : 0.0f;
        // Truncates to the cell's lower corner without interpolating, so moisture changes in steps
        // from cell to cell.
        return static_cast<int>(std::clamp(f, 0.0f, static_cast<float>(N)));
    };
    return moisture[idx(cell(p.x), cell(p.z))];
}

float IslandMap::meadow_at(const Vec3& p) const { return std::clamp(sample(meadow, p), 0.0f, 1.0f); }
float IslandMap::swamp_at(const Vec3& p) const { return std::clamp(sample(swamp, p), 0.0f, 1.0f); }
float IslandMap::highland_at(const Vec3& p) const { return std::clamp(sample(highland, p), 0.0f, 1.0f); }

// Swamp wins over highland, and both win over the height test.
int IslandMap::biome_at(const Vec3& p) const {
    if (swamp_at(p) > 0.5f) return SWAMP;
    if (highland_at(p) > 0.5f) return HIGH;
    // Uses the base heights, so digging or filling does not turn forest into beach.
    const float h = ready(base_heights) ? sample(base_heights, p) : height_at(p);
    if (h < 1.9f) return BEACH;
    if (meadow_at(p) > 0.45f) return MEADOW;
    return FOREST;
}

float IslandMap::dug_at(const Vec3& p) const {
    if (!ready(orig_heights)) return 0.0f;
    // Positive in a hole: an original height of 5 and ground at 3 give 2. Mounds made by filling
    // read about 0, since filling raises orig_heights as well.
    return sample(orig_heights, p) - height_at(p);
}

// The share of vertices with a base height above 0 that now stand higher than l: 150 out of 200
// give 0.75. Without land the result is 0 rather than a division by zero.
float IslandMap::land_fraction(float l) const {
    if (!ready(base_heights) || !ready(heights)) return 0.0f;
    size_t land = 0, dry = 0;
    for (size_t k = 0; k < COUNT; ++k)
        if (base_heights[k] > 0.0f) {
            ++land;
            if (heights[k] > l) ++dry;
        }
    return land ? static_cast<float>(static_cast<double>(dry) / static_cast<double>(land)) : 0.0f;
}

std::vector<const GroundObstacle*> IslandMap::_obstacles_of(ObstacleKind k) const {
    // Without a provider the list is empty and the obstacle checks find nothing.
    return _obstacles ? _obstacles(k) : std::vector<const GroundObstacle*>{};
}

std::string IslandMap::dig_material(const Vec3& p) const {
    const float undug = ready(orig_heights) ? sample(orig_heights, p) : height_at(p);
    // Judged by the undug level, so a deep hole on dry land is not called water.
    if (undug < sea_level + MIN_Y + 0.25f) return "water";
    if (in_no_dig_zone(p)) return "camp";
    if (near_refill(p)) return "filling";
    const float h = height_at(p);
    // The same limit as _dig_limit, taken from the interpolated ground because p usually lies
    // between vertices.
    const float limit = std::max(undug - MAX_DEPTH, sea_level + MIN_Y);
    if (h <= limit + 0.12f) return "deep";
    for (const GroundObstacle* t : _obstacles_of(ObstacleKind::TREES)) {
        // A drowned tree, or one cleared for the camp, is hidden: its roots no longer hold the ground.
        if (!t || t->is_drowned()) continue;
        const Vec3 f = t->obstacle_foot();
        // A cheap box test that spares most trees the square root; it must stay wider than the 1.5
        // tested next.
        if (std::fabs(f.x - p.x) > 1.6f || std::fabs(f.z - p.z) > 1.6f) continue;
        if (flat_dist(f, p) <= 1.5f) return "roots";
    }
    for (const GroundObstacle* r : _obstacles_of(ObstacleKind::ROCKS)) {
        if (!r || !r->is_solid()) continue;
        if (flat_dist(r->obstacle_foot(), p) <= r->obstacle_radius() + 0.6f) return "rock";
    }
    for (const GroundObstacle* c : _obstacles_of(ObstacleKind::CRAGS)) {
        if (!c) continue;
        const Vec3 f = c->obstacle_foot();
        if (std::fabs(f.x - p.x) > 3.0f || std::fabs(f.z - p.z) > 3.0f) continue;
        if (flat_dist(f, p) <= c->obstacle_radius() + 0.8f) return "crag";
    }
    const float dug = dug_at(p);
    // Peat lies on top in swamps down to PEAT_DEPTH, then comes sand, and stone from just short of
    // SAND_DEPTH.
    if (dug < PEAT_DEPTH && swamp_at(p) > 0.5f) return "peat";
    return dug >= SAND_DEPTH - 0.05f ? "stone" : "sand";
}

std::string IslandMap::step_surface(const Vec3& p) const {
    const float h = height_at(p);
    if (h < sea_level + 0.12f) return "water";
    const float dug = dug_at(p);
    // The same threshold as in dig_material, so a step on a hole's floor matches what digging
    // there yields.
    if (dug >= SAND_DEPTH - 0.05f) return "stone";
    for (const GroundObstacle* r : _obstacles_of(ObstacleKind::ROCKS)) {
        if (!r || !r->is_solid()) continue;
        const Vec3 f = r->obstacle_foot();
        if (std::fabs(f.x - p.x) > 3.0f || std::fabs(f.z - p.z) > 3.0f) continue;
        if (flat_dist(f, p) <= r->obstacle_radius() + 0.35f) return "stone";
    }
    // Comes after the stone checks, so a rock or a deep hole in the swamp still sounds like stone.
    if (swamp_at(p) > 0.5f) return "water";
    if (highland_at(p) > 0.6f) return "stone";
    if (h < 1.8f || dug > 0.15f) return "sand";
    return "grass";
}

// --- no-dig zones and refill marks ---

void IslandMap::add_no_dig_zone(const Vec3& center, float radius) {
    // A radius of 0 is accepted; a bad value leaves the zones and the mask as they were.
    if (!std::isfinite(center.x) || !std::isfinite(center.z) || !std::isfinite(radius) || radius < 0.0f) return;
    _no_dig.push_back({center.x, center.z, radius});
    // An empty mask means that nothing is protected, so it is allocated only with the first zone.
    if (_protect.empty()) _protect.assign(COUNT, 0);
    // Lowering a vertex tilts the cells around it, so vertices a little outside the circle are
    // held too. With a radius of 4 and a cell of 2, the reach would be 5.5.
    const float reach = radius + 0.75f * CELL;
    const int i0 = std::clamp(static_cast<int>(std::floor((center.x - reach + HALF) / CELL)), 0, N);
    const int i1 = std::clamp(static_cast<int>(std::ceil((center.x + reach + HALF) / CELL)), 0, N);
    const int j0 = std::clamp(static_cast<int>(std::floor((center.z - reach + HALF) / CELL)), 0, N);
    const int j1 = std::clamp(static_cast<int>(std::ceil((center.z + reach + HALF) / CELL)), 0, N);
    for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i)
            if (flat_dist(vertex_position(i, j, 0.0f), center) <= reach) _protect[idx(i, j)] = 1;
}

void IslandMap::move_no_dig_zone(const Vec3& center, float radius) {
    // Clears all zones, not just the last one. The mask goes too, as its marks do not tell which
    // zone set them.
    _no_dig.clear();
    _protect.clear();
    add_no_dig_zone(center, radius);
}

bool IslandMap::in_no_dig_zone(const Vec3& p) const {
    for (const Zone& z : _no_dig) {
        const float dx = p.x - z.x, dz = p.z - z.z;
        // Tests the exact circle, not the wider mask, so a point just outside may still have
        // protected vertices near it.
        if (std::sqrt(dx * dx + dz * dz) < z.radius) return true;
    }
    return false;
}

bool IslandMap::is_protected(int i, int j) const {
    if (_protect.empty() || i < 0 || j < 0 || i > N || j > N) return false;
    return _protect[idx(i, j)] != 0;
}

// Only sets or clears the mark; it starts no refill and changes no height.
void IslandMap::set_refilling(int vertex_index, bool on) {
    if (vertex_index < 0 || static_cast<size_t>(vertex_index) >= COUNT) return;
    if (on)
        _refilling.insert(vertex_index);
    else
        _refilling.erase(vertex_index);
}

bool IslandMap::near_refill(const Vec3& p) const {
    if (_refilling.empty() || !std::isfinite(p.x) || !std::isfinite(p.z)) return false;
    // The nearest vertex, clamped to the grid before rounding. The loops below search two vertices
    // each way, a square of 5 by 5.
    const int ci = static_cast<int>(std::lround(std::clamp((p.x + HALF) / CELL, 0.0f, static_cast<float>(N))));
    const int cj = static_cast<int>(std::lround(std::clamp((p.z + HALF) / CELL, 0.0f, static_cast<float>(N))));
    for (int j = std::max(cj - 2, 0); j <= std::min(cj + 2, N); ++j)
        for (int i = std::max(ci - 2, 0); i <= std::min(ci + 2, N); ++i)
            if (_refilling.count(idx(i, j))) return true;
    return false;
}

// --- terrain vertex data ---

Vec3 IslandMap::vertex_normal(int i, int j) const {
    if (!ready(heights)) return Vec3(0.0f, 1.0f, 0.0f);
    // At the border the clamp repeats the edge vertex, so the difference there spans one cell
    // instead of two.
    auto h = [&](int a, int b) { return heights[idx(std::clamp(a, 0, N), std::clamp(b, 0, N))]; };
    // Ground rising towards +x gives a negative x, leaning the normal away from the climb. The y
    // part is above 0, so there is always a length to normalize.
    const Vec3 n(h(i - 1, j) - h(i + 1, j), 2.0f * CELL, h(i, j - 1) - h(i, j + 1));
    return glm::normalize(n);
}

TerrainChunkArrays IslandMap::chunk_arrays(int ci, int cj) const {
    TerrainChunkArrays a;
    // A chunk outside the range, or a grid that is not ready, yields empty arrays.
    if (!ready(heights) || ci < 0 || cj < 0 || ci >= CHUNKS || cj >= CHUNKS) return a;
    // One more vertex than cells each way, so neighbouring chunks repeat their shared edge.
    // Heights and normals come from the whole grid, so both copies agree and no seam shows.
    constexpr int V = CH + 1;
    a.positions.reserve(V * V);
    a.normals.reserve(V * V);
    a.colors.reserve(V * V);
    a.uv.reserve(V * V);
    a.uv2.reserve(V * V);
    a.custom.reserve(V * V);
    const bool have_orig = ready(orig_heights), have_base = ready(base_heights);
    const bool have_layers = ready(swamp) && ready(highland);
    const bool have_meadow = ready(meadow);
    for (int b = 0; b < V; ++b)
        for (int c = 0; c < V; ++c) {
            const int i = ci * CH + c, j = cj * CH + b, k = idx(i, j);
            const float h = heights[k];
            a.positions.push_back(vertex_position(i, j, h));
            a.normals.push_back(vertex_normal(i, j));
            // Red is the dug depth, full at 8: a hole 2 deep gives 0.25.
            const float dug = have_orig ? std::clamp((orig_heights[k] - h) / 8.0f, 0.0f, 1.0f) : 0.0f;
            // Green is the height added, full at 4. It is taken from base_heights because filling
            // raises orig_heights along with the ground.
            const float filled = have_base ? std::clamp((h - base_heights[k]) / 4.0f, 0.0f, 1.0f) : 0.0f;
            a.colors.emplace_back(dug, filled, 0.0f, 1.0f);
            // Runs from 0 to 1 over the whole island, not over the chunk.
            a.uv.emplace_back(static_cast<float>(i) / N, static_cast<float>(j) / N);
            a.uv2.push_back(have_layers ? eng::Vec2(swamp[k], highland[k]) : eng::Vec2(0.0f));
            a.custom.emplace_back(have_meadow ? meadow[k] : 0.0f, 0.0f, 0.0f, 0.0f);
        }
    a.indices.reserve(CH * CH * 6);
    // The two triangles of a cell, (q, q+i, q+j) and (q+i, q+ij, q+j), wound counter-clockwise seen
    // from above so their faces point up.
    for (int b = 0; b < CH; ++b)
        for (int c = 0; c < CH; ++c) {
            // Indices count within this chunk, whose rows are V wide, not SIDE.
            const uint32_t q = static_cast<uint32_t>(b * V + c);
            const uint32_t qi = q + 1, qj = q + V, qij = q + V + 1;
            // Both triangles share the edge from qi to qj. Splitting the other way would need the
            // same change in sample, or heights would part from the drawn ground.
            a.indices.insert(a.indices.end(), {q, qj, qi, qi, qj, qij});
        }
    return a;
}

std::vector<uint8_t> IslandMap::shore_image() const {
    std::vector<uint8_t> img(COUNT * 4, 0);
    for (size_t k = 0; k < COUNT; ++k) {
        const float h = ready(heights) ? heights[k] : 0.0f;
        // Maps 8 below the sea to 0 and 2 above it to 1, so sea level itself becomes 0.8, or 204
        // as a byte.
        const float v = std::clamp((h - sea_level + 8.0f) / 10.0f, 0.0f, 1.0f);
        const uint8_t g = static_cast<uint8_t>(std::lround(v * 255.0f));
        img[k * 4 + 0] = img[k * 4 + 1] = img[k * 4 + 2] = g;
        img[k * 4 + 3] = 255;
    }
    return img;
}

}  // namespace game
