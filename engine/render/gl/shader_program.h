#pragma once
#include <epoxy/gl.h>

#include <string>
#include <unordered_map>

namespace eng::gl {

// A linked GL program with cached uniform locations.
class ShaderProgram {
public:
    ShaderProgram() = default;
    ~ShaderProgram();
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    // Compiles and links; on failure writes the shader's name, the stage and the driver's log to
    // stderr and returns false.
    bool build(const std::string& name, const std::string& vert_src, const std::string& frag_src);
    GLuint id() const { return _id; }
    GLint loc(const std::string& uniform);
    // The GLSL type of an active uniform (GL_FLOAT_VEC3, GL_SAMPLER_2D, ...), 0 when absent.
    GLenum type_of(const std::string& uniform) const;
    void use() const { glUseProgram(_id); }
    const std::string& name() const { return _name; }

private:
    GLuint _id = 0;
    std::string _name;
    std::unordered_map<std::string, GLint> _locs;
    std::unordered_map<std::string, GLenum> _types;
};

}  // namespace eng::gl
