#ifndef WM_FUZZ_SUPPORT_H
#define WM_FUZZ_SUPPORT_H

// Helpers of the watermark fuzz targets: failed checks that stop the run,
// guarded frame planes, a glyph set on disk, a log sink that checks every
// report, and plain reference versions of the blending operations.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "water_mark.h"

namespace wmfuzz {

// Prints the failed condition and aborts, so that libFuzzer keeps the input.
[[noreturn]] void fail(const char* file, int line, const char* condition);

#define WM_FUZZ_CHECK(condition) ((condition) ? (void)0 : ::wmfuzz::fail(__FILE__, __LINE__, #condition))

// Little-endian fields of an input; bytes past its end read as zero.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t u8();
  uint16_t u16();
  uint32_t u32();
  int32_t i32() { return static_cast<int32_t>(u32()); }
  float f32();
  // The bytes up to the next NUL (consumed) or the end.
  std::string text();
  const uint8_t* rest() const { return data_ + pos_; }
  size_t rest_size() const { return size_ - pos_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// A frame's luma and chroma planes (width x height and width x height/2
// bytes, nothing for a size that is not positive) in one buffer, with guard
// bytes before, between and after them.
class GuardedFrame {
 public:
  static constexpr size_t kGuard = 64;
  GuardedFrame(int32_t width, int32_t height);
  uint8_t* y() { return bytes_.data() + kGuard; }
  uint8_t* uv() { return bytes_.data() + 2 * kGuard + y_size_; }
  size_t y_size() const { return y_size_; }
  size_t uv_size() const { return uv_size_; }
  // Fills both planes by repeating the pattern (a fixed ramp when it is
  // empty); a new frame holds the ramp.
  void fill(const uint8_t* pattern, size_t size);
  bool guards_intact() const;
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  std::array<size_t, 3> guard_starts() const;
  size_t y_size_;
  size_t uv_size_;
  std::vector<uint8_t> bytes_;
};

// Writes glyph pictures 0 .. count - 1 for this frame height into the glyph
// folder of the fuzz build and removes picture count, so that loading stops
// there. Picture n is (1 + n % 6) x (1 + n % 5) pixels with alpha 0, 255 and
// values between. Each file is written under a temporary name and renamed,
// so that processes fuzzing side by side never read a half-written file.
void write_glyph_set(int32_t height, int32_t count);

// Sends the library's reports to a sink that checks their tag, priority and
// form instead of printing them.
void capture_reports();

// The blend of one byte: (A*G + F*(256 - A)) >> 8.
inline uint8_t ref_blend(int f, int g, int a) { return static_cast<uint8_t>((a * g + f * (256 - a)) >> 8); }

// One w x h glyph at (x, y), pixel by pixel, clipped to the frame: luma rows
// and columns inside width x height, chroma rows floor(y/2) + r/2 below
// height/2 for the even glyph rows. invert blends 256 - G for the luma.
void ref_glyph(int32_t width, int32_t height, int64_t x, int64_t y, int32_t w, int32_t h, uint8_t* y_plane,
               uint8_t* uv_plane, const uint8_t* luma, const uint8_t* chroma, const uint8_t* alpha, bool invert);

// The brightness test over the part of the area inside the frame; an empty
// part is not bright.
int32_t ref_bright(int32_t width, int32_t height, int64_t x, int64_t y, int32_t w, int32_t h, const uint8_t* y_plane);

}  // namespace wmfuzz

#endif
