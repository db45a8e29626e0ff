/* The blending operations: one glyph, the brightness test, and runs of
 * glyphs. Each operation clips to the frame and hands whole rows to
 * wm_blend_row. */

#include "wm_internal.h"

#include <limits.h>

/* On x86-64 the row kernel gets an AVX2 clone beside the SSE2 one. */
#if defined(__x86_64__) && defined(__GNUC__) && defined(__ELF__) && !defined(WM_NO_CLONES)
#define WM_ROW_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define WM_ROW_CLONES
#endif

/* (A*G + F*(256 - A)) >> 8 equals (A*G + (255 - A)*F + F) >> 8, whose sum
 * never exceeds 65535 even for G = 256 - glyph byte: the whole blend fits in
 * 16-bit lanes, which lets the compiler vectorise it. */
__attribute__((noinline)) WM_ROW_CLONES void wm_blend_row(uint8_t* dst, const uint8_t* src,
                                                         const uint8_t* alpha, int32_t n,
                                                         int32_t invert) {
  if (invert) {
    for (int32_t j = 0; j < n; j++) {
      uint16_t a = alpha[j];
      uint16_t f = dst[j];
      uint16_t g = (uint16_t)(256 - src[j]);
      uint16_t sum = (uint16_t)(a * g + (uint16_t)(255 - a) * f + f);
      dst[j] = (uint8_t)(sum >> 8);
    }
  } else {
    for (int32_t j = 0; j < n; j++) {
      uint16_t a = alpha[j];
      uint16_t f = dst[j];
      uint16_t g = src[j];
      uint16_t sum = (uint16_t)(a * g + (uint16_t)(255 - a) * f + f);
      dst[j] = (uint8_t)(sum >> 8);
    }
  }
}

static int64_t min64(int64_t a, int64_t b) { return a < b ? a : b; }
static int64_t max64(int64_t a, int64_t b) { return a > b ? a : b; }
static int64_t floor_half(int64_t v) { return v >= 0 ? v / 2 : (v - 1) / 2; }

/* Blends the part of a w x h glyph at (x, y) that lies inside the frame:
 * luma rows 0 <= y + r < height, columns 0 <= x + j < width, and for the even
 * glyph rows the chroma row floor(y / 2) + r / 2 when it is below height / 2. */
static void blend_glyph(int32_t width, int32_t height, int64_t x, int64_t y, int32_t w,
                        int32_t h, uint8_t* y_plane, uint8_t* uv_plane, const uint8_t* luma,
                        const uint8_t* chroma, const uint8_t* alpha, int32_t invert) {
  if (width <= 0 || height <= 0 || w <= 0 || h <= 0) return;
  int64_t j0 = max64(0, -x);
  int64_t j1 = min64(w, (int64_t)width - x);
  if (j0 >= j1) return;
  int32_t n = (int32_t)(j1 - j0);
  size_t column = (size_t)(x + j0);
  size_t stride = (size_t)width;
  size_t glyph_stride = (size_t)w;

  int64_t r0 = max64(0, -y);
  int64_t r1 = min64(h, (int64_t)height - y);
  for (int64_t r = r0; r < r1; r++) {
    size_t row = (size_t)(y + r);
    size_t g = (size_t)r * glyph_stride + (size_t)j0;
    wm_blend_row(y_plane + row * stride + column, luma + g, alpha + g, n, invert);
  }

  int64_t c_first = floor_half(y);
  int64_t k0 = max64(0, -c_first);
  int64_t k1 = min64(((int64_t)h + 1) / 2, height / 2 - c_first);
  for (int64_t k = k0; k < k1; k++) {
    size_t row = (size_t)(c_first + k);
    size_t c = (size_t)k * glyph_stride + (size_t)j0;
    size_t a = (size_t)(2 * k) * glyph_stride + (size_t)j0;
    wm_blend_row(uv_plane + row * stride + column, chroma + c, alpha + a, n, 0);
  }
}

/* The brightness test over the part of the area inside the frame; an empty
 * part is not bright. */
static int32_t bright_or_dark(int32_t width, int32_t height, int64_t x, int64_t y, int32_t w,
                              int32_t h, const uint8_t* y_plane) {
  if (!y_plane || width <= 0 || height <= 0) return 0;
  int64_t c0 = max64(0, x);
  int64_t c1 = min64(width, x + (int64_t)w);
  int64_t r0 = max64(0, y);
  int64_t r1 = min64(height, y + (int64_t)h);
  if (c1 <= c0 || r1 <= r0) return 0;
  uint64_t cols = (uint64_t)(c1 - c0);
  int64_t bright_rows = 0;
  for (int64_t r = r0; r < r1; r++) {
    const uint8_t* p = y_plane + (size_t)r * (size_t)width + (size_t)c0;
    uint64_t sum = 0;
    for (uint64_t j = 0; j < cols; j++) sum += p[j];
    if (sum / cols > 128) bright_rows++;
  }
  return bright_rows > (r1 - r0) / 2 ? 1 : 0;
}

void yuv420sp_blending(int32_t width, int32_t height, int32_t x, int32_t y, int32_t w, int32_t h,
                       uint8_t* y_plane, uint8_t* uv_plane, const uint8_t* luma,
                       const uint8_t* chroma, const uint8_t* alpha) {
  if (!y_plane || !uv_plane || !luma || !chroma || !alpha) return;
  blend_glyph(width, height, x, y, w, h, y_plane, uv_plane, luma, chroma, alpha, 0);
}

int32_t region_bright_or_dark(int32_t width, int32_t height, int32_t x, int32_t y, int32_t w,
                              int32_t h, const uint8_t* y_plane) {
  return bright_or_dark(width, height, x, y, w, h, y_plane);
}

void yuv420sp_blending_adjust_brightness(int32_t width, int32_t height, int32_t x, int32_t y,
                                         int32_t w, int32_t h, uint8_t* y_plane,
                                         uint8_t* uv_plane, const uint8_t* luma,
                                         const uint8_t* chroma, const uint8_t* alpha,
                                         int32_t bright) {
  if (!y_plane || !uv_plane || !luma || !chroma || !alpha) {
    __android_log_print(ANDROID_LOG_ERROR, WM_TAG_BLEND,
                        "<yuv420sp_blending_adjust_brightness>NULL pointer error!");
    return;
  }
  blend_glyph(width, height, x, y, w, h, y_plane, uv_plane, luma, chroma, alpha, bright != 0);
}

static int32_t clamp_int32(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
}

/* Checks a run before anything is drawn and sums its width. Every refusal is
 * reported under the operation's name and leaves everything untouched. */
static int check_run(const char* op, const wm_bg* bg, const wm_pictures* pictures,
                     const wm_layout* layout, const wm_brightness* state, int need_state) {
  if (!bg || !pictures || !layout || (need_state && !state) || !bg->y_plane || !bg->uv_plane) {
    __android_log_print(ANDROID_LOG_ERROR, WM_TAG_BLEND, "<%s> NULL pointer error!", op);
    return -1;
  }
  if (layout->count < 0 || layout->count > WM_RUN_LENGTH) {
    __android_log_print(ANDROID_LOG_ERROR, WM_TAG_BLEND, "<%s> invalid glyph count %d", op,
                        layout->count);
    return -1;
  }
  int32_t loaded = pictures->picture_number < WM_PICTURE_COUNT ? pictures->picture_number
                                                                : WM_PICTURE_COUNT;
  int64_t total_width = 0;
  for (int32_t i = 0; i < layout->count; i++) {
    int32_t g = layout->index[i];
    const wm_picture* p = (g >= 0 && g < loaded) ? &pictures->picture[g] : NULL;
    if (!p || !p->luma || !p->chroma || !p->alpha || p->width <= 0 || p->height <= 0) {
      __android_log_print(ANDROID_LOG_ERROR, WM_TAG_BLEND, "<%s> invalid glyph index %d", op, g);
      return -1;
    }
    total_width += p->width;
  }
  if (total_width > bg->width) {
    __android_log_print(ANDROID_LOG_ERROR, WM_TAG_BLEND,
                        "<%s> error region(total_width=%d, bg_width=%d)", op,
                        clamp_int32(total_width), bg->width);
    return -1;
  }
  return 0;
}

int32_t watermark_blending(wm_bg* bg, wm_pictures* pictures, wm_layout* layout) {
  if (check_run("watermark_blending", bg, pictures, layout, NULL, 0) != 0) return -1;
  int64_t column = layout->x;
  for (int32_t i = 0; i < layout->count; i++) {
    const wm_picture* g = &pictures->picture[layout->index[i]];
    blend_glyph(bg->width, bg->height, column, layout->y, g->width, g->height, bg->y_plane,
                bg->uv_plane, g->luma, g->chroma, g->alpha, 0);
    column += g->width;
  }
  return 0;
}

int32_t watermark_blending_ajust_brightness(wm_bg* bg, wm_pictures* pictures, wm_layout* layout,
                                            wm_brightness* state) {
  if (check_run("watermark_blending_ajust_brightness", bg, pictures, layout, state, 1) != 0) {
    return -1;
  }
  if (state->counter > state->period || state->counter == INT32_MAX) {
    state->counter = 0;
  } else {
    state->counter++;
  }
  int refresh = state->counter == 0;

  int64_t column = layout->x;
  for (int32_t i = 0; i < layout->count; i++) {
    const wm_picture* g = &pictures->picture[layout->index[i]];
    if (refresh) {
      state->flags[i] =
          bright_or_dark(bg->width, bg->height, column, layout->y, g->width, g->height,
                         bg->y_plane);
    }
    blend_glyph(bg->width, bg->height, column, layout->y, g->width, g->height, bg->y_plane,
                bg->uv_plane, g->luma, g->chroma, g->alpha, state->flags[i] != 0);
    column += g->width;
  }
  return 0;
}
