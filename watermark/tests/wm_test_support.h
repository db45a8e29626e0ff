#ifndef WM_TEST_SUPPORT_H
#define WM_TEST_SUPPORT_H

// Helpers of the watermark tests: BMP fixtures, captured log reports,
// guarded buffers and plain reference versions of the blending formulas.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "wm_log_hook.h"

#include "water_mark.h"
#include "wm_blend_rows.h"

namespace wmtest {

// ---- BMP fixtures in the fixture glyph folder ----

std::string fixture_path(int32_t height, int32_t n);
// Picture n's file for this height in folder (ending in "/").
std::string picture_path(const std::string& folder, int32_t height, int32_t n);
void write_file(const std::string& path, const std::vector<uint8_t>& bytes);
void remove_file(const std::string& path);

// A 54-byte BMP header with the given width and height fields (and 32 bits
// per pixel) followed by the pixel bytes as given.
std::vector<uint8_t> bmp_bytes(int32_t width_field, int32_t height_field, const std::vector<uint8_t>& pixels);

// Picture n of a generated glyph set: (2 + n % 5) x (3 + n % 4) pixels of
// seeded random BGRA, alpha covering 0 and 255.
struct Bgra {
  int32_t width;
  int32_t height;
  std::vector<uint8_t> pixels;
};
// With min_width, the glyphs are min_width + n % 29 pixels wide instead,
// wide enough for the vector kernels.
Bgra generated_glyph(int32_t n, int32_t min_width = 0);

// initialwaterMark's loading from the fixture glyph folder.
wm_ctrl* initial_fixture(int32_t height);

// Writes pictures 0 .. count - 1 for this height and removes any later ones
// (83 included), so that loading stops exactly at count; into the fixture
// glyph folder, or into folder (ending in "/").
void write_glyph_set(int32_t height, int32_t count);
void write_glyph_set(const std::string& folder, int32_t height, int32_t count, int32_t min_width = 0);

// Releases a control record.
struct CtrlDeleter {
  void operator()(wm_ctrl* c) const {
    if (c) releaseWaterMark(c);
  }
};
using CtrlPtr = std::unique_ptr<wm_ctrl, CtrlDeleter>;

// ---- log capture ----

struct Report {
  int prio;
  std::string tag;
  std::string message;
};

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<Report>& reports() const { return reports_; }
  std::vector<Report> at_least(int prio) const;  // WARN and ERROR with ANDROID_LOG_WARN
  void clear() { reports_.clear(); }

 private:
  static void sink(int prio, const char* tag, const char* message, void* context);
  std::vector<Report> reports_;
  LogHook hook_{&LogCapture::sink, this};
};

// ---- guarded buffers ----

// A buffer with guard bytes of a fixed pattern on both sides; comparing two
// whole buffers also proves that nothing outside the usable part was written.
class Guarded {
 public:
  static constexpr size_t kGuard = 256;
  explicit Guarded(size_t size);
  uint8_t* data() { return bytes_.data() + kGuard; }
  const uint8_t* data() const { return bytes_.data() + kGuard; }
  size_t size() const { return bytes_.size() - 2 * kGuard; }
  const std::vector<uint8_t>& all() const { return bytes_; }
  void fill_random(std::mt19937& rng);
  void fill(uint8_t value);
  bool guards_intact() const;

 private:
  std::vector<uint8_t> bytes_;
};

::testing::AssertionResult SameBytes(const Guarded& actual, const Guarded& expected);

// A frame (luma width x height, chroma width x height/2) in guarded planes.
struct Frame {
  Frame(int32_t width, int32_t height);
  int32_t width;
  int32_t height;
  Guarded y;
  Guarded uv;
  wm_bg bg() { return wm_bg{width, height, y.data(), uv.data()}; }
};

::testing::AssertionResult SameFrame(const Frame& actual, const Frame& expected);

// A glyph's three planes in guarded buffers.
struct Glyph {
  Glyph(int32_t w, int32_t h);
  int32_t w;
  int32_t h;
  Guarded luma;
  Guarded alpha;
  Guarded chroma;
  void fill_random(std::mt19937& rng);
  wm_picture picture(int32_t index);
};

// ---- kernels ----

// The blending kernels that the build and this processor run, the C
// reference first; and one of them by name, or null.
std::vector<const wm_blend_kernels*> kernel_variants();
const wm_blend_kernels* find_kernels(const std::string& name);

// ---- reference formulas ----

uint8_t ref_blend(int f, int g, int a);

// One glyph at (x, y), pixel by pixel, clipped to the frame: luma rows and
// columns inside the frame, chroma rows floor(y/2) + r/2 below height/2.
void ref_glyph(int32_t width, int32_t height, int64_t x, int64_t y, int32_t w, int32_t h, uint8_t* y_plane,
               uint8_t* uv_plane, const uint8_t* luma, const uint8_t* chroma, const uint8_t* alpha, bool invert);

// The brightness test over the part of the area inside the frame.
int32_t ref_bright(int32_t width, int32_t height, int64_t x, int64_t y, int32_t w, int32_t h, const uint8_t* y_plane);

// A run of pictures left to right, as the run operations draw it.
void ref_run(Frame& frame, const wm_pictures& pictures, int64_t x, int64_t y, const std::vector<int32_t>& indices);

}  // namespace wmtest

#endif
