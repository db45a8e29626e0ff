/* The one place that picks the blending kernels: by the build's instruction
 * set and, on 32-bit ARM and x86-64, by what the processor has. */

#include "wm_blend_rows.h"

#include <stdatomic.h>

#if defined(__arm__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

static _Atomic(const wm_blend_kernels*) chosen;

/* The C reference first, the best last. */
static const wm_blend_kernels* const* variants(size_t* count) {
#if WM_ARM_KERNELS
  static const wm_blend_kernels* const all[] = {&wm_blend_c, &wm_blend_neon};
#if defined(__arm__)
  /* armeabi-v7a processors need not have NEON: the kernel's file alone is
   * compiled for it, and it runs only where the processor reports NEON. */
  *count = (getauxval(AT_HWCAP) & HWCAP_NEON) ? 2 : 1;
#else
  *count = 2;
#endif
  return all;
#elif WM_X86_VARIANTS
  static const wm_blend_kernels* const all[] = {&wm_blend_c, &wm_blend_vector, &wm_blend_avx2, &wm_blend_avx512};
  /* x86-64-v4 is AVX-512 F, BW, CD, DQ and VL. */
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512cd") &&
      __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl")) {
    *count = 4;
  } else if (__builtin_cpu_supports("avx2")) {
    *count = 3;
  } else {
    *count = 2;
  }
  return all;
#else
  static const wm_blend_kernels* const all[] = {&wm_blend_c, &wm_blend_vector};
  *count = 2;
  return all;
#endif
}

const wm_blend_kernels* const* wm_blend_variants(size_t* count) { return variants(count); }

const wm_blend_kernels* wm_blend_pick(void) {
  const wm_blend_kernels* k = atomic_load_explicit(&chosen, memory_order_relaxed);
  if (!k) {
    size_t count;
    k = variants(&count)[count - 1];
    atomic_store_explicit(&chosen, k, memory_order_relaxed);
  }
  return k;
}

void wm_blend_use(const wm_blend_kernels* kernels) { atomic_store_explicit(&chosen, kernels, memory_order_relaxed); }
