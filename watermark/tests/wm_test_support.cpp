/*
 * Makes the test data and restates the drawing rules in plain per-pixel code that the library is
 * checked against. Repeatable random pixels get a BMP header and are written under a name built
 * from height and number, where the library's loader looks for them. Frames and glyphs keep their
 * planes in guarded buffers, so comparing two of them also finds writes outside the data. The
 * reference drawing clips pixel by pixel with 64-bit positions, which keeps it independent of how
 * the kernels split their work.
 */
#include "wm_test_support.h"

#include <android/log.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace wmtest {

// folder must end with a slash, as the name is appended directly: wm_333p_0.bmp.
std::string picture_path(const std::string& folder, int32_t height, int32_t n) {
  return folder + "wm_" + std::to_string(height) + "p_" + std::to_string(n) + ".bmp";
}

std::string fixture_path(int32_t height, int32_t n) { return picture_path(WM_FIXTURE_DIR, height, n); }

wm_ctrl* initial_fixture(int32_t height) { return wm_initial_from(WM_FIXTURE_DIR, height); }

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

void remove_file(const std::string& path) { std::remove(path.c_str()); }

// Lowest byte first whatever the host's byte order: 54 is stored as 54, 0, 0, 0.
static void put_le32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The size fields are not checked against the pixels, so tests can build headers that do not fit
// their data. Negative values are stored in two's complement.
std::vector<uint8_t> bmp_bytes(int32_t width_field, int32_t height_field, const std::vector<uint8_t>& pixels) {
  std::vector<uint8_t> b(54 + pixels.size(), 0);
  b[0] = 'B';
  b[1] = 'M';
  put_le32(b, 2, static_cast<uint32_t>(54 + pixels.size()));
  put_le32(b, 10, 54);
  put_le32(b, 14, 40);
  put_le32(b, 18, static_cast<uint32_t>(width_field));
  put_le32(b, 22, static_cast<uint32_t>(height_field));
  b[26] = 1;
  b[28] = 32;
  if (!pixels.empty()) std::memcpy(&b[54], pixels.data(), pixels.size());
  return b;
}

// The same arguments give the same glyph, so a test can rebuild a picture of a written set.
// Without a minimum the widths are 2 to 6; n 30 with minimum 8 gives 9 x 5.
Bgra generated_glyph(int32_t n, int32_t min_width) {
  Bgra g;
  g.width = min_width > 0 ? min_width + n % 29 : 2 + n % 5;
  g.height = 3 + n % 4;
  std::mt19937 rng(1000u + static_cast<unsigned>(n));
  g.pixels.resize(static_cast<size_t>(g.width) * g.height * 4);
  for (size_t i = 0; i < g.pixels.size(); i++) g.pixels[i] = static_cast<uint8_t>(rng());
  // Ensures one opaque and one transparent pixel; the smallest glyph, 2 x 3, has room for both.
  g.pixels[3] = 255;
  g.pixels[7] = 0;
  return g;
}

void write_glyph_set(int32_t height, int32_t count) { write_glyph_set(WM_FIXTURE_DIR, height, count); }

void write_glyph_set(const std::string& folder, int32_t height, int32_t count, int32_t min_width) {
  for (int32_t n = 0; n < count; n++) {
    Bgra g = generated_glyph(n, min_width);
    write_file(picture_path(folder, height, n), bmp_bytes(g.width, g.height, g.pixels));
  }
  // Deletes what a larger earlier set left, up to one number past the last picture, or the loader
  // could read on into old files.
  for (int32_t n = count; n <= WM_PICTURE_COUNT; n++) remove_file(picture_path(folder, height, n));
}

LogCapture::LogCapture() = default;
LogCapture::~LogCapture() = default;

void LogCapture::sink(int prio, const char* tag, const char* message, void* context) {
  static_cast<LogCapture*>(context)->reports_.push_back(Report{prio, tag, message});
}

std::vector<Report> LogCapture::at_least(int prio) const {
  std::vector<Report> out;
  for (const Report& r : reports_) {
    if (r.prio >= prio) out.push_back(r);
  }
  return out;
}

// 29 is odd, so the values (165, 184, ...) repeat only after 256 bytes and a longer write of one
// value cannot go unnoticed.
static uint8_t guard_byte(size_t i) { return static_cast<uint8_t>(0xA5 ^ (i * 29)); }

Guarded::Guarded(size_t size) : bytes_(size + 2 * kGuard, 0) {
  for (size_t i = 0; i < kGuard; i++) {
    bytes_[i] = guard_byte(i);
    bytes_[kGuard + size + i] = guard_byte(i + 7);
  }
}

void Guarded::fill_random(std::mt19937& rng) {
  for (size_t i = 0; i < size(); i++) data()[i] = static_cast<uint8_t>(rng());
}

void Guarded::fill(uint8_t value) {
  for (size_t i = 0; i < size(); i++) data()[i] = value;
}

bool Guarded::guards_intact() const {
  for (size_t i = 0; i < kGuard; i++) {
    if (bytes_[i] != guard_byte(i) || bytes_[kGuard + size() + i] != guard_byte(i + 7)) return false;
  }
  return true;
}

::testing::AssertionResult SameBytes(const Guarded& actual, const Guarded& expected) {
  if (actual.all().size() != expected.all().size()) {
    return ::testing::AssertionFailure() << "sizes differ";
  }
  if (!actual.guards_intact()) return ::testing::AssertionFailure() << "a guard byte was written";
  for (size_t i = 0; i < actual.all().size(); i++) {
    if (actual.all()[i] != expected.all()[i]) {
      // Positions count from the first data byte; negative ones lie in the front guard.
      return ::testing::AssertionFailure() << "byte " << static_cast<long>(i) - static_cast<long>(Guarded::kGuard)
                                           << " is " << int(actual.all()[i]) << ", expected " << int(expected.all()[i]);
    }
  }
  return ::testing::AssertionSuccess();
}

// uv has h / 2 rows, rounded down, while a glyph's chroma rounds up: height 5 gives 2 rows here
// and 3 in Glyph.
Frame::Frame(int32_t w, int32_t h)
    : width(w),
      height(h),
      y(static_cast<size_t>(w) * static_cast<size_t>(h)),
      uv(static_cast<size_t>(w) * static_cast<size_t>(h / 2)) {}

::testing::AssertionResult SameFrame(const Frame& actual, const Frame& expected) {
  ::testing::AssertionResult y = SameBytes(actual.y, expected.y);
  if (!y) return ::testing::AssertionFailure() << "luma: " << y.message();
  ::testing::AssertionResult uv = SameBytes(actual.uv, expected.uv);
  if (!uv) return ::testing::AssertionFailure() << "chroma: " << uv.message();
  return ::testing::AssertionSuccess();
}

Glyph::Glyph(int32_t gw, int32_t gh)
    : w(gw),
      h(gh),
      luma(static_cast<size_t>(gw) * gh),
      alpha(static_cast<size_t>(gw) * gh),
      chroma(static_cast<size_t>(gw) * ((gh + 1) / 2)) {}

void Glyph::fill_random(std::mt19937& rng) {
  luma.fill_random(rng);
  alpha.fill_random(rng);
  chroma.fill_random(rng);
}

// Borrows the glyph's buffers, so the glyph must outlive the picture.
wm_picture Glyph::picture(int32_t index) { return wm_picture{index, w, h, luma.data(), chroma.data(), alpha.data()}; }

std::vector<const wm_blend_kernels*> kernel_variants() {
  size_t count = 0;
  const wm_blend_kernels* const* all = wm_blend_variants(&count);
  return std::vector<const wm_blend_kernels*>(all, all + count);
}

const wm_blend_kernels* find_kernels(const std::string& name) {
  for (const wm_blend_kernels* k : kernel_variants()) {
    if (name == k->name) return k;
  }
  return nullptr;
}

// An inverted glyph byte can make g 256 and the result still fits: a 255, g 256, f 255 gives 65535
// >> 8 = 255. Alpha 255 does not quite reach the glyph: g 200 over f 100 gives 199.
uint8_t ref_blend(int f, int g, int a) { return static_cast<uint8_t>((a * g + f * (256 - a)) >> 8); }

// Rounds down below zero too, where plain division rounds toward zero: -3 gives -2, not -1.
static int64_t floor_half(int64_t v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

void ref_glyph(int32_t width, int32_t height, int64_t x, int64_t y, int32_t w, int32_t h, uint8_t* y_plane,
               uint8_t* uv_plane, const uint8_t* luma, const uint8_t* chroma, const uint8_t* alpha, bool invert) {
  for (int64_t r = 0; r < h; r++) {
    for (int64_t j = 0; j < w; j++) {
      int64_t fy = y + r, fx = x + j;
      if (fy < 0 || fy >= height || fx < 0 || fx >= width) continue;
      uint8_t& f = y_plane[fy * width + fx];
      int g = luma[r * w + j];
      f = ref_blend(f, invert ? 256 - g : g, alpha[r * w + j]);
    }
    if (r % 2 != 0) continue;
    // Two glyph rows share a chroma row, which takes the alpha of the even one. With y -3 the
    // first chroma row is -2, so glyph row 4 is the first to land on chroma row 0.
    int64_t cy = floor_half(y) + r / 2;
    if (cy < 0 || cy >= height / 2) continue;
    for (int64_t j = 0; j < w; j++) {
      int64_t fx = x + j;
      if (fx < 0 || fx >= width) continue;
      uint8_t& f = uv_plane[cy * width + fx];
      f = ref_blend(f, chroma[(r / 2) * w + j], alpha[r * w + j]);
    }
  }
}

// A row is bright when its truncated average is over 128, and the bright rows must outnumber half
// of those inside the frame: 3 of 5, and also 3 of 4, since 2 is not more than 2.
int32_t ref_bright(int32_t width, int32_t height, int64_t x, int64_t y, int32_t w, int32_t h, const uint8_t* y_plane) {
  int64_t rows = 0, bright = 0;
  for (int64_t r = 0; r < h; r++) {
    int64_t fy = y + r;
    if (fy < 0 || fy >= height) continue;
    int64_t sum = 0, cols = 0;
    for (int64_t j = 0; j < w; j++) {
      int64_t fx = x + j;
      if (fx < 0 || fx >= width) continue;
      sum += y_plane[fy * width + fx];
      cols++;
    }
    if (cols == 0) return 0;
    rows++;
    if (sum / cols > 128) bright++;
  }
  if (rows == 0) return 0;
  return bright > rows / 2 ? 1 : 0;
}

// x moves on by the full width even after a clipped glyph. The indices are used unchecked and must
// name loaded pictures.
void ref_run(Frame& frame, const wm_pictures& pictures, int64_t x, int64_t y, const std::vector<int32_t>& indices) {
  for (int32_t g : indices) {
    const wm_picture& p = pictures.picture[g];
    ref_glyph(frame.width, frame.height, x, y, p.width, p.height, frame.y.data(), frame.uv.data(), p.luma, p.chroma,
              p.alpha, false);
    x += p.width;
  }
}

}  // namespace wmtest
