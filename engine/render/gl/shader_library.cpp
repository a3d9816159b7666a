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

bool ShaderLibrary::_load_scene(const std::string& dir, const std::string& name, const std::string& common,
                                const std::string& depth_frag) {
    std::string vs, frag;
    fs::path base(dir);
    if (!read_text(base / (name + ".vert"), vs) || !read_text(base / (name + ".frag"), frag)) {
        std::fprintf(stderr, "shader \"%s\": cannot read its files in %s\n", name.c_str(), dir.c_str());
        return false;
    }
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

bool ShaderLibrary::load_all(const std::string& engine_dir, const std::vector<std::string>& more_dirs) {
    std::error_code ec;
    std::vector<std::string> dirs{engine_dir};
    dirs.insert(dirs.end(), more_dirs.begin(), more_dirs.end());
    for (const std::string& d : dirs)
        if (!fs::is_directory(d, ec)) {
            std::fprintf(stderr, "shaders: folder %s not found\n", d.c_str());
            return false;
        }
    std::string common, post_vs, depth_frag;
    const fs::path base(engine_dir);
    if (!read_text(base / "common.glsl", common) || !read_text(base / "post.vert", post_vs) ||
        !read_text(base / "depth.frag", depth_frag)) {
        std::fprintf(stderr, "shaders: common.glsl, post.vert or depth.frag missing in %s\n", engine_dir.c_str());
        return false;
    }
    // Names first, from every folder, so that a clash is reported before anything compiles.
    std::map<std::string, std::string> scene_dir, post_dir;  // name -> folder
    bool ok = true;
    for (const std::string& d : dirs) {
        std::set<std::string> stems;
        for (auto& e : fs::directory_iterator(d, ec))
            if (e.path().extension() == ".frag") stems.insert(e.path().stem().string());
        for (const std::string& stem : stems) {
            bool post = stem.rfind("post_", 0) == 0;
            if (!post && (stem == "depth" || !fs::exists(fs::path(d) / (stem + ".vert")))) continue;
            auto& table = post ? post_dir : scene_dir;
            const std::string name = post ? stem.substr(5) : stem;
            auto [it, fresh] = table.emplace(name, d);
            if (!fresh) {
                std::fprintf(stderr, "shaders: \"%s\" is in both %s and %s\n", stem.c_str(), it->second.c_str(),
                             d.c_str());
                ok = false;
            }
        }
    }
    if (!ok) return false;
    for (const auto& [name, d] : scene_dir) ok = _load_scene(d, name, common, depth_frag) && ok;
    const std::string head = "#version 330 core\n";
    for (const auto& [name, d] : post_dir) {
        std::string frag;
        read_text(fs::path(d) / ("post_" + name + ".frag"), frag);
        auto p = std::make_unique<ShaderProgram>();
        if (!p->build("post_" + name, head + post_vs, head + "#line 1\n" + frag)) {
            ok = false;
            continue;
        }
        _post[name] = std::move(p);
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
