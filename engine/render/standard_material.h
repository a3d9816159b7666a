#pragma once
#include <memory>

#include "engine/core/color.h"
#include "engine/core/math.h"
#include "engine/render/material.h"
#include "engine/render/texture.h"

namespace eng {

enum class Transparency { DISABLED, ALPHA, ALPHA_SCISSOR };
// PARTICLES faces the camera and turns in the screen plane by the instance's turn about Y
// (the spin of CpuParticles3D).
enum class BillboardMode { DISABLED, ENABLED, FIXED_Y, PARTICLES };

// The lit material most models use.
class StandardMaterial : public Material {
public:
    static std::shared_ptr<StandardMaterial> create(const Color& albedo = Color(1, 1, 1)) {
        auto m = std::make_shared<StandardMaterial>();
        m->albedo_color = albedo;
        return m;
    }
    std::shared_ptr<StandardMaterial> duplicate() const;

    Color albedo_color{1, 1, 1, 1};
    TextureRef albedo_texture;
    bool vertex_color_use_as_albedo = false;
    float roughness = 1.0f;
    float metallic = 0.0f;
    float specular = 0.5f;
    bool emission_enabled = false;
    Color emission{0, 0, 0, 1};
    float emission_energy = 1.0f;
    bool rim_enabled = false;
    float rim = 1.0f;
    float rim_tint = 0.5f;
    bool normal_enabled = false;
    TextureRef normal_texture;
    float normal_scale = 1.0f;
    // Object-space triplanar mapping of the first texture coordinates.
    bool uv1_triplanar = false;
    bool uv1_world_triplanar = false;  // project from world space instead of the object's
    // The object-space point comes from the custom attribute's xyz: a mesh merged from parts keeps each
    // part's own mapping (its positions may be another object's).
    bool uv1_triplanar_from_custom = false;
    float uv1_triplanar_sharpness = 1.0f;
    Vec3 uv1_scale{1.0f};
    Vec3 uv1_offset{0.0f};
    Transparency transparency = Transparency::DISABLED;
    float alpha_scissor_threshold = 0.5f;
    BlendMode blend = BlendMode::MIX;
    bool unshaded = false;
    CullMode cull = CullMode::BACK;
    BillboardMode billboard = BillboardMode::DISABLED;
    bool billboard_keep_scale = false;
    bool no_depth_test = false;
    bool disable_fog = false;
    bool receive_shadows = true;
    bool cast_shadows = true;

    bool is_transparent() const override {
        return transparency == Transparency::ALPHA || blend == BlendMode::ADD || no_depth_test;
    }
    bool is_overlay() const override { return no_depth_test; }
    bool casts_shadow() const override { return cast_shadows && transparency != Transparency::ALPHA && blend != BlendMode::ADD; }
    CullMode cull_mode() const override { return cull; }
    BlendMode blend_mode() const override { return blend; }
    bool shape_follows_view() const override { return billboard != BillboardMode::DISABLED; }
    bool fades_when_tiny() const override {
        const bool glows =
            emission_enabled && emission_energy > 0.0f && (emission.r > 0.0f || emission.g > 0.0f || emission.b > 0.0f);
        return !is_transparent() && !unshaded && !glows;
    }
};

using StandardMaterialRef = std::shared_ptr<StandardMaterial>;

}  // namespace eng
