#pragma once

#include <memory>
#include <string>

#include "image.h"

namespace glyphgen {

// "U+4EAC"
std::string hex_code_point(char32_t code_point);
// FreeType's text for one of its error codes.
std::string freetype_error_text(int error);

// One character rendered at the current size: its coverage and where it sits
// relative to the pen position on the baseline (top is above the baseline).
struct RenderedGlyph {
  Coverage ink;
  int left = 0;
  int top = 0;
  int advance = 0;
};

// A FreeType face that renders anti-aliased coverage.
class Font {
 public:
  // Null with a reason in error (FreeType's own text) when the file or face
  // cannot be opened.
  static std::unique_ptr<Font> open(const std::string& path, int face_index, std::string* error);
  // The first face of the file that has a glyph for every one of the code
  // points, preferring one whose ASCII characters share one advance, which
  // gives the narrowest ASCII pictures; null with the reason, the first
  // missing code point of each face, when none has them.
  static std::unique_ptr<Font> open_covering(const std::string& path, const std::u32string& code_points,
                                             std::string* error);
  int face_index() const;
  std::string face_name() const;
  bool has_glyph(char32_t code_point) const;
  // Whether the ASCII code points among these share one advance width.
  bool ascii_monospaced(const std::u32string& code_points) const;
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  bool set_pixel_size(int pixels, std::string* error);
  // Fails for a character that the face has no glyph for.
  bool render(char32_t code_point, RenderedGlyph* out, std::string* error);

 private:
  struct Handles;
  explicit Font(std::unique_ptr<Handles> handles);
  std::unique_ptr<Handles> handles_;
};

}  // namespace glyphgen
