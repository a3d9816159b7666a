#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/gl/shader_program.h"

namespace eng::gl {

// Every shader of the engine's folder and of any further folders (the game's), compiled at start-up.
// The engine's folder holds common.glsl, post.vert and depth.frag, which the others build on.
//  - Scene shaders: <name>.vert + <name>.frag, each with common.glsl in front; a depth
//    variant (the same vertex stage, SHADOW_PASS defined, depth.frag unless the shader's own
//    fragment stage is wanted) draws shadow maps.
//  - Post passes: post_<name>.frag with post.vert.
class ShaderLibrary {
public:
    // False when a folder cannot be read or any shader fails (each failure is reported). A name
    // found in two folders is an error too: one of them would silently hide the other.
    bool load_all(const std::string& engine_dir, const std::vector<std::string>& more_dirs = {});
    // Null when there is no such shader.
    ShaderProgram* scene(const std::string& name);
    ShaderProgram* depth(const std::string& name);
    ShaderProgram* post(const std::string& name);
    size_t count() const { return _scene.size() + _post.size(); }

    static constexpr GLuint SCENE_BLOCK_BINDING = 0;
    static constexpr GLint SHADOW_UNIT = 15;

private:
    bool _load_scene(const std::string& dir, const std::string& name, const std::string& common,
                     const std::string& depth_frag);
    std::map<std::string, std::unique_ptr<ShaderProgram>> _scene, _depth, _post;
};

}  // namespace eng::gl
