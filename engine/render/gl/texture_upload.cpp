/*
 * Brings the GL copy of a texture up to date with its CPU image. upload_texture returns early when
 * the stored version matches the texture's current one; otherwise it sends level 0, fills the
 * mipmap chain, sets filter and wrap, and records the version last. is_software_gl decides how the
 * chain is made and whether anisotropic filtering is asked for. An upload leaves the texture bound
 * to GL_TEXTURE_2D on the active unit.
 */
#include "engine/render/gl/texture_upload.h"

#include <epoxy/gl.h>

#include <string>

#include "engine/render/texture.h"

namespace eng::gl {

uint32_t upload_texture(Texture& t) {
    if (t._render_target) return t._gl_id;
    const Image& img = t.get_image();
    if (img.is_empty()) return t._gl_id;
    // Filter, wrap and mipmap settings are read below this return, so they reach GL only along
    // with an upload.
    if (t._gl_id && t._gl_version == t.version()) return t._gl_id;
    if (!t._gl_id) glGenTextures(1, &t._gl_id);
    glBindTexture(GL_TEXTURE_2D, t._gl_id);
    // Rows are tightly packed; under GL's default alignment of 4, an R8 image 5 pixels wide would
    // be read as if its rows were 8 bytes apart.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    bool r8 = img.get_format() == Image::Format::R8;
    const auto level = [r8](int n, const Image& im) {
        glTexImage2D(GL_TEXTURE_2D, n, r8 ? GL_R8 : GL_RGBA8, im.get_width(), im.get_height(), 0, r8 ? GL_RED : GL_RGBA,
                     GL_UNSIGNED_BYTE, im.data().data());
    };
    level(0, img);
    if (r8) {
        // Sampled as (r, r, r, 1), the same grey that Image::get_pixel returns for R8.
        GLint swz[4] = {GL_RED, GL_RED, GL_RED, GL_ONE};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swz);
    }
    if (t.has_mipmaps()) {
        // Powers of two halve evenly down to 1, so half_into below cannot refuse a level.
        const auto pot = [](int side) { return (side & (side - 1)) == 0; };
        if (is_software_gl() && pot(img.get_width()) && pot(img.get_height())) {
            // A software rasteriser builds a program for each format's first generated chain (60-80 ms a
            // frame); the same levels made here take about a millisecond.
            static Image halves[2];
            const Image* from = &img;
            for (int n = 1; from->get_width() > 1 || from->get_height() > 1; ++n) {
                // The two buffers take turns, so a level is never read from the image being
                // written; 4x1 gives 2x1 in halves[1], then 1x1 in halves[0].
                Image& to = halves[n & 1];
                from->half_into(to);
                level(n, to);
                from = &to;
            }
        } else {
            glGenerateMipmap(GL_TEXTURE_2D);
        }
    }
    GLint minf = t.filter ? (t.has_mipmaps() ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR)
                          : (t.has_mipmaps() ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minf);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, t.filter ? GL_LINEAR : GL_NEAREST);
    // Ground seen at a grazing angle stays sharp instead of smearing into its mean colour.
    // Software renderers filter anisotropically hundreds of times slower: leave it to real GPUs.
    static const bool aniso = !is_software_gl() && (epoxy_has_gl_extension("GL_EXT_texture_filter_anisotropic") ||
                                                     epoxy_has_gl_extension("GL_ARB_texture_filter_anisotropic"));
    if (aniso && t.filter && t.has_mipmaps()) glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, 8.0f);
    GLint wrap = t.repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    t._gl_version = t.version();
    return t._gl_id;
}

bool is_software_gl() {
    static const bool software = [] {
        const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        std::string name = r ? r : "";
        return name.find("llvmpipe") != std::string::npos || name.find("softpipe") != std::string::npos ||
               name.find("SwiftShader") != std::string::npos;
    }();
    return software;
}

}  // namespace eng::gl
