#ifndef WM_BENCH_RUN_H
#define WM_BENCH_RUN_H

// What the benchmarks blend: a frame of pseudo-random bytes and a run of
// glyphs, both as the library's pictures and as contiguous planes of the
// same bytes for the references (libyuv's plane blend, a per-row copy, a
// plain loop).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "water_mark.h"

namespace wmbench {

// Deterministic pseudo-random bytes.
class Lcg {
 public:
  explicit Lcg(uint32_t seed) : state_(seed) {}
  uint8_t next() {
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<uint8_t>(state_ >> 24);
  }

 private:
  uint32_t state_;
};

struct Frame {
  int32_t width;
  int32_t height;
  std::vector<uint8_t> y;
  std::vector<uint8_t> uv;
  Frame(int32_t w, int32_t h);
  wm_bg bg() { return wm_bg{width, height, y.data(), uv.data()}; }
};

// A run of glyphs laid edge to edge at (x, y). Every glyph has the same
// height; the contiguous planes are the run's total width wide, with one
// chroma row (and the alpha it is blended under) per even glyph row.
struct Run {
  int32_t x = 64;
  int32_t y = 64;
  int32_t width = 0;  // total
  int32_t height = 0;
  wm_pictures pictures{};
  wm_layout layout{};
  std::vector<uint8_t> luma, alpha, chroma, chroma_alpha;

  int32_t chroma_rows() const { return (height + 1) / 2; }
  // Bytes blended per run: luma and chroma.
  int64_t bytes() const { return int64_t{width} * (height + chroma_rows()); }

  // count glyphs of w x h with text-like alpha (mostly clear, a solid part,
  // soft edges) and two-level luma.
  static Run synthetic(int32_t count, int32_t w, int32_t h);
  // count glyphs taken from a loaded set in turn from first on.
  static Run from_set(const wm_pictures& set, int32_t count, int32_t first, int32_t last);

  Run() = default;
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;
  Run(Run&&) = default;
  Run& operator=(Run&&) = default;

 private:
  std::vector<std::vector<uint8_t>> storage_;  // planes of every picture
  void add(int32_t w, int32_t h, const uint8_t* luma, const uint8_t* chroma, const uint8_t* alpha);
};

// The whole-frame case: the live text at region 0 and four fixed texts, and
// the frame record that draws them at their configured positions.
extern const char* const kFiveRegions;
extern const char* const kLiveText;
wm_frame frame_record(Frame& frame);

// The run's bytes copied into place with one memcpy per row: of the whole
// run (contiguous planes), or of each glyph, as the kernel meets them.
void memcpy_rows(Frame& frame, const Run& run);
void memcpy_glyph_rows(Frame& frame, const Run& run);

}  // namespace wmbench

extern "C" {
// The blend rule as a plain loop over the run's pictures, built at -O2.
void wm_plain_run(int32_t width, uint8_t* y_plane, uint8_t* uv_plane, const wm_pictures* pictures,
                  const wm_layout* layout);
}

#endif
