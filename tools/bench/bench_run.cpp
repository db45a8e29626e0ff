/*
 * Prepares the benchmarks' input and the plain copies they are measured against. Frames and
 * synthetic runs come from fixed seeds, so repeated calls with the same sizes give the same bytes.
 * A run is built in two steps: add() copies each glyph into memory the run owns, then lay_out()
 * joins the glyphs into planes as wide as the whole run. The copy functions check no bounds, so
 * the run must fit inside the frame at its position.
 */
#include "bench_run.h"

#include <cstring>

namespace wmbench {

// The uv plane has half the rows at full byte width: 1920x1080 gives 2073600 bytes of y and
// 1036800 of uv.
Frame::Frame(int32_t w, int32_t h) : width(w), height(h), y(size_t(w) * size_t(h)), uv(size_t(w) * size_t(h / 2)) {
  Lcg rng(7);
  for (auto& b : y) b = rng.next();
  for (auto& b : uv) b = rng.next();
}

// Entries of x, y and text, joined by commas. The literal is split before A12345 because a hex
// escape takes in all hex digits that follow it.
const char* const kFiveRegions =
    "32,32,1,"
    "32,96,\xE4\xBA\xAC"
    "A12345,"
    "1200,32,CAM1 FRONT,"
    "1200,96,N37:33:12 E126:58:41,"
    "32,1000,SPEED 088 KM/H";
const char* const kLiveText = "2026/12/15 12:34:56";

wm_frame frame_record(Frame& frame) {
  wm_frame record{};
  record.y_plane = frame.y.data();
  record.uv_plane = frame.uv.data();
  record.width = frame.width;
  record.height = frame.height;
  record.mode = 1;
  record.scale = 1.0f;
  return record;
}

// Of 256 values, 150 give clear, 65 solid and 41 a second draw, about 59, 25 and 16 percent.
static uint8_t text_like_alpha(Lcg& rng) {
  const uint8_t r = rng.next();
  if (r < 150) return 0;
  if (r < 215) return 255;
  return rng.next();
}

void Run::add(int32_t w, int32_t h, const uint8_t* glyph_luma, const uint8_t* glyph_chroma,
              const uint8_t* glyph_alpha) {
  const int32_t g = layout.count;
  const size_t plane = size_t(w) * size_t(h);
  const size_t chroma_plane = size_t(w) * size_t((h + 1) / 2);
  // One block holds luma, alpha and chroma in that order: a 32x48 glyph takes 1536 + 1536 + 768
  // bytes. Pictures point into it, and these pointers survive growth of storage_ or a move of the
  // run, since moving a vector keeps its buffer.
  storage_.emplace_back(2 * plane + chroma_plane);
  uint8_t* p = storage_.back().data();
  std::memcpy(p, glyph_luma, plane);
  std::memcpy(p + plane, glyph_alpha, plane);
  std::memcpy(p + 2 * plane, glyph_chroma, chroma_plane);
  pictures.picture[g] = wm_picture{g, w, h, p, p + 2 * plane, p + plane};
  pictures.picture_number = g + 1;
  layout.index[g] = g;
  layout.count = g + 1;
}

// Lays the pictures' bytes side by side into the contiguous planes.
static void lay_out(Run& run) {
  // Needs run.height set and shared by all glyphs, because it sizes the joined planes.
  run.width = 0;
  for (int32_t g = 0; g < run.layout.count; g++) run.width += run.pictures.picture[g].width;
  const size_t stride = size_t(run.width);
  run.luma.assign(stride * size_t(run.height), 0);
  run.alpha.assign(stride * size_t(run.height), 0);
  run.chroma.assign(stride * size_t(run.chroma_rows()), 0);
  run.chroma_alpha.assign(stride * size_t(run.chroma_rows()), 0);
  size_t column = 0;
  for (int32_t g = 0; g < run.layout.count; g++) {
    const wm_picture& p = run.pictures.picture[g];
    const size_t w = size_t(p.width);
    for (int32_t r = 0; r < p.height; r++) {
      std::memcpy(&run.luma[stride * r + column], p.luma + w * r, w);
      std::memcpy(&run.alpha[stride * r + column], p.alpha + w * r, w);
      // Chroma row r/2 takes its alpha from luma row r unaveraged. A height of 5 uses rows 0, 2
      // and 4, matching chroma_rows() = 3.
      if (r % 2 == 0) {
        std::memcpy(&run.chroma[stride * (r / 2) + column], p.chroma + w * (r / 2), w);
        std::memcpy(&run.chroma_alpha[stride * (r / 2) + column], p.alpha + w * r, w);
      }
    }
    column += w;
  }
}

Run Run::synthetic(int32_t count, int32_t w, int32_t h) {
  Run run;
  run.height = h;
  Lcg rng(42);
  std::vector<uint8_t> luma(size_t(w) * h), alpha(luma.size()), chroma(size_t(w) * ((h + 1) / 2));
  for (int32_t g = 0; g < count; g++) {
    for (size_t i = 0; i < luma.size(); i++) {
      // Alpha is drawn before luma from one generator; swapping the two would change the test
      // data.
      alpha[i] = text_like_alpha(rng);
      luma[i] = rng.next() < 128 ? 235 : 16;
    }
    for (auto& c : chroma) c = 128;
    run.add(w, h, luma.data(), chroma.data(), alpha.data());
  }
  lay_out(run);
  return run;
}

Run Run::from_set(const wm_pictures& set, int32_t count, int32_t first, int32_t last) {
  Run run;
  for (int32_t g = 0; g < count; g++) {
    // Wraps around the range: with first 10 and last 12, g = 3 takes picture 10 again. last must
    // not be below first.
    const wm_picture& p = set.picture[first + g % (last - first + 1)];
    run.height = p.height;
    run.add(p.width, p.height, p.luma, p.chroma, p.alpha);
  }
  lay_out(run);
  return run;
}

void memcpy_rows(Frame& frame, const Run& run) {
  const size_t stride = size_t(frame.width), w = size_t(run.width);
  uint8_t* y = frame.y.data() + stride * size_t(run.y) + size_t(run.x);
  // Only the row is halved: y = 64 starts at chroma row 32, while x stays, as a chroma row is as
  // many bytes wide as a luma row.
  uint8_t* uv = frame.uv.data() + stride * size_t(run.y / 2) + size_t(run.x);
  for (int32_t r = 0; r < run.height; ++r) std::memcpy(y + stride * r, &run.luma[w * r], w);
  for (int32_t r = 0; r < run.chroma_rows(); ++r) std::memcpy(uv + stride * r, &run.chroma[w * r], w);
}

void memcpy_glyph_rows(Frame& frame, const Run& run) {
  const size_t stride = size_t(frame.width);
  size_t column = size_t(run.x);
  // Makes many short copies where memcpy_rows makes few long ones: 23 glyphs of 48 rows take 1104
  // luma copies instead of 48.
  for (int32_t g = 0; g < run.layout.count; g++) {
    const wm_picture& p = run.pictures.picture[run.layout.index[g]];
    const size_t w = size_t(p.width);
    uint8_t* y = frame.y.data() + stride * size_t(run.y) + column;
    uint8_t* uv = frame.uv.data() + stride * size_t(run.y / 2) + column;
    for (int32_t r = 0; r < p.height; ++r) std::memcpy(y + stride * r, p.luma + w * r, w);
    for (int32_t r = 0; r < (p.height + 1) / 2; ++r) {
      std::memcpy(uv + stride * r, p.chroma + w * r, w);
    }
    column += w;
  }
}

}  // namespace wmbench
