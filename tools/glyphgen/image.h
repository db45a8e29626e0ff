#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace glyphgen {

// 8-bit coverage, row-major, top row first.
struct Coverage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> value;

  Coverage() = default;
  Coverage(int w, int h) : width(w), height(h), value(static_cast<std::size_t>(w) * h, 0) {}
  uint8_t at(int x, int y) const { return value[static_cast<std::size_t>(y) * width + x]; }
  uint8_t& at(int x, int y) { return value[static_cast<std::size_t>(y) * width + x]; }
};

// 32-bit picture with straight (not premultiplied) alpha, four bytes per
// pixel in the order blue, green, red, alpha, top row first.
struct BgraImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bgra;

  BgraImage() = default;
  BgraImage(int w, int h) : width(w), height(h), bgra(static_cast<std::size_t>(w) * h * 4, 0) {}
  const uint8_t* pixel(int x, int y) const { return &bgra[(static_cast<std::size_t>(y) * width + x) * 4]; }
  uint8_t* pixel(int x, int y) { return &bgra[(static_cast<std::size_t>(y) * width + x) * 4]; }
};

struct Rgb {
  uint8_t r, g, b;
};

}  // namespace glyphgen
