/*
 * Makes framebuffers with their attachments and replaces them when the request changes. ensure()
 * compares the wanted size, formats and sample count with those it last built and returns at once
 * when they match; otherwise it releases the old objects and builds new ones. release() only
 * queues the names with trash(), so a target may be dropped without a current context.
 */
#include "engine/render/gl/render_target.h"

#include "engine/render/gl/gpu_trash.h"

namespace eng::gl {

// Allocates storage without filling it and leaves the texture bound on the active unit.
static GLuint make_texture(GLenum internal, GLenum format, GLenum type, IVec2 size, GLint filter) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), size.x, size.y, 0, format, type, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return t;
}

bool RenderTarget::ensure(IVec2 sz, GLenum color_format, bool with_depth, int nsamples, bool with_color,
                          GLenum depth_format) {
    // Clamped before the comparison, so repeated requests for an empty size match the 1x1 target
    // already made.
    sz = glm::max(sz, IVec2(1));
    nsamples = nsamples < 1 ? 1 : nsamples;
    if (fbo && sz == size && color_format == _format && with_depth == _has_depth && nsamples == samples &&
        with_color == _has_color && depth_format == _depth_format)
        return true;
    // Has to run before `samples` is overwritten, because release() reads the old count to tell
    // renderbuffers from textures.
    release();
    size = sz;
    _format = color_format;
    _depth_format = depth_format;
    _has_depth = with_depth;
    _has_color = with_color;
    samples = nsamples;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    if (samples > 1) {
        if (with_color) {
            glGenRenderbuffers(1, &color);
            glBindRenderbuffer(GL_RENDERBUFFER, color);
            // The BGRA order is only used for single-sampled textures; a multisampled target
            // stores RGBA8 instead.
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, color_format == BGRA8 ? GL_RGBA8 : color_format, sz.x,
                                             sz.y);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color);
        }
        if (with_depth) {
            glGenRenderbuffers(1, &depth);
            glBindRenderbuffer(GL_RENDERBUFFER, depth);
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, depth_format, sz.x, sz.y);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
        }
    } else {
        if (with_color) {
            GLenum type = color_format == GL_RGBA16F ? GL_HALF_FLOAT : GL_UNSIGNED_BYTE;
            // The unsized internal format takes its order from the data's.
            if (color_format == BGRA8)
                color = make_texture(GL_RGBA, GL_BGRA, type, sz, GL_LINEAR);
            else
                color = make_texture(color_format, GL_RGBA, type, sz, GL_LINEAR);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
        }
        if (with_depth) {
            depth = make_texture(depth_format, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, sz, GL_NEAREST);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth, 0);
        }
    }
    // In GL 3.3 a framebuffer whose draw or read buffer names a missing attachment is incomplete,
    // so depth-only targets turn both off.
    if (!with_color) {
        glDrawBuffer(GL_NONE);
        glReadBuffer(GL_NONE);
    }
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // Leaves the default framebuffer bound; callers bind() the target, or their own, afterwards.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return ok;
}

void RenderTarget::release() {
    trash(GpuKind::FRAMEBUFFER, fbo);
    // Texture and renderbuffer names are separate sets of numbers, so the wrong kind would delete
    // some other object. Names that are 0 are ignored by trash().
    const GpuKind image = samples > 1 ? GpuKind::RENDERBUFFER : GpuKind::TEXTURE;
    trash(image, color);
    trash(image, depth);
    // With fbo at 0 the next ensure() cannot match and builds again.
    fbo = color = depth = 0;
    size = {0, 0};
}

void RenderTarget::bind() const {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    // The viewport follows the target's size, so callers have to set their own again when they go
    // back to the window.
    glViewport(0, 0, size.x, size.y);
}

}  // namespace eng::gl
