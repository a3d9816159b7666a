#pragma once
#include <vector>

#include "engine/core/color.h"
#include "engine/render/mesh.h"
#include "engine/render/visual_instance3d.h"

namespace eng {

// Draws a mesh. Material per surface: the override, else the surface override, else the mesh's.
class MeshInstance3D : public VisualInstance3D {
public:
    using VisualInstance3D::VisualInstance3D;

    MeshRef mesh;
    MaterialRef material_override;
    // Past this distance (m, from the nearest its bounds come) the mesh's coarse copy is drawn whatever
    // its error; 0: only where it differs by under half a pixel.
    float coarse_from = 0.0f;

    void set_surface_override_material(int surface, MaterialRef m);
    MaterialRef get_surface_override_material(int surface) const;
    // The material a surface is drawn with (null: the renderer's default).
    MaterialRef get_active_material(int surface) const;

    // This copy's tint over its materials' albedo, as though their albedo colour were multiplied by
    // it: copies that differ only in tint share one material and are drawn in one instanced draw.
    void set_modulate(const Color& c);
    const Color& get_modulate() const { return _modulate; }

    AABB get_aabb() const override { return mesh ? mesh->get_aabb() : AABB{}; }
    bool _bounds_source(const void*& of, uint64_t& version) const override {
        if (!mesh) return false;
        of = mesh.get();
        version = mesh->version();
        return true;
    }
    void _collect(DrawCollector& out, const Transform3D& world_xf) override;
    void _materials(std::vector<MaterialUse>& out) override;

private:
    // The mesh's coarse copy where it would differ by under half a pixel, or past coarse_from.
    Mesh* _mesh_for_view(const DrawCollector& out, const Transform3D& world_xf);
    // Whether its bounds span under a pixel of the view (with a band against flicker).
    bool _tiny_in_view(const DrawCollector& out, const Transform3D& world_xf);

    std::vector<MaterialRef> _surface_overrides;
    bool _coarse_shown = false;
    bool _tiny = false;
    Color _modulate{1.0f, 1.0f, 1.0f, 1.0f};
    Color _cheap_instance_color{1.0f, 1.0f, 1.0f, 1.0f};  // the modulate for the shaders' cheap curve
};

}  // namespace eng
