/*
 * Copies a standard material by making a default one and assigning its fields one by one, so the
 * copy can be changed without touching the source.
 */
#include "engine/render/standard_material.h"

namespace eng {

// A new field of the class needs a line here too, or copies silently fall back to its default.
std::shared_ptr<StandardMaterial> StandardMaterial::duplicate() const {
    auto m = std::make_shared<StandardMaterial>();
    int prio = render_priority;
    m->albedo_color = albedo_color;
    // Only the reference is copied: new pixels put into the texture show in both materials.
    m->albedo_texture = albedo_texture;
    m->vertex_color_use_as_albedo = vertex_color_use_as_albedo;
    m->roughness = roughness;
    m->metallic = metallic;
    m->specular = specular;
    m->emission_enabled = emission_enabled;
    m->emission = emission;
    m->emission_energy = emission_energy;
    m->rim_enabled = rim_enabled;
    m->rim = rim;
    m->rim_tint = rim_tint;
    m->normal_enabled = normal_enabled;
    m->normal_texture = normal_texture;
    m->normal_scale = normal_scale;
    m->uv1_triplanar = uv1_triplanar;
    m->uv1_world_triplanar = uv1_world_triplanar;
    m->uv1_triplanar_from_custom = uv1_triplanar_from_custom;
    m->uv1_triplanar_sharpness = uv1_triplanar_sharpness;
    m->uv1_scale = uv1_scale;
    m->uv1_offset = uv1_offset;
    m->transparency = transparency;
    m->alpha_scissor_threshold = alpha_scissor_threshold;
    m->blend = blend;
    m->unshaded = unshaded;
    m->cull = cull;
    m->billboard = billboard;
    m->billboard_keep_scale = billboard_keep_scale;
    m->no_depth_test = no_depth_test;
    m->disable_fog = disable_fog;
    m->receive_shadows = receive_shadows;
    m->cast_shadows = cast_shadows;
    // Inherited from Material, so it is not among the fields StandardMaterial itself declares.
    m->render_priority = prio;
    return m;
}

}  // namespace eng
