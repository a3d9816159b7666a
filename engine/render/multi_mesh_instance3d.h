#pragma once
#include "engine/render/multi_mesh.h"
#include "engine/render/visual_instance3d.h"

namespace eng {

// Draws a MultiMesh: one draw call per surface for all visible instances.
class MultiMeshInstance3D : public VisualInstance3D {
public:
    using VisualInstance3D::VisualInstance3D;

    MultiMeshRef multimesh;
    MaterialRef material_override;

    AABB get_aabb() const override { return multimesh ? multimesh->get_aabb() : AABB{}; }
    void _collect(DrawCollector& out, const Transform3D& world_xf) override;
    void _materials(std::vector<MaterialUse>& out) override;
};

}  // namespace eng
