/*
 * Supplies what the fuzz targets share: input decoding, guarded frame buffers, glyph files on
 * disk, log checks and slow reference versions of drawing and brightness measurement. A target
 * reads its fields through Reader, lets the remaining bytes fill a GuardedFrame, runs the library
 * on it and compares the planes with a copy drawn by ref_glyph. The reference functions visit one
 * pixel at a time in 64-bit coordinates, so extreme positions clip without overflow. Log messages
 * are checked only after capture_reports has run.
 */
#include "fuzz_support.h"

#include "wm_log_hook.h"

#include <android/log.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace wmfuzz {

void fail(const char* file, int line, const char* condition) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
  std::abort();
}

// Reading past the end yields 0, so a short input still decodes completely.
uint8_t Reader::u8() { return pos_ < size_ ? data_[pos_++] : 0; }

uint16_t Reader::u16() {
  // The low byte needs its own statement because the operands of | have no fixed evaluation order.
  uint16_t lo = u8();
  return static_cast<uint16_t>(lo | u8() << 8);
}

uint32_t Reader::u32() {
  uint32_t lo = u16();
  // Without the cast the half would promote to signed int, and 0x8000 << 16 does not fit there.
  return lo | static_cast<uint32_t>(u16()) << 16;
}

float Reader::f32() {
  uint32_t bits = u32();
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

std::string Reader::text() {
  size_t start = pos_;
  while (pos_ < size_ && data_[pos_] != 0) pos_++;
  std::string s(reinterpret_cast<const char*>(data_ + start), pos_ - start);
  // Steps over the NUL, so a following call starts at the next text.
  if (pos_ < size_) pos_++;
  return s;
}

// Negative dimensions become 0 before multiplying; two negative ones would otherwise give a
// positive plane size.
static size_t positive(int32_t v) { return v > 0 ? static_cast<size_t>(v) : 0; }

GuardedFrame::GuardedFrame(int32_t width, int32_t height)
    : y_size_(positive(width) * positive(height)),
      uv_size_(positive(width) * positive(height / 2)),
      bytes_(3 * kGuard + y_size_ + uv_size_) {
  for (size_t start : guard_starts()) {
    // The value follows the index, so guards_intact can recompute it without a stored copy.
    for (size_t i = start; i < start + kGuard; i++) bytes_[i] = static_cast<uint8_t>(0xA5 ^ i);
  }
  fill(nullptr, 0);
}

std::array<size_t, 3> GuardedFrame::guard_starts() const {
  return {0, kGuard + y_size_, 2 * kGuard + y_size_ + uv_size_};
}

void GuardedFrame::fill(const uint8_t* pattern, size_t size) {
  uint8_t ramp[251];
  // An empty pattern would leave the copy loop below without progress, so a ramp of 251 distinct
  // values replaces it.
  if (size == 0) {
    for (size_t i = 0; i < sizeof ramp; i++) ramp[i] = static_cast<uint8_t>(i * 7);
    pattern = ramp;
    size = sizeof ramp;
  }
  uint8_t* planes[2] = {y(), uv()};
  size_t sizes[2] = {y_size_, uv_size_};
  for (int p = 0; p < 2; p++) {
    for (size_t done = 0; done < sizes[p]; done += size) {
      std::memcpy(planes[p] + done, pattern, std::min(size, sizes[p] - done));
    }
  }
}

bool GuardedFrame::guards_intact() const {
  for (size_t start : guard_starts()) {
    for (size_t i = start; i < start + kGuard; i++) {
      if (bytes_[i] != static_cast<uint8_t>(0xA5 ^ i)) return false;
    }
  }
  return true;
}

static void put_le32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

static std::string glyph_path(int32_t height, int32_t n) {
  return std::string(WM_FUZZ_GLYPH_DIR) + "wm_" + std::to_string(height) + "p_" + std::to_string(n) + ".bmp";
}

void write_glyph_set(int32_t height, int32_t count) {
  mkdir(WM_FUZZ_GLYPH_DIR, 0777);
  for (int32_t n = 0; n < count; n++) {
    // Sizes vary with the number: picture 7 is 2 by 3 pixels, hence 54 + 24 = 78 bytes. Four-byte
    // pixels need no row padding.
    int32_t w = 1 + n % 6, h = 1 + n % 5;
    std::vector<uint8_t> b(54 + static_cast<size_t>(w * h * 4), 0);
    b[0] = 'B';
    b[1] = 'M';
    put_le32(b, 2, static_cast<uint32_t>(b.size()));
    put_le32(b, 10, 54);
    put_le32(b, 14, 40);
    put_le32(b, 18, static_cast<uint32_t>(w));
    // Odd pictures get a negative height, which in BMP means rows stored top-down, so both row
    // orders occur.
    put_le32(b, 22, static_cast<uint32_t>(n % 2 ? -h : h));
    b[26] = 1;
    b[28] = 32;
    uint32_t state = 2654435761u * static_cast<uint32_t>(n + 1);
    for (size_t i = 54; i < b.size(); i++) {
      state = state * 1103515245u + 12345u;
      b[i] = static_cast<uint8_t>(state >> 16);
    }
    // Alpha: the first pixel opaque, the second clear, the rest as drawn.
    b[54 + 3] = 255;
    // A 1 by 1 picture has only 58 bytes, so this write would land outside it.
    if (w * h > 1) b[54 + 7] = 0;

    std::string path = glyph_path(height, n);
    // Writing under a per-process name and renaming keeps parallel fuzzers from seeing a
    // half-written picture.
    std::string temp = path + "." + std::to_string(getpid());
    FILE* f = std::fopen(temp.c_str(), "wb");
    WM_FUZZ_CHECK(f != nullptr);
    WM_FUZZ_CHECK(std::fwrite(b.data(), 1, b.size(), f) == b.size());
    WM_FUZZ_CHECK(std::fclose(f) == 0);
    WM_FUZZ_CHECK(std::rename(temp.c_str(), path.c_str()) == 0);
  }
  // Removes a leftover picture just past the set, which would otherwise seem to continue it.
  std::remove(glyph_path(height, count).c_str());
}

static void check_report(int prio, const char* tag, const char* message, void*) {
  WM_FUZZ_CHECK(prio == ANDROID_LOG_DEBUG || prio == ANDROID_LOG_WARN || prio == ANDROID_LOG_ERROR);
  WM_FUZZ_CHECK(std::strcmp(tag, "Water_mark_interface") == 0 || std::strcmp(tag, "Water_mark") == 0);
  WM_FUZZ_CHECK(message[0] == '<' || std::strcmp(message, "invalid water mark display buffer!") == 0);
}

void capture_reports() {
  // Kept for the whole run: every report of every input is checked.
  static wmtest::LogHook hook(&check_report, nullptr);
}

// Rounds down, unlike plain division: -3 gives -2, not -1.
static int64_t floor_half(int64_t v) { return v >= 0 ? v / 2 : (v - 1) / 2; }

void ref_glyph(int32_t width, int32_t height, int64_t x, int64_t y, int32_t w, int32_t h, uint8_t* y_plane,
               uint8_t* uv_plane, const uint8_t* luma, const uint8_t* chroma, const uint8_t* alpha, bool invert) {
  if (w <= 0 || h <= 0) return;
  for (int64_t r = 0; r < h; r++) {
    for (int64_t j = 0; j < w; j++) {
      int64_t fx = x + j, fy = y + r;
      if (fx < 0 || fx >= width) continue;
      int a = alpha[r * w + j];
      if (fy >= 0 && fy < height) {
        uint8_t& f = y_plane[fy * width + fx];
        int g = luma[r * w + j];
        f = ref_blend(f, invert ? 256 - g : g, a);
      }
      // Chroma is clipped by its own row, apart from luma. With y = -3, glyph row 2 maps to -1 and
      // is dropped, while row 4 maps to 0 and is drawn.
      int64_t cy = floor_half(y) + r / 2;
      if (r % 2 == 0 && cy >= 0 && cy < height / 2) {
        uint8_t& f = uv_plane[cy * width + fx];
        f = ref_blend(f, chroma[(r / 2) * w + j], a);
      }
    }
  }
}

int32_t ref_bright(int32_t width, int32_t height, int64_t x, int64_t y, int32_t w, int32_t h, const uint8_t* y_plane) {
  if (!y_plane) return 0;
  int64_t rows = 0, bright = 0;
  for (int64_t r = y; r < y + h; r++) {
    if (r < 0 || r >= height) continue;
    uint64_t sum = 0, cols = 0;
    for (int64_t c = x; c < x + w; c++) {
      if (c < 0 || c >= width) continue;
      sum += y_plane[r * width + c];
      cols++;
    }
    if (cols == 0) return 0;
    rows++;
    // The average is truncated, so 128.9 does not count as bright.
    if (sum / cols > 128) bright++;
  }
  // Needs a strict majority of the visible rows: 2 of 3, but also 2 of 2.
  return rows > 0 && bright > rows / 2 ? 1 : 0;
}

}  // namespace wmfuzz
