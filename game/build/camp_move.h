#pragma once
// Moving the camp uphill: where it may go, and the move itself with the turrets that stand in its
// zone. Every peer runs the move once (the host after checking a client's request).
#include <string>
#include <vector>

#include "engine/core/math.h"

namespace eng {
class Node3D;
}

namespace game {

class Net;

class CampMove {
public:
    static constexpr float CLEAR = 5.0f;  // trees cleared around a moved camp

    // The live turrets standing in the camp zone, which move with the camp.
    static std::vector<eng::Node3D*> zone_turrets();
    // Why the camp cannot move to `pos`, or "" when it can (the build mode's checks).
    static std::string problem(const eng::Vec3& pos);
    // Moves the camp with its turrets to a levelled pad at `pos`.
    static void apply(const eng::Vec3& pos);
    // The handlers of "cmove" (the host checks a member's request) and "cmv" (every peer moves).
    static void register_handlers(Net& net);
};

}  // namespace game
