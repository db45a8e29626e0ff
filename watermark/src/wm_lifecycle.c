/* The control record: creation with the glyph pictures, region
 * configuration, release. */

#include "wm_internal.h"

#include <errno.h>
#include <limits.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Where the recorder keeps its glyph sets. */
#define WM_GLYPH_DIR "/system/watermark/"

enum { WM_PATH_SIZE = 256, WM_CONFIG_SIZE = 256, WM_DEFAULT_PERIOD = 30, WM_DEFAULT_POS = 32 };

/* The camera software was built against these 32-bit layouts. */
#if UINTPTR_MAX == 0xFFFFFFFFu
_Static_assert(sizeof(wm_picture) == 24, "wm_picture size");
_Static_assert(offsetof(wm_picture, index) == 0, "wm_picture.index");
_Static_assert(offsetof(wm_picture, width) == 4, "wm_picture.width");
_Static_assert(offsetof(wm_picture, height) == 8, "wm_picture.height");
_Static_assert(offsetof(wm_picture, luma) == 12, "wm_picture.luma");
_Static_assert(offsetof(wm_picture, chroma) == 16, "wm_picture.chroma");
_Static_assert(offsetof(wm_picture, alpha) == 20, "wm_picture.alpha");

/* 4 bytes for the number plus 83 pictures of 24 bytes make 1996, which matches glyph numbers 0 to
   82. */
_Static_assert(sizeof(wm_pictures) == 1996, "wm_pictures size");
_Static_assert(offsetof(wm_pictures, picture_number) == 0, "wm_pictures.picture_number");
_Static_assert(offsetof(wm_pictures, picture) == 4, "wm_pictures.picture");

/* The two positions take 8 bytes, which leaves 24 for the text. */
_Static_assert(sizeof(wm_region) == 32, "wm_region size");
_Static_assert(offsetof(wm_region, x) == 0, "wm_region.x");
_Static_assert(offsetof(wm_region, y) == 4, "wm_region.y");
_Static_assert(offsetof(wm_region, text) == 8, "wm_region.text");

_Static_assert(sizeof(wm_brightness) == 104, "wm_brightness size");
_Static_assert(offsetof(wm_brightness, period) == 0, "wm_brightness.period");
_Static_assert(offsetof(wm_brightness, counter) == 4, "wm_brightness.counter");
_Static_assert(offsetof(wm_brightness, reserved) == 8, "wm_brightness.reserved");
_Static_assert(offsetof(wm_brightness, flags) == 12, "wm_brightness.flags");

/* The regions start at 2104, and five of 32 bytes end at 2264. */
_Static_assert(sizeof(wm_ctrl) == 2264, "wm_ctrl size");
_Static_assert(offsetof(wm_ctrl, brightness) == 0, "wm_ctrl.brightness");
_Static_assert(offsetof(wm_ctrl, pictures) == 104, "wm_ctrl.pictures");
_Static_assert(offsetof(wm_ctrl, region_count) == 2100, "wm_ctrl.region_count");
_Static_assert(offsetof(wm_ctrl, regions) == 2104, "wm_ctrl.regions");

_Static_assert(sizeof(wm_frame) == 36, "wm_frame size");
_Static_assert(offsetof(wm_frame, y_plane) == 0, "wm_frame.y_plane");
_Static_assert(offsetof(wm_frame, uv_plane) == 4, "wm_frame.uv_plane");
_Static_assert(offsetof(wm_frame, x) == 8, "wm_frame.x");
_Static_assert(offsetof(wm_frame, y) == 12, "wm_frame.y");
_Static_assert(offsetof(wm_frame, width) == 16, "wm_frame.width");
_Static_assert(offsetof(wm_frame, height) == 20, "wm_frame.height");
_Static_assert(offsetof(wm_frame, text) == 24, "wm_frame.text");
_Static_assert(offsetof(wm_frame, mode) == 28, "wm_frame.mode");
_Static_assert(offsetof(wm_frame, scale) == 32, "wm_frame.scale");

/* doWaterMark fills this type by position, so reordering its members would also break that
   initialiser. */
_Static_assert(sizeof(wm_bg) == 16, "wm_bg size");
_Static_assert(offsetof(wm_bg, width) == 0, "wm_bg.width");
_Static_assert(offsetof(wm_bg, height) == 4, "wm_bg.height");
_Static_assert(offsetof(wm_bg, y_plane) == 8, "wm_bg.y_plane");
_Static_assert(offsetof(wm_bg, uv_plane) == 12, "wm_bg.uv_plane");

_Static_assert(sizeof(wm_layout) == 104, "wm_layout size");
_Static_assert(offsetof(wm_layout, x) == 0, "wm_layout.x");
_Static_assert(offsetof(wm_layout, y) == 4, "wm_layout.y");
_Static_assert(offsetof(wm_layout, count) == 8, "wm_layout.count");
_Static_assert(offsetof(wm_layout, index) == 12, "wm_layout.index");
#endif

/* Frees slots 0 to count - 1, never going past the array. Slots that were never loaded hold null
   pointers from the zeroed record, and freeing those does nothing. */
static void free_pictures(wm_pictures* pictures, int32_t count) {
  for (int32_t n = 0; n < count && n < WM_PICTURE_COUNT; n++) wm_free_picture(&pictures->picture[n]);
}

wm_ctrl* initialwaterMark(int32_t height) { return wm_initial_from(WM_GLYPH_DIR, height); }

/* Loads pictures 0, 1, 2 and so on until the first one that can't be used, and keeps those before
   it. The caller owns the returned record and ends it with releaseWaterMark; null means that no
   record or no first picture could be had, or that memory ran out. */
wm_ctrl* wm_initial_from(const char* folder, int32_t height) {
  __android_log_print(ANDROID_LOG_DEBUG, WM_TAG_INTERFACE, "<initialwaterMark>water mark initialize, height=%d",
                      height);

  wm_ctrl* ctrl = malloc(sizeof *ctrl);
  if (!ctrl) {
    __android_log_print(ANDROID_LOG_ERROR, WM_TAG_INTERFACE, "<initialwaterMark> Alloc wm_ctrl error(%s)",
                        strerror(errno));
    return NULL;
  }
  /* Zeroing matters beyond the defaults: release frees every slot, so the ones never loaded must
     hold null. */
  memset(ctrl, 0, sizeof *ctrl);
  ctrl->brightness.period = WM_DEFAULT_PERIOD;
  ctrl->region_count = 1;
  ctrl->regions[0].x = WM_DEFAULT_POS;
  ctrl->regions[0].y = WM_DEFAULT_POS;

  size_t folder_length = strlen(folder);
  /* An empty folder gets no separator, so the path stays relative instead of starting at the root. */
  const char* separator = folder_length > 0 && folder[folder_length - 1] != '/' ? "/" : "";
  int32_t n;
  for (n = 0; n < WM_PICTURE_COUNT; n++) {
    char path[WM_PATH_SIZE];
    /* With height 48 and n 3 this gives "wm_48p_3.bmp" in the folder. snprintf returns the length
       the full path needs, so a value of 256 or more means it was cut, and the file is then not
       opened. */
    int length = snprintf(path, sizeof path, "%s%swm_%dp_%d.bmp", folder, separator, height, n);
    const char* reason = "path too long";
    int result = length >= 0 && (size_t)length < sizeof path
                     ? wm_read_picture(path, n, &ctrl->pictures.picture[n], &reason)
                     : WM_PICTURE_UNAVAILABLE;
    if (result == WM_PICTURE_UNAVAILABLE) {
      __android_log_print(ANDROID_LOG_WARN, WM_TAG_INTERFACE, "<initialwaterMark>Fail to open file %s(%s)!", path,
                          reason);
      /* Without picture 0 there is no usable set. No planes have been allocated yet, so only the
         record is freed. */
      if (n == 0) {
        free(ctrl);
        return NULL;
      }
      /* A gap ends the set: if picture 12 is missing, later files are not tried and picture_number
         becomes 12. */
      break;
    }
    /* Unlike a missing file, lack of memory gives up the whole set. Slot n was not filled, since
       wm_read_picture releases its own buffers on failure, so only the slots before it are freed. */
    if (result == WM_PICTURE_NO_MEMORY) {
      free_pictures(&ctrl->pictures, n);
      free(ctrl);
      return NULL;
    }
  }

  /* After a break, n is the number of the picture that failed and so the count of those loaded;
     after a full loop it is WM_PICTURE_COUNT. */
  ctrl->pictures.picture_number = n;
  __android_log_print(ANDROID_LOG_DEBUG, WM_TAG_INTERFACE, "<initialwaterMark>picture_number=%d", n);
  return ctrl;
}

/* Next non-empty comma-separated field of *cursor, cut out in place; null
 * when none is left. */
static char* next_field(char** cursor) {
  /* Runs of commas count as one, so "4,,20" yields "4" and then "20", and a field can't be left
     empty to keep its place. */
  char* p = *cursor;
  while (*p == ',') p++;
  if (*p == '\0') {
    *cursor = p;
    return NULL;
  }
  char* field = p;
  while (*p != '\0' && *p != ',') p++;
  /* The comma becomes the field's terminator and the cursor moves past it. At the end of the
     string the cursor stays on the terminator, so further calls keep returning null. */
  if (*p == ',') *p++ = '\0';
  *cursor = p;
  return field;
}

/* strtol with base 0, held to the int32 range on every platform. */
static int32_t parse_position(const char* field) {
  /* Base 0 reads "0x10" as 16 and "010" as 8; a field without digits gives 0. Where long has 32
     bits, strtol itself holds the value to the range. */
  long v = strtol(field, NULL, 0);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return (int32_t)v;
}

/* The configuration is a flat list of x, y, text triples, one per region from region 0 on.
   "2,2,1,4,20,AB" switches the live text on at 2,2 and puts a fixed "AB" at 4,20. A short or empty
   list still returns 0. */
int32_t waterMarkSetMultiple(wm_ctrl* ctrl, const char* config) {
  if (!ctrl || !config) {
    WM_LOG_AT(ANDROID_LOG_ERROR, WM_TAG_INTERFACE, "Invalid parameters!!");
    return -1;
  }

  char buffer[WM_CONFIG_SIZE];
  /* Works on a copy because next_field writes terminators into it. Only the first 255 bytes are
     used, and strnlen never reads further into config. */
  size_t length = strnlen(config, WM_CONFIG_SIZE - 1);
  memcpy(buffer, config, length);
  buffer[length] = '\0';

  char* cursor = buffer;
  int32_t count = 0;
  for (int32_t i = 0; i < WM_REGION_COUNT; i++) {
    wm_region* region = &ctrl->regions[i];
    char* field = next_field(&cursor);
    if (!field) break;
    region->x = parse_position(field);
    field = next_field(&cursor);
    if (!field) break;
    region->y = parse_position(field);
    field = next_field(&cursor);
    if (!field) break;
    /* Clearing first wipes a longer earlier text and leaves a terminator, as at most one byte less
       than the array is copied. A cut in the middle of a multi-byte character is harmless, since
       wm_map_text drops the incomplete one. */
    memset(region->text, 0, sizeof region->text);
    memcpy(region->text, field, strnlen(field, sizeof region->text - 1));
    count++;
  }
  /* Counts complete triples only; one broken off midway is left out. */
  ctrl->region_count = count;
  return 0;
}

/* Frees the planes before the record that holds their pointers. The record must not be used
   afterwards; null is reported and gives -1. */
int32_t releaseWaterMark(wm_ctrl* ctrl) {
  if (!ctrl) {
    WM_LOG_AT(ANDROID_LOG_ERROR, WM_TAG_INTERFACE, "Invalid parameters!!");
    return -1;
  }
  __android_log_print(ANDROID_LOG_DEBUG, WM_TAG_INTERFACE, "<releaseWaterMark>water mark release");
  /* Every slot is freed, so a picture_number changed by the caller leaks nothing. */
  free_pictures(&ctrl->pictures, WM_PICTURE_COUNT);
  free(ctrl);
  return 0;
}
