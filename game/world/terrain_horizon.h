#pragma once
// What the island's ground hides from an eye on it, judged on the CPU before drawing. Round the eye,
// in narrow sectors, the ground's lowest height over each arc ahead is a wall that every direction of
// the sector meets; whatever lies wholly below the steepest of those walls (as seen from the eye), in
// every sector it spans, is behind the ground: its draws would all fail the depth test.
#include <cstdint>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/view_occluder.h"

namespace game {

class TerrainHorizon : public eng::ViewOccluder {
public:
    // Blocks of BLOCK x BLOCK cells: the drawn ground, at every level of detail, interpolates within
    // one block, so it stands nowhere below the block's lowest vertex nor above its highest.
    static constexpr int BLOCK = 4;
    static constexpr int SECTORS = 256;   // a multiple of 4: sector edges fall on the axes
    static constexpr float FIRST = 2.0f;  // m from the eye to the first wall (past the near plane)
    static constexpr float STEP = 3.0f;   // m between walls
    // Boxes' tops are raised by this: the sea's swell is made in its vertex shader (0.41 m at most).
    static constexpr float RAISE = 0.5f;
    // Walls are lowered by this, and boxes must lie this far past them: rounding and the depth
    // buffer's steps at a grazing crossing decide nothing.
    static constexpr float SINK = 0.1f, BEHIND = 1.0f;

    // A grid of `cells` x `cells` cells `cell` apart, vertex (0, 0) at (x0, z0) on the ground plane.
    TerrainHorizon(int cells, float cell, float x0, float z0);

    // The drawn ground of the vertices [i0, i1] x [j0, j1] now stands at `heights` (row-major,
    // cells + 1 a row): their blocks are measured again.
    void ground_changed(const std::vector<float>& heights, int i0, int j0, int i1, int j1);

    void begin_view(const eng::Vec3& eye) override;
    bool hides(const eng::AABB& world_box) override;
    float covers_below(float heading0, float heading1, float reach) override;

private:
    const float* _sector(int k);
    // The lowest of the blocks that the box from (x0, z0) to (x1, z1) overlaps; partly off the grid,
    // none (-inf).
    float _lowest(float x0, float z0, float x1, float z1) const;

    int _blocks;
    float _block_w, _x0, _z0;
    int _rings;                      // walls a sector at most
    std::vector<float> _low, _high;  // per block
    float _lowest_block = 0.0f;      // of every block measured
    bool _measured = false;
    eng::Vec3 _eye{0.0f};
    bool _active = false;
    // Per sector: the steepest wall slope up to each ring (a running maximum), and how many rings lie on
    // the grid; worked out the first time a view asks about the sector.
    std::vector<float> _slopes;
    std::vector<uint16_t> _ring_count;
    std::vector<uint8_t> _done;
};

}  // namespace game
