/*
 * Keeps RGBA8 pixels in CPU memory and stamps each accepted change with a new version number. The
 * constructor, create and disc all pass through set_pixels, so one size check and one stamp cover
 * them.
 */
#include "engine/ui/canvas_texture.h"

#include <algorithm>
#include <cmath>

namespace eng {

namespace {
// Shared by all textures, so two different textures do not end up with the same non-zero version;
// 0 remains for one that never received pixels.
uint64_t g_texture_version = 0;
uint8_t to_byte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }
}  // namespace

CanvasTexture::CanvasTexture(int w, int h, std::vector<uint8_t> rgba) { set_pixels(w, h, std::move(rgba)); }

std::shared_ptr<CanvasTexture> CanvasTexture::create(int w, int h, std::vector<uint8_t> rgba) {
    auto t = std::make_shared<CanvasTexture>();
    t->set_pixels(w, h, std::move(rgba));
    return t;
}

void CanvasTexture::set_pixels(int w, int h, std::vector<uint8_t> rgba) {
    // A size that does not match the data leaves the texture as it was.
    if (w <= 0 || h <= 0 || w > 16384 || h > 16384 || rgba.size() != size_t(w) * size_t(h) * 4) return;
    _w = w;
    _h = h;
    _pixels = std::move(rgba);
    _version = ++g_texture_version;
}

Color CanvasTexture::get_pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= _w || y >= _h) return Color(0, 0, 0, 0);
    // Rows follow each other from y = 0, four bytes a pixel: in a texture 10 wide, pixel (3, 2)
    // starts at byte 92.
    const uint8_t* p = &_pixels[(size_t(y) * size_t(_w) + size_t(x)) * 4];
    return Color::from_rgba8(p[0], p[1], p[2], p[3]);
}

std::shared_ptr<CanvasTexture> CanvasTexture::disc(int n, const Color& color) {
    if (n <= 0 || n > 4096) return nullptr;
    std::vector<uint8_t> px(size_t(n) * size_t(n) * 4);
    float c = float(n - 1) * 0.5f;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float d = std::hypot(float(x) - c, float(y) - c);
            uint8_t* p = &px[(size_t(y) * size_t(n) + size_t(x)) * 4];
            p[0] = to_byte(color.r);
            p[1] = to_byte(color.g);
            p[2] = to_byte(color.b);
            // For n = 5 the centre is 2: a pixel at distance 1 is fully covered, one at distance 2
            // is half covered and the corners get 0.
            p[3] = to_byte(color.a * std::clamp(c - d + 0.5f, 0.0f, 1.0f));
        }
    return create(n, n, std::move(px));
}

}  // namespace eng
