#pragma once
// BearDen: the bear's den as a model with its collision: six boulders on an arc that leaves a gap at the
// back, a dark slab over them, the black hole and a few bones before it, facing the camp's spawn point.
#include "engine/core/math.h"
#include "engine/core/rng.h"
#include "engine/scene/node3d.h"

namespace game {

class BearDen : public eng::Node3D {
public:
    static constexpr int BOULDERS = 6;
    static constexpr int BONES = 4;
    static constexpr float ARC_R = 2.3f;

    BearDen();

    // The den at `den` (on the ground) facing `spawn`, built under `parent`; draws its sizes and bones
    // from `rng` in a fixed order, the same on every peer.
    static BearDen* build(eng::Node3D& parent, const eng::Vec3& den, const eng::Vec3& spawn, eng::Rng& rng);
};

}  // namespace game
