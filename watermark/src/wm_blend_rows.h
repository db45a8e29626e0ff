#ifndef WM_BLEND_ROWS_H
#define WM_BLEND_ROWS_H

/* The blending kernels: one signature, a plain C reference, one file per
 * instruction set, and the one place that picks among them
 * (wm_blend_pick.c). None of this is exported. */

#include "wm_internal.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Blends a rectangle of glyph bytes onto the frame by the blend rule: for
 * each of `rows` rows and each of `width` columns j,
 * dst[j] = (A*G + dst[j]*(256 - A)) >> 8 with A = alpha[j] and G = src[j],
 * or G = 256 - src[j] for the inverted kernel; then dst, src and alpha move
 * on by their strides. width and rows are at least 1, and the frame never
 * overlaps the glyph planes. A rectangle rather than a row, because a glyph
 * is a few tens of bytes wide: the kernel then runs down all its rows with
 * its blocks chosen once. */
typedef void wm_blend_rows_fn(uint8_t* dst, size_t dst_stride, const uint8_t* src, size_t src_stride,
                              const uint8_t* alpha, size_t alpha_stride, size_t width, size_t rows);

typedef struct {
  const char* name;
  wm_blend_rows_fn* plain;
  wm_blend_rows_fn* inverted;
} wm_blend_kernels;

/* Defines the kernels wm_blend_rows_<name> and wm_blend_rows_inverted_<name>
 * and their set wm_blend_<name> from the file's
 * blend_rows(dst, dst_stride, src, src_stride, alpha, alpha_stride, width,
 * rows, invert), inlined into each; the attributes select the instruction
 * set where one file builds the kernels for several. */
#define WM_BLEND_KERNELS(name, attributes)                                                                     \
  attributes void wm_blend_rows_##name(uint8_t* dst, size_t dst_stride, const uint8_t* src, size_t src_stride, \
                                       const uint8_t* alpha, size_t alpha_stride, size_t width, size_t rows) { \
    blend_rows(dst, dst_stride, src, src_stride, alpha, alpha_stride, width, rows, 0);                         \
  }                                                                                                            \
  attributes void wm_blend_rows_inverted_##name(uint8_t* dst, size_t dst_stride, const uint8_t* src,           \
                                                size_t src_stride, const uint8_t* alpha, size_t alpha_stride,  \
                                                size_t width, size_t rows) {                                   \
    blend_rows(dst, dst_stride, src, src_stride, alpha, alpha_stride, width, rows, 1);                         \
  }                                                                                                            \
  const wm_blend_kernels wm_blend_##name = {#name, wm_blend_rows_##name, wm_blend_rows_inverted_##name};

/* The reference, byte by byte. */
WM_HIDDEN extern const wm_blend_kernels wm_blend_c;
WM_HIDDEN wm_blend_rows_fn wm_blend_rows_c;
WM_HIDDEN wm_blend_rows_fn wm_blend_rows_inverted_c;

/* NEON (wm_blend_neon.c), built on ARM; that file alone is compiled for
 * NEON. On 32-bit ARM, whose Android ABI (armeabi-v7a) does not promise
 * NEON, it is chosen only when the processor says it has it. */
#if defined(__arm__) || defined(__aarch64__)
#define WM_ARM_KERNELS 1
#else
#define WM_ARM_KERNELS 0
#endif
WM_HIDDEN extern const wm_blend_kernels wm_blend_neon;

/* The portable vector kernel (wm_blend_vector.c), built everywhere but ARM; on
 * x86-64 also for AVX2 and AVX-512, chosen by the processor at run time. */
#if defined(__x86_64__) && defined(__GNUC__)
#define WM_X86_VARIANTS 1
#else
#define WM_X86_VARIANTS 0
#endif
WM_HIDDEN extern const wm_blend_kernels wm_blend_vector;
WM_HIDDEN extern const wm_blend_kernels wm_blend_avx2;
WM_HIDDEN extern const wm_blend_kernels wm_blend_avx512;

/* The kernels that the build and this processor can run, the reference
 * first, the one wm_blend_pick chooses by itself last; *count is set to how
 * many there are. */
WM_HIDDEN const wm_blend_kernels* const* wm_blend_variants(size_t* count);
/* The kernels the drawing operations use: those given to wm_blend_use, else
 * the best that this processor runs. */
WM_HIDDEN const wm_blend_kernels* wm_blend_pick(void);
/* Makes the drawing operations use these kernels (one of
 * wm_blend_variants), or again the best ones when null; for tests and
 * benchmarks. */
WM_HIDDEN void wm_blend_use(const wm_blend_kernels* kernels);

#ifdef __cplusplus
}
#endif

#endif
