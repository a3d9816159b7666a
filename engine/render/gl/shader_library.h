#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/render/gl/shader_program.h"

namespace eng::gl {

// Every shader of the engine's folder and of any further folders (the game's), compiled at start-up.
// The engine's folder holds common.glsl, post.vert, post.glsl and depth.frag, which the others build on.
//  - Scene shaders: <name>.vert + <name>.frag, each with common.glsl in front; a depth
//    variant (the same vertex stage, SHADOW_PASS defined, depth.frag unless the shader's own
//    fragment stage is wanted) draws shadow maps.
//  - Post passes: post_<name>.frag with post.glsl in front, and post.vert.
// Variants of a scene shader (its sources with a few more #defines) are compiled on first use.
class ShaderLibrary {
public:
    // Switches a scene shader can be compiled with, one bit each.
    enum Variant : unsigned {
        ALPHA_SCISSOR = 1u << 0,  // may discard: the depth variant keeps the shader's fragment stage
        LOW_DETAIL = 1u << 1,     // the cheaper path of the lower quality levels
        // The material's switches (standard_flags.h, or a shader material's own) above FLAG_SHIFT,
        // written in as constants so that the compiler drops every path the material does not
        // take: a software rasteriser runs both sides of a branch on a uniform. Only for shaders
        // that read TF_FIXED_FLAGS;
        // such a variant has no depth program (the shadow pass draws without the flags).
        FIXED_FLAGS = 1u << 2,
        // The billboard mode (0..3, two bits from BILLBOARD_SHIFT) as a constant, in the colour
        // and the depth program alike: for shaders that read TF_BILLBOARD.
        FIXED_BILLBOARD = 1u << 3,
        // No shadow lookup (TF_UNSHADOWED): for draws wholly beyond the shadows' reach, or a frame
        // without shadows, where it would give full light anyway. For shaders that read shadows.
        UNSHADOWED = 1u << 6,
    };
    static constexpr unsigned BILLBOARD_SHIFT = 4, FLAG_SHIFT = 8;
    static unsigned fixed_flags(int flags) { return FIXED_FLAGS | (unsigned(flags) << FLAG_SHIFT); }
    static unsigned fixed_billboard(int mode) {
        return FIXED_BILLBOARD | ((unsigned(mode) & 3u) << BILLBOARD_SHIFT);
    }
    // False when a folder cannot be read or any shader fails (each failure is reported). A name
    // found in two folders is an error too: one of them would silently hide the other.
    bool load_all(const std::string& engine_dir, const std::vector<std::string>& more_dirs = {});
    // Null when there is no such shader; a variant that fails to compile falls back to the plain one.
    ShaderProgram* scene(const std::string& name, unsigned variant = 0);
    ShaderProgram* depth(const std::string& name, unsigned variant = 0);
    // Whether asking for the variant now would compile nothing (it is built, failed, or not there).
    bool ready(const std::string& name, unsigned variant, bool depth) const;
    // A post pass; `defines` ("#define X 1\n" lines) makes a variant of it, compiled on first use.
    // Looked up without making a string once the variant exists.
    ShaderProgram* post(std::string_view name, std::string_view defines = {});
    // Compiles the variant of every shader that takes it, now rather than at its first draw (a
    // frame's hitch, and the compiler's memory on top of a loaded world).
    void prepare(unsigned variant);
    size_t count() const { return _sources.size() + _post_frag.size(); }
    // Programs compiled so far (each a hitch when a frame needs it first), variants and post passes included.
    uint64_t built() const { return _built; }
    // While set, the names of the programs compiled are kept in `told` (for a frame after its first
    // picture, which the warm-up should have built); the caller clears it.
    bool tell_builds = false;
    std::string told;

    static constexpr GLuint SCENE_BLOCK_BINDING = 0;
    static constexpr GLint SHADOW_UNIT = 15;

private:
    struct Source {
        std::string vert, frag;
        unsigned variants = 0;  // the switches its text mentions; others would compile the same program
    };
    struct Pair {
        std::unique_ptr<ShaderProgram> scene, depth;
    };
    bool _load_scene(const std::string& dir, const std::string& name);
    Pair* _pair(const std::string& name, unsigned variant);
    bool _build(const std::string& name, unsigned variant, Pair& out);
    // Builds one program, counted (and told, with tell_builds).
    bool _compile(ShaderProgram& p, const std::string& label, const std::string& vert, const std::string& frag);
    uint64_t _built = 0;
    std::string _common, _depth_frag;
    std::map<std::string, Source> _sources;
    std::map<std::pair<std::string, unsigned>, Pair> _programs;
    std::string _post_vert;
    std::string _post_common;  // post.glsl: after each post pass's switches
    std::map<std::string, std::string, std::less<>> _post_frag;
    std::map<std::string, std::unique_ptr<ShaderProgram>, std::less<>> _post;  // by name, '\n', defines
    std::string _post_key;                                                     // scratch for the look-up
};

}  // namespace eng::gl
