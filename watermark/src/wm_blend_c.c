/* The blending kernel in plain C: the reference that every other kernel
 * must match byte for byte, and what they use for glyphs narrower than
 * their smallest vector. */

#include "wm_blend_rows.h"

static inline void blend_rows(uint8_t* dst, size_t dst_stride, const uint8_t* src, size_t src_stride,
                              const uint8_t* alpha, size_t alpha_stride, size_t width, size_t rows, int invert) {
  for (size_t r = 0; r < rows; r++) {
    for (size_t j = 0; j < width; j++) {
      int a = alpha[j], g = invert ? 256 - src[j] : src[j];
      dst[j] = (uint8_t)((a * g + dst[j] * (256 - a)) >> 8);
    }
    dst += dst_stride;
    src += src_stride;
    alpha += alpha_stride;
  }
}

WM_BLEND_KERNELS(c, )
