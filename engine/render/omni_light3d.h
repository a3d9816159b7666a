#pragma once
#include "engine/render/light3d.h"

namespace eng {

// A point light: energy falls to zero at `omni_range`, shaped by `omni_attenuation`
// (1 smooth inverse-square-like fall-off, higher values concentrate light near the centre).
class OmniLight3D : public Light3D {
public:
    using Light3D::Light3D;
    ~OmniLight3D() override;

    float omni_range = 5.0f;
    float omni_attenuation = 1.0f;

    void _enter_tree() override;
    void _exit_tree() override;
};

}  // namespace eng
