/*
 * Loads shader sources from folders, compiles them and hands out programs by name and variant
 * bits. load_all has to run first: it reads the shared texts that _build and post join to each
 * shader, then compiles each plain program, which later serves as the fallback. Scene requests go
 * through _pair, which looks in _programs and calls _build on a miss; post does both for the post
 * passes, with the define lines as part of the key. A variant that fails stays in its map as an
 * empty entry, so it is tried only once.
 */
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

// Runs after each link, since both settings live in the program object. A program that does not
// use the block or the shadow map reports GL_INVALID_INDEX or -1 and is left alone. glUniform1i
// writes to the program in use, hence use() first.
static void bind_common(ShaderProgram& p) {
    GLuint block = glGetUniformBlockIndex(p.id(), "Scene");
    if (block != GL_INVALID_INDEX) glUniformBlockBinding(p.id(), block, ShaderLibrary::SCENE_BLOCK_BINDING);
    p.use();
    GLint l = p.loc("u_shadow_map");
    if (l >= 0) glUniform1i(l, ShaderLibrary::SHADOW_UNIT);
}

// Needs the source already in _sources, as at() throws otherwise. When the depth program fails,
// out already holds the scene program, so a caller must drop the pair on false.
bool ShaderLibrary::_build(const std::string& name, unsigned variant, Pair& out) {
    const Source& src = _sources.at(name);
    const std::string head = "#version 330 core\n";
    static const std::string flags = standard_flag_glsl();
    std::string defs;
    if (variant & ALPHA_SCISSOR) defs += "#define ALPHA_SCISSOR\n";
    if (variant & LOW_DETAIL) defs += "#define LOW_DETAIL\n";
    if (variant & UNSHADOWED) defs += "#define TF_UNSHADOWED\n";
    const bool fixed = (variant & FIXED_FLAGS) != 0;
    // The flags come back out of the bits above FLAG_SHIFT: flags 5 make the variant 4 | 5 << 8 =
    // 1284, and 1284 >> 8 gives 5 again.
    if (fixed) defs += "#define TF_FIXED_FLAGS " + std::to_string(variant >> FLAG_SHIFT) + "\n";
    if (variant & FIXED_BILLBOARD)
        defs += "#define TF_BILLBOARD " + std::to_string((variant >> BILLBOARD_SHIFT) & 3u) + "\n";
    // #line keeps the driver's line numbers pointing into the files: source 1 is common.glsl,
    // source 0 the shader's own file.
    auto stage = [&](const char* def, bool shadow, const std::string& body) {
        // #version has to come before everything else, and the switches before common.glsl, so
        // that they hold for it and the body alike.
        return head + "#define " + def + "\n" + (shadow ? "#define SHADOW_PASS\n" : "") + defs + flags +
               "#line 1 1\n" + _common + "\n#line 1 0\n" + body;
    };
    std::string label = name;
    if (variant) label += " (variant " + std::to_string(variant) + ")";
    auto prog = std::make_unique<ShaderProgram>();
    if (!_compile(*prog, label, stage("VERTEX", false, src.vert), stage("FRAGMENT", false, src.frag))) return false;
    bind_common(*prog);
    out.scene = std::move(prog);
    if (fixed) return true;
    // Only a shader that may discard keeps its fragment stage in shadows; an empty one lets the
    // rasteriser test and write depth before shading.
    const std::string& dfrag = (variant & ALPHA_SCISSOR) ? src.frag : _depth_frag;
    auto dprog = std::make_unique<ShaderProgram>();
    if (!_compile(*dprog, label + " (shadow)", stage("VERTEX", true, src.vert), stage("FRAGMENT", true, dfrag))) return false;
    bind_common(*dprog);
    out.depth = std::move(dprog);
    return true;
}

bool ShaderLibrary::_compile(ShaderProgram& p, const std::string& label, const std::string& vert, const std::string& frag) {
    ++_built;
    if (tell_builds) (told += told.empty() ? "" : ", ") += label;
    return p.build(label, vert, frag);
}

bool ShaderLibrary::_load_scene(const std::string& dir, const std::string& name) {
    Source src;
    fs::path base(dir);
    if (!read_text(base / (name + ".vert"), src.vert) || !read_text(base / (name + ".frag"), src.frag)) {
        std::fprintf(stderr, "shader \"%s\": cannot read its files in %s\n", name.c_str(), dir.c_str());
        return false;
    }
    const std::string text = src.vert + src.frag;  // a shader takes a variant by naming its switch
    // Only the exact spelling counts, such as "#ifdef LOW_DETAIL" with a single space, and only in
    // the shader's own two files, not in common.glsl.
    for (auto [bit, word] : {std::pair{ALPHA_SCISSOR, "ALPHA_SCISSOR"}, std::pair{LOW_DETAIL, "LOW_DETAIL"}})
        for (const char* dir : {"#ifdef ", "#ifndef "})
            if (text.find(dir + std::string(word)) != std::string::npos) src.variants |= bit;
    if (text.find("tf_shadow") != std::string::npos || text.find("tf_vertex_shadow") != std::string::npos)
        src.variants |= UNSHADOWED;
    // ~0u << FLAG_SHIFT sets every bit from 8 up, so the mask in _pair lets any flags value
    // through.
    if (text.find("TF_FIXED_FLAGS") != std::string::npos) src.variants |= FIXED_FLAGS | ~0u << FLAG_SHIFT;
    if (text.find("TF_BILLBOARD") != std::string::npos) src.variants |= FIXED_BILLBOARD | 3u << BILLBOARD_SHIFT;
    // Stored before the build because _build reads it from here, and erased on failure, so that
    // later requests find no such shader.
    _sources[name] = std::move(src);
    Pair pair;
    if (!_build(name, 0, pair)) {
        _sources.erase(name);
        return false;
    }
    _programs[{name, 0u}] = std::move(pair);
    return true;
}

// Variant 0 is never built here: _load_scene stored it, or the result is null. Masking first lets
// variants that would compile to the same text share one entry: for a shader that takes only
// LOW_DETAIL, variant 3 becomes 3 & 2 = 2.
ShaderLibrary::Pair* ShaderLibrary::_pair(const std::string& name, unsigned variant) {
    if (variant) {
        auto src = _sources.find(name);
        if (src == _sources.end()) return nullptr;
        variant &= src->second.variants;
    }
    auto it = _programs.find({name, variant});
    if (it != _programs.end()) return it->second.scene ? &it->second : _pair(name, 0);
    if (variant == 0) return nullptr;
    Pair& p = _programs[{name, variant}];
    if (!_build(name, variant, p)) {
        p = Pair();  // remembered as failed: the plain program serves from now on
        return _pair(name, 0);
    }
    return &p;
}

void ShaderLibrary::prepare(unsigned variant) {
    for (const auto& [name, src] : _sources)
        if (variant & src.variants) _pair(name, variant);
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
    const fs::path base(engine_dir);
    if (!read_text(base / "common.glsl", _common) || !read_text(base / "post.vert", _post_vert) ||
        !read_text(base / "post.glsl", _post_common) || !read_text(base / "depth.frag", _depth_frag)) {
        std::fprintf(stderr, "shaders: common.glsl, post.vert, post.glsl or depth.frag missing in %s\n", engine_dir.c_str());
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
            // depth.frag is the shared shadow stage, and a .frag with no .vert beside it is passed
            // over without a message.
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
    // _load_scene stands left of && so that it runs even after a failure, and one start reports
    // every broken scene shader.
    for (const auto& [name, d] : scene_dir) ok = _load_scene(d, name) && ok;
    for (const auto& [name, d] : post_dir) {
        read_text(fs::path(d) / ("post_" + name + ".frag"), _post_frag[name]);
        if (!post(name)) ok = false;
    }
    return ok;
}

ShaderProgram* ShaderLibrary::scene(const std::string& name, unsigned variant) {
    Pair* p = _pair(name, variant);
    return p ? p->scene.get() : nullptr;
}

// Clears the fixed flags first, because such variants hold no depth program: ALPHA_SCISSOR with
// flags 5 is 1 | 4 | 1280 = 1285 and becomes 1.
ShaderProgram* ShaderLibrary::depth(const std::string& name, unsigned variant) {
    Pair* p = _pair(name, variant & ~(FIXED_FLAGS | ~0u << FLAG_SHIFT));
    return p ? p->depth.get() : nullptr;
}

// Has to apply the same masks as _pair and depth(), or it would look under a key they never store.
bool ShaderLibrary::ready(const std::string& name, unsigned variant, bool depth) const {
    auto src = _sources.find(name);
    if (src == _sources.end()) return true;
    if (depth) variant &= ~(FIXED_FLAGS | ~0u << FLAG_SHIFT);
    return _programs.count({name, variant & src->second.variants}) != 0;
}

// Name and defines are joined in the reused _post_key, with '\n' keeping the two apart. For an
// empty entry a call with defines turns to the plain pass, and one without returns null, which
// ends the recursion.
ShaderProgram* ShaderLibrary::post(std::string_view name, std::string_view defines) {
    _post_key.assign(name);
    _post_key += '\n';
    _post_key.append(defines);
    auto it = _post.find(_post_key);
    if (it != _post.end()) return it->second ? it->second.get() : (defines.empty() ? nullptr : post(name));
    auto src = _post_frag.find(name);
    if (src == _post_frag.end()) return nullptr;
    const std::string key = _post_key, head = "#version 330 core\n";
    auto p = std::make_unique<ShaderProgram>();
    // Its switches in its name, one line: "post_tonemap (USE_GLOW true; VIGNETTE)".
    std::string label = "post_" + std::string(name);
    if (!defines.empty()) {
        std::string sw(defines);
        for (size_t at; (at = sw.find("#define ")) != std::string::npos;) sw.erase(at, 8);
        while (!sw.empty() && sw.back() == '\n') sw.pop_back();
        for (char& ch : sw)
            if (ch == '\n') ch = ';';
        label += " (" + sw + ")";
    }
    // A variant that fails is remembered as failed: the plain pass serves from then on.
    if (!_compile(*p, label, head + _post_vert, head + std::string(defines) + _post_common + "#line 1\n" + src->second))
        p.reset();
    ShaderProgram* out = p.get();
    _post[key] = std::move(p);
    return out || defines.empty() ? out : post(name);
}

}  // namespace eng::gl
