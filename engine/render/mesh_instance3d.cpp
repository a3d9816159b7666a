#include "engine/render/mesh_instance3d.h"

#include "engine/render/draw_collector.h"

namespace eng {

void MeshInstance3D::set_surface_override_material(int surface, MaterialRef m) {
    if (surface < 0 || surface > 4096) return;
    if (static_cast<size_t>(surface) >= _surface_overrides.size()) _surface_overrides.resize(surface + 1);
    _surface_overrides[surface] = std::move(m);
}

MaterialRef MeshInstance3D::get_surface_override_material(int surface) const {
    if (surface < 0 || static_cast<size_t>(surface) >= _surface_overrides.size()) return nullptr;
    return _surface_overrides[surface];
}

MaterialRef MeshInstance3D::get_active_material(int surface) const {
    if (material_override) return material_override;
    if (auto m = get_surface_override_material(surface)) return m;
    return mesh ? mesh->surface_get_material(surface) : nullptr;
}

void MeshInstance3D::set_modulate(const Color& c) {
    _modulate = c;
    _cheap_instance_color = GpuInstance::tint(c, true);
}

void MeshInstance3D::_collect(DrawCollector& out, const Transform3D& world_xf) {
    if (!mesh) return;
    // Raw pointers: the instance and its mesh hold the materials through the frame, and counting
    // references for thousands of draws a frame shows.
    const int n = mesh->get_surface_count();
    const Color& colour = out.cheap_colour_curve ? _cheap_instance_color : _modulate;
    for (int s = 0; s < n; ++s) {
        Material* m = material_override.get();
        if (!m && static_cast<size_t>(s) < _surface_overrides.size()) m = _surface_overrides[static_cast<size_t>(s)].get();
        if (!m) m = mesh->surface_material_ptr(s);
        out.add_surface(mesh.get(), s, m, world_xf, cast_shadow, colour);
    }
}

}  // namespace eng
