/*
 * Stores new pixels under a higher version number, and on destruction hands over the GPU id unless
 * it is a render target's.
 */
#include "engine/render/texture.h"

#include "engine/render/gl/gpu_trash.h"

namespace eng {

Texture::~Texture() {
    if (!_render_target) gl::trash(gl::GpuKind::TEXTURE, _gl_id);
}

void Texture::set_image(const Image& img, bool mipmaps) {
    _image = img;
    _mipmaps = mipmaps;
    ++_version;
}

}  // namespace eng
