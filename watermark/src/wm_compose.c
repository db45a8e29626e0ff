/* Per-frame composition: region texts to runs of glyph picture numbers. */

#include "wm_internal.h"

#include <math.h>
#include <string.h>

/* One-character abbreviations of China's provincial-level regions, pictures
 * 49 to 82 in this order. */
static const unsigned char kProvinces[][3] = {
    {0xE4, 0xBA, 0xAC}, {0xE6, 0xB9, 0x98}, {0xE6, 0xB4, 0xA5}, {0xE9, 0x84, 0x82}, {0xE6, 0xB2, 0xAA},
    {0xE7, 0xB2, 0xA4}, {0xE6, 0xB8, 0x9D}, {0xE7, 0x90, 0xBC}, {0xE5, 0x86, 0x80}, {0xE5, 0xB7, 0x9D},
    {0xE6, 0x99, 0x8B}, {0xE9, 0xBB, 0x94}, {0xE8, 0xBE, 0xBD}, {0xE4, 0xBA, 0x91}, {0xE5, 0x90, 0x89},
    {0xE9, 0x99, 0x95}, {0xE9, 0xBB, 0x91}, {0xE7, 0x94, 0x98}, {0xE8, 0x8B, 0x8F}, {0xE9, 0x9D, 0x92},
    {0xE6, 0xB5, 0x99}, {0xE5, 0x8F, 0xB0}, {0xE7, 0x9A, 0x96}, {0xE8, 0x97, 0x8F}, {0xE9, 0x97, 0xBD},
    {0xE8, 0x92, 0x99}, {0xE8, 0xB5, 0xA3}, {0xE6, 0xA1, 0x82}, {0xE9, 0xB2, 0x81}, {0xE5, 0xAE, 0x81},
    {0xE8, 0xB1, 0xAB}, {0xE6, 0x96, 0xB0}, {0xE6, 0xB8, 0xAF}, {0xE6, 0xBE, 0xB3},
};

/* Digits take pictures 0 to 9, letters 22 to 47, and the slash and the provinces follow at 48 and
   from 49 on. The values must match the numbers in the glyph file names, because a picture's file
   number is also its slot. */
enum {
  WM_GLYPH_BLANK = 19,
  WM_GLYPH_DASH = 20,
  WM_GLYPH_COLON = 21,
  WM_GLYPH_LETTER_OFFSET = 43,
  WM_GLYPH_SLASH = 48,
  WM_GLYPH_PROVINCE = 49
};

/* Counts the leading one bits of a UTF-8 lead byte: 0xE4 is 11100100 and gives 3, while an ASCII
   byte has none and counts as 1. A stray continuation byte also gives 1. The result is never 0, so
   wm_map_text moves forward on each pass. */
int32_t wm_char_length(unsigned char lead) {
  int32_t ones = 0;
  while (ones < 8 && (lead & (0x80u >> ones))) ones++;
  return ones == 0 ? 1 : ones;
}

/* Reads exactly length bytes and needs no terminator. Characters without a picture, lower-case
   letters among them, become the blank instead of an error. */
int32_t getWordIndex(const char* ch, int32_t length) {
  if (length == 1) {
    char c = ch[0];
    if (c >= '0' && c <= '9') return c - '0';
    /* 'A' is 65 and gives 22; 'Z' is 90 and gives 47, just below the slash. */
    if (c >= 'A' && c <= 'Z') return c - WM_GLYPH_LETTER_OFFSET;
    if (c == '-') return WM_GLYPH_DASH;
    if (c == ':') return WM_GLYPH_COLON;
    if (c == '/') return WM_GLYPH_SLASH;
    return WM_GLYPH_BLANK;
  }
  if (length == 3) {
    for (size_t i = 0; i < sizeof kProvinces / sizeof kProvinces[0]; i++) {
      if (memcmp(ch, kProvinces[i], 3) == 0) return WM_GLYPH_PROVINCE + (int32_t)i;
    }
  }
  return WM_GLYPH_BLANK;
}

/* Fills index and count only; the position is left to the caller. Text beyond WM_RUN_LENGTH
   characters is dropped silently. On -1, count is not set and index may be partly written, so the
   layout must not be used. */
int32_t wm_map_text(const char* text, int32_t picture_number, wm_layout* layout, int32_t* bad_index) {
  size_t remaining = strlen(text);
  int32_t count = 0;
  while (count < WM_RUN_LENGTH) {
    int32_t n = wm_char_length((unsigned char)*text);
    /* Also ends the loop at the terminator, and drops a cut-off last character. */
    if ((size_t)n > remaining) break;
    int32_t g = getWordIndex(text, n);
    /* A glyph set may be loaded only in part. With 49 pictures the first province, 49, is refused,
       and one such character rejects the whole text. */
    if (g >= picture_number) {
      *bad_index = g;
      return -1;
    }
    layout->index[count++] = g;
    text += n;
    remaining -= (size_t)n;
  }
  layout->count = count;
  return 0;
}

static int doWaterMark(wm_frame* frame, wm_ctrl* ctrl) {
  const char* text = frame->text;
  if (text[0] == '\0') {
    __android_log_print(ANDROID_LOG_ERROR, WM_TAG_INTERFACE, "invalid water mark display buffer!");
    return -1;
  }

  wm_layout layout;
  int32_t bad_index = 0;
  if (wm_map_text(text, ctrl->pictures.picture_number, &layout, &bad_index) != 0) {
    WM_LOG_AT(ANDROID_LOG_ERROR, WM_TAG_INTERFACE, " getWordIndex[%d] error! wm string '%s'", bad_index, text);
    return -1;
  }
  layout.x = frame->x;
  layout.y = frame->y;

  /* Initialised by position, so the order must stay that of wm_bg's members: width, height, luma
     plane, chroma plane. */
  wm_bg bg = {frame->width, frame->height, frame->y_plane, frame->uv_plane};
  watermark_blending(&bg, &ctrl->pictures, &layout);
  return 0;
}

/* A configured position, multiplied by scale in single precision unless mode
 * is 1. The product is held to the int32 range (NaN gives 0) so that the
 * conversion is always defined. */
static int32_t scaled_position(int32_t position, const wm_frame* frame) {
  if (frame->mode == 1) return position;
  float v = (float)position * frame->scale;
  if (isnan(v)) return 0;
  /* INT32_MAX has no exact float value, so the test uses 2^31, the first float too large to
     convert. */
  if (v >= 2147483648.0f) return INT32_MAX;
  if (v <= -2147483648.0f) return INT32_MIN;
  /* The fraction is cut off toward zero: position 5 at scale 0.75 is 3.75 and gives 3. */
  return (int32_t)v;
}

/* Overwrites the frame's x, y and text, which keep the last region's values afterwards. The result
   of doWaterMark is dropped, so a region that can't be drawn doesn't stop the ones after it. */
static void draw_region(wm_frame* frame, wm_ctrl* ctrl, const wm_region* region, const char* text) {
  frame->x = scaled_position(region->x, frame);
  frame->y = scaled_position(region->y, frame);
  frame->text = text;
  doWaterMark(frame, ctrl);
}

int32_t doWaterMarkMultiple(wm_frame* frame, wm_ctrl* ctrl, const char* text) {
  if (!frame || !ctrl || !text || !frame->y_plane || !frame->uv_plane || frame->width <= 0 || frame->height <= 0) {
    WM_LOG_AT(ANDROID_LOG_ERROR, WM_TAG_INTERFACE, "Invalid parameters!!");
    return -1;
  }

  /* Region 0 differs from the rest: its stored text is only a switch, and the caller's text is
     what gets drawn. A new control record has an empty text here, so it stays off until
     configured. */
  if (ctrl->regions[0].text[0] == '1') draw_region(frame, ctrl, &ctrl->regions[0], text);

  int32_t count = ctrl->region_count < WM_REGION_COUNT ? ctrl->region_count : WM_REGION_COUNT;
  for (int32_t i = 1; i < count; i++) {
    draw_region(frame, ctrl, &ctrl->regions[i], ctrl->regions[i].text);
  }
  return 0;
}
