#include "game/visual/kind_flash.h"

#include "engine/render/mesh.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/scene/subtree.h"

namespace game {

void KindFlash::show(eng::Node* root, bool flash) {
    on = flash;
    if (mats.empty()) return;
    // What a part wearing `m` wears instead, or null when `m` is none of ours.
    auto swap_of = [&](const eng::MaterialRef& m) -> const eng::MaterialRef* {
        for (const auto& [shared, own] : mats)
            if (m == (flash ? shared : own)) return flash ? &own : &shared;
        return nullptr;
    };
    eng::walk_subtree_of<eng::MeshInstance3D>(root, [&](eng::MeshInstance3D* mi) {
        if (mi->material_override) {
            if (const eng::MaterialRef* to = swap_of(mi->material_override)) mi->material_override = *to;
            return;
        }
        if (!mi->mesh) return;
        for (int s = 0; s < mi->mesh->get_surface_count(); ++s) {
            const eng::MaterialRef over = mi->get_surface_override_material(s);
            if (flash && !over) {
                if (const eng::MaterialRef* to = swap_of(mi->mesh->surface_get_material(s)))
                    mi->set_surface_override_material(s, *to);
            } else if (!flash && over && swap_of(over)) {
                // Back to the mesh's own surface material, the shared one.
                mi->set_surface_override_material(s, nullptr);
            }
        }
    });
}

}  // namespace game
