/* The blending kernel in NEON, the recorder's instruction set. */

#include "wm_blend_rows.h"

#if WM_ARM_KERNELS

#if !defined(__ARM_NEON)
#error "wm_blend_neon.c is compiled for NEON (-mfpu=neon on 32-bit ARM)"
#endif

#include <arm_neon.h>

#define WM_INLINE static inline __attribute__((always_inline))

/* Eight pixels, into 16-bit lanes whose high bytes are the results: the
 * rule's sum A*G + F*(256 - A) is F*256 + A*G - A*F, which lies within
 * 0..65535, so widening byte multiply-accumulates give it exactly even where
 * a partial sum wraps. Inverted, A*(256 - G) + F*(256 - A) is
 * (F + A)*256 - A*G - A*F, within the same range. */
WM_INLINE uint16x8_t sum8(uint8x8_t f, uint8x8_t g, uint8x8_t a, int invert) {
  uint16x8_t t;
  if (invert) {
    t = vshlq_n_u16(vaddl_u8(f, a), 8);
    t = vmlsl_u8(t, a, g);
    /* Kept apart from the next subtraction: clang would otherwise sum the
     * two products first, a multiply, a multiply-add and a subtraction where
     * two multiply-subtracts do. */
    __asm__("" : "+w"(t));
  } else {
    t = vshll_n_u8(f, 8);
    t = vmlal_u8(t, a, g);
  }
  return vmlsl_u8(t, a, f);
}

WM_INLINE uint8x8_t blend8(uint8x8_t f, uint8x8_t g, uint8x8_t a, int invert) {
  return vshrn_n_u16(sum8(f, g, a, invert), 8);
}

/* Sixteen pixels: one unzip gathers the sixteen high bytes, where two
 * narrowing shifts and a combine would take three instructions. */
WM_INLINE uint8x16_t blend16(uint8x16_t f, uint8x16_t g, uint8x16_t a, int invert) {
  uint16x8_t lo = sum8(vget_low_u8(f), vget_low_u8(g), vget_low_u8(a), invert);
  uint16x8_t hi = sum8(vget_high_u8(f), vget_high_u8(g), vget_high_u8(a), invert);
  return vuzpq_u8(vreinterpretq_u8_u16(lo), vreinterpretq_u8_u16(hi)).val[1];
}

/* A column segment of every row: a block of w0 bytes (8 or 16) at column 0
 * and, when w1 is not 0, one of w1 bytes at column off1 that may overlap the
 * first. Both blocks' frame bytes are loaded before either is stored, so an
 * overlapped byte is blended once, from its original value, and stored
 * twice with the same result; that is what lets any width of 8 or more run
 * in whole vectors without a scalar tail. w0, w1 and invert are constants at
 * every call, so each use is its own straight loop; each block walks its
 * own pointers so that every load and store moves its pointer on by itself,
 * leaving the loop with no other arithmetic than its count. */
WM_INLINE void segment(uint8_t* d0, size_t dst_stride, const uint8_t* s0, size_t src_stride, const uint8_t* a0,
                       size_t alpha_stride, size_t rows, size_t w0, size_t off1, size_t w1, int invert) {
  uint8_t* d1 = d0 + off1;
  const uint8_t* s1 = s0 + off1;
  const uint8_t* a1 = a0 + off1;
  /* The frame's rows are written through pointers of their own, so that
   * the loads and the stores each move theirs on by themselves. */
  uint8_t* e0 = d0;
  uint8_t* e1 = d1;
  do {
    if (w0 == 16 && w1 == 16) {
      uint8x16_t f0 = vld1q_u8(d0), f1 = vld1q_u8(d1);
      uint8x16_t b0 = blend16(f0, vld1q_u8(s0), vld1q_u8(a0), invert);
      uint8x16_t b1 = blend16(f1, vld1q_u8(s1), vld1q_u8(a1), invert);
      vst1q_u8(e0, b0);
      vst1q_u8(e1, b1);
    } else if (w0 == 16 && w1 == 8) {
      uint8x16_t f0 = vld1q_u8(d0);
      uint8x8_t f1 = vld1_u8(d1);
      uint8x16_t b0 = blend16(f0, vld1q_u8(s0), vld1q_u8(a0), invert);
      uint8x8_t b1 = blend8(f1, vld1_u8(s1), vld1_u8(a1), invert);
      vst1q_u8(e0, b0);
      vst1_u8(e1, b1);
    } else if (w0 == 16) {
      vst1q_u8(e0, blend16(vld1q_u8(d0), vld1q_u8(s0), vld1q_u8(a0), invert));
    } else if (w1 == 8) {
      uint8x8_t f0 = vld1_u8(d0), f1 = vld1_u8(d1);
      uint8x8_t b0 = blend8(f0, vld1_u8(s0), vld1_u8(a0), invert);
      uint8x8_t b1 = blend8(f1, vld1_u8(s1), vld1_u8(a1), invert);
      vst1_u8(e0, b0);
      vst1_u8(e1, b1);
    } else {
      vst1_u8(e0, blend8(vld1_u8(d0), vld1_u8(s0), vld1_u8(a0), invert));
    }
    d0 += dst_stride;
    e0 += dst_stride;
    s0 += src_stride;
    a0 += alpha_stride;
    if (w1) {
      d1 += dst_stride;
      e1 += dst_stride;
      s1 += src_stride;
      a1 += alpha_stride;
    }
    /* Pointers the optimiser cannot follow from row to row: otherwise clang
     * rebuilds them each row from shared bases and a column offset, with an
     * add per load and store where a post-incremented one needs none. */
    __asm__("" : "+r"(d0), "+r"(e0), "+r"(s0), "+r"(a0), "+r"(d1), "+r"(e1), "+r"(s1), "+r"(a1));
  } while (--rows);
}

/* The rectangle in column segments of at most 32 columns, each 8 columns or
 * wider so that it runs in whole vectors. Glyph rows are a few tens of
 * bytes, so a segment runs down all rows before the next one starts: the
 * loop per row is then only the vectors. Below 8 columns the reference
 * kernel does it. */
WM_INLINE void blend_rows(uint8_t* dst, size_t dst_stride, const uint8_t* src, size_t src_stride, const uint8_t* alpha,
                          size_t alpha_stride, size_t n, size_t rows, int invert) {
  if (n < 8) {
    (invert ? wm_blend_rows_inverted_c : wm_blend_rows_c)(dst, dst_stride, src, src_stride, alpha, alpha_stride, n,
                                                          rows);
    return;
  }
#define WM_SEGMENT(at, w0, off1, w1) \
  segment(dst + (at), dst_stride, src + (at), src_stride, alpha + (at), alpha_stride, rows, w0, off1, w1, invert)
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

WM_BLEND_KERNELS(neon, )

#endif
