/* The blending kernel in GCC's and clang's portable vector extensions, for
 * every processor but ARM ones; on x86-64 also built for AVX2 and for
 * AVX-512 (x86-64-v4), which wm_blend_pick chooses where the processor has
 * them. */

#include "wm_blend_rows.h"

#if !WM_ARM_KERNELS

#include <string.h>

#define WM_INLINE static inline __attribute__((always_inline))

/* Vectors of 32, 16 and 8 bytes, seen as bytes (b) and as 16-bit lanes (w)
 * that hold two neighbouring pixels each; the compiler lowers them to the
 * processor's registers (a 32-byte vector to two SSE2 registers, or one AVX2
 * register). blend_into: the frame bytes at dst blended with the glyph bytes
 * src under alpha, into *out; blend_block: the same, stored back.
 *
 * The blend in the 16-bit lanes as they are. For one byte,
 * (A*G + F*(256 - A)) >> 8 is F + floor(A*(G - F) / 256), G being 256 - G
 * where inverted. The result lies within 0..255, so that second term is
 * needed only mod 256: bits 8..15 of A*(G - F), which the 16-bit product
 * keeps even where it wraps. So the low and the high bytes of each lane are
 * widened apart (a mask, a shift) only to form G - F and the products, the
 * products' high bytes are gathered into one vector, and one byte add puts
 * them onto the frame bytes: 14 operations per vector, 15 inverted, and no
 * unpacking of the vectors themselves.
 *
 * blend_rows##bytes: a rectangle of n >= bytes columns, each row in whole
 * vectors: (n - 1) / bytes blocks from column 0, and a last block that ends
 * at column n and may overlap the one before. The last block is blended
 * from the frame's original bytes before any other block of the row is
 * stored, and stored after them, so the overlapped bytes come out the same
 * from both, each blended once. */
#define WM_VECTOR_BLOCKS(bytes)                                                                                       \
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
  }                                                                                                                   \
  WM_INLINE void blend_rows##bytes(uint8_t* restrict dst, size_t dst_stride, const uint8_t* restrict src,             \
                                   size_t src_stride, const uint8_t* restrict alpha, size_t alpha_stride, size_t n,   \
                                   size_t rows, int invert) {                                                         \
    size_t last = n - bytes, whole = (n - 1) / bytes;                                                                 \
    do {                                                                                                              \
      wm_v##bytes##b tail;                                                                                            \
      blend_into##bytes(&tail, dst + last, src + last, alpha + last, invert);                                         \
      for (size_t k = 0; k < whole; k++)                                                                              \
        blend_block##bytes(dst + k * bytes, src + k * bytes, alpha + k * bytes, invert);                              \
      memcpy(dst + last, &tail, bytes);                                                                               \
      dst += dst_stride;                                                                                              \
      src += src_stride;                                                                                              \
      alpha += alpha_stride;                                                                                          \
    } while (--rows);                                                                                                 \
  }
WM_VECTOR_BLOCKS(32)
WM_VECTOR_BLOCKS(16)
WM_VECTOR_BLOCKS(8)
#undef WM_VECTOR_BLOCKS

/* Widths of exactly 16 and 32 get loops of their own with the width a
 * constant: one block per row and no loop inside it. */
WM_INLINE void blend_rows(uint8_t* dst, size_t dst_stride, const uint8_t* src, size_t src_stride, const uint8_t* alpha,
                          size_t alpha_stride, size_t n, size_t rows, int invert) {
  if (n == 32) {
    blend_rows32(dst, dst_stride, src, src_stride, alpha, alpha_stride, 32, rows, invert);
  } else if (n > 32) {
    blend_rows32(dst, dst_stride, src, src_stride, alpha, alpha_stride, n, rows, invert);
  } else if (n == 16) {
    blend_rows16(dst, dst_stride, src, src_stride, alpha, alpha_stride, 16, rows, invert);
  } else if (n > 16) {
    blend_rows16(dst, dst_stride, src, src_stride, alpha, alpha_stride, n, rows, invert);
  } else if (n >= 8) {
    blend_rows8(dst, dst_stride, src, src_stride, alpha, alpha_stride, n, rows, invert);
  } else {
    (invert ? wm_blend_rows_inverted_c : wm_blend_rows_c)(dst, dst_stride, src, src_stride, alpha, alpha_stride, n,
                                                          rows);
  }
}

/* The same code for every instruction set, the compiler's baseline first. */
WM_BLEND_KERNELS(vector, )
#if WM_X86_VARIANTS
WM_BLEND_KERNELS(avx2, __attribute__((target("avx2"))))
WM_BLEND_KERNELS(avx512, __attribute__((target("arch=x86-64-v4"))))
#endif

#endif
