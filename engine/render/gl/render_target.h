#pragma once
#include <epoxy/gl.h>

#include "engine/core/math.h"

namespace eng::gl {

// 8-bit RGBA stored in the order B, G, R, A (the value of GL_BGRA8_EXT, which only these targets
// take): the window's own order, which a software rasteriser scales onto it by a fast path.
inline constexpr GLenum BGRA8 = 0x93A1;

// A framebuffer with one colour attachment and optionally depth. Multisampled targets use
// renderbuffers (resolved by blitting); single-sampled ones use textures so later passes can
// sample them.
class RenderTarget {
public:
    RenderTarget() = default;
    ~RenderTarget() { release(); }
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    // (Re)creates when anything differs; false when the framebuffer is incomplete.
    bool ensure(IVec2 size, GLenum color_format, bool depth, int samples = 1, bool color = true,
                GLenum depth_format = GL_DEPTH_COMPONENT24);
    void release();
    void bind() const;

    GLuint fbo = 0;
    GLuint color = 0;  // texture (or renderbuffer when multisampled)
    GLuint depth = 0;  // texture (or renderbuffer when multisampled)
    IVec2 size{0, 0};
    int samples = 1;

private:
    GLenum _format = 0, _depth_format = 0;
    bool _has_depth = false;
    bool _has_color = true;
};

}  // namespace eng::gl
