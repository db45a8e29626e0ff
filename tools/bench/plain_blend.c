/* The blend rule as anyone would first write it: a loop per glyph, row and
 * byte. The benchmarks measure the library's kernels against it. */
#include <stdint.h>

#include "water_mark.h"

void wm_plain_run(int32_t width, uint8_t* y_plane, uint8_t* uv_plane, const wm_pictures* pictures,
                  const wm_layout* layout) {
  int32_t x = layout->x;
  for (int32_t i = 0; i < layout->count; i++) {
    const wm_picture* g = &pictures->picture[layout->index[i]];
    uint8_t* p = y_plane + layout->y * width + x;
    uint8_t* q = uv_plane + (layout->y / 2) * width + x;
    for (int32_t r = 0; r < g->height; r++) {
      const uint8_t* luma = g->luma + r * g->width;
      const uint8_t* alpha = g->alpha + r * g->width;
      for (int32_t j = 0; j < g->width; j++) {
        p[j] = (uint8_t)((alpha[j] * luma[j] + p[j] * (256 - alpha[j])) >> 8);
      }
      if (r % 2 == 0) {
        const uint8_t* chroma = g->chroma + (r / 2) * g->width;
        for (int32_t j = 0; j < g->width; j++) {
          q[j] = (uint8_t)((alpha[j] * chroma[j] + q[j] * (256 - alpha[j])) >> 8);
        }
        q += width;
      }
      p += width;
    }
    x += g->width;
  }
}
