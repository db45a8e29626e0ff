/* Glyph pictures: reading a 32-bit BMP file and converting it to the frame's
 * luma, alpha and chroma layout. */

#include "wm_internal.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef O_CLOEXEC
#define O_CLOEXEC 0
#endif

enum { BMP_HEADER_SIZE = 54, BMP_WIDTH_OFFSET = 18, BMP_HEIGHT_OFFSET = 22 };

static int32_t read_le32(const uint8_t* p) {
  uint32_t v = (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
  return (int32_t)v;
}

/* Reads exactly size bytes unless the file ends or fails first; returns the
 * count read, or -1 on an error (errno set). */
static ptrdiff_t read_full(int fd, uint8_t* buffer, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = read(fd, buffer + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    done += (size_t)n;
  }
  return (ptrdiff_t)done;
}

/* A side from the header: its absolute value, or 0 when unusable. */
static int32_t picture_side(int32_t field) {
  if (field == INT32_MIN) return 0;
  int32_t side = field < 0 ? -field : field;
  return side <= WM_MAX_PICTURE_SIDE ? side : 0;
}

void wm_convert_bgra(const uint8_t* bgra, int32_t w, int32_t h, uint8_t* luma, uint8_t* alpha, uint8_t* chroma) {
  for (int32_t r = 0; r < h; r++) {
    const uint8_t* px = bgra + (size_t)r * (size_t)w * 4;
    uint8_t* y_row = luma + (size_t)r * (size_t)w;
    uint8_t* a_row = alpha + (size_t)r * (size_t)w;
    uint8_t* c_row = (r % 2 == 0) ? chroma + (size_t)(r / 2) * (size_t)w : NULL;
    for (int32_t j = 0; j < w; j++, px += 4) {
      int b = px[0], g = px[1], red = px[2];
      int y = (299 * red + 587 * g + 114 * b) / 1000;
      y_row[j] = (uint8_t)y;
      a_row[j] = px[3];
      if (c_row) {
        /* Cb from even columns, Cr from odd ones; C division truncates toward zero. */
        int c = (j % 2 == 0) ? (b - y) * 564 / 1000 + 128 : (red - y) * 713 / 1000 + 128;
        c_row[j] = (uint8_t)c;
      }
    }
  }
}

void wm_free_picture(wm_picture* picture) {
  free(picture->luma);
  picture->luma = NULL;
  picture->chroma = NULL;
  picture->alpha = NULL;
}

/* Checks the header's picture size against the bytes the file holds:
 * 0 with *w and *h set, or -1 with *reason set. */
static int picture_size(const uint8_t* header, uint64_t file_size, int32_t* w, int32_t* h, const char** reason) {
  *w = picture_side(read_le32(header + BMP_WIDTH_OFFSET));
  *h = picture_side(read_le32(header + BMP_HEIGHT_OFFSET));
  if (*w == 0 || *h == 0) {
    *reason = "bad picture size";
    return -1;
  }
  /* Both sides are at most 4096, so the sizes fit a 32-bit size_t. */
  if (file_size - BMP_HEADER_SIZE < (uint64_t)*w * (uint64_t)*h * 4) {
    *reason = "pixel data too short";
    return -1;
  }
  return 0;
}

/* One buffer for the luma, alpha and chroma planes of a w x h picture. */
static uint8_t* alloc_planes(int32_t w, int32_t h) {
  size_t area = (size_t)w * (size_t)h;
  size_t chroma_rows = (size_t)(h / 2 + h % 2);
  return malloc(area * 2 + chroma_rows * (size_t)w);
}

/* Fills the picture from its plane buffer, which it takes over, and the
 * BGRA pixels. */
static void set_picture(wm_picture* picture, int32_t index, int32_t w, int32_t h, uint8_t* planes,
                        const uint8_t* bgra) {
  size_t area = (size_t)w * (size_t)h;
  picture->index = index;
  picture->width = w;
  picture->height = h;
  picture->luma = planes;
  picture->alpha = planes + area;
  picture->chroma = planes + area * 2;
  wm_convert_bgra(bgra, w, h, picture->luma, picture->alpha, picture->chroma);
}

int wm_parse_picture(const uint8_t* bytes, size_t size, int32_t index, wm_picture* picture, const char** reason) {
  if (size < BMP_HEADER_SIZE) {
    *reason = "file too short";
    return WM_PICTURE_UNAVAILABLE;
  }
  int32_t w, h;
  if (picture_size(bytes, size, &w, &h, reason) != 0) return WM_PICTURE_UNAVAILABLE;
  uint8_t* planes = alloc_planes(w, h);
  if (!planes) return WM_PICTURE_NO_MEMORY;
  set_picture(picture, index, w, h, planes, bytes + BMP_HEADER_SIZE);
  return WM_PICTURE_READ;
}

int wm_read_picture(const char* path, int32_t index, wm_picture* picture, const char** reason) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *reason = strerror(errno);
    return WM_PICTURE_UNAVAILABLE;
  }

  int result = WM_PICTURE_UNAVAILABLE;
  uint8_t* planes = NULL;
  uint8_t* pixels = NULL;
  uint8_t header[BMP_HEADER_SIZE];
  struct stat st;

  if (fstat(fd, &st) != 0) {
    *reason = strerror(errno);
    goto done;
  }
  ptrdiff_t got = read_full(fd, header, sizeof header);
  if (got < 0) {
    *reason = strerror(errno);
    goto done;
  }
  if (got < BMP_HEADER_SIZE || st.st_size < BMP_HEADER_SIZE) {
    *reason = "file too short";
    goto done;
  }

  int32_t w, h;
  if (picture_size(header, (uint64_t)st.st_size, &w, &h, reason) != 0) goto done;
  size_t pixel_bytes = (size_t)w * (size_t)h * 4;
  planes = alloc_planes(w, h);
  pixels = malloc(pixel_bytes);
  if (!planes || !pixels) {
    result = WM_PICTURE_NO_MEMORY;
    goto done;
  }
  got = read_full(fd, pixels, pixel_bytes);
  if (got < 0) {
    *reason = strerror(errno);
    goto done;
  }
  if ((size_t)got < pixel_bytes) {
    *reason = "pixel data too short";
    goto done;
  }

  set_picture(picture, index, w, h, planes, pixels);
  planes = NULL;
  result = WM_PICTURE_READ;

done:
  free(pixels);
  free(planes);
  close(fd);
  return result;
}
