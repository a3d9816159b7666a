#include "game/world/terrain_horizon.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace game {

namespace {
constexpr float NONE = -1e30f;
}

TerrainHorizon::TerrainHorizon(int cells, float cell, float x0, float z0)
    : _blocks(std::max(1, cells / BLOCK)), _block_w(cell * BLOCK), _x0(x0), _z0(z0) {
    const float diagonal = std::sqrt(2.0f) * _block_w * static_cast<float>(_blocks);
    _rings = std::max(1, static_cast<int>(std::ceil((diagonal - FIRST) / STEP)) + 1);
    const size_t n = static_cast<size_t>(_blocks) * static_cast<size_t>(_blocks);
    _low.assign(n, NONE);
    _high.assign(n, -NONE);
    _slopes.assign(static_cast<size_t>(SECTORS) * static_cast<size_t>(_rings), NONE);
    _ring_count.assign(SECTORS, 0);
    _done.assign(SECTORS, 0);
}

void TerrainHorizon::ground_changed(const std::vector<float>& heights, int i0, int j0, int i1, int j1) {
    const int side = _blocks * BLOCK + 1;
    if (heights.size() < static_cast<size_t>(side) * static_cast<size_t>(side)) return;
    // A vertex on a block's edge belongs to both blocks.
    const int bi0 = std::max(0, (i0 - 1) / BLOCK), bj0 = std::max(0, (j0 - 1) / BLOCK);
    const int bi1 = std::min(_blocks - 1, i1 / BLOCK), bj1 = std::min(_blocks - 1, j1 / BLOCK);
    for (int bj = bj0; bj <= bj1; ++bj)
        for (int bi = bi0; bi <= bi1; ++bi) {
            float lo = -NONE, hi = NONE;
            for (int j = bj * BLOCK; j <= (bj + 1) * BLOCK; ++j)
                for (int i = bi * BLOCK; i <= (bi + 1) * BLOCK; ++i) {
                    const float h = heights[static_cast<size_t>(j) * static_cast<size_t>(side) + static_cast<size_t>(i)];
                    lo = std::min(lo, h);
                    hi = std::max(hi, h);
                }
            _low[static_cast<size_t>(bj * _blocks + bi)] = lo;
            _high[static_cast<size_t>(bj * _blocks + bi)] = hi;
        }
    _lowest_block = -NONE;
    for (float l : _low)
        if (l > 0.5f * NONE) _lowest_block = std::min(_lowest_block, l);
    _measured = true;
    _active = false;  // the next view works its sectors out afresh
}

float TerrainHorizon::_lowest(float x0, float z0, float x1, float z1) const {
    constexpr float PAD = 0.01f;  // the sines' rounding
    const float u0 = (std::min(x0, x1) - PAD - _x0) / _block_w, u1 = (std::max(x0, x1) + PAD - _x0) / _block_w;
    const float v0 = (std::min(z0, z1) - PAD - _z0) / _block_w, v1 = (std::max(z0, z1) + PAD - _z0) / _block_w;
    const float n = static_cast<float>(_blocks);
    if (!(u0 >= 0.0f && v0 >= 0.0f && u1 < n && v1 < n)) return NONE;
    float lo = -NONE;
    for (int bj = static_cast<int>(v0); bj <= static_cast<int>(v1); ++bj)
        for (int bi = static_cast<int>(u0); bi <= static_cast<int>(u1); ++bi)
            lo = std::min(lo, _low[static_cast<size_t>(bj * _blocks + bi)]);
    return lo;
}

void TerrainHorizon::begin_view(const eng::Vec3& eye) {
    if (_active && eye == _eye) return;  // the same view again: its sectors hold
    _eye = eye;
    std::memset(_done.data(), 0, _done.size());
    // Only from above the ground: the walls hide what lies behind them from an eye that starts above the
    // drawn surface, which stands nowhere above its block's highest vertex.
    const float u = (eye.x - _x0) / _block_w, v = (eye.z - _z0) / _block_w;
    _active = _measured && u >= 0.0f && v >= 0.0f && u < static_cast<float>(_blocks) && v < static_cast<float>(_blocks) &&
              eye.y > _high[static_cast<size_t>(static_cast<int>(v) * _blocks + static_cast<int>(u))];
}

const float* TerrainHorizon::_sector(int k) {
    float* out = &_slopes[static_cast<size_t>(k) * static_cast<size_t>(_rings)];
    if (_done[static_cast<size_t>(k)]) return out;
    _done[static_cast<size_t>(k)] = 1;
    const float width = eng::TAU / SECTORS, a0 = static_cast<float>(k) * width, a1 = a0 + width;
    const float c0 = std::cos(a0), s0 = std::sin(a0), c1 = std::cos(a1), s1 = std::sin(a1);
    float steepest = NONE;
    int n = 0;
    for (; n < _rings; ++n) {
        const float r = FIRST + STEP * static_cast<float>(n);
        // Every block the arc crosses lies within the box round its ends: sector edges fall on the axes'
        // directions, so no arc bulges past its ends along x or z.
        const float wall = _lowest(_eye.x + r * c0, _eye.z + r * s0, _eye.x + r * c1, _eye.z + r * s1) - SINK;
        // Off the grid once, off it for good (the grid is convex and the eye within it).
        if (wall <= 0.5f * NONE) break;
        steepest = std::max(steepest, (wall - _eye.y) / r);
        out[n] = steepest;
    }
    _ring_count[static_cast<size_t>(k)] = static_cast<uint16_t>(n);
    return out;
}

bool TerrainHorizon::hides(const eng::AABB& box) {
    if (!_active) return false;
    const eng::Vec3 lo = box.position, hi = box.end();
    const float ex = _eye.x, ez = _eye.z;
    // Nearest and farthest on the ground plane.
    const float dx = std::max({lo.x - ex, 0.0f, ex - hi.x}), dz = std::max({lo.z - ez, 0.0f, ez - hi.z});
    const float near = std::sqrt(dx * dx + dz * dz);
    if (near <= FIRST + BEHIND) return false;
    const float fx = std::max(std::fabs(lo.x - ex), std::fabs(hi.x - ex)),
                fz = std::max(std::fabs(lo.z - ez), std::fabs(hi.z - ez));
    const float far = std::sqrt(fx * fx + fz * fz);
    // The steepest the box's top is seen from the eye.
    const float top = hi.y + RAISE - _eye.y;
    const float slope = top / (top > 0.0f ? near : far);
    // Walls before the box's nearest point only.
    const int rings = std::min(_rings, static_cast<int>(std::floor((near - BEHIND - FIRST) / STEP)) + 1);
    // The box's span of directions, from its corners (the eye lies outside it, so under half a turn).
    const float corner_x[4] = {lo.x, hi.x, hi.x, lo.x}, corner_z[4] = {lo.z, lo.z, hi.z, hi.z};
    const float ref = std::atan2(corner_z[0] - ez, corner_x[0] - ex);
    float amin = 0.0f, amax = 0.0f;
    for (int c = 1; c < 4; ++c) {
        float d = std::atan2(corner_z[c] - ez, corner_x[c] - ex) - ref;
        if (d > eng::PI) d -= eng::TAU;
        if (d < -eng::PI) d += eng::TAU;
        amin = std::min(amin, d);
        amax = std::max(amax, d);
    }
    const float width = eng::TAU / SECTORS;
    const int k0 = static_cast<int>(std::floor((ref + amin) / width)), k1 = static_cast<int>(std::floor((ref + amax) / width));
    for (int k = k0; k <= k1; ++k) {
        const int sector = ((k % SECTORS) + SECTORS) % SECTORS;
        const float* slopes = _sector(sector);
        const int n = std::min(rings, static_cast<int>(_ring_count[static_cast<size_t>(sector)]));
        if (n <= 0 || !(slopes[n - 1] > slope)) return false;
    }
    return true;
}

float TerrainHorizon::covers_below(float heading0, float heading1, float reach) {
    constexpr float UNKNOWN = -std::numeric_limits<float>::infinity();
    if (!_active || !(heading1 >= heading0) || heading1 - heading0 >= eng::PI) return UNKNOWN;
    // A ray below a wall at distance r across has met the ground by then, at most as low as the lowest
    // block and at most as high as the wall's slope takes it: within reach, the wall counts.
    const float drop = std::max(0.0f, _eye.y - _lowest_block + SINK);
    const float width = eng::TAU / SECTORS;
    const int k0 = static_cast<int>(std::floor(heading0 / width)), k1 = static_cast<int>(std::floor(heading1 / width));
    float covered = -NONE;
    for (int k = k0; k <= k1; ++k) {
        const int sector = ((k % SECTORS) + SECTORS) % SECTORS;
        const float* slopes = _sector(sector);
        int n = static_cast<int>(_ring_count[static_cast<size_t>(sector)]);
        for (; n > 0; --n) {
            const float r = FIRST + STEP * static_cast<float>(n - 1), up = std::max(drop, slopes[n - 1] * r);
            if (r * r + up * up <= reach * reach) break;
        }
        if (n <= 0) return UNKNOWN;
        covered = std::min(covered, slopes[n - 1]);
    }
    return covered;
}

}  // namespace game
