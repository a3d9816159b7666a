/*
 * Compiles and links one GL program and keeps tables of its uniforms. After a good link, build
 * records their locations for loc, their types for type_of and the starting values of plain
 * uniforms. touch marks such a uniform as set by the current material; end_material then puts back
 * those that an earlier material set and this one did not, so that no value carries over. restore
 * writes to the program in use, so this one has to be bound by then.
 */
#include "engine/render/gl/shader_program.h"

#include <cstdio>
#include <vector>

#include "engine/render/gl/gpu_trash.h"

namespace eng::gl {

ShaderProgram::~ShaderProgram() { trash(GpuKind::PROGRAM, _id); }

static GLuint compile(const std::string& name, GLenum stage, const std::string& src) {
    GLuint s = glCreateShader(stage);
    const char* p = src.c_str();
    glShaderSource(s, 1, &p, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
        std::vector<char> log(len > 1 ? len : 1);
        glGetShaderInfoLog(s, static_cast<GLsizei>(log.size()), nullptr, log.data());
        std::fprintf(stderr, "shader \"%s\": %s stage failed to compile:\n%s\n", name.c_str(),
                     stage == GL_VERTEX_SHADER ? "vertex" : "fragment", log.data());
        glDeleteShader(s);
        return 0;
    }
    return s;
}

bool ShaderProgram::build(const std::string& name, const std::string& vert_src, const std::string& frag_src) {
    _name = name;
    GLuint vs = compile(name, GL_VERTEX_SHADER, vert_src);
    if (!vs) return false;
    GLuint fs = compile(name, GL_FRAGMENT_SHADER, frag_src);
    if (!fs) {
        glDeleteShader(vs);
        return false;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    // Deleting an attached shader only flags it; the driver frees it along with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetProgramiv(p, GL_INFO_LOG_LENGTH, &len);
        std::vector<char> log(len > 1 ? len : 1);
        glGetProgramInfoLog(p, static_cast<GLsizei>(log.size()), nullptr, log.data());
        std::fprintf(stderr, "shader \"%s\": failed to link:\n%s\n", name.c_str(), log.data());
        glDeleteProgram(p);
        return false;
    }
    // Reached only after a good link, so a failed rebuild leaves the former program and its tables
    // in place.
    trash(GpuKind::PROGRAM, _id);
    _id = p;
    _locs.clear();
    _types.clear();
    _initial.clear();
    GLint count = 0;
    glGetProgramiv(p, GL_ACTIVE_UNIFORMS, &count);
    for (GLint i = 0; i < count; ++i) {
        char buf[256];
        GLsizei len = 0;
        GLint size = 0;
        GLenum type = 0;
        glGetActiveUniform(p, static_cast<GLuint>(i), sizeof(buf), &len, &size, &type, buf);
        std::string n(buf, static_cast<size_t>(len));
        // GL reports an array as "name[0]"; the bare name finds its first element too, so that is
        // the key kept.
        if (n.size() > 3 && n.compare(n.size() - 3, 3, "[0]") == 0) n.resize(n.size() - 3);
        _types[n] = type;
        // Block members have no location; u_* are the renderer's, set for every draw or material.
        const GLint l = glGetUniformLocation(p, n.c_str());
        _locs.emplace(n, l);  // known before the first draw asks, which would allocate mid-frame
        if (l < 0 || size != 1 || n.compare(0, 2, "u_") == 0) continue;
        Initial v;
        v.loc = l;
        v.type = type;
        switch (type) {
            case GL_FLOAT:
            case GL_FLOAT_VEC2:
            case GL_FLOAT_VEC3:
            case GL_FLOAT_VEC4:
            case GL_FLOAT_MAT3:
            // Straight after the link a uniform holds its initialiser from the shader, or zero:
            // the value restore writes back.
            case GL_FLOAT_MAT4: glGetUniformfv(p, l, v.f); break;
            case GL_INT:
            case GL_BOOL: glGetUniformiv(p, l, v.i); break;
            default: continue;  // samplers keep the unit the material gives them
        }
        _initial.push_back(std::move(v));
    }
    return true;
}

// Locations outside _initial, such as those of u_* uniforms, arrays and samplers, match nothing
// and are never reset.
void ShaderProgram::touch(GLint location) {
    for (Initial& v : _initial)
        if (v.loc == location) {
            v.touched = true;
            v.touched_in = _material;
            return;
        }
}

// Say material A sets a uniform and B does not: when B ends, touched_in still names A, so the
// starting value returns. Had B set it too, touched_in would name B and the value would stay.
void ShaderProgram::end_material() {
    for (Initial& v : _initial)
        if (v.touched && v.touched_in != _material) {
            restore(v);
            v.touched = false;
        }
}

// Has to cover the types build records: one added there but not here would never be written back.
void ShaderProgram::restore(const Initial& v) {
    switch (v.type) {
        case GL_FLOAT: glUniform1fv(v.loc, 1, v.f); break;
        case GL_FLOAT_VEC2: glUniform2fv(v.loc, 1, v.f); break;
        case GL_FLOAT_VEC3: glUniform3fv(v.loc, 1, v.f); break;
        case GL_FLOAT_VEC4: glUniform4fv(v.loc, 1, v.f); break;
        case GL_FLOAT_MAT3: glUniformMatrix3fv(v.loc, 1, GL_FALSE, v.f); break;
        case GL_FLOAT_MAT4: glUniformMatrix4fv(v.loc, 1, GL_FALSE, v.f); break;
        case GL_INT:
        case GL_BOOL: glUniform1iv(v.loc, 1, v.i); break;
        default: break;
    }
}

GLenum ShaderProgram::type_of(std::string_view uniform) const {
    auto it = _types.find(uniform);
    return it == _types.end() ? 0 : it->second;
}

// A result of -1 is cached as well, so a missing uniform costs one driver query and one string,
// not one for each call.
GLint ShaderProgram::loc(std::string_view uniform) {
    auto it = _locs.find(uniform);
    if (it != _locs.end()) return it->second;
    std::string name(uniform);
    GLint l = glGetUniformLocation(_id, name.c_str());
    _locs.emplace(std::move(name), l);
    return l;
}

}  // namespace eng::gl
