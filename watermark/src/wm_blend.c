/* The blending operations: one glyph, the brightness test, and runs of
 * glyphs. The exported operations check their arguments; draw_glyphs clips
 * every glyph to the frame and walks the run glyph by glyph, handing each
 * glyph's luma rows and then its chroma rows as one rectangle to the
 * kernels that wm_blend_pick chooses (wm_blend_rows.h). */

#include "wm_blend_rows.h"

static int64_t min64(int64_t a, int64_t b) { return a < b ? a : b; }
static int64_t max64(int64_t a, int64_t b) { return a > b ? a : b; }
static int64_t floor_half(int64_t v) { return v >= 0 ? v / 2 : (v - 1) / 2; }

/* Draws glyphs pictures[index[0]], pictures[index[1]], ... edge to edge from
 * (x, y), each clipped to the frame; flags, when given, selects the inverted
 * luma per position. Glyph luma row r lands on frame row y + r; glyph chroma
 * row k, blended under alpha row 2k, on frame chroma row floor(y / 2) + k.
 * One copy serves all four drawing operations. */
__attribute__((noinline)) static void draw_glyphs(int32_t width, int32_t height, uint8_t* y_plane, uint8_t* uv_plane,
                                                  int64_t x, int64_t y, const wm_picture* pictures,
                                                  const int32_t* index, int32_t count, const int32_t* flags) {
  if (width <= 0 || height <= 0) return;
  const wm_blend_kernels* kernels = wm_blend_pick();
  size_t stride = (size_t)width;
  int64_t c_first = floor_half(y);
  /* Rows from r0 (luma) and k0 (chroma) on are inside the frame from above,
   * rows below luma_rows and chroma_rows from below. */
  int64_t r0 = max64(0, -y), k0 = max64(0, -c_first);
  int64_t luma_rows = (int64_t)height - y, chroma_rows = height / 2 - c_first;
  /* The frame rows where the glyphs' first rows inside land; a glyph draws
   * only when they lie within the frame. */
  uint8_t* luma_row = y_plane + (r0 < luma_rows ? (size_t)(y + r0) * stride : 0);
  uint8_t* chroma_row = uv_plane + (k0 < chroma_rows ? (size_t)(c_first + k0) * stride : 0);
  for (int32_t i = 0; i < count && i < WM_RUN_LENGTH; i++) {
    const wm_picture* g = &pictures[index[i]];
    int64_t w = g->width, j0 = max64(0, -x), j1 = min64(w, (int64_t)width - x);
    int64_t column = x + j0;
    x += w;
    if (j0 >= j1) continue;
    size_t n = (size_t)(j1 - j0), gs = (size_t)w;
    int64_t r1 = min64(g->height, luma_rows), k1 = min64(((int64_t)g->height + 1) / 2, chroma_rows);
    if (r0 < r1) {
      wm_blend_rows_fn* blend = flags && flags[i] != 0 ? kernels->inverted : kernels->plain;
      size_t at = (size_t)r0 * gs + (size_t)j0;
      blend(luma_row + column, stride, g->luma + at, gs, g->alpha + at, gs, n, (size_t)(r1 - r0));
    }
    if (k0 < k1) {
      kernels->plain(chroma_row + column, stride, g->chroma + (size_t)k0 * gs + (size_t)j0, gs,
                     g->alpha + 2 * (size_t)k0 * gs + (size_t)j0, 2 * gs, n, (size_t)(k1 - k0));
    }
  }
}

/* A single glyph drawn as a run of one. */
static void draw_one(int32_t width, int32_t height, int32_t x, int32_t y, int32_t w, int32_t h, uint8_t* y_plane,
                     uint8_t* uv_plane, const uint8_t* luma, const uint8_t* chroma, const uint8_t* alpha,
                     int32_t bright) {
  /* The planes are only read; wm_picture just has no const members. */
  const wm_picture glyph = {0, w, h, (uint8_t*)luma, (uint8_t*)chroma, (uint8_t*)alpha};
  const int32_t first = 0;
  draw_glyphs(width, height, y_plane, uv_plane, x, y, &glyph, &first, 1, &bright);
}

/* The brightness test over the part of the area inside the frame; an empty
 * part is not bright. */
static int32_t bright_or_dark(int32_t width, int32_t height, int64_t x, int64_t y, int32_t w, int32_t h,
                              const uint8_t* y_plane) {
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
    /* The mean rounded down is above 128 exactly when the sum reaches 129
     * per column: no division, which 32-bit ARM makes a library call. */
    if (sum >= 129 * cols) bright_rows++;
  }
  return bright_rows > (r1 - r0) / 2 ? 1 : 0;
}

void yuv420sp_blending(int32_t width, int32_t height, int32_t x, int32_t y, int32_t w, int32_t h, uint8_t* y_plane,
                       uint8_t* uv_plane, const uint8_t* luma, const uint8_t* chroma, const uint8_t* alpha) {
  if (!y_plane || !uv_plane || !luma || !chroma || !alpha) return;
  draw_one(width, height, x, y, w, h, y_plane, uv_plane, luma, chroma, alpha, 0);
}

int32_t region_bright_or_dark(int32_t width, int32_t height, int32_t x, int32_t y, int32_t w, int32_t h,
                              const uint8_t* y_plane) {
  return bright_or_dark(width, height, x, y, w, h, y_plane);
}

void yuv420sp_blending_adjust_brightness(int32_t width, int32_t height, int32_t x, int32_t y, int32_t w, int32_t h,
                                         uint8_t* y_plane, uint8_t* uv_plane, const uint8_t* luma,
                                         const uint8_t* chroma, const uint8_t* alpha, int32_t bright) {
  if (!y_plane || !uv_plane || !luma || !chroma || !alpha) {
    __android_log_print(ANDROID_LOG_ERROR, WM_TAG_BLEND, "<yuv420sp_blending_adjust_brightness>NULL pointer error!");
    return;
  }
  draw_one(width, height, x, y, w, h, y_plane, uv_plane, luma, chroma, alpha, bright);
}

static int32_t clamp_int32(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v; }

/* Checks a run before anything is drawn and sums its width. Every refusal is
 * reported under the operation's name and leaves everything untouched. */
static int check_run(const char* op, const wm_bg* bg, const wm_pictures* pictures, const wm_layout* layout,
                     const wm_brightness* state, int need_state) {
  if (!bg || !pictures || !layout || (need_state && !state) || !bg->y_plane || !bg->uv_plane) {
    __android_log_print(ANDROID_LOG_ERROR, WM_TAG_BLEND, "<%s> NULL pointer error!", op);
    return -1;
  }
  if (layout->count < 0 || layout->count > WM_RUN_LENGTH) {
    __android_log_print(ANDROID_LOG_ERROR, WM_TAG_BLEND, "<%s> invalid glyph count %d", op, layout->count);
    return -1;
  }
  int32_t loaded = pictures->picture_number < WM_PICTURE_COUNT ? pictures->picture_number : WM_PICTURE_COUNT;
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
    __android_log_print(ANDROID_LOG_ERROR, WM_TAG_BLEND, "<%s> error region(total_width=%d, bg_width=%d)", op,
                        clamp_int32(total_width), bg->width);
    return -1;
  }
  return 0;
}

int32_t watermark_blending(wm_bg* bg, wm_pictures* pictures, wm_layout* layout) {
  if (check_run("watermark_blending", bg, pictures, layout, NULL, 0) != 0) return -1;
  draw_glyphs(bg->width, bg->height, bg->y_plane, bg->uv_plane, layout->x, layout->y, pictures->picture, layout->index,
              layout->count, NULL);
  return 0;
}

int32_t watermark_blending_ajust_brightness(wm_bg* bg, wm_pictures* pictures, wm_layout* layout, wm_brightness* state) {
  if (check_run("watermark_blending_ajust_brightness", bg, pictures, layout, state, 1) != 0) {
    return -1;
  }
  if (state->counter > state->period || state->counter == INT32_MAX) {
    state->counter = 0;
  } else {
    state->counter++;
  }
  /* The glyphs of a run cover disjoint columns, so testing every position
   * before drawing any sees the same luma as testing each just before it is
   * drawn. */
  if (state->counter == 0) {
    int64_t column = layout->x;
    for (int32_t i = 0; i < layout->count; i++) {
      const wm_picture* g = &pictures->picture[layout->index[i]];
      state->flags[i] = bright_or_dark(bg->width, bg->height, column, layout->y, g->width, g->height, bg->y_plane);
      column += g->width;
    }
  }
  draw_glyphs(bg->width, bg->height, bg->y_plane, bg->uv_plane, layout->x, layout->y, pictures->picture, layout->index,
              layout->count, state->flags);
  return 0;
}
