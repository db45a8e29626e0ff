/*
 * Makes the numbered pictures of a glyph set for one frame height and writes them as BMP files.
 * The frame height gives the cell height and the outline, and these leave the rows into which the
 * font is shrunk. All characters are rendered at one size, measured together for two common widths
 * and one baseline, then placed in their cells and outlined. Writing goes through a temporary
 * folder inside the target. A picture's place in the vector is its number in the file name, so the
 * order must be kept.
 */
#include "glyph_set.h"

#include <algorithm>
#include <climits>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "bmp.h"
#include "glyph_table.h"
#include "outline.h"

namespace glyphgen {
namespace {

constexpr Rgb kFillColour{255, 255, 255};
constexpr Rgb kOutlineColour{16, 16, 16};

// 17 becomes 18, and 18 stays.
int round_up_even(int v) { return v + (v & 1); }

struct Rendered {
  bool blank = true;
  RenderedGlyph glyph;
};

bool render_all(Font& font, std::vector<Rendered>* out, std::string* error) {
  // Clears what an earlier size left behind, as the same vector is used for each attempt.
  out->assign(kPictureCount, Rendered{});
  for (int n = 0; n < kPictureCount; ++n) {
    const std::string text = picture_text(n);
    // A picture without text stays blank but keeps its place, so the numbering has no gaps.
    if (text.empty()) continue;
    (*out)[n].blank = false;
    if (!font.render(first_code_point(text), &(*out)[n].glyph, error)) {
      *error = "picture " + std::to_string(n) + ", " + text + ": " + *error;
      return false;
    }
  }
  return true;
}

// Renders at a size; false when that fails. Sets the ink band's top and
// bottom relative to the baseline.
bool render_at(Font& font, int pixel_size, std::vector<Rendered>* rendered, int* top, int* bottom, std::string* error) {
  if (!font.set_pixel_size(pixel_size, error) || !render_all(font, rendered, error)) return false;
  *top = INT_MIN;
  *bottom = INT_MAX;
  // Finds the band that holds the ink of all characters. A glyph with top 18 and 20 rows reaches
  // down to -2, below the baseline. Characters without ink are skipped, or their zero height would
  // distort the band.
  for (const Rendered& r : *rendered) {
    if (r.blank || r.glyph.ink.height == 0) continue;
    *top = std::max(*top, r.glyph.top);
    *bottom = std::min(*bottom, r.glyph.top - r.glyph.ink.height);
  }
  if (*top == INT_MIN) {
    *error = "the font renders no ink";
    return false;
  }
  return true;
}

// Removes a folder and what is in it unless released.
class TemporaryFolder {
 public:
  explicit TemporaryFolder(std::string path) : path_(std::move(path)) {}
  ~TemporaryFolder() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

// Doubling after rounding keeps the height even: 720 / 45 = 16 gives 32 rows, 1080 gives 48.
int cell_height_for(int frame_height) { return 2 * static_cast<int>(std::lround(frame_height / 45.0)); }

// 32 rows give 1.6, rounded to 2. Small cells still get one pixel.
int outline_radius_for(int cell_height) { return std::max(1, static_cast<int>(std::lround(cell_height / 20.0))); }

std::string picture_file_name(int frame_height, int n) {
  return "wm_" + std::to_string(frame_height) + "p_" + std::to_string(n) + ".bmp";
}

// Leaves out the blanks, which need no glyph, so the result can be used to look for a font face
// that covers the set.
std::u32string glyph_set_code_points() {
  std::u32string code_points;
  for (int n = 0; n < kPictureCount; ++n) {
    const std::string text = picture_text(n);
    if (!text.empty()) code_points += first_code_point(text);
  }
  return code_points;
}

bool render_glyph_set(Font& font, int frame_height, const GlyphStyle& style, GlyphSet* out, std::string* error) {
  if (frame_height < kMinFrameHeight || frame_height > kMaxFrameHeight) {
    *error = "frame height " + std::to_string(frame_height) + " is outside " + std::to_string(kMinFrameHeight) + ".." +
             std::to_string(kMaxFrameHeight);
    return false;
  }
  GlyphSetGeometry g;
  g.cell_height = cell_height_for(frame_height);
  // A negative outline asks for the default, while 0 is a valid choice.
  g.outline_radius = style.outline >= 0 ? style.outline : outline_radius_for(g.cell_height);
  // The rim and its soft edge stay inside the picture.
  const int pad = g.outline_radius + 1;
  // At 720 lines the default outline of 2 gives a pad of 3 and 32 - 6 = 26 rows for the ink.
  const int inner = g.cell_height - 2 * pad;
  if (inner < 4) {
    *error = "an outline of " + std::to_string(g.outline_radius) + " pixels leaves " + std::to_string(inner) +
             " rows for the characters in a " + std::to_string(g.cell_height) + "-row cell";
    return false;
  }

  // Shrink the font until the ink of every character fits between one top and
  // one bottom line inside the rim.
  std::vector<Rendered> rendered;
  int top = 0, bottom = 0;
  for (g.pixel_size = inner;; --g.pixel_size) {
    if (!render_at(font, g.pixel_size, &rendered, &top, &bottom, error)) return false;
    // Size 1 ends the search even if the band is still too high; the bounds check during placing
    // then cuts off what sticks out.
    if (top - bottom <= inner || g.pixel_size == 1) break;
  }
  // At this point pixel_size is the largest size that fits, so it serves as the limit for a
  // requested one.
  if (style.text_size > g.pixel_size) {
    *error = "text size " + std::to_string(style.text_size) + " does not fit the " + std::to_string(g.cell_height) +
             "-row cell with a " + std::to_string(g.outline_radius) + "-pixel outline; at most " +
             std::to_string(g.pixel_size);
    return false;
  }
  if (style.text_size > 0 && style.text_size < g.pixel_size) {
    g.pixel_size = style.text_size;
    // The glyphs and the band still belong to the larger size and have to be made again.
    if (!render_at(font, g.pixel_size, &rendered, &top, &bottom, error)) return false;
  }

  int narrow_ink = 0, narrow_advance = 0, wide_ink = 0, wide_advance = 0;
  for (int n = 0; n < kPictureCount; ++n) {
    if (rendered[n].blank) continue;
    const RenderedGlyph& r = rendered[n].glyph;
    // The references send each picture's measures to its own group, narrow or wide.
    int& ink = is_wide_picture(n) ? wide_ink : narrow_ink;
    int& advance = is_wide_picture(n) ? wide_advance : narrow_advance;
    ink = std::max(ink, r.ink.width);
    advance = std::max(advance, r.advance);
  }
  // A cell must hold the widest ink with its rim on both sides, and also the widest advance. Ink
  // of 11 with a pad of 3 and an advance of 13 give max(17, 13), rounded up to 18.
  g.narrow_width = round_up_even(std::max(narrow_ink + 2 * pad, narrow_advance));
  g.wide_width = round_up_even(std::max(wide_ink + 2 * pad, wide_advance));
  if (g.narrow_width > g.wide_width) g.wide_width = g.narrow_width;

  // Baseline row that centres the common ink band inside the rim.
  const int baseline = pad + (inner - (top - bottom)) / 2 + top;

  // The result is untouched until here, so a failure above leaves the caller's set as it was.
  out->geometry = g;
  out->pictures.clear();
  for (int n = 0; n < kPictureCount; ++n) {
    const int width = is_wide_picture(n) ? g.wide_width : g.narrow_width;
    Coverage cell(width, g.cell_height);
    if (!rendered[n].blank) {
      const RenderedGlyph& r = rendered[n].glyph;
      // Centred by its ink; the font's own left offset is not used.
      const int x0 = (width - r.ink.width) / 2;
      // One baseline for all keeps the characters level. With pad 3, inner 26 and a band from 20
      // to -4, the baseline is 3 + 1 + 20 = 24, and the tallest ink starts at row 4.
      const int y0 = baseline - r.top;
      for (int y = 0; y < r.ink.height; ++y) {
        for (int x = 0; x < r.ink.width; ++x) {
          const int cx = x0 + x, cy = y0 + y;
          if (cx >= 0 && cy >= 0 && cx < width && cy < g.cell_height) cell.at(cx, cy) = r.ink.at(x, y);
        }
      }
    }
    // Blanks pass through here too, with an empty cell of the narrow or wide size.
    out->pictures.push_back(composite_outlined(cell, g.outline_radius, kFillColour, kOutlineColour));
  }
  return true;
}

bool write_glyph_set(const GlyphSet& set, int frame_height, const std::string& folder, std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    *error = "cannot create " + folder + ": " + ec.message();
    return false;
  }
  // Inside the target folder, so that the renames below stay on one file system.
  std::string pattern = folder + "/.wm_glyphgen.XXXXXX";
  // mkdtemp replaces the X characters in the string itself, so pattern holds the real name
  // afterwards.
  if (!mkdtemp(pattern.data())) {
    *error = "cannot create a temporary folder in " + folder + ": " + std::strerror(errno);
    return false;
  }
  // Takes charge only once the folder exists, and removes it on return together with any pictures
  // still in it.
  const TemporaryFolder staging(pattern);
  // All pictures are written before the first is moved, so a full disk at this stage leaves a set
  // already in the folder as it was.
  for (size_t n = 0; n < set.pictures.size(); ++n) {
    const std::string path = staging.path() + "/" + picture_file_name(frame_height, static_cast<int>(n));
    if (!write_file(path, encode_bmp32(set.pictures[n]))) {
      *error = "cannot write " + path + ": " + std::strerror(errno);
      return false;
    }
  }
  for (size_t n = 0; n < set.pictures.size(); ++n) {
    const std::string name = picture_file_name(frame_height, static_cast<int>(n));
    // An existing picture of the same name is replaced in one step.
    fs::rename(staging.path() + "/" + name, folder + "/" + name, ec);
    if (ec) {
      *error = "cannot move " + name + " into " + folder + ": " + ec.message();
      return false;
    }
  }
  return true;
}

}  // namespace glyphgen
