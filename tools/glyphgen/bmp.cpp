/*
 * Turns a picture into the bytes of a BMP file by appending the header fields in file order, low
 * byte first, and writes byte vectors to disk. The order of the appends is the file layout, so
 * moving or resizing one field shifts all that follow.
 */
#include "bmp.h"

#include <fstream>

namespace glyphgen {
namespace {

void put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> encode_bmp32(const BgraImage& image) {
  // A 16 x 32 picture has 2048 pixel bytes and makes a file of 2102.
  const uint32_t pixel_bytes = static_cast<uint32_t>(image.width) * image.height * 4;
  std::vector<uint8_t> out;
  out.reserve(kBmpHeaderSize + pixel_bytes);
  // BITMAPFILEHEADER
  out.push_back('B');
  out.push_back('M');
  put32(out, static_cast<uint32_t>(kBmpHeaderSize) + pixel_bytes);
  put16(out, 0);
  put16(out, 0);
  put32(out, static_cast<uint32_t>(kBmpHeaderSize));
  // BITMAPINFOHEADER
  put32(out, 40);
  put32(out, static_cast<uint32_t>(image.width));
  // The cast wraps to two's complement: height 32 is stored as 0xFFFFFFE0, which readers take as
  // -32.
  put32(out, static_cast<uint32_t>(-image.height));  // negative: top row first
  put16(out, 1);                                     // planes
  put16(out, 32);                                    // bits per pixel
  put32(out, 0);                                     // BI_RGB
  put32(out, pixel_bytes);
  put32(out, 2835);  // 72 dpi
  put32(out, 2835);
  put32(out, 0);
  put32(out, 0);
  // Rows of four-byte pixels need no padding, so the image goes in as one block.
  out.insert(out.end(), image.bgra.begin(), image.bgra.end());
  return out;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (!file) return false;
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a disk that fills up at the end still shows in the result
  // below.
  file.close();
  return static_cast<bool>(file);
}

}  // namespace glyphgen
