#include "engine/render/gl/shader_library.h"

#include "engine/render/gl/standard_flags.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace eng::gl {

namespace fs = std::filesystem;

static bool read_text(const fs::path& p, std::string& out) {
    std::ifstream f(p, std::ios::binary);
    if (!f) return false;
    std::ostringstream ss;
    ss << f.rdbuf();
    out = ss.str();
    return true;
}

static void bind_common(ShaderProgram& p) {
    GLuint block = glGetUniformBlockIndex(p.id(), "Scene");
    if (block != GL_INVALID_INDEX) glUniformBlockBinding(p.id(), block, ShaderLibrary::SCENE_BLOCK_BINDING);
    p.use();
    GLint l = p.loc("u_shadow_map");
    if (l >= 0) glUniform1i(l, ShaderLibrary::SHADOW_UNIT);
}

bool ShaderLibrary::_load_scene(const std::string& dir, const std::string& name, const std::string& common) {
    std::string vs, frag, depth_frag;
    fs::path base(dir);
    if (!read_text(base / (name + ".vert"), vs) || !read_text(base / (name + ".frag"), frag)) {
        std::fprintf(stderr, "shader \"%s\": cannot read its files in %s\n", name.c_str(), dir.c_str());
        return false;
    }
    read_text(base / "depth.frag", depth_frag);
    const std::string head = "#version 330 core\n";
    static const std::string flags = standard_flag_glsl();
    // #line keeps the driver's line numbers pointing into the files: source 1 is common.glsl,
    // source 0 the shader's own file.
    auto stage = [&](const char* def, bool shadow, const std::string& body) {
        return head + "#define " + def + "\n" + (shadow ? "#define SHADOW_PASS\n" : "") + flags + "#line 1 1\n" + common +
               "\n#line 1 0\n" + body;
    };
    auto prog = std::make_unique<ShaderProgram>();
    if (!prog->build(name, stage("VERTEX", false, vs), stage("FRAGMENT", false, frag))) return false;
    bind_common(*prog);
    // The standard shader keeps its own fragment stage in shadows (alpha scissor); others get
    // the empty one.
    const std::string& dfrag = name == "standard" ? frag : depth_frag;
    auto dprog = std::make_unique<ShaderProgram>();
    if (!dprog->build(name + " (shadow)", stage("VERTEX", true, vs), stage("FRAGMENT", true, dfrag))) return false;
    bind_common(*dprog);
    _scene[name] = std::move(prog);
    _depth[name] = std::move(dprog);
    return true;
}

bool ShaderLibrary::load_all(const std::string& dir) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) {
        std::fprintf(stderr, "shaders: folder %s not found\n", dir.c_str());
        return false;
    }
    std::string common, post_vs;
    if (!read_text(fs::path(dir) / "common.glsl", common) || !read_text(fs::path(dir) / "post.vert", post_vs)) {
        std::fprintf(stderr, "shaders: common.glsl or post.vert missing in %s\n", dir.c_str());
        return false;
    }
    std::set<std::string> scene_names, post_names;
    for (auto& e : fs::directory_iterator(dir, ec)) {
        std::string stem = e.path().stem().string(), ext = e.path().extension().string();
        if (ext != ".frag") continue;
        if (stem.rfind("post_", 0) == 0)
            post_names.insert(stem.substr(5));
        else if (stem != "depth" && fs::exists(fs::path(dir) / (stem + ".vert")))
            scene_names.insert(stem);
    }
    bool ok = true;
    for (const std::string& n : scene_names) ok = _load_scene(dir, n, common) && ok;
    const std::string head = "#version 330 core\n";
    for (const std::string& n : post_names) {
        std::string frag;
        read_text(fs::path(dir) / ("post_" + n + ".frag"), frag);
        auto p = std::make_unique<ShaderProgram>();
        if (!p->build("post_" + n, head + post_vs, head + "#line 1\n" + frag)) {
            ok = false;
            continue;
        }
        _post[n] = std::move(p);
    }
    return ok;
}

ShaderProgram* ShaderLibrary::scene(const std::string& name) {
    auto it = _scene.find(name);
    return it == _scene.end() ? nullptr : it->second.get();
}

ShaderProgram* ShaderLibrary::depth(const std::string& name) {
    auto it = _depth.find(name);
    return it == _depth.end() ? nullptr : it->second.get();
}

ShaderProgram* ShaderLibrary::post(const std::string& name) {
    auto it = _post.find(name);
    return it == _post.end() ? nullptr : it->second.get();
}

}  // namespace eng::gl
