#ifndef WATER_MARK_H
#define WATER_MARK_H

/* libwater_mark: stamps a live text and up to four fixed texts onto YUV420SP
 * frames from pre-rendered glyph pictures. Plain C interface; every integer is
 * 32-bit signed and the records keep the layout the camera software was built
 * against. */

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define WM_EXPORT __attribute__((visibility("default")))
#else
#define WM_EXPORT
#endif

enum {
  WM_PICTURE_COUNT = 83, /* glyph pictures 0 to 82 */
  WM_REGION_COUNT = 5,   /* region 0 (live text) and four fixed texts */
  WM_TEXT_SIZE = 24,     /* 23 bytes of text and the terminator */
  WM_RUN_LENGTH = 23     /* glyphs in one run, flags in the brightness state */
};

/* One glyph picture in the frame's layout. The three planes lie in one
 * allocation (luma, alpha, chroma); luma is its start. */
typedef struct wm_picture {
  int32_t index;
  int32_t width;
  int32_t height;
  uint8_t* luma;   /* width x height */
  uint8_t* chroma; /* ceil(height / 2) rows of width bytes, Cb at even bytes, Cr at odd */
  uint8_t* alpha;  /* width x height */
} wm_picture;

typedef struct wm_pictures {
  int32_t picture_number; /* pictures 0 .. picture_number - 1 are loaded */
  wm_picture picture[WM_PICTURE_COUNT];
} wm_pictures;

typedef struct wm_region {
  int32_t x;
  int32_t y;
  char text[WM_TEXT_SIZE]; /* region 0: live text drawn when this begins with "1" */
} wm_region;

typedef struct wm_brightness {
  int32_t period;
  int32_t counter;
  int32_t reserved;
  int32_t flags[WM_RUN_LENGTH];
} wm_brightness;

typedef struct wm_ctrl {
  wm_brightness brightness;
  wm_pictures pictures;
  int32_t region_count;
  wm_region regions[WM_REGION_COUNT];
} wm_ctrl;

typedef struct wm_frame {
  uint8_t* y_plane;
  uint8_t* uv_plane;
  int32_t x;     /* written by the library per region */
  int32_t y;     /* written by the library per region */
  int32_t width; /* also the row stride of both planes */
  int32_t height;
  const char* text; /* written by the library per region */
  int32_t mode;     /* 1: positions as configured; else multiplied by scale */
  float scale;
} wm_frame;

typedef struct wm_bg {
  int32_t width;
  int32_t height;
  uint8_t* y_plane;
  uint8_t* uv_plane;
} wm_bg;

typedef struct wm_layout {
  int32_t x;
  int32_t y;
  int32_t count;
  int32_t index[WM_RUN_LENGTH];
} wm_layout;

/* Creates a control record with the glyph pictures for this frame height
 * (wm_<height>p_<n>.bmp, n = 0 ..); null when picture 0 is missing or
 * unusable or memory runs out. */
WM_EXPORT wm_ctrl* initialwaterMark(int32_t height);
/* Reads comma-separated (x, y, text) triples into the regions; 0, or -1 for
 * a null argument. */
WM_EXPORT int32_t waterMarkSetMultiple(wm_ctrl* ctrl, const char* config);
/* Draws the live text at region 0 when its text begins with "1" and the text
 * of every further configured region; 0, or -1 for an invalid frame or a
 * null argument. Allocates nothing. */
WM_EXPORT int32_t doWaterMarkMultiple(wm_frame* frame, wm_ctrl* ctrl, const char* text);
/* Frees the record and its pictures; 0, or -1 for null. */
WM_EXPORT int32_t releaseWaterMark(wm_ctrl* ctrl);

/* The pixel operations below clip every glyph and area to the frame
 * (width x height luma, width x height/2 chroma) and allocate nothing. */

/* Blends a w x h glyph at (x, y): result = (A*G + F*(256 - A)) >> 8. */
WM_EXPORT void yuv420sp_blending(int32_t width, int32_t height, int32_t x, int32_t y, int32_t w, int32_t h,
                                 uint8_t* y_plane, uint8_t* uv_plane, const uint8_t* luma, const uint8_t* chroma,
                                 const uint8_t* alpha);
/* 1 when more than half of the area's rows have a mean luma above 128. */
WM_EXPORT int32_t region_bright_or_dark(int32_t width, int32_t height, int32_t x, int32_t y, int32_t w, int32_t h,
                                        const uint8_t* y_plane);
/* As yuv420sp_blending; a nonzero bright blends 256 - G in place of the
 * glyph luma G. */
WM_EXPORT void yuv420sp_blending_adjust_brightness(int32_t width, int32_t height, int32_t x, int32_t y, int32_t w,
                                                   int32_t h, uint8_t* y_plane, uint8_t* uv_plane, const uint8_t* luma,
                                                   const uint8_t* chroma, const uint8_t* alpha, int32_t bright);
/* Draws a run of glyphs edge to edge; -1 without drawing when the run is
 * wider than the frame or names a picture that is not loaded. */
WM_EXPORT int32_t watermark_blending(wm_bg* bg, wm_pictures* pictures, wm_layout* layout);
/* As watermark_blending, drawing each position for a bright or dark
 * background as last measured; the measure is refreshed every period + 2
 * calls. A refused run leaves the state unchanged. */
WM_EXPORT int32_t watermark_blending_ajust_brightness(wm_bg* bg, wm_pictures* pictures, wm_layout* layout,
                                                      wm_brightness* state);

#ifdef __cplusplus
}
#endif

#endif
