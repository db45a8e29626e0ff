// The blending operations against plain reference loops, with guard bytes
// around every buffer. They draw with the kernels that the library chooses,
// or with those named in WM_TEST_KERNELS (see CMakeLists.txt); the kernels
// themselves are tested against the C reference in wm_rows_test.

#include <android/log.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <climits>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "wm_test_support.h"

using namespace wmtest;

namespace {

// Makes the library draw with the kernels named in WM_TEST_KERNELS, when set.
class KernelsFromEnvironment : public ::testing::Environment {
 public:
  // Without the variable the library keeps its own choice. For a name that find_kernels does not
  // return, the skip leaves this function before wm_blend_use, so no other kernels are tested
  // under the requested name.
  void SetUp() override {
    const char* name = std::getenv("WM_TEST_KERNELS");
    if (!name) return;
    const wm_blend_kernels* kernels = find_kernels(name);
    if (!kernels) GTEST_SKIP() << "kernels not run by this processor: " << name;
    // The tests never pass kernels to the drawing calls, so the choice made here holds for all of
    // them until TearDown.
    wm_blend_use(kernels);
  }
  void TearDown() override { wm_blend_use(nullptr); }
};
::testing::Environment* const kernels_from_environment =
    ::testing::AddGlobalTestEnvironment(new KernelsFromEnvironment);

TEST(BlendRule, ExactForEveryAlphaGlyphAndFrameByte) {
  // Row j of glyph byte G = j >> 8 over frame byte F = j & 255, for each alpha.
  const int32_t n = 65536;
  // Two luma rows share one chroma row, so this frame has exactly one chroma row of n bytes, which
  // the single glyph row covers.
  Frame frame(n, 2);
  Glyph glyph(n, 1);
  std::vector<uint8_t> want_luma(n), want_inverted(n), want_chroma(n);
  for (int32_t j = 0; j < n; j++) {
    glyph.luma.data()[j] = static_cast<uint8_t>(j >> 8);
    glyph.chroma.data()[j] = static_cast<uint8_t>(j >> 8);
  }
  // The outer loop and j together run through all 256 * 65536 combinations of alpha, glyph byte
  // and frame byte.
  for (int a = 0; a < 256; a++) {
    glyph.alpha.fill(static_cast<uint8_t>(a));
    for (int32_t j = 0; j < n; j++) {
      int g = j >> 8, f = j & 255;
      // The weights a and 256 - a add up to 256, hence the shift by 8. For a 128, g 50, f 100:
      // (6400 + 12800) >> 8 = 75.
      want_luma[j] = static_cast<uint8_t>((a * g + f * (256 - a)) >> 8);
      // Inversion replaces g by 256 - g, not 255 - g. With the same numbers, (128 * 206 + 12800)
      // >> 8 = 153. The largest sum, for a 255, g 0 and f 255, is 65535, so the result still fits
      // a byte.
      want_inverted[j] = static_cast<uint8_t>((a * (256 - g) + f * (256 - a)) >> 8);
    }
    for (int inverted = 0; inverted < 2; inverted++) {
      for (int32_t j = 0; j < n; j++) {
        // Blending overwrites the frame, so it is filled again for each pass; the cast keeps j &
        // 255, the frame byte that the expected values assume.
        frame.y.data()[j] = static_cast<uint8_t>(j);
        frame.uv.data()[j] = static_cast<uint8_t>(j);
      }
      if (inverted) {
        yuv420sp_blending_adjust_brightness(n, 2, 0, 0, n, 1, frame.y.data(), frame.uv.data(), glyph.luma.data(),
                                            glyph.chroma.data(), glyph.alpha.data(), 1);
      } else {
        yuv420sp_blending(n, 2, 0, 0, n, 1, frame.y.data(), frame.uv.data(), glyph.luma.data(), glyph.chroma.data(),
                          glyph.alpha.data());
      }
      const std::vector<uint8_t>& want = inverted ? want_inverted : want_luma;
      // Compares luma row 0, the only row under the glyph.
      ASSERT_EQ(std::memcmp(frame.y.data(), want.data(), n), 0) << "alpha " << a << " luma";
      // Chroma is never inverted.
      ASSERT_EQ(std::memcmp(frame.uv.data(), want_luma.data(), n), 0) << "alpha " << a << " chroma";
      // The comparisons above cover only bytes inside the planes; the guards show writes before or
      // after them.
      ASSERT_TRUE(frame.y.guards_intact());
      ASSERT_TRUE(frame.uv.guards_intact());
    }
  }
}

// Alpha 255 is not quite opaque, because the divisor is 256: white over black gives 254. In the
// other direction alpha 1 already takes a white frame byte down to 254 under a black glyph. A
// brightness argument of 5 acts like 1, as any nonzero value should.
TEST(BlendRule, CornerValues) {
  const struct {
    int f, g, a, bright, want;
  } cases[] = {
      {0, 255, 255, 0, 254},  {255, 255, 255, 0, 255}, {0, 0, 255, 0, 0},     {255, 0, 255, 0, 0},
      {77, 200, 0, 0, 77},    {77, 200, 0, 1, 77},     {0, 0, 255, 1, 255},   {255, 0, 255, 1, 255},
      {128, 0, 255, 5, 255},  {0, 255, 255, 1, 0},     {255, 255, 255, 1, 1}, {100, 50, 128, 0, 75},
      {100, 50, 128, 1, 153}, {0, 255, 1, 0, 0},       {255, 0, 1, 0, 254},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "F " << c.f << " G " << c.g << " A " << c.a << " bright " << c.bright);
    uint8_t y[2] = {static_cast<uint8_t>(c.f), 0}, uv[2] = {static_cast<uint8_t>(c.f), 0};
    uint8_t luma = static_cast<uint8_t>(c.g), alpha = static_cast<uint8_t>(c.a);
    uint8_t chroma = static_cast<uint8_t>(c.g);
    yuv420sp_blending_adjust_brightness(1, 2, 0, 0, 1, 1, y, uv, &luma, &chroma, &alpha, c.bright);
    EXPECT_EQ(y[0], c.want);
    // Chroma is checked against the plain rule whatever the brightness argument, since only luma
    // is inverted.
    EXPECT_EQ(uv[0], ref_blend(c.f, c.g, c.a));
    // With brightness 0 the adjusting operation must agree with the plain one, so the same case is
    // run through both.
    if (c.bright == 0) {
      uint8_t y2 = static_cast<uint8_t>(c.f), uv2[1] = {static_cast<uint8_t>(c.f)};
      yuv420sp_blending(1, 2, 0, 0, 1, 1, &y2, uv2, &luma, &chroma, &alpha);
      EXPECT_EQ(y2, c.want);
    }
  }
}

// With alpha 0 the rule becomes f * 256 >> 8, which is f exactly, for plain and inverted luma
// alike. The odd position and the odd glyph size add uneven edges.
TEST(YuvBlending, AlphaZeroLeavesTheFrameUnchanged) {
  std::mt19937 rng(11);
  Frame frame(40, 20);
  frame.y.fill_random(rng);
  frame.uv.fill_random(rng);
  Glyph glyph(17, 9);
  glyph.fill_random(rng);
  glyph.alpha.fill(0);
  Frame before = frame;
  yuv420sp_blending(40, 20, 3, 5, 17, 9, frame.y.data(), frame.uv.data(), glyph.luma.data(), glyph.chroma.data(),
                    glyph.alpha.data());
  yuv420sp_blending_adjust_brightness(40, 20, 3, 5, 17, 9, frame.y.data(), frame.uv.data(), glyph.luma.data(),
                                      glyph.chroma.data(), glyph.alpha.data(), 1);
  EXPECT_TRUE(SameFrame(frame, before));
}

// Chroma rows touched by a glyph of height h at row y, in a 10 x 16 frame.
std::vector<int> touched_chroma_rows(int32_t y, int32_t h) {
  Frame frame(10, 16);
  // On a zero frame, alpha 255 and chroma 200 give 255 * 200 >> 8 = 199, so a nonzero byte marks a
  // row that was drawn.
  frame.y.fill(0);
  frame.uv.fill(0);
  Glyph glyph(4, h);
  glyph.luma.fill(200);
  glyph.chroma.fill(200);
  glyph.alpha.fill(255);
  yuv420sp_blending(10, 16, 2, y, 4, h, frame.y.data(), frame.uv.data(), glyph.luma.data(), glyph.chroma.data(),
                    glyph.alpha.data());
  std::vector<int> rows;
  for (int row = 0; row < 8; row++) {
    // Column 2 is the glyph's left edge, and one byte per chroma row is enough to tell whether the
    // row was touched.
    if (frame.uv.data()[row * 10 + 2] != 0) rows.push_back(row);
  }
  return rows;
}

// Glyph rows 0, 2, 4 and so on carry chroma, and each goes to half its frame row, rounded down. At
// y 3 with height 3, glyph rows 0 and 2 lie on frame rows 3 and 5 and touch chroma rows 1 and 2.
// At y -1, glyph row 0 is cut off and row 2, on frame row 1, touches chroma row 0.
TEST(YuvBlending, ChromaRowsFollowEvenGlyphRows) {
  EXPECT_EQ(touched_chroma_rows(0, 3), (std::vector<int>{0, 1}));  // ceil(3/2) rows
  EXPECT_EQ(touched_chroma_rows(3, 3), (std::vector<int>{1, 2}));  // odd y: (y-1)/2
  EXPECT_EQ(touched_chroma_rows(3, 4), (std::vector<int>{1, 2}));
  EXPECT_EQ(touched_chroma_rows(4, 1), (std::vector<int>{2}));
  EXPECT_EQ(touched_chroma_rows(15, 1), (std::vector<int>{7}));
  EXPECT_EQ(touched_chroma_rows(-1, 4), (std::vector<int>{0}));  // clipped above
  EXPECT_EQ(touched_chroma_rows(14, 5), (std::vector<int>{7}));  // clipped below
}

// Random sizes and positions, glyphs inside, across and beyond every edge.
TEST(YuvBlending, MatchesReferenceAtRandomSizesAndPositions) {
  std::mt19937 rng(12345);
  // Both ends of the range are included. The generator starts from a fixed seed, so a failing
  // iteration comes back on the next run with the same standard library.
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int iteration = 0; iteration < 1500; iteration++) {
    int32_t width = pick(1, 90), height = pick(1, 41);
    int32_t w = pick(1, 45), h = pick(1, 21);
    int32_t x, y;
    // Even iterations place the glyph fully inside when it fits. The rest may start as far out as
    // -w - 3, where the glyph ends three columns short of the frame, so partial and complete
    // clipping both occur.
    if (iteration % 2 == 0 && w <= width && h <= height) {
      x = pick(0, width - w);
      y = pick(0, height - h);
    } else {
      x = pick(-w - 3, width + 3);
      y = pick(-h - 3, height + 3);
    }
    int mode = pick(0, 2);  // plain, adjusted dark, adjusted bright
    SCOPED_TRACE(::testing::Message() << "frame " << width << "x" << height << " glyph " << w << "x" << h << " at " << x
                                      << "," << y << " mode " << mode);
    Frame frame(width, height);
    frame.y.fill_random(rng);
    frame.uv.fill_random(rng);
    Glyph glyph(w, h);
    glyph.fill_random(rng);
    // The glyph planes are input only; this copy is compared at the end to show that blending did
    // not write to them.
    Glyph glyph_before = glyph;
    Frame expected = frame;
    // The reference draws into the copy of the frame before the library draws into the original,
    // so both start from the same bytes.
    ref_glyph(width, height, x, y, w, h, expected.y.data(), expected.uv.data(), glyph.luma.data(), glyph.chroma.data(),
              glyph.alpha.data(), mode == 2);
    // Exact-size copies of the glyph planes let a sanitizer build see over-reads.
    const std::vector<uint8_t> luma(glyph.luma.data(), glyph.luma.data() + glyph.luma.size());
    const std::vector<uint8_t> alpha(glyph.alpha.data(), glyph.alpha.data() + glyph.alpha.size());
    const std::vector<uint8_t> chroma(glyph.chroma.data(), glyph.chroma.data() + glyph.chroma.size());
    if (mode == 0) {
      yuv420sp_blending(width, height, x, y, w, h, frame.y.data(), frame.uv.data(), luma.data(), chroma.data(),
                        alpha.data());
    } else {
      // Bright is passed as 3 here to show that nonzero counts, not just 1.
      yuv420sp_blending_adjust_brightness(width, height, x, y, w, h, frame.y.data(), frame.uv.data(), glyph.luma.data(),
                                          glyph.chroma.data(), glyph.alpha.data(), mode == 2 ? 3 : 0);
    }
    ASSERT_TRUE(SameFrame(frame, expected));
    ASSERT_TRUE(SameBytes(glyph.luma, glyph_before.luma));
    ASSERT_TRUE(SameBytes(glyph.alpha, glyph_before.alpha));
    ASSERT_TRUE(SameBytes(glyph.chroma, glyph_before.chroma));
  }
}

// Covers positions where x + w would overflow int32_t, positions that just miss the frame (x 32 is
// the first column outside, x -8 with width 8 ends at column -1), and zero or negative sizes of
// glyph and frame. The brightness test must answer 0 for an area with no pixels.
TEST(YuvBlending, ExtremePositionsAndSizesTouchNothing) {
  std::mt19937 rng(5);
  Frame frame(32, 16);
  frame.y.fill_random(rng);
  frame.uv.fill_random(rng);
  Glyph glyph(8, 8);
  glyph.fill_random(rng);
  const Frame before = frame;
  const struct {
    int32_t width, height, x, y, w, h;
  } cases[] = {
      {32, 16, INT_MAX, 0, 8, 8}, {32, 16, INT_MIN, 0, 8, 8}, {32, 16, 0, INT_MAX, 8, 8}, {32, 16, 0, INT_MIN, 8, 8},
      {32, 16, 32, 0, 8, 8},      {32, 16, 0, 16, 8, 8},      {32, 16, -8, 0, 8, 8},      {32, 16, 0, -8, 8, 8},
      {32, 16, 0, 0, 0, 8},       {32, 16, 0, 0, 8, 0},       {32, 16, 0, 0, -8, 8},      {32, 16, 0, 0, 8, -8},
      {0, 16, 0, 0, 8, 8},        {32, 0, 0, 0, 8, 8},        {-32, 16, 0, 0, 8, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " " << c.height << " " << c.x << " " << c.y << " " << c.w << " "
                                      << c.h);
    yuv420sp_blending(c.width, c.height, c.x, c.y, c.w, c.h, frame.y.data(), frame.uv.data(), glyph.luma.data(),
                      glyph.chroma.data(), glyph.alpha.data());
    yuv420sp_blending_adjust_brightness(c.width, c.height, c.x, c.y, c.w, c.h, frame.y.data(), frame.uv.data(),
                                        glyph.luma.data(), glyph.chroma.data(), glyph.alpha.data(), 1);
    EXPECT_EQ(region_bright_or_dark(c.width, c.height, c.x, c.y, c.w, c.h, frame.y.data()), 0);
    EXPECT_TRUE(SameFrame(frame, before));
  }
}

// Each pass takes away one of the five planes. The operation must report once and return before
// drawing, so that a missing chroma plane does not leave luma already blended.
TEST(YuvBlending, AdjustBrightnessRefusesNullPlanes) {
  Frame frame(8, 4);
  frame.y.fill(9);
  frame.uv.fill(9);
  const Frame before = frame;
  Glyph glyph(2, 2);
  // With alpha 0 a drawn glyph would leave the frame as it was and the comparison would prove
  // nothing.
  glyph.alpha.fill(255);
  for (int missing = 0; missing < 5; missing++) {
    SCOPED_TRACE(missing);
    // The table is built anew in each pass, so only one pointer is null at a time.
    uint8_t* planes[5] = {frame.y.data(), frame.uv.data(), glyph.luma.data(), glyph.chroma.data(), glyph.alpha.data()};
    planes[missing] = nullptr;
    LogCapture log;
    yuv420sp_blending_adjust_brightness(8, 4, 0, 0, 2, 2, planes[0], planes[1], planes[2], planes[3], planes[4], 1);
    ASSERT_EQ(log.reports().size(), 1u);
    EXPECT_EQ(log.reports()[0].prio, ANDROID_LOG_ERROR);
    EXPECT_EQ(log.reports()[0].tag, "Water_mark");
    EXPECT_EQ(log.reports()[0].message, "<yuv420sp_blending_adjust_brightness>NULL pointer error!");
    EXPECT_TRUE(SameFrame(frame, before));
  }
}

// ---- brightness test ----

// Rows whose means are given, 4 columns each, inside a frame of bright
// surroundings so that reading outside the area would show.
int32_t bright_of_rows(const std::vector<std::vector<int>>& rows) {
  const int32_t width = 10, height = 12;
  // The surroundings are 255, the brightest value: a read outside the area raises a row mean and
  // can turn a dark result bright.
  std::vector<uint8_t> y(width * height, 255);
  for (size_t r = 0; r < rows.size(); r++) {
    // The area starts at column 3, row 2, and must stay within the 10 x 12 frame.
    for (size_t j = 0; j < rows[r].size(); j++) y[(r + 2) * width + 3 + j] = static_cast<uint8_t>(rows[r][j]);
  }
  // The first row sets the width of the area, so the list must not be empty and its rows must be
  // equally long.
  return region_bright_or_dark(width, height, 3, 2, static_cast<int32_t>(rows[0].size()),
                               static_cast<int32_t>(rows.size()), y.data());
}

// A row is bright when its mean, with the fraction dropped, is above 128, and the area is bright
// when more than half of its rows are. With 4 columns the step lies between sums 515 (mean 128)
// and 516 (mean 129). Two bright rows of four are not a majority and give 0; three of five give 1.
TEST(BrightOrDark, RowMeansAndMajority) {
  const std::vector<int> m128 = {128, 128, 128, 128}, m129 = {129, 129, 129, 129};
  const std::vector<int> mixed128 = {0, 255, 1, 256 - 1};  // sum 511: mean 127
  const std::vector<int> just128 = {129, 129, 129, 128};   // sum 515: mean 128
  const std::vector<int> just129 = {255, 255, 6, 0};       // sum 516: mean 129
  EXPECT_EQ(bright_of_rows({m128, m128, m128}), 0);
  EXPECT_EQ(bright_of_rows({m129, m129, m129}), 1);
  EXPECT_EQ(bright_of_rows({just128, just128}), 0);
  EXPECT_EQ(bright_of_rows({just129, just129}), 1);
  EXPECT_EQ(bright_of_rows({mixed128}), 0);
  EXPECT_EQ(bright_of_rows({m129, m129, m129, m128}), 1);        // 3 of 4
  EXPECT_EQ(bright_of_rows({m129, m128, m129, m128}), 0);        // 2 of 4
  EXPECT_EQ(bright_of_rows({m128, m129, m129, m128, m129}), 1);  // 3 of 5
  EXPECT_EQ(bright_of_rows({m129, m128, m128, m129, m128}), 0);  // 2 of 5
  EXPECT_EQ(bright_of_rows({m129}), 1);                          // 1 of 1
  EXPECT_EQ(bright_of_rows({m128}), 0);
}

TEST(BrightOrDark, MatchesReferenceWithClipping) {
  std::mt19937 rng(99);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int iteration = 0; iteration < 2000; iteration++) {
    // Width and height of the area may be 0, so empty areas are compared with the reference too.
    int32_t width = pick(1, 40), height = pick(1, 30), w = pick(0, 20), h = pick(0, 12);
    int32_t x = pick(-w - 2, width + 2), y = pick(-h - 2, height + 2);
    Guarded plane(static_cast<size_t>(width) * height);
    // Values around the threshold make both results common.
    int base = pick(100, 160);
    // The byte stays within 70 to 190, so the cast never wraps.
    for (size_t i = 0; i < plane.size(); i++) plane.data()[i] = static_cast<uint8_t>(base + pick(-30, 30));
    // An exact-size copy without guard bytes around it lets a sanitizer build see reads past the
    // plane.
    const std::vector<uint8_t> exact(plane.data(), plane.data() + plane.size());
    ASSERT_EQ(region_bright_or_dark(width, height, x, y, w, h, exact.data()),
              ref_bright(width, height, x, y, w, h, plane.data()))
        << width << "x" << height << " area " << w << "x" << h << " at " << x << "," << y;
  }
}

// ---- runs ----

class Runs : public ::testing::Test {
 protected:
  // Glyphs of widths 3 to 9 and heights 2 to 7, loaded as pictures 0 to 9.
  void SetUp() override {
    std::mt19937 rng(2024);
    // Slots from 10 on stay zero, without planes or size, which the tests of refused runs rely on.
    std::memset(&pictures_, 0, sizeof pictures_);
    for (int32_t n = 0; n < 10; n++) {
      // Picture 4, for example, is 3 + 20 % 7 = 9 wide and 2 + 12 % 6 = 2 high. The widths differ
      // between neighbours and the heights alternate between 2 and 5, so a run mixes both.
      glyphs_.emplace_back(3 + (n * 5) % 7, 2 + (n * 3) % 6);
      glyphs_.back().fill_random(rng);
    }
    // A separate loop, because the pictures point into the glyphs' buffers and a growing vector
    // may move its elements. glyphs_ must not change after this.
    for (int32_t n = 0; n < 10; n++) pictures_.picture[n] = glyphs_[n].picture(n);
    pictures_.picture_number = 10;
  }
  int32_t width_of(const std::vector<int32_t>& indices) const {
    int32_t total = 0;
    for (int32_t g : indices) total += pictures_.picture[g].width;
    return total;
  }
  // Builds a run from its left edge, top row and picture numbers. The list must fit the fixed
  // index array; the tests go up to WM_RUN_LENGTH. Count and indices are not checked here, so that
  // invalid runs can be built as well.
  static wm_layout layout_of(int32_t x, int32_t y, const std::vector<int32_t>& indices) {
    wm_layout layout;
    std::memset(&layout, 0, sizeof layout);
    layout.x = x;
    layout.y = y;
    layout.count = static_cast<int32_t>(indices.size());
    for (size_t i = 0; i < indices.size(); i++) layout.index[i] = indices[i];
    return layout;
  }

  std::vector<Glyph> glyphs_;
  wm_pictures pictures_;
};

// Pictures 0 to 5 are 3 + 8 + 6 + 4 + 9 + 7 = 37 columns wide: a frame of 37 takes the run, one of
// 36 refuses it whole instead of clipping the last glyph.
TEST_F(Runs, RunAsWideAsTheFrameIsDrawnOneMoreIsRefused) {
  const std::vector<int32_t> indices = {0, 1, 2, 3, 4, 5};
  const int32_t total = width_of(indices);
  std::mt19937 rng(1);
  for (int32_t width : {total, total - 1}) {
    SCOPED_TRACE(width);
    Frame frame(width, 10);
    frame.y.fill_random(rng);
    frame.uv.fill_random(rng);
    Frame expected = frame;
    // For the narrower frame expected stays an untouched copy, since a refused run must draw
    // nothing.
    if (width == total) ref_run(expected, pictures_, 0, 1, indices);
    wm_bg bg = frame.bg();
    wm_layout layout = layout_of(0, 1, indices);
    LogCapture log;
    EXPECT_EQ(watermark_blending(&bg, &pictures_, &layout), width == total ? 0 : -1);
    EXPECT_TRUE(SameFrame(frame, expected));
    if (width == total) {
      EXPECT_TRUE(log.reports().empty());
    } else {
      ASSERT_EQ(log.reports().size(), 1u);
      EXPECT_EQ(log.reports()[0].prio, ANDROID_LOG_ERROR);
      EXPECT_EQ(log.reports()[0].tag, "Water_mark");
      EXPECT_EQ(log.reports()[0].message, "<watermark_blending> error region(total_width=" + std::to_string(total) +
                                              ", bg_width=" + std::to_string(width) + ")");
    }
  }
}

// Pictures 6, 7 and 8 need 5 + 3 + 8 = 16 columns and the frame has 15.
TEST_F(Runs, AdaptiveRunTooWideKeepsItsState) {
  const std::vector<int32_t> indices = {6, 7, 8};
  Frame frame(width_of(indices) - 1, 10);
  const Frame before = frame;
  wm_bg bg = frame.bg();
  wm_layout layout = layout_of(0, 0, indices);
  // Period 30 and counter 31 would make this the refreshing call if it were accepted. Together
  // with the flag set below, this would expose a refusal that comes after the counter or flags
  // have changed.
  wm_brightness state{30, 31, 0, {}};
  state.flags[1] = 1;
  const wm_brightness state_before = state;
  LogCapture log;
  EXPECT_EQ(watermark_blending_ajust_brightness(&bg, &pictures_, &layout, &state), -1);
  EXPECT_EQ(std::memcmp(&state, &state_before, sizeof state), 0);
  EXPECT_TRUE(SameFrame(frame, before));
  ASSERT_EQ(log.reports().size(), 1u);
  EXPECT_EQ(log.reports()[0].tag, "Water_mark");
  EXPECT_EQ(log.reports()[0].message,
            "<watermark_blending_ajust_brightness> error region(total_width=" + std::to_string(width_of(indices)) +
                ", bg_width=" + std::to_string(frame.width) + ")");
}

// A count of 0 is valid for both operations and is not reported. The adaptive one still counts the
// call, from 4 to 5, so empty runs bring the next refresh closer.
TEST_F(Runs, EmptyRunDrawsNothingAndStillAdvancesTheCounter) {
  Frame frame(20, 10);
  frame.y.fill(50);
  const Frame before = frame;
  wm_bg bg = frame.bg();
  wm_layout layout = layout_of(0, 0, {});
  EXPECT_EQ(watermark_blending(&bg, &pictures_, &layout), 0);
  wm_brightness state{30, 4, 0, {}};
  EXPECT_EQ(watermark_blending_ajust_brightness(&bg, &pictures_, &layout, &state), 0);
  EXPECT_EQ(state.counter, 5);
  EXPECT_TRUE(SameFrame(frame, before));
}

TEST_F(Runs, MatchRunReferenceAtRandomPositions) {
  std::mt19937 rng(77);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int iteration = 0; iteration < 300; iteration++) {
    // Up to a full run, with pictures allowed to repeat.
    std::vector<int32_t> indices(pick(1, WM_RUN_LENGTH));
    for (int32_t& g : indices) g = pick(0, 9);
    int32_t total = width_of(indices);
    // The frame is at least as wide as the run, so no run is refused. The position may still push
    // it up to 20 columns past either side, where it is clipped: the width limit looks at the
    // run's total width, not at where it ends.
    int32_t width = pick(total, total + 40), height = pick(1, 24);
    int32_t x = pick(-20, width - total + 20), y = pick(-8, height + 2);
    SCOPED_TRACE(::testing::Message() << iteration << ": frame " << width << "x" << height << " run at " << x << ","
                                      << y);
    Frame frame(width, height);
    frame.y.fill_random(rng);
    frame.uv.fill_random(rng);
    Frame expected = frame;
    ref_run(expected, pictures_, x, y, indices);
    wm_bg bg = frame.bg();
    wm_layout layout = layout_of(x, y, indices);
    ASSERT_EQ(watermark_blending(&bg, &pictures_, &layout), 0);
    ASSERT_TRUE(SameFrame(frame, expected));
  }
  // Checks the guards around the shared glyph planes once, after all the runs have read from them.
  for (const Glyph& g : glyphs_) {
    EXPECT_TRUE(g.luma.guards_intact() && g.alpha.guards_intact() && g.chroma.guards_intact());
  }
}

// Each case must be refused by both operations, with -1, one report each, and neither the frame
// nor the brightness state changed.
TEST_F(Runs, InvalidRunsAreRefusedWithoutDrawing) {
  Frame frame(200, 20);
  frame.y.fill(60);
  frame.uv.fill(70);
  const Frame before = frame;
  // A copy, so that the damaged slots 4 and 5 do not affect the cases that use the intact
  // pictures.
  wm_pictures holes = pictures_;
  holes.picture[4].chroma = nullptr;
  holes.picture[5].width = 0;
  wm_bg bg = frame.bg();
  wm_bg no_luma{200, 20, nullptr, frame.uv.data()};
  wm_bg no_chroma{200, 20, frame.y.data(), nullptr};
  // Cases with a valid picture before a bad one, such as 1 then -1, show that the run is checked
  // as a whole before its first glyph is drawn.
  wm_layout good = layout_of(0, 0, {1, 2});
  struct Case {
    const char* name;
    wm_bg* bg;
    wm_pictures* pictures;
    wm_layout layout;
    bool null_layout;
    std::string message;  // after "<operation> "
  };
  const std::vector<Case> cases = {
      {"negative index", &bg, &pictures_, layout_of(0, 0, {1, -1}), false, "invalid glyph index -1"},
      {"index not loaded", &bg, &pictures_, layout_of(0, 0, {10}), false, "invalid glyph index 10"},
      {"index 83", &bg, &pictures_, layout_of(0, 0, {2, 83}), false, "invalid glyph index 83"},
      {"slot without planes", &bg, &holes, layout_of(0, 0, {4}), false, "invalid glyph index 4"},
      {"slot of width 0", &bg, &holes, layout_of(0, 0, {5}), false, "invalid glyph index 5"},
      {"count -1", &bg, &pictures_,
       [&] {
         // The altered layout is built in place by a lambda called at once, which allows the table
         // to be const. The counts lie just outside the valid range of 0 to 23.
         wm_layout l = good;
         l.count = -1;
         return l;
       }(),
       false, "invalid glyph count -1"},
      {"count 24", &bg, &pictures_,
       [&] {
         wm_layout l = good;
         l.count = 24;
         return l;
       }(),
       false, "invalid glyph count 24"},
      {"null bg", nullptr, &pictures_, good, false, "NULL pointer error!"},
      {"null pictures", &bg, nullptr, good, false, "NULL pointer error!"},
      {"null layout", &bg, &pictures_, good, true, "NULL pointer error!"},
      {"null luma plane", &no_luma, &pictures_, good, false, "NULL pointer error!"},
      {"null chroma plane", &no_chroma, &pictures_, good, false, "NULL pointer error!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case is const and the operations take a plain pointer, hence the local copy.
    wm_layout layout = c.layout;
    wm_layout* layout_arg = c.null_layout ? nullptr : &layout;
    // Counter 40 is above the period of 30, so an accepted call would refresh and set it to 0; the
    // comparison below would show that.
    wm_brightness state{30, 40, 0, {}};
    const wm_brightness state_before = state;
    LogCapture log;
    EXPECT_EQ(watermark_blending(c.bg, c.pictures, layout_arg), -1);
    EXPECT_EQ(watermark_blending_ajust_brightness(c.bg, c.pictures, layout_arg, &state), -1);
    EXPECT_EQ(std::memcmp(&state, &state_before, sizeof state), 0);
    EXPECT_TRUE(SameFrame(frame, before));
    // One report from each operation, in call order. The texts differ only in the name in front.
    ASSERT_EQ(log.reports().size(), 2u);
    EXPECT_EQ(log.reports()[0].prio, ANDROID_LOG_ERROR);
    EXPECT_EQ(log.reports()[0].tag, "Water_mark");
    EXPECT_EQ(log.reports()[0].message, "<watermark_blending> " + c.message);
    EXPECT_EQ(log.reports()[1].message, "<watermark_blending_ajust_brightness> " + c.message);
  }
  LogCapture log;
  // The state is an argument of the adaptive operation alone, so its null case is tested apart
  // from the table.
  EXPECT_EQ(watermark_blending_ajust_brightness(&bg, &pictures_, &good, nullptr), -1);
  ASSERT_EQ(log.reports().size(), 1u);
  EXPECT_EQ(log.reports()[0].message, "<watermark_blending_ajust_brightness> NULL pointer error!");
  EXPECT_TRUE(SameFrame(frame, before));
}

// Runs of glyphs 16 or more columns wide, drawn in whole vectors: all of one
// width or of mixed widths and heights, plain and inverted luma mixed,
// inside the frame and cut by each of its edges, at odd and even rows.
TEST(WideRuns, MatchReferenceWithFlagsAndEdges) {
  std::mt19937 rng(31);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const int32_t widths[] = {16, 17, 20, 26, 31, 32, 33, 40, 48, 63, 64, 70};
  const int32_t kinds = static_cast<int32_t>(std::size(widths));
  for (int iteration = 0; iteration < 600; iteration++) {
    // Every third iteration draws widths and heights per glyph; the others give all glyphs of the
    // run one width and one height.
    const bool mixed = iteration % 3 == 2;
    const int32_t h = pick(1, 13);
    std::vector<Glyph> glyphs;
    wm_pictures pictures;
    std::memset(&pictures, 0, sizeof pictures);
    const int32_t count = pick(1, 7);
    int32_t total = 0;
    for (int32_t n = 0; n < count; n++) {
      glyphs.emplace_back(widths[mixed ? pick(0, kinds - 1) : iteration % kinds], mixed ? pick(1, 13) : h);
      glyphs.back().fill_random(rng);
      total += glyphs.back().w;
    }
    // The pictures are taken once all glyphs exist, since adding to the vector may move those
    // already there.
    for (int32_t n = 0; n < count; n++) pictures.picture[n] = glyphs[n].picture(n);
    pictures.picture_number = count;
    const int32_t width = pick(total, total + 40), height = pick(1, 30);
    // Odd iterations keep the run within the frame's columns. Even ones start as far left as two
    // columns beyond the first glyph's width, so that glyph may lie wholly outside, or let the run
    // pass the right edge.
    const int32_t x = iteration % 2 ? pick(0, width - total) : pick(-glyphs[0].w - 2, width - total + 40);
    // 13 is the greatest glyph height. In a frame lower than that, odd iterations use row 0 and
    // the bottom edge may cut the glyphs.
    const int32_t y = iteration % 2 ? pick(0, std::max(0, height - 13)) : pick(-15, height + 2);
    const bool plain = iteration % 4 == 0;
    wm_brightness state{30, 0, 0, {}};  // the call counts to 1: no refresh, the flags stand
    wm_layout layout;
    std::memset(&layout, 0, sizeof layout);
    layout.x = x;
    layout.y = y;
    layout.count = count;
    for (int32_t n = 0; n < count; n++) {
      layout.index[n] = n;
      // The reference loop below reads these flags for plain calls too, so they must be 0 there:
      // the plain operation never inverts.
      state.flags[n] = plain ? 0 : pick(0, 1);
    }
    SCOPED_TRACE(::testing::Message() << iteration << ": frame " << width << "x" << height << ", " << count
                                      << " glyphs of " << total << " columns at " << x << "," << y
                                      << (mixed ? ", mixed" : "") << (plain ? ", plain call" : ""));
    Frame frame(width, height);
    frame.y.fill_random(rng);
    frame.uv.fill_random(rng);
    Frame expected = frame;
    // The column advances by the full width of each glyph, even one that is clipped away, so later
    // glyphs keep their places.
    int64_t column = x;
    for (const Glyph& g : glyphs) {
      const size_t n = &g - glyphs.data();
      ref_glyph(width, height, column, y, g.w, g.h, expected.y.data(), expected.uv.data(), g.luma.data(),
                g.chroma.data(), g.alpha.data(), state.flags[n] != 0);
      column += g.w;
    }
    wm_bg bg = frame.bg();
    if (plain) {
      ASSERT_EQ(watermark_blending(&bg, &pictures, &layout), 0);
    } else {
      ASSERT_EQ(watermark_blending_ajust_brightness(&bg, &pictures, &layout, &state), 0);
      // Confirms that the call did not refresh; a refresh would have replaced the chosen flags and
      // left the counter at 0.
      ASSERT_EQ(state.counter, 1);
    }
    ASSERT_TRUE(SameFrame(frame, expected));
  }
}

// ---- the adaptive run ----

class Adaptive : public Runs {
 protected:
  // A frame whose left half is bright and right half dark, restored before
  // every call so that each call's result can be predicted alone.
  void SetUp() override {
    // The base class loads the pictures first; this class adds only the background.
    Runs::SetUp();
    std::mt19937 rng(5);
    for (int32_t r = 0; r < pristine_.height; r++) {
      for (int32_t j = 0; j < pristine_.width; j++) {
        int base = j < pristine_.width / 2 ? 200 : 60;
        // Gives 180 to 219 on the left and 40 to 79 on the right, both well away from the limit of
        // 128. The sum is unsigned, but the base is larger than the 20 taken off, so it does not
        // wrap.
        pristine_.y.data()[r * pristine_.width + j] = static_cast<uint8_t>(base + rng() % 40 - 20);
      }
    }
    pristine_.uv.fill_random(rng);
  }

  // Expected frame of one call: flags refreshed first when refresh is set.
  Frame expect_call(const std::vector<int32_t>& indices, int32_t x, int32_t y, bool refresh, int32_t* flags) {
    // Starts from the pristine frame and updates the caller's flags in place, so a series of calls
    // carries them along as the library's state does. flags needs an entry for each glyph of the
    // run.
    Frame expected = pristine_;
    int64_t column = x;
    for (size_t i = 0; i < indices.size(); i++) {
      const wm_picture& p = pictures_.picture[indices[i]];
      if (refresh) {
        // Brightness is read from the partly drawn frame. Earlier glyphs lie entirely to the left
        // of this area, so the result is the same as on the untouched background.
        flags[i] = ref_bright(expected.width, expected.height, column, y, p.width, p.height, expected.y.data());
      }
      ref_glyph(expected.width, expected.height, column, y, p.width, p.height, expected.y.data(), expected.uv.data(),
                p.luma, p.chroma, p.alpha, flags[i] != 0);
      column += p.width;
    }
    return expected;
  }

  Frame pristine_{64, 16};
};

// A call that finds the counter above the period refreshes the flags and sets it to 0; other calls
// add 1. From 0 with period 30, calls 1 to 31 bring it to 31 and call 32 refreshes, so the cycle
// is period + 2 calls.
TEST_F(Adaptive, FirstRefreshOnCall32ThenEvery32) {
  const std::vector<int32_t> indices = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};  // 60 pixels over both halves
  ASSERT_LE(width_of(indices), pristine_.width);
  wm_brightness state{30, 0, 0, {}};
  // The test's own copy of the flags, zero like the state's, so the calls before the first refresh
  // are expected to draw plain luma.
  int32_t flags[WM_RUN_LENGTH] = {};
  std::vector<int> refresh_calls;
  for (int call = 1; call <= 100; call++) {
    SCOPED_TRACE(call);
    Frame frame = pristine_;
    wm_bg bg = frame.bg();
    wm_layout layout = layout_of(2, 3, indices);
    ASSERT_EQ(watermark_blending_ajust_brightness(&bg, &pictures_, &layout, &state), 0);
    // Counter 0 after a call identifies a refresh, because a call without one leaves it at 1 or
    // more here. The list checked after the loop ties this to the expected call numbers.
    bool refresh = state.counter == 0;
    if (refresh) refresh_calls.push_back(call);
    Frame expected = expect_call(indices, 2, 3, refresh, flags);
    ASSERT_TRUE(SameFrame(frame, expected));
    // Compares all WM_RUN_LENGTH flags, so entries beyond the ten glyphs must stay 0.
    ASSERT_EQ(std::memcmp(state.flags, flags, sizeof flags), 0);
    ASSERT_EQ(state.reserved, 0);
  }
  EXPECT_EQ(refresh_calls, (std::vector<int>{32, 64, 96}));
  // Both kinds of background were seen.
  int bright = 0;
  // The run starts at column 2. Pictures 0 to 4 take 30 columns and end at column 31, the last
  // bright one; pictures 5 to 9 lie on the dark half. That makes 5 bright flags.
  for (size_t i = 0; i < indices.size(); i++) bright += state.flags[i];
  EXPECT_GT(bright, 0);
  EXPECT_LT(bright, static_cast<int>(indices.size()));
}

// With period 5 and counter 5, call 1 only counts to 6, call 2 finds 6 above 5 and refreshes, and
// the next refresh follows 7 calls later, on call 9. Period -1 refreshes every time, as even
// counter 0 is above it. A counter at INT32_MAX has no next value, so that call refreshes and
// starts again from 0.
TEST_F(Adaptive, RefreshCadenceForOtherPeriodsAndCounters) {
  const struct {
    int32_t period, counter;
    std::vector<int> refreshes;  // calls 1 to 12 that refresh
  } cases[] = {
      {5, 5, {2, 9}},
      {5, 0, {7}},
      {0, 0, {2, 4, 6, 8, 10, 12}},
      {3, 10, {1, 6, 11}},
      {-1, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {INT32_MAX, INT32_MAX, {1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "period " << c.period << " counter " << c.counter);
    wm_brightness state{c.period, c.counter, 0, {}};
    std::vector<int> refreshes;
    for (int call = 1; call <= 12; call++) {
      Frame frame = pristine_;
      wm_bg bg = frame.bg();
      // One glyph is enough, as the cadence depends only on the period and the counter.
      wm_layout layout = layout_of(0, 0, {3});
      ASSERT_EQ(watermark_blending_ajust_brightness(&bg, &pictures_, &layout, &state), 0);
      if (state.counter == 0) refreshes.push_back(call);
    }
    EXPECT_EQ(refreshes, c.refreshes);
  }
}

TEST_F(Adaptive, FlagsBelongToPositions) {
  // Counter 31 is already above the period, so the first call refreshes and fills the flags.
  wm_brightness state{30, 31, 0, {}};
  int32_t flags[WM_RUN_LENGTH] = {};
  Frame frame = pristine_;
  wm_bg bg = frame.bg();
  // The run crosses the change from bright to dark at column 32: pictures 0 and 1 end at column
  // 30, and picture 2 covers columns 31 to 36, mostly dark. The stored flags therefore hold both
  // values.
  wm_layout layout = layout_of(20, 0, {0, 1, 2, 3});
  ASSERT_EQ(watermark_blending_ajust_brightness(&bg, &pictures_, &layout, &state), 0);
  ASSERT_EQ(state.counter, 0);
  Frame expected = expect_call({0, 1, 2, 3}, 20, 0, true, flags);
  ASSERT_TRUE(SameFrame(frame, expected));
  ASSERT_EQ(std::memcmp(state.flags, flags, sizeof flags), 0);

  // Other characters at the same positions keep the stored flags.
  frame = pristine_;
  // Taken again because assigning the frame may change where its planes lie.
  bg = frame.bg();
  layout = layout_of(20, 0, {9, 8, 7, 6});
  ASSERT_EQ(watermark_blending_ajust_brightness(&bg, &pictures_, &layout, &state), 0);
  ASSERT_EQ(state.counter, 1);
  // Passes the flags of the first call without a refresh: a flag is tied to the place in the run,
  // not to the picture drawn there.
  expected = expect_call({9, 8, 7, 6}, 20, 0, false, flags);
  EXPECT_TRUE(SameFrame(frame, expected));
  EXPECT_EQ(std::memcmp(state.flags, flags, sizeof flags), 0);
}

}  // namespace
