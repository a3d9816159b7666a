#pragma once
#include <map>
#include <memory>
#include <string>
#include <variant>

#include "engine/core/color.h"
#include "engine/core/math.h"
#include "engine/render/material.h"
#include "engine/render/texture.h"

namespace eng {

using ShaderValue = std::variant<float, int, bool, Vec2, Vec3, Vec4, Color, Mat3, Mat4, TextureRef>;

// A program from <name>.vert + <name>.frag in one of the renderer's shader folders, with named
// uniforms. The renderer prepends the shared header (scene block, lights, shadows, fog, instance attributes) to both stages.
class ShaderMaterial : public Material {
public:
    explicit ShaderMaterial(std::string shader_name) : _shader(std::move(shader_name)) {}
    static std::shared_ptr<ShaderMaterial> create(const std::string& shader_name) {
        return std::make_shared<ShaderMaterial>(shader_name);
    }
    // A copy with the same shader and parameters but its own identity.
    std::shared_ptr<ShaderMaterial> duplicate() const;

    const std::string& get_shader() const { return _shader; }
    void set_shader_parameter(const std::string& name, const ShaderValue& v) { _params[name] = v; }
    // Null when unset.
    const ShaderValue* get_shader_parameter(const std::string& name) const;
    const std::map<std::string, ShaderValue>& parameters() const { return _params; }

    bool transparent = false;
    BlendMode blend = BlendMode::MIX;
    CullMode cull = CullMode::BACK;
    bool no_depth_test = false;
    bool cast_shadows = true;
    bool depth_write_on = true;
    // Switches written into this material's colour program as the constant TF_FIXED_FLAGS, for a
    // shader that reads it: what they leave out costs its pixels nothing (a software rasteriser runs
    // both sides of a branch on a uniform). Negative: none, the shader's whole program.
    int fixed_switches = -1;

    bool is_transparent() const override { return transparent || no_depth_test || blend == BlendMode::ADD; }
    bool is_overlay() const override { return no_depth_test; }
    bool casts_shadow() const override { return cast_shadows && !is_transparent(); }
    CullMode cull_mode() const override { return cull; }
    BlendMode blend_mode() const override { return blend; }
    bool depth_write() const override { return depth_write_on && !is_transparent(); }

private:
    std::string _shader;
    std::map<std::string, ShaderValue> _params;
};

using ShaderMaterialRef = std::shared_ptr<ShaderMaterial>;

}  // namespace eng
