/*
 * Converts between RGB pictures and frames with a full luma plane and a half-height plane of
 * interleaved Cb and Cr, one pair per 2 x 2 block. Both directions use the same weights, so
 * yuv420sp_to_rgb undoes rgb_to_yuv420sp up to rounding and the averaging of chroma. The order
 * argument only selects which byte of a pair is Cb, and must be the same both ways.
 */
#include "yuv_image.h"

#include <algorithm>
#include <cmath>

namespace wmtool {
namespace {

// Rounds before clamping: pure red has Cr = 179 * 0.713 + 128 = 255.627, which rounds to 256 and
// would wrap to 0 without the clamp.
uint8_t to_byte(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

// The weights add up to 1000, so a grey keeps its value and the result stays within 0 to 255.
int luma_of(int r, int g, int b) { return (299 * r + 587 * g + 114 * b) / 1000; }

}  // namespace

Yuv420spFrame rgb_to_yuv420sp(const RgbImage& image, ChromaOrder order) {
  Yuv420spFrame frame(image.width, image.height);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* p = image.pixel(x, y);
      frame.y[static_cast<std::size_t>(y) * image.width + x] = static_cast<uint8_t>(luma_of(p[0], p[1], p[2]));
    }
  const int cb_at = order == ChromaOrder::kNv12 ? 0 : 1;
  for (int cy = 0; cy < image.height / 2; ++cy) {
    for (int cx = 0; cx < image.width / 2; ++cx) {
      double cb = 0, cr = 0;
      for (int k = 0; k < 4; ++k) {
        // k counts through the block: bit 0 is the column and bit 1 the row, so k = 2 is the lower
        // left pixel.
        const uint8_t* p = image.pixel(2 * cx + (k & 1), 2 * cy + (k >> 1));
        const int luma = luma_of(p[0], p[1], p[2]);
        cb += (p[2] - luma) * 0.564;
        cr += (p[0] - luma) * 0.713;
      }
      uint8_t* out = &frame.uv[static_cast<std::size_t>(cy) * image.width + 2 * cx];
      out[cb_at] = to_byte(cb / 4 + 128);
      out[1 - cb_at] = to_byte(cr / 4 + 128);
    }
  }
  return frame;
}

RgbImage yuv420sp_to_rgb(const Yuv420spFrame& frame, ChromaOrder order) {
  RgbImage image(frame.width, frame.height);
  const int cb_at = order == ChromaOrder::kNv12 ? 0 : 1;
  for (int y = 0; y < frame.height; ++y) {
    const uint8_t* chroma = &frame.uv[static_cast<std::size_t>(y / 2) * frame.width];
    for (int x = 0; x < frame.width; ++x) {
      const double luma = frame.y[static_cast<std::size_t>(y) * frame.width + x];
      // Clearing the low bit makes both columns of a block read the same pair: x = 4 and x = 5
      // both use bytes 4 and 5.
      const int pair = x & ~1;
      const double cb = chroma[pair + cb_at] - 128.0;
      const double cr = chroma[pair + 1 - cb_at] - 128.0;
      const double r = luma + cr / 0.713;
      const double b = luma + cb / 0.564;
      // Green is the luma equation solved for g. It uses r and b before clamping, since clamped
      // values would shift it.
      const double g = (luma - 0.299 * r - 0.114 * b) / 0.587;
      uint8_t* p = image.pixel(x, y);
      p[0] = to_byte(r);
      p[1] = to_byte(g);
      p[2] = to_byte(b);
    }
  }
  return image;
}

}  // namespace wmtool
