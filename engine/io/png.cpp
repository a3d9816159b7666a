/*
 * Moves 8-bit RGBA images between memory and disk through stb, four bytes a pixel with no padding
 * between rows.
 */
#include "engine/io/png.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <cstring>

namespace eng {

bool write_png(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba) {
    // The cast makes the product size_t before it can overflow int. A 100×50 image needs 20,000
    // bytes; extra bytes are ignored.
    if (width <= 0 || height <= 0 || rgba.size() < static_cast<size_t>(width) * height * 4) return false;
    return stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4) != 0;
}

bool read_png(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgba) {
    int comp = 0;
    // The 4 makes stb expand to RGBA; comp only receives the file's own channel count.
    unsigned char* data = stbi_load(path.c_str(), &width, &height, &comp, 4);
    if (!data) return false;
    rgba.assign(data, data + static_cast<size_t>(width) * height * 4);
    stbi_image_free(data);
    return true;
}

}  // namespace eng
