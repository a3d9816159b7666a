/*
 * Copies a shader material and looks up its parameters by name.
 */
#include "engine/render/shader_material.h"

namespace eng {

std::shared_ptr<ShaderMaterial> ShaderMaterial::duplicate() const {
    auto m = std::make_shared<ShaderMaterial>(_shader);
    // Texture parameters are shared pointers, so both materials use the same textures; setting a
    // parameter on one leaves the other alone.
    m->_params = _params;
    m->transparent = transparent;
    m->blend = blend;
    m->cull = cull;
    m->no_depth_test = no_depth_test;
    m->cast_shadows = cast_shadows;
    m->depth_write_on = depth_write_on;
    m->fixed_switches = fixed_switches;
    m->render_priority = render_priority;
    return m;
}

const ShaderValue* ShaderMaterial::get_shader_parameter(const std::string& name) const {
    auto it = _params.find(name);
    // Points into the map, so setting that name again changes the value behind it.
    return it == _params.end() ? nullptr : &it->second;
}

}  // namespace eng
