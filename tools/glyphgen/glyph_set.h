#pragma once

#include <string>
#include <vector>

#include "font.h"
#include "image.h"

namespace glyphgen {

// A Debian font that covers ASCII and the province characters; its Mono face
// draws ASCII at half the CJK width.
constexpr const char* kDefaultFontPath = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
constexpr int kDefaultFontFace = 1;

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

// Renders all pictures for a frame height: every picture has the cell height,
// ASCII and blank pictures the narrow width, CJK pictures the wide width, and
// all characters share one baseline so that a run lines up.
bool render_glyph_set(Font& font, int frame_height, GlyphSet* out, std::string* error);

// Writes the pictures as BMP files into an existing folder.
bool write_glyph_set(const GlyphSet& set, int frame_height, const std::string& folder,
                     std::string* error);

}  // namespace glyphgen
