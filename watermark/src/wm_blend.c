/* The blending operations: one glyph, the brightness test, and runs of
 * glyphs. The exported operations check their arguments; draw_glyphs clips
 * every glyph to the frame and draws the run: on ARM glyph by glyph, its
 * luma, inverted luma and chroma rows through one NEON row kernel,
 * blend_rows; elsewhere band by band across the glyphs, in portable vector
 * code (draw_run). */

#include "wm_internal.h"

#include <limits.h>
#include <string.h>

#if defined(__ARM_NEON)
#include <arm_neon.h>
#define WM_NEON 1
#else
#define WM_NEON 0
#endif

/* On x86-64 draw_glyphs gets clones for AVX-512 (x86-64-v4: vpternlog and
 * 32 vector registers, in 256-bit vectors still) and AVX2 beside the SSE2
 * one, chosen once per call; the kernel is inlined into each. WM_NO_AVX512
 * leaves the first out, so that tests reach the AVX2 clone on processors
 * that have both. GCC needs noinline to keep the clones apart from their
 * callers; clang never inlines a cloned function and refuses the two
 * attributes together. */
#if defined(__x86_64__) && defined(__GNUC__) && defined(__ELF__) && !defined(WM_NO_CLONES)
#if defined(WM_NO_AVX512)
#define WM_CLONES target_clones("avx2", "default")
#else
#define WM_CLONES target_clones("arch=x86-64-v4", "avx2", "default")
#endif
#if defined(__clang__)
#define WM_DISPATCHED __attribute__((WM_CLONES))
#else
#define WM_DISPATCHED __attribute__((noinline, WM_CLONES))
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

/* Vectors of 32, 16, 8 and 4 bytes, seen as bytes (b) and as 16-bit lanes
 * (w) that hold two neighbouring pixels each; GCC and clang lower them to
 * the processor's registers (a 32-byte vector to two SSE2 registers).
 * blend_into: the frame bytes at dst blended with the glyph bytes src under
 * alpha, into *out; blend_block: the same, stored back. */
#define WM_VECTOR_KERNEL(bytes)                                                                                       \
  typedef uint8_t wm_v##bytes##b __attribute__((vector_size(bytes)));                                                 \
  typedef uint16_t wm_v##bytes##w __attribute__((vector_size(bytes)));                                                \
  WM_INLINE void blend_into##bytes(wm_v##bytes##b* out, const uint8_t* dst, const uint8_t* src, const uint8_t* alpha, \
                                   int invert) {                                                                      \
    wm_v##bytes##w f, g, a, d_lo, d_hi;                                                                               \
    memcpy(&f, dst, bytes);                                                                                           \
    memcpy(&g, src, bytes);                                                                                           \
    memcpy(&a, alpha, bytes);                                                                                         \
    if (invert) {                                                                                                     \
      d_lo = 256 - ((g & 0xFF) + (f & 0xFF));                                                                         \
      d_hi = 256 - ((g >> 8) + (f >> 8));                                                                             \
    } else {                                                                                                          \
      d_lo = (g & 0xFF) - (f & 0xFF);                                                                                 \
      d_hi = (g >> 8) - (f >> 8);                                                                                     \
    }                                                                                                                 \
    wm_v##bytes##w t = (((a & 0xFF) * d_lo) >> 8) | (((a >> 8) * d_hi) & 0xFF00);                                     \
    *out = (wm_v##bytes##b)f + (wm_v##bytes##b)t;                                                                     \
  }                                                                                                                   \
  WM_INLINE void blend_block##bytes(uint8_t* dst, const uint8_t* src, const uint8_t* alpha, int invert) {             \
    wm_v##bytes##b out;                                                                                               \
    blend_into##bytes(&out, dst, src, alpha, invert);                                                                 \
    memcpy(dst, &out, bytes);                                                                                         \
  }

/* The blend in the 16-bit lanes as they are. For one byte,
 * (A*G + F*(256 - A)) >> 8 is F + floor(A*(G - F) / 256), G being 256 - G
 * where inverted. The result lies within 0..255, so that second term is
 * needed only mod 256: bits 8..15 of A*(G - F), which the 16-bit product
 * keeps even where it wraps. So the low and the high bytes of each lane are
 * widened apart (a mask, a shift) only to form G - F and the products, the
 * products' high bytes are gathered into one vector, and one byte add puts
 * them onto the frame bytes: 14 operations per vector, 15 inverted, and no
 * unpacking of the vectors themselves. */
WM_VECTOR_KERNEL(32)
WM_VECTOR_KERNEL(16)
WM_VECTOR_KERNEL(8)
WM_VECTOR_KERNEL(4)
#undef WM_VECTOR_KERNEL

WM_INLINE uint8_t blend_byte(uint8_t f, int g, uint8_t a) { return (uint8_t)((a * g + f * (256 - a)) >> 8); }

/* Rows of n >= bytes bytes in whole vectors: (n - 1) / bytes blocks from
 * column 0, and a last block that ends at column n and may overlap the one
 * before. The last block is blended from the frame's original bytes before
 * any other block is stored, and stored after them, so the overlapped bytes
 * come out the same from both, each blended once. blend_row does one row;
 * blend_band a band: luma rows at y0 and y0 + stride and the chroma row at
 * uv, from glyph rows at luma, luma + gs and chroma, the first luma row's
 * alpha serving the chroma row too. */
#define WM_OVERLAP_ROWS(bytes)                                                                                       \
  WM_INLINE void blend_row##bytes(uint8_t* restrict dst, const uint8_t* restrict src, const uint8_t* restrict alpha, \
                                  size_t n, int invert) {                                                            \
    size_t last = n - bytes, whole = (n - 1) / bytes;                                                                \
    wm_v##bytes##b tail;                                                                                             \
    blend_into##bytes(&tail, dst + last, src + last, alpha + last, invert);                                          \
    for (size_t k = 0; k < whole; k++)                                                                               \
      blend_block##bytes(dst + k * bytes, src + k * bytes, alpha + k * bytes, invert);                               \
    memcpy(dst + last, &tail, bytes);                                                                                \
  }                                                                                                                  \
  WM_INLINE void blend_band##bytes(uint8_t* restrict y0, size_t stride, uint8_t* restrict uv,                        \
                                   const uint8_t* restrict luma, const uint8_t* restrict chroma,                     \
                                   const uint8_t* restrict alpha, size_t gs, size_t n, int invert) {                 \
    uint8_t* y1 = y0 + stride;                                                                                       \
    const uint8_t* luma1 = luma + gs;                                                                                \
    const uint8_t* alpha1 = alpha + gs;                                                                              \
    size_t last = n - bytes, whole = (n - 1) / bytes;                                                                \
    wm_v##bytes##b tail0, tail1, tail_uv;                                                                            \
    blend_into##bytes(&tail0, y0 + last, luma + last, alpha + last, invert);                                         \
    blend_into##bytes(&tail1, y1 + last, luma1 + last, alpha1 + last, invert);                                       \
    blend_into##bytes(&tail_uv, uv + last, chroma + last, alpha + last, 0);                                          \
    for (size_t j = 0; j < whole * bytes; j += bytes) {                                                              \
      blend_block##bytes(y0 + j, luma + j, alpha + j, invert);                                                       \
      blend_block##bytes(y1 + j, luma1 + j, alpha1 + j, invert);                                                     \
      blend_block##bytes(uv + j, chroma + j, alpha + j, 0);                                                          \
    }                                                                                                                \
    memcpy(y0 + last, &tail0, bytes);                                                                                \
    memcpy(y1 + last, &tail1, bytes);                                                                                \
    memcpy(uv + last, &tail_uv, bytes);                                                                              \
  }
WM_OVERLAP_ROWS(32)
WM_OVERLAP_ROWS(16)
WM_OVERLAP_ROWS(8)
WM_OVERLAP_ROWS(4)
#undef WM_OVERLAP_ROWS

/* The row kernel: blends n bytes of a glyph row src under alpha onto the
 * frame row dst. The frame never overlaps the glyph planes. */
WM_INLINE void blend_span(uint8_t* restrict dst, const uint8_t* restrict src, const uint8_t* restrict alpha, size_t n,
                          int invert) {
  if (n >= 32) {
    blend_row32(dst, src, alpha, n, invert);
  } else if (n >= 16) {
    blend_row16(dst, src, alpha, n, invert);
  } else if (n >= 8) {
    blend_row8(dst, src, alpha, n, invert);
  } else if (n >= 4) {
    blend_row4(dst, src, alpha, n, invert);
  } else {
    for (size_t j = 0; j < n; j++) dst[j] = blend_byte(dst[j], invert ? 256 - src[j] : src[j], alpha[j]);
  }
}

/* A band of n bytes (see WM_OVERLAP_ROWS). */
WM_INLINE void blend_band(uint8_t* restrict y0, size_t stride, uint8_t* restrict uv, const uint8_t* restrict luma,
                          const uint8_t* restrict chroma, const uint8_t* restrict alpha, size_t gs, size_t n,
                          int invert) {
  if (n >= 32) {
    blend_band32(y0, stride, uv, luma, chroma, alpha, gs, n, invert);
  } else if (n >= 16) {
    blend_band16(y0, stride, uv, luma, chroma, alpha, gs, n, invert);
  } else if (n >= 8) {
    blend_band8(y0, stride, uv, luma, chroma, alpha, gs, n, invert);
  } else if (n >= 4) {
    blend_band4(y0, stride, uv, luma, chroma, alpha, gs, n, invert);
  } else {
    blend_span(y0, luma, alpha, n, invert);
    blend_span(y0 + stride, luma + gs, alpha + gs, n, invert);
    blend_span(uv, chroma, alpha, n, 0);
  }
}

#endif

static int64_t min64(int64_t a, int64_t b) { return a < b ? a : b; }
static int64_t max64(int64_t a, int64_t b) { return a > b ? a : b; }
static int64_t floor_half(int64_t v) { return v >= 0 ? v / 2 : (v - 1) / 2; }

/* Where a run lies in the frame's rows: its glyphs' luma row r lands on
 * frame row y + r and is inside for r0 <= r; chroma row k (blended under
 * alpha row 2k) lands on frame chroma row c_first + k and is inside for
 * k0 <= k. first and end bound the bands that any glyph draws in (band b:
 * luma rows 2b and 2b + 1, chroma row b), and in bands full0 to full1 every
 * glyph has all three rows. */
typedef struct {
  int64_t y, c_first, r0, k0;
  int64_t first, end, full0, full1;
} wm_rows;

/* The part of a glyph that lies inside the frame: n columns from frame
 * column `column`, its planes already at the first of them; luma rows below
 * r1 and chroma rows below k1. */
typedef struct {
  const uint8_t* luma;
  const uint8_t* chroma;
  const uint8_t* alpha;
  size_t column;
  size_t glyph_stride;
  size_t n;
  int64_t r1, k1;
} wm_placed;

/* A run's glyphs as placed: those with plain luma first (plain of them),
 * then those with inverted luma, up to count. When every glyph draws the
 * same n columns with a glyph stride of n, uniform_width is n, else 0. */
typedef struct {
  wm_placed glyph[WM_RUN_LENGTH];
  int32_t count, plain;
  size_t uniform_width;
} wm_run;

#if WM_NEON

/* Glyph by glyph: its luma rows, then its chroma rows, each column segment
 * down all of them (see blend_rows_with). */
WM_INLINE void draw_run(size_t stride, uint8_t* y_plane, uint8_t* uv_plane, const wm_rows* rows, const wm_run* run) {
  for (int32_t i = 0; i < run->count; i++) {
    const wm_placed* p = &run->glyph[i];
    int invert = i >= run->plain;
    size_t gs = p->glyph_stride;
    if (rows->r0 < p->r1) {
      size_t g = (size_t)rows->r0 * gs;
      blend_rows(y_plane + (size_t)(rows->y + rows->r0) * stride + p->column, stride, p->luma + g, gs, p->alpha + g, gs,
                 p->n, (size_t)(p->r1 - rows->r0), invert);
    }
    if (rows->k0 < p->k1) {
      blend_rows(uv_plane + (size_t)(rows->c_first + rows->k0) * stride + p->column, stride,
                 p->chroma + (size_t)rows->k0 * gs, gs, p->alpha + (size_t)(2 * rows->k0) * gs, 2 * gs, p->n,
                 (size_t)(p->k1 - rows->k0), 0);
    }
  }
}

#else

/* How draw_uniform blends a glyph's band: as blend_band16 or blend_band32
 * would, with the width a constant where it is exactly 16 or 32. */
enum { WM_PLAN_16, WM_PLAN_32, WM_PLAN_NARROW, WM_PLAN_WIDE };

/* A glyph's band by the run's plan, its glyph rows already at the band. The
 * luma and alpha rows of two bands on are prefetched first: each glyph's
 * planes are a stream of their own, too many side by side for the hardware
 * prefetcher. A prefetch never faults, so past a plane's end it is only
 * wasted; the address is formed as an integer for that reason. */
WM_INLINE void blend_band_planned(uint8_t* d, size_t stride, uint8_t* e, const uint8_t* luma, const uint8_t* chroma,
                                  const uint8_t* alpha, size_t w, int plan, int invert) {
  __builtin_prefetch((const void*)((uintptr_t)luma + 4 * w));
  __builtin_prefetch((const void*)((uintptr_t)alpha + 4 * w));
  if (plan == WM_PLAN_16) {
    blend_band16(d, stride, e, luma, chroma, alpha, 16, 16, invert);
  } else if (plan == WM_PLAN_32) {
    blend_band32(d, stride, e, luma, chroma, alpha, 32, 32, invert);
  } else if (plan == WM_PLAN_NARROW) {
    blend_band16(d, stride, e, luma, chroma, alpha, w, w, invert);
  } else {
    blend_band32(d, stride, e, luma, chroma, alpha, w, w, invert);
  }
}

/* Band b of glyphs first to end, all w >= 16 wide and drawn whole; invert
 * is the same for all of them, so the loop holds only the blocks. */
WM_INLINE void draw_uniform_band(uint8_t* y0, uint8_t* uv, size_t stride, const wm_placed* first, const wm_placed* end,
                                 size_t w, int64_t b, int plan, int invert) {
  size_t g = (size_t)(2 * b) * w, c = (size_t)b * w;
  for (const wm_placed* p = first; p < end; p++) {
    blend_band_planned(y0 + p->column, stride, uv + p->column, p->luma + g, p->chroma + c, p->alpha + g, w, plan,
                       invert);
  }
}

/* The full bands of a run whose glyphs all draw w >= 16 columns with a
 * glyph stride of w: their blocks are the same for every glyph. In each
 * band the glyphs with plain luma go first, then those with inverted luma,
 * each in a loop of its own: one loop with a choice per glyph took a third
 * longer. Within a band the order does not matter, its rows stay in the
 * cache. */
WM_INLINE void draw_uniform(size_t stride, uint8_t* y_plane, uint8_t* uv_plane, const wm_rows* rows, const wm_run* run,
                            int plan) {
  const wm_placed* plain = run->glyph;
  const wm_placed* inverted = run->glyph + run->plain;
  const wm_placed* end = run->glyph + run->count;
  size_t w = run->uniform_width;
  for (int64_t b = rows->full0; b < rows->full1; b++) {
    uint8_t* y0 = y_plane + (size_t)(rows->y + 2 * b) * stride;
    uint8_t* uv = uv_plane + (size_t)(rows->c_first + b) * stride;
    draw_uniform_band(y0, uv, stride, plain, inverted, w, b, plan, 0);
    draw_uniform_band(y0, uv, stride, inverted, end, w, b, plan, 1);
  }
}

/* draw_uniform for a run whose glyphs all have plain luma, as the plain
 * operation's always do: they lie edge to edge from the first one's column,
 * so the frame pointers only move on by w per glyph, and the planes come
 * from arrays. Read from the run's records in the loop, as draw_uniform does,
 * they took a tenth more instructions. */
WM_INLINE void draw_uniform_plain(size_t stride, uint8_t* y_plane, uint8_t* uv_plane, const wm_rows* rows,
                                  const wm_run* run, int plan) {
  const uint8_t* luma[WM_RUN_LENGTH];
  const uint8_t* chroma[WM_RUN_LENGTH];
  const uint8_t* alpha[WM_RUN_LENGTH];
  int32_t count = run->count;
  for (int32_t i = 0; i < count; i++) {
    luma[i] = run->glyph[i].luma;
    chroma[i] = run->glyph[i].chroma;
    alpha[i] = run->glyph[i].alpha;
  }
  size_t w = run->uniform_width, column = run->glyph[0].column;
  for (int64_t b = rows->full0; b < rows->full1; b++) {
    uint8_t* d = y_plane + (size_t)(rows->y + 2 * b) * stride + column;
    uint8_t* e = uv_plane + (size_t)(rows->c_first + b) * stride + column;
    size_t g = (size_t)(2 * b) * w, c = (size_t)b * w;
    for (int32_t i = 0; i < count; i++, d += w, e += w) {
      blend_band_planned(d, stride, e, luma[i] + g, chroma[i] + c, alpha[i] + g, w, plan, 0);
    }
  }
}

/* A uniform run by plan, through the plain loop where it can. */
WM_INLINE void draw_uniform_any(size_t stride, uint8_t* y_plane, uint8_t* uv_plane, const wm_rows* rows,
                                const wm_run* run, int plan) {
  if (run->plain == run->count) {
    draw_uniform_plain(stride, y_plane, uv_plane, rows, run, plan);
  } else {
    draw_uniform(stride, y_plane, uv_plane, rows, run, plan);
  }
}

/* Band b of every glyph, row by row: each row only where it lies inside
 * the frame and the glyph. */
WM_INLINE void draw_cut_band(size_t stride, uint8_t* y_plane, uint8_t* uv_plane, const wm_rows* rows, const wm_run* run,
                             int64_t b) {
  for (int32_t i = 0; i < run->count; i++) {
    const wm_placed* p = &run->glyph[i];
    size_t gs = p->glyph_stride;
    for (int64_t r = 2 * b; r < 2 * b + 2; r++) {
      if (r < rows->r0 || r >= p->r1) continue;
      size_t g = (size_t)r * gs;
      blend_span(y_plane + (size_t)(rows->y + r) * stride + p->column, p->luma + g, p->alpha + g, p->n,
                 i >= run->plain);
    }
    if (b >= rows->k0 && b < p->k1) {
      blend_span(uv_plane + (size_t)(rows->c_first + b) * stride + p->column, p->chroma + (size_t)b * gs,
                 p->alpha + (size_t)(2 * b) * gs, p->n, 0);
    }
  }
}

/* The run in bands of two frame rows and the chroma row beside them, each
 * band across every glyph: luma rows 2b and 2b + 1 and chroma row b of each
 * glyph in turn. The frame is then read along its rows, as the hardware
 * prefetcher expects, and each glyph's alpha row 2b serves its luma and its
 * chroma row while it is in the cache. Glyph by glyph down all its rows, the
 * same run took about a third longer. The glyphs of a run cover disjoint
 * columns, so the order changes nothing in the result. */
WM_INLINE void draw_run(size_t stride, uint8_t* y_plane, uint8_t* uv_plane, const wm_rows* rows, const wm_run* run) {
  for (int64_t b = rows->first; b < rows->full0; b++) draw_cut_band(stride, y_plane, uv_plane, rows, run, b);
  size_t w = run->uniform_width;
  if (w == 16) {
    draw_uniform_any(stride, y_plane, uv_plane, rows, run, WM_PLAN_16);
  } else if (w == 32) {
    draw_uniform_any(stride, y_plane, uv_plane, rows, run, WM_PLAN_32);
  } else if (w > 16 && w < 32) {
    draw_uniform_any(stride, y_plane, uv_plane, rows, run, WM_PLAN_NARROW);
  } else if (w > 32) {
    draw_uniform_any(stride, y_plane, uv_plane, rows, run, WM_PLAN_WIDE);
  } else {
    for (int64_t b = rows->full0; b < rows->full1; b++) {
      uint8_t* y0 = y_plane + (size_t)(rows->y + 2 * b) * stride;
      uint8_t* uv = uv_plane + (size_t)(rows->c_first + b) * stride;
      for (int32_t i = 0; i < run->count; i++) {
        const wm_placed* p = &run->glyph[i];
        size_t gs = p->glyph_stride, g = (size_t)(2 * b) * gs;
        blend_band(y0 + p->column, stride, uv + p->column, p->luma + g, p->chroma + (size_t)b * gs, p->alpha + g, gs,
                   p->n, i >= run->plain);
      }
    }
  }
  for (int64_t b = rows->full1; b < rows->end; b++) draw_cut_band(stride, y_plane, uv_plane, rows, run, b);
}

#endif

/* Draws glyphs pictures[index[0]], pictures[index[1]], ... edge to edge from
 * (x, y), each clipped to the frame; flags, when given, selects the inverted
 * luma per position. Every drawing operation comes here, so the processor's
 * clone is chosen once per call. */
WM_DISPATCHED static void draw_glyphs(int32_t width, int32_t height, uint8_t* y_plane, uint8_t* uv_plane, int64_t x,
                                      int64_t y, const wm_picture* pictures, const int32_t* index, int32_t count,
                                      const int32_t* flags) {
  if (width <= 0 || height <= 0) return;
  wm_rows rows;
  rows.y = y;
  rows.c_first = floor_half(y);
  rows.r0 = max64(0, -y);
  rows.k0 = max64(0, -rows.c_first);
  rows.first = min64(rows.r0 / 2, rows.k0);
  rows.end = 0;
  rows.full0 = max64((rows.r0 + 1) / 2, rows.k0);
  rows.full1 = INT64_MAX;
  int64_t luma_rows = (int64_t)height - y, chroma_rows = height / 2 - rows.c_first;
  /* Plain glyphs fill the run from its start, inverted ones from the end of
   * a second list, moved behind them once all are placed. */
  wm_run run;
  wm_placed inverted[WM_RUN_LENGTH];
  int32_t plain = 0, inverted_from = WM_RUN_LENGTH;
  size_t uniform_width = 0;
  int uniform = 1;
  for (int32_t i = 0; i < count && i < WM_RUN_LENGTH; i++) {
    const wm_picture* g = &pictures[index[i]];
    int64_t w = g->width, j0 = max64(0, -x), j1 = min64(w, (int64_t)width - x);
    x += w;
    if (j0 >= j1 || g->height <= 0) continue;
    wm_placed* p = flags && flags[i] != 0 ? &inverted[--inverted_from] : &run.glyph[plain++];
    p->luma = g->luma + j0;
    p->chroma = g->chroma + j0;
    p->alpha = g->alpha + j0;
    p->column = (size_t)(x - w + j0);
    p->glyph_stride = (size_t)w;
    p->n = (size_t)(j1 - j0);
    p->r1 = min64(g->height, luma_rows);
    p->k1 = min64(((int64_t)g->height + 1) / 2, chroma_rows);
    rows.end = max64(rows.end, max64((p->r1 + 1) / 2, p->k1));
    rows.full1 = min64(rows.full1, min64(p->r1 / 2, p->k1));
    if (uniform_width == 0) uniform_width = p->n;
    uniform &= p->n == uniform_width && p->glyph_stride == uniform_width;
  }
  run.plain = plain;
  run.count = plain + (WM_RUN_LENGTH - inverted_from);
  if (run.count == 0) return;
  if (rows.full1 <= rows.full0) rows.full0 = rows.full1 = rows.end;
  if (inverted_from < WM_RUN_LENGTH) {
    memcpy(&run.glyph[plain], &inverted[inverted_from], (size_t)(WM_RUN_LENGTH - inverted_from) * sizeof inverted[0]);
  }
  run.uniform_width = uniform && uniform_width >= 16 ? uniform_width : 0;
  draw_run((size_t)width, y_plane, uv_plane, &rows, &run);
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
