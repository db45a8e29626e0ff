// The five blending operations with any sizes, positions, layouts, glyph
// numbers and brightness states. The frame planes sit between guard bytes;
// every glyph plane is an allocation of its exact size; the frame, the
// result and the brightness state must equal those of plain reference
// versions that clip every glyph to the frame and refuse a run with an
// invalid glyph or a total width above the frame width.
//
// Input, little-endian: operation (1 byte: the byte % 5 picks it; bit 4 and
// bit 5 take x and y at full 32-bit range, else folded to -259..259; bits 6
// and 7 pick the blending kernels among those this processor runs), frame
// width and height (2 bytes each, folded to -4..159 and -4..59), x and y
// (4 bytes each), glyph or area width and height (1 signed byte each), nulls
// (1 byte, see below), bright (1 signed byte), picture_number (1 signed
// byte), count (1 signed byte), 23 glyph numbers (1 signed byte each), a
// slot to spoil and how (1 byte each), period (1 signed byte), counter (4
// bytes), flags (4 bytes, one bit per position), then bytes that fill the
// frame planes.
//
// Nulls: with bit 7 set, bits 0 to 4 pass a null luma plane, chroma plane,
// glyph luma, glyph chroma and glyph alpha; bit 5 a null wm_bg; bit 6 a null
// layout (watermark_blending) or state (the adaptive run); bits 5 and 6
// together a null glyph set.

#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "fuzz_support.h"
#include "wm_blend_rows.h"

namespace {

using wmfuzz::GuardedFrame;

enum Op { kBlend, kBlendAdjust, kBright, kRun, kRunAdjust };

// Glyph planes in three allocations of their exact sizes.
struct Planes {
  Planes(int32_t w, int32_t h, uint32_t seed) {
    size_t area = w > 0 && h > 0 ? static_cast<size_t>(w) * h : 1;
    size_t chroma_size = w > 0 && h > 0 ? static_cast<size_t>((h + 1) / 2) * w : 1;
    luma.reset(new uint8_t[area]);
    alpha.reset(new uint8_t[area]);
    chroma.reset(new uint8_t[chroma_size]);
    uint32_t state = seed * 2654435761u + 1;
    auto next = [&state] {
      state = state * 1103515245u + 12345u;
      return static_cast<uint8_t>(state >> 16);
    };
    for (size_t i = 0; i < area; i++) {
      luma[i] = next();
      uint8_t a = next();
      alpha[i] = a < 64 ? 0 : a > 192 ? 255 : a;
    }
    for (size_t i = 0; i < chroma_size; i++) chroma[i] = next();
  }
  std::unique_ptr<uint8_t[]> luma, chroma, alpha;
};

struct GlyphSet {
  GlyphSet() {
    for (int32_t n = 0; n < WM_PICTURE_COUNT; n++) {
      int32_t w = 1 + n % 7, h = 1 + n % 6;
      planes.push_back(std::make_unique<Planes>(w, h, static_cast<uint32_t>(n)));
      wm_picture& p = pictures.picture[n];
      p.index = n;
      p.width = w;
      p.height = h;
      p.luma = planes.back()->luma.get();
      p.chroma = planes.back()->chroma.get();
      p.alpha = planes.back()->alpha.get();
    }
  }
  wm_pictures pictures{};
  std::vector<std::unique_ptr<Planes>> planes;
};

GlyphSet& glyph_set() {
  static GlyphSet set;
  return set;
}

// Spoils one slot of the set in one of seven ways.
void spoil(wm_picture& p, uint8_t how) {
  switch (how % 8) {
    case 1:
      p.luma = nullptr;
      break;
    case 2:
      p.chroma = nullptr;
      break;
    case 3:
      p.alpha = nullptr;
      break;
    case 4:
      p.width = 0;
      break;
    case 5:
      p.height = 0;
      break;
    case 6:
      p.width = -p.width;
      break;
    case 7:
      p.height = INT32_MIN;
      break;
    default:
      break;
  }
}

template <typename T>
std::vector<uint8_t> bytes_of(const T& value) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&value);
  return std::vector<uint8_t>(p, p + sizeof value);
}

// The run's result as the reference sees it: 0 drawn, -1 refused.
int32_t check_run(const wm_bg* bg, const wm_pictures* pictures, const wm_layout* layout, bool need_state,
                  const wm_brightness* state) {
  if (!bg || !pictures || !layout || (need_state && !state) || !bg->y_plane || !bg->uv_plane) {
    return -1;
  }
  if (layout->count < 0 || layout->count > WM_RUN_LENGTH) return -1;
  int64_t total = 0;
  for (int32_t i = 0; i < layout->count; i++) {
    int32_t g = layout->index[i];
    if (g < 0 || g >= pictures->picture_number || g >= WM_PICTURE_COUNT) return -1;
    const wm_picture& p = pictures->picture[g];
    if (!p.luma || !p.chroma || !p.alpha || p.width <= 0 || p.height <= 0) return -1;
    total += p.width;
  }
  return total > bg->width ? -1 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  wmfuzz::capture_reports();
  glyph_set();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  wmfuzz::Reader in(data, size);
  const uint8_t op_byte = in.u8();
  const Op op = static_cast<Op>(op_byte % 5);
  size_t kernel_count = 0;
  const wm_blend_kernels* const* kernels = wm_blend_variants(&kernel_count);
  wm_blend_use(kernels[(op_byte >> 6) % kernel_count]);
  const int32_t width = static_cast<int32_t>(in.u16() % 164) - 4;
  const int32_t height = static_cast<int32_t>(in.u16() % 64) - 4;
  const int32_t x_raw = in.i32();
  const int32_t y_raw = in.i32();
  const int32_t x = (op_byte & 0x10) ? x_raw : static_cast<int16_t>(x_raw) % 260;
  const int32_t y = (op_byte & 0x20) ? y_raw : static_cast<int16_t>(y_raw) % 260;
  const int32_t w = static_cast<int8_t>(in.u8());
  const int32_t h = static_cast<int8_t>(in.u8());
  const uint8_t null_byte = in.u8();
  const uint8_t nulls = (null_byte & 0x80) ? null_byte : 0;
  const int32_t bright = static_cast<int8_t>(in.u8());
  const int32_t picture_number = static_cast<int8_t>(in.u8());
  wm_layout layout{};
  layout.x = x;
  layout.y = y;
  layout.count = static_cast<int8_t>(in.u8());
  for (int32_t& g : layout.index) g = static_cast<int8_t>(in.u8());
  const uint8_t spoil_slot = in.u8() % WM_PICTURE_COUNT;
  const uint8_t spoil_how = in.u8();
  wm_brightness state{};
  state.period = static_cast<int8_t>(in.u8());
  state.counter = in.i32();
  state.reserved = 0x5EED;
  const uint32_t flag_bits = in.u32();
  for (int32_t i = 0; i < WM_RUN_LENGTH; i++) state.flags[i] = (flag_bits >> i) & 1;

  GuardedFrame frame(width, height);
  frame.fill(in.rest(), in.rest_size());
  const std::vector<uint8_t> before = frame.bytes();
  std::vector<uint8_t> expected = before;
  uint8_t* ey = expected.data() + GuardedFrame::kGuard;
  uint8_t* euv = ey + frame.y_size() + GuardedFrame::kGuard;
  uint8_t* fy = nulls & 1 ? nullptr : frame.y();
  uint8_t* fuv = nulls & 2 ? nullptr : frame.uv();

  if (op == kBlend || op == kBlendAdjust || op == kBright) {
    Planes glyph(w, h, static_cast<uint32_t>(w * 131 + h));
    const uint8_t* luma = nulls & 4 ? nullptr : glyph.luma.get();
    const uint8_t* chroma = nulls & 8 ? nullptr : glyph.chroma.get();
    const uint8_t* alpha = nulls & 16 ? nullptr : glyph.alpha.get();
    const bool planes_given = fy && fuv && luma && chroma && alpha;
    if (op == kBlend) {
      yuv420sp_blending(width, height, x, y, w, h, fy, fuv, luma, chroma, alpha);
      if (planes_given) {
        wmfuzz::ref_glyph(width, height, x, y, w, h, ey, euv, luma, chroma, alpha, false);
      }
    } else if (op == kBlendAdjust) {
      yuv420sp_blending_adjust_brightness(width, height, x, y, w, h, fy, fuv, luma, chroma, alpha, bright);
      if (planes_given) {
        wmfuzz::ref_glyph(width, height, x, y, w, h, ey, euv, luma, chroma, alpha, bright != 0);
      }
    } else {
      int32_t result = region_bright_or_dark(width, height, x, y, w, h, fy);
      WM_FUZZ_CHECK(result == wmfuzz::ref_bright(width, height, x, y, w, h, fy ? ey : nullptr));
    }
    WM_FUZZ_CHECK(frame.guards_intact());
    WM_FUZZ_CHECK(frame.bytes() == expected);
    return 0;
  }

  GlyphSet& set = glyph_set();
  const wm_picture kept = set.pictures.picture[spoil_slot];
  set.pictures.picture_number = picture_number;
  spoil(set.pictures.picture[spoil_slot], spoil_how);
  const std::vector<uint8_t> pictures_before = bytes_of(set.pictures);
  const std::vector<uint8_t> layout_before = bytes_of(layout);

  wm_bg bg{width, height, fy, fuv};
  wm_bg* bg_arg = (nulls & 32) ? nullptr : &bg;
  wm_pictures* pictures_arg = (nulls & 96) == 96 ? nullptr : &set.pictures;
  wm_layout* layout_arg = op == kRun && (nulls & 64) ? nullptr : &layout;
  wm_brightness* state_arg = op == kRunAdjust && (nulls & 64) ? nullptr : &state;

  int32_t expected_result = check_run(bg_arg, pictures_arg, layout_arg, op == kRunAdjust, state_arg);
  wm_brightness expected_state = state;
  if (expected_result == 0) {
    const bool adjust = op == kRunAdjust;
    if (adjust) {
      int32_t& c = expected_state.counter;
      c = (c > expected_state.period || c == INT32_MAX) ? 0 : c + 1;
    }
    int64_t column = x;
    for (int32_t i = 0; i < layout.count; i++) {
      const wm_picture& g = set.pictures.picture[layout.index[i]];
      if (adjust && expected_state.counter == 0) {
        // Measured on the frame before the run is drawn; the glyphs of a run
        // never overlap, so that is the frame under each glyph.
        const uint8_t* plain = before.data() + GuardedFrame::kGuard;
        expected_state.flags[i] = wmfuzz::ref_bright(width, height, column, y, g.width, g.height, plain);
      }
      wmfuzz::ref_glyph(width, height, column, y, g.width, g.height, ey, euv, g.luma, g.chroma, g.alpha,
                        adjust && expected_state.flags[i] != 0);
      column += g.width;
    }
  }

  int32_t result = op == kRun ? watermark_blending(bg_arg, pictures_arg, layout_arg)
                              : watermark_blending_ajust_brightness(bg_arg, pictures_arg, layout_arg, state_arg);

  WM_FUZZ_CHECK(frame.guards_intact());
  WM_FUZZ_CHECK(result == expected_result);
  WM_FUZZ_CHECK(frame.bytes() == expected);
  WM_FUZZ_CHECK(bytes_of(state) == bytes_of(expected_state));
  WM_FUZZ_CHECK(bytes_of(set.pictures) == pictures_before);
  WM_FUZZ_CHECK(bytes_of(layout) == layout_before);
  if (bg_arg) WM_FUZZ_CHECK(bg.width == width && bg.y_plane == fy && bg.uv_plane == fuv);

  set.pictures.picture[spoil_slot] = kept;
  return 0;
}
