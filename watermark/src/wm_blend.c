/* The blending operations: one glyph, the brightness test, and runs of
 * glyphs. The exported operations check their arguments; draw_glyphs clips
 * every glyph to the frame and hands its luma, inverted luma and chroma rows
 * to one row kernel, blend_rows: NEON code on ARM, elsewhere portable code
 * that the compiler vectorises. */

#include "wm_internal.h"

#include <limits.h>
#include <string.h>

#if defined(__ARM_NEON)
#include <arm_neon.h>
#define WM_NEON 1
#else
#define WM_NEON 0
#endif

/* On x86-64 draw_glyphs gets an AVX2 clone beside the SSE2 one, chosen once
 * per call; the kernel is inlined into both. GCC needs noinline to keep the
 * clones apart from their callers; clang never inlines a cloned function
 * and refuses the two attributes together. */
#if defined(__x86_64__) && defined(__GNUC__) && defined(__ELF__) && !defined(WM_NO_CLONES)
#if defined(__clang__)
#define WM_DISPATCHED __attribute__((target_clones("avx2", "default")))
#else
#define WM_DISPATCHED __attribute__((noinline, target_clones("avx2", "default")))
#endif
#else
#define WM_DISPATCHED __attribute__((noinline))
#endif

#define WM_INLINE static inline __attribute__((always_inline))

#if WM_NEON

/* One byte by the blend rule, G already inverted where that applies. */
WM_INLINE uint8_t blend_byte(uint8_t f, int g, uint8_t a) { return (uint8_t)((a * g + f * (256 - a)) >> 8); }

/* Eight pixels, into 16-bit lanes whose high bytes are the results: the
 * rule's sum A*G + F*(256 - A) is F*256 + A*G - A*F, which lies within
 * 0..65535, so widening byte multiply-accumulates give it exactly even where
 * a partial sum wraps. Inverted, A*(256 - G) + F*(256 - A) is
 * (F + A)*256 - A*G - A*F, within the same range. */
WM_INLINE uint16x8_t neon_sum8(uint8x8_t f, uint8x8_t g, uint8x8_t a, int invert) {
  uint16x8_t t;
  if (invert) {
    t = vshlq_n_u16(vaddl_u8(f, a), 8);
    t = vmlsl_u8(t, a, g);
  } else {
    t = vshll_n_u8(f, 8);
    t = vmlal_u8(t, a, g);
  }
  return vmlsl_u8(t, a, f);
}

WM_INLINE uint8x8_t neon_blend8(uint8x8_t f, uint8x8_t g, uint8x8_t a, int invert) {
  return vshrn_n_u16(neon_sum8(f, g, a, invert), 8);
}

/* Sixteen pixels: one unzip gathers the sixteen high bytes, where two
 * narrowing shifts and a combine would take three instructions. */
WM_INLINE uint8x16_t neon_blend16(uint8x16_t f, uint8x16_t g, uint8x16_t a, int invert) {
  uint16x8_t lo = neon_sum8(vget_low_u8(f), vget_low_u8(g), vget_low_u8(a), invert);
  uint16x8_t hi = neon_sum8(vget_high_u8(f), vget_high_u8(g), vget_high_u8(a), invert);
  return vuzpq_u8(vreinterpretq_u8_u16(lo), vreinterpretq_u8_u16(hi)).val[1];
}

/* A column segment of every row (rows > 0): a block of w0 bytes (8 or 16) at
 * column 0 and, when w1 is not 0, one of w1 bytes at column off1 that may
 * overlap the first. Both blocks' frame bytes are loaded before either is
 * stored, so an overlapped byte is blended once, from its original value,
 * and stored twice with the same result; that is what lets any width of 8
 * or more run in whole vectors without a scalar tail. w0, w1 and invert are
 * constants at every call, so each use is its own straight loop; each block
 * walks its own pointers so that every load and store moves its pointer on
 * by itself, leaving the loop with no other arithmetic than its count. */
WM_INLINE void neon_segment(uint8_t* d0, size_t dst_stride, const uint8_t* s0, size_t src_stride, const uint8_t* a0,
                            size_t alpha_stride, size_t rows, size_t w0, size_t off1, size_t w1, int invert) {
  uint8_t* d1 = d0 + off1;
  const uint8_t* s1 = s0 + off1;
  const uint8_t* a1 = a0 + off1;
  do {
    if (w0 == 16 && w1 == 16) {
      uint8x16_t f0 = vld1q_u8(d0), f1 = vld1q_u8(d1);
      uint8x16_t b0 = neon_blend16(f0, vld1q_u8(s0), vld1q_u8(a0), invert);
      uint8x16_t b1 = neon_blend16(f1, vld1q_u8(s1), vld1q_u8(a1), invert);
      vst1q_u8(d0, b0);
      vst1q_u8(d1, b1);
    } else if (w0 == 16 && w1 == 8) {
      uint8x16_t f0 = vld1q_u8(d0);
      uint8x8_t f1 = vld1_u8(d1);
      uint8x16_t b0 = neon_blend16(f0, vld1q_u8(s0), vld1q_u8(a0), invert);
      uint8x8_t b1 = neon_blend8(f1, vld1_u8(s1), vld1_u8(a1), invert);
      vst1q_u8(d0, b0);
      vst1_u8(d1, b1);
    } else if (w0 == 16) {
      vst1q_u8(d0, neon_blend16(vld1q_u8(d0), vld1q_u8(s0), vld1q_u8(a0), invert));
    } else if (w1 == 8) {
      uint8x8_t f0 = vld1_u8(d0), f1 = vld1_u8(d1);
      uint8x8_t b0 = neon_blend8(f0, vld1_u8(s0), vld1_u8(a0), invert);
      uint8x8_t b1 = neon_blend8(f1, vld1_u8(s1), vld1_u8(a1), invert);
      vst1_u8(d0, b0);
      vst1_u8(d1, b1);
    } else {
      vst1_u8(d0, neon_blend8(vld1_u8(d0), vld1_u8(s0), vld1_u8(a0), invert));
    }
    d0 += dst_stride;
    s0 += src_stride;
    a0 += alpha_stride;
    if (w1) {
      d1 += dst_stride;
      s1 += src_stride;
      a1 += alpha_stride;
    }
  } while (--rows);
}

/* The n columns (1 to 7) of every row one byte at a time: only glyphs
 * narrower than 8 columns, or clipped to fewer, come here. */
WM_INLINE void narrow_rows(uint8_t* dst, size_t dst_stride, const uint8_t* src, size_t src_stride, const uint8_t* alpha,
                           size_t alpha_stride, size_t n, size_t rows, int invert) {
  for (size_t r = 0; r < rows; r++) {
    for (size_t j = 0; j < n; j++) {
      dst[j] = blend_byte(dst[j], invert ? 256 - src[j] : src[j], alpha[j]);
    }
    dst += dst_stride;
    src += src_stride;
    alpha += alpha_stride;
  }
}

/* The row kernel on NEON: n columns of a number of rows, in segments of at
 * most 32 columns, each 8 columns or wider so that it runs in whole vectors.
 * Glyph rows are a few tens of bytes, so a segment runs down all rows
 * before the next one starts: the loop per row is then only the vectors. */
WM_INLINE void blend_rows_with(uint8_t* dst, size_t dst_stride, const uint8_t* src, size_t src_stride,
                               const uint8_t* alpha, size_t alpha_stride, size_t n, size_t rows, int invert) {
  if (rows == 0) return;
#define WM_SEGMENT(at, w0, off1, w1) \
  neon_segment(dst + (at), dst_stride, src + (at), src_stride, alpha + (at), alpha_stride, rows, w0, off1, w1, invert)
  if (n < 8) {
    narrow_rows(dst, dst_stride, src, src_stride, alpha, alpha_stride, n, rows, invert);
    return;
  }
  size_t j = 0;
  /* The second block of a whole segment starts 16 columns on; hidden from
   * the optimiser, which would otherwise fold the two blocks' pointers into
   * one and spend three more instructions per row moving it. */
  size_t half = 16;
  __asm__("" : "+r"(half));
  /* Whole 32-column segments while what follows is still 8 or more wide;
   * otherwise 16 columns, leaving a last segment of 8 to 32 (never less). */
  while (n - j > 32) {
    if (n - j - 32 >= 8) {
      WM_SEGMENT(j, 16, half, 16);
      j += 32;
    } else {
      WM_SEGMENT(j, 16, 0, 0);
      j += 16;
    }
  }
  size_t s = n - j;
  if (s > 24) {
    WM_SEGMENT(j, 16, s - 16, 16);
  } else if (s > 16) {
    WM_SEGMENT(j, 16, s - 8, 8);
  } else if (s == 16) {
    WM_SEGMENT(j, 16, 0, 0);
  } else if (s > 8) {
    WM_SEGMENT(j, 8, s - 8, 8);
  } else {
    WM_SEGMENT(j, 8, 0, 0);
  }
#undef WM_SEGMENT
}

/* One copy for plain and one for inverted glyph bytes, shared by every call
 * of draw_glyphs: inlined per use, the segments would repeat the kernel for
 * luma, inverted luma and chroma for no gain. */
__attribute__((noinline)) static void blend_rows_plain(uint8_t* dst, size_t dst_stride, const uint8_t* src,
                                                       size_t src_stride, const uint8_t* alpha, size_t alpha_stride,
                                                       size_t n, size_t rows) {
  blend_rows_with(dst, dst_stride, src, src_stride, alpha, alpha_stride, n, rows, 0);
}

__attribute__((noinline)) static void blend_rows_inverted(uint8_t* dst, size_t dst_stride, const uint8_t* src,
                                                          size_t src_stride, const uint8_t* alpha, size_t alpha_stride,
                                                          size_t n, size_t rows) {
  blend_rows_with(dst, dst_stride, src, src_stride, alpha, alpha_stride, n, rows, 1);
}

WM_INLINE void blend_rows(uint8_t* dst, size_t dst_stride, const uint8_t* src, size_t src_stride, const uint8_t* alpha,
                          size_t alpha_stride, size_t n, size_t rows, int invert) {
  if (invert) {
    blend_rows_inverted(dst, dst_stride, src, src_stride, alpha, alpha_stride, n, rows);
  } else {
    blend_rows_plain(dst, dst_stride, src, src_stride, alpha, alpha_stride, n, rows);
  }
}

#else
/* Blends the two pixels held in a 16-bit word, one in each byte, under the
 * alphas held the same way: each byte becomes (A*G + F*(256 - A)) >> 8, with
 * G the glyph byte or, when invert is set, 256 - G. That sum equals
 * F*256 + A*(G - F) and lies within 0..65535, so it comes out exact in 16-bit
 * arithmetic even where the terms wrap. Both bytes are worked on in place,
 * with no widening or narrowing, which keeps the vector code short. A word
 * whose high bytes are zero blends a single pixel. */
WM_INLINE uint16_t blend_pair(uint16_t f, uint16_t g, uint16_t a, int invert) {
  uint16_t f_lo = f & 0xFF, f_hi = f >> 8;
  uint16_t g_lo = g & 0xFF, g_hi = g >> 8;
  if (invert) {
    g_lo = (uint16_t)(256 - g_lo);
    g_hi = (uint16_t)(256 - g_hi);
  }
  uint16_t lo = (uint16_t)((uint16_t)(f << 8) + (a & 0xFF) * (uint16_t)(g_lo - f_lo));
  uint16_t hi = (uint16_t)((f & 0xFF00) + (a >> 8) * (uint16_t)(g_hi - f_hi));
  return (uint16_t)((lo >> 8) | (hi & 0xFF00));
}

WM_INLINE uint16_t load_pair(const uint8_t* p) {
  uint16_t v;
  memcpy(&v, p, sizeof v);
  return v;
}

WM_INLINE void store_pair(uint8_t* p, uint16_t v) { memcpy(p, &v, sizeof v); }

/* The row kernel: blends n bytes of a glyph row src under alpha onto the
 * frame row dst, two at a time and a last odd one alone. The frame never
 * overlaps the glyph planes. */
WM_INLINE void blend_span(uint8_t* restrict dst, const uint8_t* restrict src, const uint8_t* restrict alpha, size_t n,
                          int invert) {
  /* Kept a loop for the vectoriser; unrolled early it would stay scalar. */
#pragma GCC unroll 1
  for (size_t j = 0; j + 2 <= n; j += 2) {
    store_pair(dst + j, blend_pair(load_pair(dst + j), load_pair(src + j), load_pair(alpha + j), invert));
  }
  if (n & 1) dst[n - 1] = (uint8_t)blend_pair(dst[n - 1], src[n - 1], alpha[n - 1], invert);
}

/* The same n columns of a number of rows. With n constant the span is
 * straight vector code and the loop only moves the pointers on. */
WM_INLINE void blend_block(uint8_t* dst, size_t dst_stride, const uint8_t* src, size_t src_stride, const uint8_t* alpha,
                           size_t alpha_stride, size_t n, size_t rows, int invert) {
#pragma GCC unroll 2
  for (size_t r = 0; r < rows; r++) {
    blend_span(dst, src, alpha, n, invert);
    dst += dst_stride;
    src += src_stride;
    alpha += alpha_stride;
  }
}

/* Glyph rows are a few tens of bytes, too short for a vector loop with its
 * set-up and remainder per row. They are blended instead in column blocks
 * of constant widths: 32 bytes, then 16, 8, 4, 2 and 1 as the rest needs. */
WM_INLINE void blend_rows(uint8_t* dst, size_t dst_stride, const uint8_t* src, size_t src_stride, const uint8_t* alpha,
                          size_t alpha_stride, size_t n, size_t rows, int invert) {
  size_t j = 0;
  for (; n - j >= 32; j += 32) {
    blend_block(dst + j, dst_stride, src + j, src_stride, alpha + j, alpha_stride, 32, rows, invert);
  }
  if (n - j >= 16) {
    blend_block(dst + j, dst_stride, src + j, src_stride, alpha + j, alpha_stride, 16, rows, invert);
    j += 16;
  }
  if (n - j >= 8) {
    blend_block(dst + j, dst_stride, src + j, src_stride, alpha + j, alpha_stride, 8, rows, invert);
    j += 8;
  }
  if (n - j >= 4) {
    blend_block(dst + j, dst_stride, src + j, src_stride, alpha + j, alpha_stride, 4, rows, invert);
    j += 4;
  }
  if (n - j >= 2) {
    blend_block(dst + j, dst_stride, src + j, src_stride, alpha + j, alpha_stride, 2, rows, invert);
    j += 2;
  }
  if (n - j >= 1) {
    blend_block(dst + j, dst_stride, src + j, src_stride, alpha + j, alpha_stride, 1, rows, invert);
  }
}

#endif

static int64_t min64(int64_t a, int64_t b) { return a < b ? a : b; }
static int64_t max64(int64_t a, int64_t b) { return a > b ? a : b; }
static int64_t floor_half(int64_t v) { return v >= 0 ? v / 2 : (v - 1) / 2; }

/* Blends the part of a w x h glyph at (x, y) that lies inside the frame:
 * luma rows 0 <= y + r < height, columns 0 <= x + j < width, and for the even
 * glyph rows the chroma row floor(y / 2) + r / 2 when it is below height / 2. */
WM_INLINE void blend_glyph(int32_t width, int32_t height, int64_t x, int64_t y, int32_t w, int32_t h, uint8_t* y_plane,
                           uint8_t* uv_plane, const uint8_t* luma, const uint8_t* chroma, const uint8_t* alpha,
                           int invert) {
  if (width <= 0 || height <= 0 || w <= 0 || h <= 0) return;
  int64_t j0 = max64(0, -x);
  int64_t j1 = min64(w, (int64_t)width - x);
  if (j0 >= j1) return;
  size_t n = (size_t)(j1 - j0);
  size_t column = (size_t)(x + j0);
  size_t stride = (size_t)width;
  size_t glyph_stride = (size_t)w;

  int64_t r0 = max64(0, -y);
  int64_t r1 = min64(h, (int64_t)height - y);
  if (r0 < r1) {
    size_t g = (size_t)r0 * glyph_stride + (size_t)j0;
    uint8_t* dst = y_plane + (size_t)(y + r0) * stride + column;
    if (invert) {
      blend_rows(dst, stride, luma + g, glyph_stride, alpha + g, glyph_stride, n, (size_t)(r1 - r0), 1);
    } else {
      blend_rows(dst, stride, luma + g, glyph_stride, alpha + g, glyph_stride, n, (size_t)(r1 - r0), 0);
    }
  }

  int64_t c_first = floor_half(y);
  int64_t k0 = max64(0, -c_first);
  int64_t k1 = min64(((int64_t)h + 1) / 2, height / 2 - c_first);
  if (k0 < k1) {
    size_t c = (size_t)k0 * glyph_stride + (size_t)j0;
    size_t a = (size_t)(2 * k0) * glyph_stride + (size_t)j0;
    uint8_t* dst = uv_plane + (size_t)(c_first + k0) * stride + column;
    blend_rows(dst, stride, chroma + c, glyph_stride, alpha + a, 2 * glyph_stride, n, (size_t)(k1 - k0), 0);
  }
}

/* Draws glyphs pictures[index[0]], pictures[index[1]], ... edge to edge from
 * (x, y), each clipped to the frame; flags, when given, selects the inverted
 * luma per position. Every drawing operation comes here, so the processor's
 * clone is chosen once per call. */
WM_DISPATCHED static void draw_glyphs(int32_t width, int32_t height, uint8_t* y_plane, uint8_t* uv_plane, int64_t x,
                                      int64_t y, const wm_picture* pictures, const int32_t* index, int32_t count,
                                      const int32_t* flags) {
  for (int32_t i = 0; i < count; i++) {
    const wm_picture* g = &pictures[index[i]];
    blend_glyph(width, height, x, y, g->width, g->height, y_plane, uv_plane, g->luma, g->chroma, g->alpha,
                flags && flags[i] != 0);
    x += g->width;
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
    if (sum / cols > 128) bright_rows++;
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
