#pragma once
#include "engine/render/light3d.h"

namespace eng {

// The sun: shines along its -Z axis; cascaded shadow maps when shadow_enabled and the
// renderer's shadow setting is above 0.
class DirectionalLight3D : public Light3D {
public:
    using Light3D::Light3D;
    ~DirectionalLight3D() override;

    float shadow_max_distance = 100.0f;
    int shadow_split_count = 4;  // 1, 2 or 4 cascades
    float shadow_blur = 1.0f;
    float shadow_bias = 0.05f;

    Vec3 get_direction() const { return safe_normalize(-get_global_basis().z(), Vec3(0, -1, 0)); }

    void _enter_tree() override;
    void _exit_tree() override;
};

}  // namespace eng
