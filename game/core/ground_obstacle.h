#pragma once
// What the island needs to know of the things standing on it (trees, rocks, crags) to answer digs and
// footsteps. Tree3D, Rock3D and the crag pillars implement it; tests use fakes.
#include <cstdint>

#include "engine/core/math.h"

namespace game {

class GroundObstacle {
public:
    virtual ~GroundObstacle() = default;
    // Where the object meets the ground (world position).
    virtual eng::Vec3 obstacle_foot() const = 0;
    // Footprint radius in metres.
    virtual float obstacle_radius() const { return 1.0f; }
    // Sunk by the sea, or (trees) cleared for a camp: hidden, so it blocks nothing.
    virtual bool is_drowned() const { return false; }
    // The sea covers its base (trees and rocks sink; what cannot sink ignores it).
    virtual void drown() {}
    // Whole (rocks: not yet broken into rubble).
    virtual bool is_solid() const { return true; }

    // Counts every change of what blocks (a rock broken, drowned or grown back, a tree drowned or
    // cleared, the camp moved): grids cached from the obstacles are rebuilt when it moves.
    static uint64_t changes() { return _changes; }
    static void mark_changed() { ++_changes; }

private:
    static inline uint64_t _changes = 0;
};

}  // namespace game
