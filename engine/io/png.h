#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace eng {

// Writes 8-bit RGBA rows (top row first) as a PNG file. False when the file cannot be written.
bool write_png(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba);
// Reads a PNG into 8-bit RGBA rows (tests compare screenshots). False on any failure.
bool read_png(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgba);

}  // namespace eng
