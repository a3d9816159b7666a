#pragma once
#include <memory>

#include "engine/core/color.h"
#include "engine/render/world3d.h"
#include "engine/scene/node3d.h"

namespace eng {

// Shared settings of the sun and omni lights.
class Light3D : public Node3D {
public:
    using Node3D::Node3D;
    Color light_color{1, 1, 1, 1};
    float light_energy = 1.0f;
    bool shadow_enabled = false;

protected:
    std::weak_ptr<World3D> _world;
};

}  // namespace eng
