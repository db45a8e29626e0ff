#ifndef WM_INTERNAL_H
#define WM_INTERNAL_H

/* Declarations shared by the library's sources; none of them is exported. */

#include "water_mark.h"

#include <android/log.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define WM_HIDDEN __attribute__((visibility("hidden")))
#else
#define WM_HIDDEN
#endif

#define WM_TAG_INTERFACE "Water_mark_interface"
#define WM_TAG_BLEND "Water_mark"

/* Reports in the "<F:operation, L:line>" form. */
#define WM_LOG_AT(prio, tag, fmt, ...) \
  __android_log_print(prio, tag, "<F:%s, L:%d>" fmt, __func__, __LINE__, ##__VA_ARGS__)

/* Largest glyph picture side accepted from a file. */
#define WM_MAX_PICTURE_SIDE 4096

/* initialwaterMark reading the glyph set from another folder than the
 * recorder's "/system/watermark/" (with or without a closing "/"); its
 * reports are initialwaterMark's. */
WM_HIDDEN wm_ctrl* wm_initial_from(const char* folder, int32_t height);

/* Picture loading: wm_read_picture's results. */
enum {
  WM_PICTURE_READ = 0,
  WM_PICTURE_UNAVAILABLE = 1, /* missing or unusable file; *reason says why */
  WM_PICTURE_NO_MEMORY = 2
};

WM_HIDDEN int wm_read_picture(const char* path, int32_t index, wm_picture* picture, const char** reason);
/* As wm_read_picture, from the whole file's bytes in memory. */
WM_HIDDEN int wm_parse_picture(const uint8_t* bytes, size_t size, int32_t index, wm_picture* picture,
                               const char** reason);
WM_HIDDEN void wm_convert_bgra(const uint8_t* bgra, int32_t w, int32_t h, uint8_t* luma, uint8_t* alpha,
                               uint8_t* chroma);
WM_HIDDEN void wm_free_picture(wm_picture* picture);

/* Composition. */
WM_HIDDEN int32_t wm_char_length(unsigned char lead);
WM_HIDDEN int32_t getWordIndex(const char* ch, int32_t length);
WM_HIDDEN int32_t wm_map_text(const char* text, int32_t picture_number, wm_layout* layout, int32_t* bad_index);

#ifdef __cplusplus
}
#endif

#endif
