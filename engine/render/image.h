#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/color.h"

namespace eng {

// A CPU picture: 8-bit RGBA or a single 8-bit channel, rows top to bottom.
class Image {
public:
    enum class Format { R8, RGBA8 };

    Image() = default;
    Image(int width, int height, Format format) { create(width, height, format); }

    // Fails (and keeps the old contents) for sizes outside 1..16384.
    bool create(int width, int height, Format format);
    bool is_empty() const { return _data.empty(); }
    int get_width() const { return _width; }
    int get_height() const { return _height; }
    Format get_format() const { return _format; }
    int channels() const { return _format == Format::RGBA8 ? 4 : 1; }
    std::vector<uint8_t>& data() { return _data; }
    const std::vector<uint8_t>& data() const { return _data; }

    // Out-of-range coordinates are ignored (set) or read as transparent black (get).
    void set_pixel(int x, int y, const Color& c);
    Color get_pixel(int x, int y) const;
    void fill(const Color& c);
    void flip_y();
    // The next mipmap level into `out` (half the size, at least 1) as a driver's linear downscale
    // makes it, reusing `out`'s storage; false (nothing made) unless each side is even or 1.
    bool half_into(Image& out) const;

    bool save_png(const std::string& path) const;

private:
    int _width = 0;
    int _height = 0;
    Format _format = Format::RGBA8;
    std::vector<uint8_t> _data;
};

}  // namespace eng
