#include "font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>

namespace glyphgen {
namespace {

struct LibraryDeleter {
  void operator()(FT_Library lib) const { FT_Done_FreeType(lib); }
};
struct FaceDeleter {
  void operator()(FT_Face face) const { FT_Done_Face(face); }
};

std::string hex_code_point(char32_t cp) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
  return buf;
}

}  // namespace

struct Font::Handles {
  // Declared first so that it is destroyed after the face.
  std::unique_ptr<FT_LibraryRec_, LibraryDeleter> library;
  std::unique_ptr<FT_FaceRec_, FaceDeleter> face;
};

Font::Font(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}
Font::~Font() = default;

std::unique_ptr<Font> Font::open(const std::string& path, int face_index, std::string* error) {
  auto handles = std::make_unique<Handles>();
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) {
    *error = "cannot initialise FreeType";
    return nullptr;
  }
  handles->library.reset(lib);
  FT_Face face = nullptr;
  if (FT_New_Face(lib, path.c_str(), face_index, &face) != 0) {
    *error = "cannot open face " + std::to_string(face_index) + " of font " + path;
    return nullptr;
  }
  handles->face.reset(face);
  return std::unique_ptr<Font>(new Font(std::move(handles)));
}

bool Font::set_pixel_size(int pixels, std::string* error) {
  if (pixels <= 0 || FT_Set_Pixel_Sizes(handles_->face.get(), 0, static_cast<FT_UInt>(pixels)) != 0) {
    *error = "cannot set the font size to " + std::to_string(pixels) + " pixels";
    return false;
  }
  return true;
}

bool Font::render(char32_t code_point, RenderedGlyph* out, std::string* error) {
  FT_Face face = handles_->face.get();
  const FT_UInt index = FT_Get_Char_Index(face, code_point);
  if (index == 0) {
    *error = "the font has no glyph for " + hex_code_point(code_point);
    return false;
  }
  if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) != 0 ||
      FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) {
    *error = "cannot render " + hex_code_point(code_point);
    return false;
  }
  const FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap& bm = slot->bitmap;
  if (bm.pixel_mode != FT_PIXEL_MODE_GRAY || bm.num_grays != 256) {
    *error = "unexpected bitmap format for " + hex_code_point(code_point);
    return false;
  }
  out->ink = Coverage(static_cast<int>(bm.width), static_cast<int>(bm.rows));
  // A negative pitch means the rows are stored bottom first.
  const unsigned char* top_row =
      bm.pitch >= 0 ? bm.buffer : bm.buffer + static_cast<long>(bm.rows - 1) * -bm.pitch;
  for (unsigned r = 0; r < bm.rows; ++r) {
    const unsigned char* src = top_row + static_cast<long>(r) * bm.pitch;
    for (unsigned c = 0; c < bm.width; ++c) out->ink.at(static_cast<int>(c), static_cast<int>(r)) = src[c];
  }
  out->left = slot->bitmap_left;
  out->top = slot->bitmap_top;
  out->advance = static_cast<int>((slot->advance.x + 32) >> 6);
  return true;
}

}  // namespace glyphgen
