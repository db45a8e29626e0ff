#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace wmtool {

// 8-bit RGB, three bytes per pixel, top row first.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;

  RgbImage() = default;
  RgbImage(int w, int h) : width(w), height(h), rgb(static_cast<std::size_t>(w) * h * 3, 0) {}
  uint8_t* pixel(int x, int y) { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
  const uint8_t* pixel(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * width + x) * 3]; }
};

// Which chroma byte of a pair comes first. The library writes a glyph's Cb
// to even bytes and Cr to odd ones, that is for NV12.
enum class ChromaOrder { kNv12, kNv21 };

// A YUV420SP frame: luma plane, then half-height chroma rows of interleaved
// pairs; the width is the stride of both.
struct Yuv420spFrame {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> y;
  std::vector<uint8_t> uv;

  Yuv420spFrame() = default;
  Yuv420spFrame(int w, int h)
      : width(w), height(h), y(static_cast<std::size_t>(w) * h), uv(static_cast<std::size_t>(w) * (h / 2)) {}
};

// BT.601 full range with the coefficients the watermark library converts its
// glyphs with; chroma of each 2x2 block is the block's mean. Even sizes only.
Yuv420spFrame rgb_to_yuv420sp(const RgbImage& image, ChromaOrder order = ChromaOrder::kNv12);
// The exact inverse of those coefficients, chroma shared by each 2x2 block.
RgbImage yuv420sp_to_rgb(const Yuv420spFrame& frame, ChromaOrder order = ChromaOrder::kNv12);

}  // namespace wmtool
