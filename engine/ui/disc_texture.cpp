/*
 * Fills an RGBA8 image by measuring each pixel's distance from the middle and scaling the colour's
 * own alpha by the coverage, then makes a texture of it with repeat off.
 */
#include "engine/ui/disc_texture.h"

#include <algorithm>
#include <cmath>

namespace eng {

std::shared_ptr<Texture> make_disc_texture(int n, const Color& color) {
    if (n <= 0 || n > 4096) return nullptr;
    Image img(n, n, Image::Format::RGBA8);
    float c = float(n - 1) * 0.5f;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            float d = std::hypot(float(x) - c, float(y) - c);
            img.set_pixel(x, y, color.with_alpha(color.a * std::clamp(c - d + 0.5f, 0.0f, 1.0f)));
        }
    auto t = Texture::create(img, false);
    t->repeat = false;
    return t;
}

}  // namespace eng
