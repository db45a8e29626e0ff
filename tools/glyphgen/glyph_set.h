#pragma once

#include <string>
#include <vector>

#include "font.h"
#include "image.h"

namespace glyphgen {

// A Debian font that covers ASCII and the province characters; its Mono face,
// the first whose ASCII is monospaced, draws ASCII at half the CJK width.
constexpr const char* kDefaultFontPath = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";

// Every character that the pictures show.
std::u32string glyph_set_code_points();

constexpr int kMinFrameHeight = 240;
constexpr int kMaxFrameHeight = 4320;

// Cell height for a frame height: about a twenty-second of it, even.
int cell_height_for(int frame_height);
// Radius of the dark rim around each character: about a twentieth of the cell.
int outline_radius_for(int cell_height);

// "wm_<height>p_<n>.bmp"
std::string picture_file_name(int frame_height, int n);

struct GlyphSetGeometry {
  int cell_height = 0;
  int outline_radius = 0;
  int pixel_size = 0;    // font size the characters were rendered at
  int narrow_width = 0;  // pictures 0 to 48
  int wide_width = 0;    // pictures 49 to 82
};

struct GlyphSet {
  GlyphSetGeometry geometry;
  std::vector<BgraImage> pictures;  // one per picture number
};

// How the characters are drawn; 0 and -1 choose from the cell height.
struct GlyphStyle {
  int text_size = 0;  // font size in pixels; 0: the largest that fits the cell
  int outline = -1;   // radius of the dark rim in pixels; -1: outline_radius_for
};

// Renders all pictures for a frame height: every picture has the cell height,
// ASCII and blank pictures the narrow width, CJK pictures the wide width, and
// all characters share one baseline so that a run lines up.
bool render_glyph_set(Font& font, int frame_height, const GlyphStyle& style, GlyphSet* out, std::string* error);
inline bool render_glyph_set(Font& font, int frame_height, GlyphSet* out, std::string* error) {
  return render_glyph_set(font, frame_height, GlyphStyle{}, out, error);
}

// Writes the pictures as BMP files into a folder, made when missing: first
// into a temporary folder inside it, then moved into place once all are
// written, so that a failure leaves no partial set behind.
bool write_glyph_set(const GlyphSet& set, int frame_height, const std::string& folder, std::string* error);

}  // namespace glyphgen
