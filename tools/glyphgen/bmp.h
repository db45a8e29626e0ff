#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image.h"

namespace glyphgen {

constexpr size_t kBmpHeaderSize = 54;

// A 32-bit BI_RGB BMP: 14-byte file header, 40-byte info header, pixel data
// at offset 54, rows top first (negative height) in blue, green, red, alpha.
std::vector<uint8_t> encode_bmp32(const BgraImage& image);

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace glyphgen
