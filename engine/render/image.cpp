/*
 * Keeps pixels in one tightly packed byte array, where pixel (x, y) starts at (y * width + x) *
 * channels. create sets size, format and buffer together, and the other methods rely on the three
 * agreeing. Colours are clamped and rounded to bytes on the way in and widened again on the way
 * out. The PNG writer's code is compiled into this unit with internal linkage.
 */
#include "engine/render/image.h"

#include <algorithm>
#include <cmath>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace eng {

// Rounds to nearest instead of truncating: 0.5 becomes 127.5 and then 128.
static uint8_t to_byte(float v) {
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

bool Image::create(int width, int height, Format format) {
    // Checked before any member changes, which is what keeps the old picture on failure.
    if (width < 1 || height < 1 || width > 16384 || height > 16384) return false;
    _width = width;
    _height = height;
    _format = format;
    _data.assign(static_cast<size_t>(width) * height * channels(), 0);
    return true;
}

void Image::set_pixel(int x, int y, const Color& c) {
    if (x < 0 || y < 0 || x >= _width || y >= _height) return;
    size_t i = (static_cast<size_t>(y) * _width + x) * channels();
    if (_format == Format::R8) {
        _data[i] = to_byte(c.r);
        return;
    }
    _data[i] = to_byte(c.r);
    _data[i + 1] = to_byte(c.g);
    _data[i + 2] = to_byte(c.b);
    _data[i + 3] = to_byte(c.a);
}

Color Image::get_pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= _width || y >= _height) return {0, 0, 0, 0};
    size_t i = (static_cast<size_t>(y) * _width + x) * channels();
    if (_format == Format::R8) {
        float v = _data[i] / 255.0f;
        return {v, v, v, 1.0f};
    }
    return Color::from_rgba8(_data[i], _data[i + 1], _data[i + 2], _data[i + 3]);
}

void Image::fill(const Color& c) {
    for (int y = 0; y < _height; ++y)
        for (int x = 0; x < _width; ++x) set_pixel(x, y, c);
}

void Image::flip_y() {
    size_t row = static_cast<size_t>(_width) * channels();
    // An odd height leaves the middle row alone: with 5 rows, 0 swaps with 4 and 1 with 3.
    for (int y = 0; y < _height / 2; ++y)
        std::swap_ranges(_data.begin() + y * row, _data.begin() + (y + 1) * row,
                         _data.begin() + (_height - 1 - y) * row);
}

bool Image::half_into(Image& out) const {
    const auto fits = [](int side) { return side == 1 || side % 2 == 0; };
    if (is_empty() || !fits(_width) || !fits(_height)) return false;
    const int w = std::max(1, _width / 2), h = std::max(1, _height / 2), ch = channels();
    // `out` must be a different image, because create overwrites its buffer before the source is
    // read.
    out.create(w, h, _format);
    // Across, then down, each step of two rounded half up: what a rasteriser's 8-bit linear filter gives.
    const size_t step = _width > 1 ? size_t(ch) : 0, down = _height > 1 ? size_t(_width) * ch : 0;
    uint8_t* dst = out._data.data();
    for (int y = 0; y < h; ++y) {
        // A side of 1 has a zero stride, so a pixel is averaged with itself and no read passes the
        // end of the buffer.
        const uint8_t* row = _data.data() + size_t(y) * (down ? 2 * down : 0);
        for (int x = 0; x < w; ++x, row += 2 * step)
            for (int c = 0; c < ch; ++c) {
                // Rounding at both stages differs from one average of four: 0, 1 over 0, 0 gives 1
                // and 0, then 1, though the mean is 0.25.
                const int top = (row[c] + row[c + step] + 1) >> 1, bottom = (row[c + down] + row[c + down + step] + 1) >> 1;
                *dst++ = uint8_t((top + bottom + 1) >> 1);
            }
    }
    return true;
}

bool Image::save_png(const std::string& path) const {
    if (is_empty()) return false;
    return stbi_write_png(path.c_str(), _width, _height, channels(), _data.data(), _width * channels()) != 0;
}

}  // namespace eng
