#pragma once
#include <epoxy/gl.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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
    // Looked up by a view of the name: a long literal makes no string on every draw.
    GLint loc(std::string_view uniform);
    // The GLSL type of an active uniform (GL_FLOAT_VEC3, GL_SAMPLER_2D, ...), 0 when absent.
    GLenum type_of(std::string_view uniform) const;
    void use() const { glUseProgram(_id); }
    const std::string& name() const { return _name; }

    // A material's own uniforms (those not named u_*) start at the shader's initial values for every
    // material: GL keeps a program's uniforms from one draw to the next, so a value one material
    // set would otherwise reach the next material that leaves it unset. With the program in use:
    // `begin_material`, `touch` each uniform the material sets, then `end_material` gives every
    // other one an earlier material set back its initial value.
    void begin_material() { ++_material; }
    void touch(GLint location);
    void end_material();

private:
    struct Initial {
        GLint loc = -1;
        GLenum type = 0;
        float f[16] = {};
        GLint i[4] = {};
        bool touched = false;   // holds a material's value
        uint64_t touched_in = 0;  // by which material binding
    };
    static void restore(const Initial& v);
    std::vector<Initial> _initial;
    uint64_t _material = 0;
    GLuint _id = 0;
    std::string _name;
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    std::unordered_map<std::string, GLint, NameHash, std::equal_to<>> _locs;
    std::unordered_map<std::string, GLenum, NameHash, std::equal_to<>> _types;
};

}  // namespace eng::gl
