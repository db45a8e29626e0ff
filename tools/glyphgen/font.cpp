/*
 * Wraps FreeType: opens a font file, picks a face that covers a list of characters, and renders
 * single characters into coverage maps with their position and advance. A Font owns its own
 * library and face, and both are released on any way out, failed opens included. Set the pixel
 * size before calling render; the coverage and spacing queries work without one. Failures return
 * null or false and put a readable reason in error, which must point to a string.
 */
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

// FreeType's error texts, built from its own list.
struct ErrorText {
  int code;
  const char* text;
};
#undef FTERRORS_H_
// clang-format off
#define FT_ERRORDEF(e, v, s) {v, s},
// The FreeType header included below expands these macros into the table, one entry per error
// code. Its include guard is undefined above so that it is read again with these definitions. The
// closing entry has a null text, which ends the search in freetype_error_text.
#define FT_ERROR_START_LIST const ErrorText kErrorTexts[] = {
#define FT_ERROR_END_LIST {0, nullptr}};
// clang-format on
#include FT_ERRORS_H

}  // namespace

std::string hex_code_point(char32_t cp) {
  // Room for "U+", up to eight digits and the final zero. Short values are padded to four digits:
  // '/' gives U+002F.
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
  return buf;
}

std::string freetype_error_text(int error) {
  for (const ErrorText* e = kErrorTexts; e->text; ++e)
    if (e->code == error) return e->text;
  return "FreeType error " + std::to_string(error);
}

struct Font::Handles {
  // Declared first so that it is destroyed after the face.
  std::unique_ptr<FT_LibraryRec_, LibraryDeleter> library;
  std::unique_ptr<FT_FaceRec_, FaceDeleter> face;
};

Font::Font(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}
// Defined here and not in the header because destroying the unique_ptr needs the complete Handles.
Font::~Font() = default;

std::unique_ptr<Font> Font::open(const std::string& path, int face_index, std::string* error) {
  auto handles = std::make_unique<Handles>();
  FT_Library lib = nullptr;
  if (const FT_Error e = FT_Init_FreeType(&lib)) {
    *error = "cannot initialise FreeType: " + freetype_error_text(e);
    return nullptr;
  }
  // Owned from here on, so the error returns below release the library too.
  handles->library.reset(lib);
  FT_Face face = nullptr;
  if (const FT_Error e = FT_New_Face(lib, path.c_str(), face_index, &face)) {
    *error = "cannot open face " + std::to_string(face_index) + " of font " + path + ": " + freetype_error_text(e);
    // An index beyond the last face is one cause of this error, so the face count is added to help
    // the user choose another.
    if (e == FT_Err_Invalid_Argument) {
      // Asking for face -1 tells how many faces the file has.
      FT_Face probe = nullptr;
      if (FT_New_Face(lib, path.c_str(), -1, &probe) == 0) {
        *error += " (the file has " + std::to_string(probe->num_faces) + " face(s), numbered from 0)";
        // The probe has no owner, and it has to go before the library is released on return.
        FT_Done_Face(probe);
      }
    }
    return nullptr;
  }
  handles->face.reset(face);
  // The constructor is private, out of reach of make_unique.
  return std::unique_ptr<Font>(new Font(std::move(handles)));
}

std::unique_ptr<Font> Font::open_covering(const std::string& path, const std::u32string& code_points,
                                          std::string* error) {
  std::unique_ptr<Font> font = open(path, 0, error);
  if (!font) return nullptr;
  // Read now, because font is replaced or moved away in the loop.
  const long faces = font->handles_->face->num_faces;
  std::unique_ptr<Font> chosen;
  std::string missing;
  for (long index = 0; index < faces; ++index) {
    // Face 0 is already open from above. A later face that can't be opened ends the whole search
    // with null, even when an earlier one was chosen.
    if (index > 0 && !(font = open(path, static_cast<int>(index), error))) return nullptr;
    // Zero stands for nothing lacking.
    char32_t lacking = 0;
    for (char32_t cp : code_points) {
      if (!font->has_glyph(cp)) {
        lacking = cp;
        break;
      }
    }
    if (lacking != 0) {
      missing += (missing.empty() ? "" : ", ") + std::string("face ") + std::to_string(index) + " lacks " +
                 hex_code_point(lacking);
      continue;
    }
    const bool fixed = font->ascii_monospaced(code_points);
    // The first covering face is kept as a fallback and a monospaced one replaces it. If face 0
    // covers all with varying advances, face 1 lacks a character and face 2 covers all with one
    // advance, face 2 is returned. After the move font is empty until the next round opens a face.
    if (!chosen || fixed) chosen = std::move(font);
    if (fixed) break;
  }
  if (!chosen) *error = "no face of " + path + " has every character: " + missing;
  return chosen;
}

// The upper 16 bits can hold the number of a named instance in a variable font; the lower ones are
// the face.
int Font::face_index() const { return static_cast<int>(handles_->face->face_index & 0xFFFF); }

std::string Font::face_name() const {
  const FT_Face face = handles_->face.get();
  std::string name = face->family_name ? face->family_name : "?";
  if (face->style_name) name += std::string(" ") + face->style_name;
  return name;
}

bool Font::ascii_monospaced(const std::u32string& code_points) const {
  FT_Face face = handles_->face.get();
  // Below zero means no ASCII character seen yet. A list without any gives true.
  FT_Pos advance = -1;
  for (char32_t cp : code_points) {
    if (cp >= 0x80) continue;
    // Unscaled loading gives advances in font units, so this works before a pixel size is set and
    // rounding can't make different widths look equal.
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, cp), FT_LOAD_NO_SCALE) != 0) return false;
    if (advance >= 0 && face->glyph->advance.x != advance) return false;
    advance = face->glyph->advance.x;
  }
  return true;
}

// Index 0 is FreeType's missing-glyph entry.
bool Font::has_glyph(char32_t code_point) const { return FT_Get_Char_Index(handles_->face.get(), code_point) != 0; }

bool Font::set_pixel_size(int pixels, std::string* error) {
  // Checked before the cast, which would turn a negative size into a huge one.
  if (pixels <= 0) {
    *error = "cannot set the font size to " + std::to_string(pixels) + " pixels";
    return false;
  }
  // A width of 0 tells FreeType to use the same value as the height.
  if (const FT_Error e = FT_Set_Pixel_Sizes(handles_->face.get(), 0, static_cast<FT_UInt>(pixels))) {
    *error = "cannot set the font size to " + std::to_string(pixels) + " pixels: " + freetype_error_text(e);
    return false;
  }
  return true;
}

bool Font::render(char32_t code_point, RenderedGlyph* out, std::string* error) {
  FT_Face face = handles_->face.get();
  const FT_UInt index = FT_Get_Char_Index(face, code_point);
  // Without this check the font's placeholder for missing characters would be rendered as if it
  // were the character.
  if (index == 0) {
    *error = "the face has no glyph for " + hex_code_point(code_point);
    return false;
  }
  FT_Error e = FT_Load_Glyph(face, index, FT_LOAD_DEFAULT);
  if (e == 0) e = FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
  if (e != 0) {
    *error = "cannot render " + hex_code_point(code_point) + ": " + freetype_error_text(e);
    return false;
  }
  // The face has one slot that the next load overwrites, so everything wanted from it is copied
  // below.
  const FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap& bm = slot->bitmap;
  if (bm.pixel_mode != FT_PIXEL_MODE_GRAY || bm.num_grays != 256) {
    *error = "unexpected bitmap format for " + hex_code_point(code_point);
    return false;
  }
  out->ink = Coverage(static_cast<int>(bm.width), static_cast<int>(bm.rows));
  // A negative pitch means the rows are stored bottom first.
  const unsigned char* top_row = bm.pitch >= 0 ? bm.buffer : bm.buffer + static_cast<long>(bm.rows - 1) * -bm.pitch;
  for (unsigned r = 0; r < bm.rows; ++r) {
    // Walks by the signed pitch from the top row. With three rows and pitch -4 the offsets are 8,
    // 4 and 0.
    const unsigned char* src = top_row + static_cast<long>(r) * bm.pitch;
    for (unsigned c = 0; c < bm.width; ++c) out->ink.at(static_cast<int>(c), static_cast<int>(r)) = src[c];
  }
  out->left = slot->bitmap_left;
  out->top = slot->bitmap_top;
  // The advance is in 64ths of a pixel and is rounded to the nearest: 672, which is 10.5 pixels,
  // becomes (672 + 32) >> 6 = 11.
  out->advance = static_cast<int>((slot->advance.x + 32) >> 6);
  return true;
}

}  // namespace glyphgen
