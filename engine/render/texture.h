#pragma once
#include <cstdint>
#include <memory>

#include "engine/render/image.h"

namespace eng {

// A texture made from an Image (RGBA8 or one channel). The GPU copy is made lazily by the
// renderer and refreshed after update(). Render targets (sub-viewports) own their GPU image.
class Texture {
public:
    Texture() = default;
    explicit Texture(const Image& img, bool mipmaps = true) { set_image(img, mipmaps); }
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    static std::shared_ptr<Texture> create(const Image& img, bool mipmaps = true) {
        return std::make_shared<Texture>(img, mipmaps);
    }

    void set_image(const Image& img, bool mipmaps = true);
    // Replaces the pixels at run time; the size and format may change too.
    void update(const Image& img) { set_image(img, _mipmaps); }
    const Image& get_image() const { return _image; }
    int get_width() const { return _render_target ? _rt_size.x : _image.get_width(); }
    int get_height() const { return _render_target ? _rt_size.y : _image.get_height(); }
    bool has_mipmaps() const { return _mipmaps; }
    bool repeat = true;
    bool filter = true;  // linear (false: nearest)
    uint64_t version() const { return _version; }

    // Renderer side.
    uint32_t _gl_id = 0;
    uint64_t _gl_version = 0;
    bool _render_target = false;
    struct { int x = 0, y = 0; } _rt_size;
    uint64_t _rt_frames = 0;  // pictures drawn into a render target: its content changes with each

private:
    Image _image;
    bool _mipmaps = true;
    uint64_t _version = 0;
};

using TextureRef = std::shared_ptr<Texture>;

}  // namespace eng
