/*
 * Draws loaded glyph pictures as an RGB overview. contact_sheet derives one zoom and one cell size
 * from the largest picture, then fills the grid slot by slot: picture_on_checkerboard converts and
 * blends a picture, paste copies it in, and draw_label writes the caption under it. The pictures
 * are only read, but the label font is left at the label size.
 */
#include "contact_sheet.h"

#include <algorithm>
#include <string>

#include "glyph_table.h"

namespace wmglyphcheck {
namespace {

constexpr int kColumns = 10;
constexpr int kLabelSize = 14;
constexpr int kLabelHeight = 20;
constexpr int kGap = 8;
constexpr int kSquare = 6;

// The rectangle is clipped to the image, so it may reach over the edges.
void fill(wmtool::RgbImage& image, int x0, int y0, int w, int h, uint8_t grey) {
  for (int y = std::max(0, y0); y < std::min(image.height, y0 + h); ++y)
    for (int x = std::max(0, x0); x < std::min(image.width, x0 + w); ++x) {
      uint8_t* p = image.pixel(x, y);
      p[0] = p[1] = p[2] = grey;
    }
}

// Copies whole rows without clipping: the part must fit at (x0, y0), which the cell size in
// contact_sheet ensures.
void paste(wmtool::RgbImage& image, const wmtool::RgbImage& part, int x0, int y0) {
  for (int y = 0; y < part.height; ++y) std::copy_n(part.pixel(0, y), part.width * 3, image.pixel(x0, y0 + y));
}

// Dark text on the sheet's background, left end of the baseline at (x, baseline).
void draw_label(wmtool::RgbImage& image, glyphgen::Font& font, int x, int baseline, const std::string& utf8) {
  for (size_t at = 0; at < utf8.size();) {
    const unsigned char lead = static_cast<unsigned char>(utf8[at]);
    // The lead byte gives the length of the UTF-8 sequence: 0x41 is one byte, 0xE4 starts three.
    const size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    glyphgen::RenderedGlyph g;
    std::string ignored;
    // A character that cannot be rendered is skipped and takes no width.
    if (font.render(glyphgen::first_code_point(utf8.substr(at, n)), &g, &ignored)) {
      for (int y = 0; y < g.ink.height; ++y)
        for (int xx = 0; xx < g.ink.width; ++xx) {
          const int px = x + g.left + xx, py = baseline - g.top + y;
          if (px < 0 || py < 0 || px >= image.width || py >= image.height) continue;
          uint8_t* p = image.pixel(px, py);
          const int a = g.ink.at(xx, y);
          // Blends towards grey 24 by the ink's coverage: on white, coverage 128 gives (255 * 127
          // + 24 * 128) / 255 = 139.
          for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>((p[k] * (255 - a) + 24 * a) / 255);
        }
      x += g.advance;
    }
    at += n;
  }
}

}  // namespace

// zoom must be at least 1, since it divides below.
wmtool::RgbImage picture_on_checkerboard(const wm_picture& picture, int zoom) {
  // Through an even-sized frame, so that the frames' own conversion serves.
  wmtool::Yuv420spFrame frame((picture.width + 1) & ~1, (picture.height + 1) & ~1);
  // 128 is neutral chroma, so padding added for an odd size has no tint.
  std::fill(frame.uv.begin(), frame.uv.end(), 128);
  for (int r = 0; r < picture.height; ++r) {
    // Rows are copied singly because the strides differ for an odd width: 15 in the picture, 16 in
    // the frame.
    std::copy_n(picture.luma + r * picture.width, picture.width, &frame.y[r * frame.width]);
    if (r % 2 == 0) std::copy_n(picture.chroma + r / 2 * picture.width, picture.width, &frame.uv[r / 2 * frame.width]);
  }
  const wmtool::RgbImage rgb = wmtool::yuv420sp_to_rgb(frame);
  wmtool::RgbImage out(picture.width * zoom, picture.height * zoom);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      const int sx = x / zoom, sy = y / zoom;
      const int a = picture.alpha[sy * picture.width + sx];
      // Squares are measured in output pixels, so zoom does not enlarge them.
      const int board = ((x / kSquare + y / kSquare) % 2) ? 150 : 200;
      const uint8_t* src = rgb.pixel(sx, sy);
      uint8_t* dst = out.pixel(x, y);
      for (int k = 0; k < 3; ++k) dst[k] = static_cast<uint8_t>((src[k] * a + board * (255 - a)) / 255);
    }
  return out;
}

wmtool::RgbImage contact_sheet(const wm_pictures& pictures, glyphgen::Font& label_font) {
  int widest = 0, tallest = 0;
  for (int n = 0; n < pictures.picture_number; ++n) {
    widest = std::max<int>(widest, pictures.picture[n].width);
    tallest = std::max<int>(tallest, pictures.picture[n].height);
  }
  // Rounds 48 / tallest up: 20 rows give zoom 3 and 60 rows, 32 give zoom 2 and 64. With no
  // pictures the zoom is 1.
  const int zoom = tallest > 0 ? std::max(1, (48 + tallest - 1) / tallest) : 1;
  // The minimum of 64 leaves room for captions under narrow glyphs.
  const int cell_w = std::max(widest * zoom, 64) + kGap;
  const int cell_h = tallest * zoom + kLabelHeight + kGap;
  const int rows = (WM_PICTURE_COUNT + kColumns - 1) / kColumns;
  wmtool::RgbImage sheet(kColumns * cell_w + kGap, rows * cell_h + kGap);
  fill(sheet, 0, 0, sheet.width, sheet.height, 255);
  std::string ignored;
  label_font.set_pixel_size(kLabelSize, &ignored);
  // Runs over the slots, not the loaded pictures, so missing ones keep their place in the grid.
  for (int n = 0; n < WM_PICTURE_COUNT; ++n) {
    const int x = kGap + (n % kColumns) * cell_w, y = kGap + (n / kColumns) * cell_h;
    std::string label = "#" + std::to_string(n);
    const std::string character = glyphgen::picture_text(n);
    if (n < pictures.picture_number) {
      paste(sheet, picture_on_checkerboard(pictures.picture[n], zoom), x, y);
      label += " " + (character.empty() ? std::string("blank") : character);
    } else {
      fill(sheet, x, y, widest * zoom, tallest * zoom, 235);
      label += " missing";
    }
    draw_label(sheet, label_font, x, y + tallest * zoom + kLabelSize + 2, label);
  }
  return sheet;
}

}  // namespace wmglyphcheck
