/*
 * Hands a multimesh to the draw collector, one entry per surface of its mesh, and lists the same
 * surfaces with their materials. The instance's override, when set, replaces the material of every
 * surface.
 */
#include "engine/render/multi_mesh_instance3d.h"

#include "engine/render/draw_collector.h"

namespace eng {

void MultiMeshInstance3D::_collect(DrawCollector& out, const Transform3D& world_xf) {
    if (!multimesh || !multimesh->mesh) return;
    int n = multimesh->drawn_count();
    if (n <= 0) return;
    // The centre comes from the bounds of all instances, even when fewer are drawn, and serves
    // every surface.
    Vec3 centre = world_xf.xform(multimesh->get_aabb().center());
    const MeshRef& mesh = multimesh->mesh;
    for (int s = 0; s < mesh->get_surface_count(); ++s) {
        Material* m = material_override ? material_override.get() : mesh->surface_get_material(s).get();
        out.add_multimesh(multimesh.get(), s, m, world_xf, static_cast<uint32_t>(n), cast_shadow, centre);
    }
}

void MultiMeshInstance3D::_materials(std::vector<MaterialUse>& out) {
    if (!multimesh || !multimesh->mesh) return;
    Mesh* mesh = multimesh->mesh.get();
    for (int s = 0; s < mesh->get_surface_count(); ++s)
        out.push_back({mesh, s, material_override ? material_override.get() : mesh->surface_material_ptr(s)});
}

}  // namespace eng
