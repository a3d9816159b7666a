#pragma once
// An RGBA8 image the canvas can draw (texture rects, icons, soft dots). CPU pixels with a version;
// the canvas renderer uploads it when the version changes.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/color.h"

namespace eng {

class CanvasTexture {
public:
    CanvasTexture() = default;
    CanvasTexture(int w, int h, std::vector<uint8_t> rgba);
    static std::shared_ptr<CanvasTexture> create(int w, int h, std::vector<uint8_t> rgba);
    // An anti-aliased disc of n × n pixels: alpha clamp(c − d + 0.5, 0, 1) around the centre c = (n − 1) / 2.
    static std::shared_ptr<CanvasTexture> disc(int n, const Color& color);

    int get_width() const { return _w; }
    int get_height() const { return _h; }
    const std::vector<uint8_t>& get_pixels() const { return _pixels; }
    void set_pixels(int w, int h, std::vector<uint8_t> rgba);
    uint64_t get_version() const { return _version; }
    bool is_valid() const { return _w > 0 && _h > 0; }
    Color get_pixel(int x, int y) const;

private:
    int _w = 0, _h = 0;
    std::vector<uint8_t> _pixels;
    uint64_t _version = 0;
};

}  // namespace eng
