// The blending kernels called directly: the C reference against the blend
// rule, every other kernel that this processor runs side by side with the
// C reference, with guard bytes around every buffer; and how the drawing
// operations hand a run to the kernels.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <utility>
#include <string>
#include <vector>

#include "wm_test_support.h"

using namespace wmtest;

namespace {

// A rectangle of `width` x `rows` for the kernels, in guarded buffers: the
// frame rows dst_stride apart, the glyph rows src_stride and the alpha rows
// alpha_stride apart (alpha_stride 2 * width is how chroma rows take the
// alpha of even glyph rows).
struct Rect {
  Rect(size_t width, size_t rows, size_t dst_stride, size_t src_stride, size_t alpha_stride)
      : width(width),
        rows(rows),
        dst_stride(dst_stride),
        src_stride(src_stride),
        alpha_stride(alpha_stride),
        dst((rows - 1) * dst_stride + width),
        src((rows - 1) * src_stride + width),
        alpha((rows - 1) * alpha_stride + width) {}
  size_t width, rows, dst_stride, src_stride, alpha_stride;
  Guarded dst, src, alpha;
  size_t at(size_t r, size_t stride, size_t j) const { return r * stride + j; }
  void run(wm_blend_rows_fn* kernel) {
    kernel(dst.data(), dst_stride, src.data(), src_stride, alpha.data(), alpha_stride, width, rows);
  }
};

// Widths that put every piece of the kernels to work: the C reference's
// bytes; the vector kernel's blocks of 32, 16 and 8 bytes, a last block
// overlapping the others, and the C reference below 8 columns; NEON's
// segments of one or two 8- or 16-byte blocks, overlapping between, and the
// C reference below 8 columns.
const size_t kWidths[] = {1, 2, 3, 4, 7, 8, 12, 16, 20, 24, 28, 32, 36, 40, 48, 70};

// For each width, every (glyph byte, frame byte) pair under every alpha, as
// luma, inverted luma and chroma (alpha rows 2 * width apart) are blended:
// pair p = (G, F) = (p >> 8, p & 255) lies at byte p mod 65536 of the
// rectangle read row by row. The gap bytes between the frame rows must stay
// as they were.
TEST(Kernels, ExactForEveryPairAlphaAndWidth) {
  const size_t pairs = 65536;
  const std::vector<const wm_blend_kernels*> variants = kernel_variants();
  ASSERT_EQ(variants.front(), &wm_blend_c);
  std::mt19937 rng(3);
  std::vector<uint8_t> want(pairs);
  for (size_t width : kWidths) {
    for (const auto& use : {std::make_pair(false, 1), std::make_pair(true, 1), std::make_pair(false, 2)}) {
      const bool inverted = use.first;
      const size_t rows = (pairs + width - 1) / width;
      Rect start(width, rows, width + 3, width, use.second * width);
      start.dst.fill_random(rng);
      start.alpha.fill_random(rng);
      for (size_t r = 0; r < rows; r++) {
        for (size_t j = 0; j < width; j++) {
          const size_t p = (r * width + j) % pairs;
          start.src.data()[start.at(r, start.src_stride, j)] = static_cast<uint8_t>(p >> 8);
          start.dst.data()[start.at(r, start.dst_stride, j)] = static_cast<uint8_t>(p);
        }
      }
      for (int a = 0; a < 256; a++) {
        SCOPED_TRACE(::testing::Message() << "width " << width << " alpha " << a << (inverted ? " inverted" : "")
                                          << ", alpha stride " << start.alpha_stride);
        for (size_t p = 0; p < pairs; p++) {
          const int g = inverted ? 256 - static_cast<int>(p >> 8) : static_cast<int>(p >> 8);
          want[p] = ref_blend(static_cast<int>(p & 255), g, a);
        }
        Rect c = start;
        for (size_t r = 0; r < rows; r++) std::memset(c.alpha.data() + c.at(r, c.alpha_stride, 0), a, width);
        Rect expected = c;
        for (size_t r = 0; r < rows; r++) {
          for (size_t j = 0; j < width; j++)
            expected.dst.data()[c.at(r, c.dst_stride, j)] = want[(r * width + j) % pairs];
        }
        c.run(inverted ? wm_blend_c.inverted : wm_blend_c.plain);
        ASSERT_TRUE(SameBytes(c.dst, expected.dst)) << "C reference";
        for (size_t v = 1; v < variants.size(); v++) {
          Rect k = start;
          k.alpha = c.alpha;
          k.run(inverted ? variants[v]->inverted : variants[v]->plain);
          ASSERT_TRUE(SameBytes(k.dst, c.dst)) << variants[v]->name;
        }
      }
    }
  }
}

// Random bytes, alphas, widths, row counts and strides.
TEST(Kernels, MatchTheReferenceOnRandomRectangles) {
  std::mt19937 rng(17);
  auto pick = [&](size_t lo, size_t hi) { return std::uniform_int_distribution<size_t>(lo, hi)(rng); };
  const std::vector<const wm_blend_kernels*> variants = kernel_variants();
  for (int iteration = 0; iteration < 3000; iteration++) {
    const size_t width = pick(1, 100), rows = pick(1, 20);
    Rect start(width, rows, width + pick(0, 40), width + pick(0, 9), width * pick(1, 2) + pick(0, 3));
    start.dst.fill_random(rng);
    start.src.fill_random(rng);
    start.alpha.fill_random(rng);
    const bool inverted = iteration % 2 != 0;
    SCOPED_TRACE(::testing::Message() << iteration << ": " << width << " x " << rows << ", strides " << start.dst_stride
                                      << ", " << start.src_stride << ", " << start.alpha_stride
                                      << (inverted ? ", inverted" : ""));
    Rect expected = start;
    for (size_t r = 0; r < rows; r++) {
      for (size_t j = 0; j < width; j++) {
        uint8_t& f = expected.dst.data()[start.at(r, start.dst_stride, j)];
        const int g = start.src.data()[start.at(r, start.src_stride, j)];
        f = ref_blend(f, inverted ? 256 - g : g, start.alpha.data()[start.at(r, start.alpha_stride, j)]);
      }
    }
    for (const wm_blend_kernels* kernels : variants) {
      Rect k = start;
      k.run(inverted ? kernels->inverted : kernels->plain);
      ASSERT_TRUE(SameBytes(k.dst, expected.dst)) << kernels->name;
      ASSERT_TRUE(SameBytes(k.src, start.src) && SameBytes(k.alpha, start.alpha)) << kernels->name;
    }
  }
}

TEST(Kernels, TheBestRunUnlessOthersAreChosen) {
  const std::vector<const wm_blend_kernels*> variants = kernel_variants();
  EXPECT_EQ(wm_blend_pick(), variants.back());
  wm_blend_use(&wm_blend_c);
  EXPECT_EQ(wm_blend_pick(), &wm_blend_c);
  wm_blend_use(nullptr);
  EXPECT_EQ(wm_blend_pick(), variants.back());
}

// Where the run says which kernels this processor must get (the Android
// build, with and without NEON), the library picks those.
TEST(Kernels, ThePickFollowsTheProcessor) {
  const char* expected = std::getenv("WM_TEST_EXPECT_KERNELS");
  if (!expected) GTEST_SKIP() << "WM_TEST_EXPECT_KERNELS not set for this run";
  EXPECT_STREQ(wm_blend_pick()->name, expected);
  EXPECT_STREQ(kernel_variants().back()->name, expected);
}

// ---- the walk: what the drawing operations hand to the kernels ----

struct Call {
  bool inverted;
  const uint8_t* dst;
  size_t dst_stride;
  const uint8_t* src;
  size_t src_stride;
  const uint8_t* alpha;
  size_t alpha_stride;
  size_t width, rows;
  bool operator==(const Call& o) const {
    return inverted == o.inverted && dst == o.dst && dst_stride == o.dst_stride && src == o.src &&
           src_stride == o.src_stride && alpha == o.alpha && alpha_stride == o.alpha_stride && width == o.width &&
           rows == o.rows;
  }
};

std::ostream& operator<<(std::ostream& out, const Call& c) {
  return out << (c.inverted ? "inverted" : "plain") << " " << c.width << " x " << c.rows << ", strides " << c.dst_stride
             << " " << c.src_stride << " " << c.alpha_stride;
}

std::vector<Call> g_calls;

void record_plain(uint8_t* dst, size_t dst_stride, const uint8_t* src, size_t src_stride, const uint8_t* alpha,
                  size_t alpha_stride, size_t width, size_t rows) {
  g_calls.push_back(Call{false, dst, dst_stride, src, src_stride, alpha, alpha_stride, width, rows});
}

void record_inverted(uint8_t* dst, size_t dst_stride, const uint8_t* src, size_t src_stride, const uint8_t* alpha,
                     size_t alpha_stride, size_t width, size_t rows) {
  g_calls.push_back(Call{true, dst, dst_stride, src, src_stride, alpha, alpha_stride, width, rows});
}

const wm_blend_kernels kRecording = {"recording", record_plain, record_inverted};

// Draws with the recording kernels while it lives.
class RecordingKernels {
 public:
  RecordingKernels() {
    g_calls.clear();
    wm_blend_use(&kRecording);
  }
  ~RecordingKernels() { wm_blend_use(nullptr); }
  RecordingKernels(const RecordingKernels&) = delete;
  RecordingKernels& operator=(const RecordingKernels&) = delete;
};

// Each glyph's luma rows and then its chroma rows as one rectangle each,
// clipped to the frame: a 6 x 5 glyph cut by the left edge, then a 4 x 3
// one, at an odd row so that chroma starts at row (y - 1) / 2, both cut by
// the bottom, the first glyph drawn for a bright background.
TEST(Walk, EachGlyphIsOneLumaAndOneChromaRectangle) {
  Frame frame(10, 8);
  Glyph wide(6, 5), narrow(4, 3);
  wm_pictures pictures{};
  pictures.picture_number = 2;
  pictures.picture[0] = wide.picture(0);
  pictures.picture[1] = narrow.picture(1);
  wm_layout layout{-2, 5, 2, {0, 1}};
  wm_brightness state{30, 0, 0, {1, 0}};
  wm_bg bg = frame.bg();
  {
    RecordingKernels recording;
    ASSERT_EQ(watermark_blending_ajust_brightness(&bg, &pictures, &layout, &state), 0);
  }
  uint8_t* y = frame.y.data();
  uint8_t* uv = frame.uv.data();
  // Luma rows 5 to 7 and chroma rows 2 and 3 are inside the frame.
  const std::vector<Call> expected = {
      {true, y + 5 * 10, 10, wide.luma.data() + 2, 6, wide.alpha.data() + 2, 6, 4, 3},
      {false, uv + 2 * 10, 10, wide.chroma.data() + 2, 6, wide.alpha.data() + 2, 12, 4, 2},
      {false, y + 5 * 10 + 4, 10, narrow.luma.data(), 4, narrow.alpha.data(), 4, 4, 3},
      {false, uv + 2 * 10 + 4, 10, narrow.chroma.data(), 4, narrow.alpha.data(), 8, 4, 2},
  };
  ASSERT_EQ(g_calls.size(), expected.size());
  for (size_t i = 0; i < expected.size(); i++) EXPECT_EQ(g_calls[i], expected[i]) << "call " << i;
}

// A glyph wholly outside the frame hands the kernels nothing, not even an
// empty rectangle: the kernels take at least one row and one column.
TEST(Walk, NothingOutsideTheFrame) {
  Frame frame(8, 4);
  Glyph glyph(8, 3);
  const struct { int32_t x, y; } outside[] = {{-8, 0}, {8, 0}, {0, -3}, {0, 4}, {-9, -4}, {0, 5}};
  for (const auto& c : outside) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
    RecordingKernels recording;
    yuv420sp_blending(8, 4, c.x, c.y, 8, 3, frame.y.data(), frame.uv.data(), glyph.luma.data(), glyph.chroma.data(),
                      glyph.alpha.data());
    EXPECT_TRUE(g_calls.empty());
  }
}

}  // namespace
