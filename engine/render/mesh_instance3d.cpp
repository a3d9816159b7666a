#include "engine/render/mesh_instance3d.h"

#include <algorithm>

#include "engine/render/draw_collector.h"
#include "engine/render/gl/frustum.h"
#include "engine/render/view_occluder.h"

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

Mesh* MeshInstance3D::_mesh_for_view(const DrawCollector& out, const Transform3D& world_xf) {
    Mesh* coarse = mesh->coarse();
    if (!coarse || out.pixels_per_metre <= 0.0f || coarse->get_surface_count() != mesh->get_surface_count()) {
        _coarse_shown = false;
        return mesh.get();
    }
    const Mat3& b = world_xf.basis.m;
    const float scale = std::max({glm::length(b[0]), glm::length(b[1]), glm::length(b[2])});
    // From the nearest the mesh can come to the eye; a band either side of half a pixel keeps a
    // part at the switch from flickering between the two.
    // Measured from the bounds' centre: a part whose mesh stands off its origin (a limb hung from its
    // joint) comes nearer than its origin does.
    const float d = glm::length(world_xf.xform(mesh->get_aabb().center()) - out.camera_position) - mesh->bound_radius() * scale;
    const float pixels = d > 1e-3f ? mesh->coarse_error() * scale * out.pixels_per_metre / d : 1e9f;
    const bool far = coarse_from > 0.0f && d > coarse_from + (_coarse_shown ? -1.0f : 1.0f);
    _coarse_shown = far || pixels < (_coarse_shown ? 0.55f : 0.45f);
    return _coarse_shown ? coarse : mesh.get();
}

void MeshInstance3D::_materials(std::vector<MaterialUse>& out) {
    if (!mesh) return;
    for (int s = 0; s < mesh->get_surface_count(); ++s) {
        Material* m = material_override.get();
        if (!m && static_cast<size_t>(s) < _surface_overrides.size()) m = _surface_overrides[static_cast<size_t>(s)].get();
        out.push_back({mesh.get(), s, m ? m : mesh->surface_material_ptr(s)});
    }
}

bool MeshInstance3D::_tiny_in_view(const DrawCollector& out, const Transform3D& world_xf) {
    if (out.pixels_per_metre <= 0.0f) return _tiny = false;
    const Mat3& b = world_xf.basis.m;
    const float scale = std::max({glm::length(b[0]), glm::length(b[1]), glm::length(b[2])});
    const float r = mesh->bound_radius() * scale;
    const float d = glm::length(world_xf.xform(mesh->get_aabb().center()) - out.camera_position);
    if (d <= r) return _tiny = false;
    // The bounding sphere's span in pixels: left out under one, back above 1.2.
    const float span = 2.0f * r * out.pixels_per_metre / d;
    return _tiny = span < (_tiny ? 1.2f : 1.0f);
}

void MeshInstance3D::_collect(DrawCollector& out, const Transform3D& world_xf) {
    if (!mesh) return;
    Mesh* drawn = _mesh_for_view(out, world_xf);
    const bool tiny = out.node_in_view && _tiny_in_view(out, world_xf);
    // Raw pointers: the instance and its mesh hold the materials through the frame, and counting
    // references for thousands of draws a frame shows.
    const int n = mesh->get_surface_count();
    const Color& colour = out.cheap_colour_curve ? _cheap_instance_color : _modulate;
    // A mesh of several surfaces (a big plane in tiles) is culled surface by surface: what lies
    // behind the eye costs its vertices too.
    const bool each = n > 1 && out.view_frustum && out.node_in_view;
    const AABB node_box = out.node_box;
    const bool in_view = out.node_in_view;
    for (int s = 0; s < n; ++s) {
        Material* m = material_override.get();
        if (!m && static_cast<size_t>(s) < _surface_overrides.size()) m = _surface_overrides[static_cast<size_t>(s)].get();
        if (!m) m = mesh->surface_material_ptr(s);
        bool shown = in_view;
        if (each) {
            out.node_box = drawn->surface_aabb(s).transformed(world_xf);
            shown =
                out.view_frustum->intersects(out.node_box) && !(occludable && out.occluder && out.occluder->hides(out.node_box));
        }
        // Under a pixel across it still casts its shadow.
        if (tiny && m && m->fades_when_tiny()) shown = false;
        if (!shown && (cast_shadow == ShadowCasting::OFF || !out.shadow_pass_wanted)) continue;
        out.node_in_view = shown;
        out.add_surface(drawn, s, m, world_xf, cast_shadow, colour);
    }
    out.node_box = node_box;
    out.node_in_view = in_view;
}

}  // namespace eng
