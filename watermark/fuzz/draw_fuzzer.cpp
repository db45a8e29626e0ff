// Any configuration, live text, frame size, mode and scale, drawn with a
// glyph set loaded from files once per process (all 83 pictures, or only
// pictures 0 to 48). The frame planes sit between guard bytes that must stay
// intact; the frame must equal a reference drawing whenever the scaled
// positions are plain integers; the record is never changed by drawing.
//
// Input: flags (1 byte), width and height (2 bytes each, little-endian, folded
// to -8..231 and -8..111), mode (4 bytes), scale (4 bytes, float bits), the
// configuration text up to a NUL byte, the live text up to a NUL byte, and
// bytes that fill the frame planes.
//
// Flags: bit 0 draws with the 49-picture set. When bits 6 and 7 are both set,
// bits 1 to 5 pass a null luma plane, chroma plane, live text, frame and
// record respectively.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "wm_internal.h"

namespace {

constexpr int32_t kFullHeight = 1001;
constexpr int32_t kPartHeight = 1002;

struct GlyphSet {
  wm_ctrl* ctrl;
  std::vector<uint8_t> created;  // the record's bytes after creation
};

GlyphSet load(int32_t height, int32_t count) {
  wmfuzz::write_glyph_set(height, count);
  wm_ctrl* ctrl = wm_initial_from(WM_FUZZ_GLYPH_DIR, height);
  WM_FUZZ_CHECK(ctrl != nullptr);
  WM_FUZZ_CHECK(ctrl->pictures.picture_number == count);
  const uint8_t* p = reinterpret_cast<const uint8_t*>(ctrl);
  return GlyphSet{ctrl, std::vector<uint8_t>(p, p + sizeof *ctrl)};
}

GlyphSet& glyph_set(bool part) {
  static GlyphSet full = load(kFullHeight, WM_PICTURE_COUNT);
  static GlyphSet partial = load(kPartHeight, 49);
  return part ? partial : full;
}

// A configured position as drawn; false when the product with scale is not
// a plain int32 (the library then holds it to the int32 range).
bool scaled(int32_t position, const wm_frame& frame, int32_t* out) {
  if (frame.mode == 1) {
    *out = position;
    return true;
  }
  float v = static_cast<float>(position) * frame.scale;
  if (!std::isfinite(v) || v < -2147483648.0f || v >= 2147483648.0f) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

// Draws one region as the library must: the text mapped to pictures, the
// run refused when a picture is missing or it is wider than the frame,
// every glyph clipped to the frame.
void reference_region(const wm_ctrl* ctrl, const char* text, int32_t x, int32_t y, int32_t width, int32_t height,
                      uint8_t* y_plane, uint8_t* uv_plane) {
  if (text[0] == '\0') return;
  wm_layout layout{};
  int32_t bad = 0;
  if (wm_map_text(text, ctrl->pictures.picture_number, &layout, &bad) != 0) {
    WM_FUZZ_CHECK(bad >= ctrl->pictures.picture_number);
    return;
  }
  WM_FUZZ_CHECK(layout.count >= 0 && layout.count <= WM_RUN_LENGTH);
  int64_t total = 0;
  for (int32_t i = 0; i < layout.count; i++) total += ctrl->pictures.picture[layout.index[i]].width;
  if (total > width) return;
  int64_t column = x;
  for (int32_t i = 0; i < layout.count; i++) {
    const wm_picture& g = ctrl->pictures.picture[layout.index[i]];
    wmfuzz::ref_glyph(width, height, column, y, g.width, g.height, y_plane, uv_plane, g.luma, g.chroma, g.alpha, false);
    column += g.width;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  wmfuzz::capture_reports();
  glyph_set(false);
  glyph_set(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  wmfuzz::Reader in(data, size);
  const uint8_t flags = in.u8();
  const int32_t width = static_cast<int32_t>(in.u16() % 240) - 8;
  const int32_t height = static_cast<int32_t>(in.u16() % 120) - 8;
  const int32_t mode = in.i32();
  const float scale = in.f32();
  const std::string config = in.text();
  const std::string live = in.text();
  const bool nulls = (flags & 0xC0) == 0xC0;

  GlyphSet& set = glyph_set(flags & 1);
  wm_ctrl* ctrl = set.ctrl;
  std::memcpy(ctrl, set.created.data(), sizeof *ctrl);
  WM_FUZZ_CHECK(waterMarkSetMultiple(ctrl, config.c_str()) == 0);
  const uint8_t* ctrl_bytes = reinterpret_cast<const uint8_t*>(ctrl);
  const std::vector<uint8_t> configured(ctrl_bytes, ctrl_bytes + sizeof *ctrl);

  wmfuzz::GuardedFrame frame(width, height);
  frame.fill(in.rest(), in.rest_size());
  const std::vector<uint8_t> before = frame.bytes();

  const char* const kUnset = "unset";
  wm_frame f{};
  f.y_plane = nulls && (flags & 2) ? nullptr : frame.y();
  f.uv_plane = nulls && (flags & 4) ? nullptr : frame.uv();
  f.x = -77;
  f.y = -88;
  f.width = width;
  f.height = height;
  f.text = kUnset;
  f.mode = mode;
  f.scale = scale;
  const wm_frame given = f;
  const char* live_text = nulls && (flags & 8) ? nullptr : live.c_str();
  wm_frame* frame_arg = nulls && (flags & 16) ? nullptr : &f;
  wm_ctrl* ctrl_arg = nulls && (flags & 32) ? nullptr : ctrl;

  const int32_t result = doWaterMarkMultiple(frame_arg, ctrl_arg, live_text);

  WM_FUZZ_CHECK(frame.guards_intact());
  WM_FUZZ_CHECK(std::memcmp(ctrl, configured.data(), sizeof *ctrl) == 0);
  WM_FUZZ_CHECK(f.y_plane == given.y_plane && f.uv_plane == given.uv_plane);
  WM_FUZZ_CHECK(f.width == width && f.height == height && f.mode == mode);
  WM_FUZZ_CHECK(std::memcmp(&f.scale, &given.scale, sizeof f.scale) == 0);

  if (!frame_arg || !ctrl_arg || !live_text || !f.y_plane || !f.uv_plane || width <= 0 || height <= 0) {
    WM_FUZZ_CHECK(result == -1);
    WM_FUZZ_CHECK(frame.bytes() == before);
    WM_FUZZ_CHECK(f.x == given.x && f.y == given.y && f.text == given.text);
    return 0;
  }
  WM_FUZZ_CHECK(result == 0);

  // Region 0 when switched on, then regions 1 .. region_count - 1.
  std::vector<int32_t> drawn;
  if (ctrl->regions[0].text[0] == '1') drawn.push_back(0);
  for (int32_t i = 1; i < ctrl->region_count; i++) drawn.push_back(i);
  if (drawn.empty()) {
    WM_FUZZ_CHECK(f.x == given.x && f.y == given.y && f.text == given.text);
    WM_FUZZ_CHECK(frame.bytes() == before);
    return 0;
  }
  const int32_t last = drawn.back();
  WM_FUZZ_CHECK(f.text == (last == 0 ? live_text : ctrl->regions[last].text));

  std::vector<uint8_t> expected = before;
  uint8_t* y_plane = expected.data() + wmfuzz::GuardedFrame::kGuard;
  uint8_t* uv_plane = y_plane + frame.y_size() + wmfuzz::GuardedFrame::kGuard;
  for (int32_t i : drawn) {
    int32_t x, y;
    if (!scaled(ctrl->regions[i].x, f, &x) || !scaled(ctrl->regions[i].y, f, &y)) return 0;
    if (i == last) WM_FUZZ_CHECK(f.x == x && f.y == y);
    reference_region(ctrl, i == 0 ? live_text : ctrl->regions[i].text, x, y, width, height, y_plane, uv_plane);
  }
  WM_FUZZ_CHECK(frame.bytes() == expected);
  return 0;
}
