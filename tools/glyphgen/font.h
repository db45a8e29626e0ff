#pragma once

#include <memory>
#include <string>

#include "image.h"

namespace glyphgen {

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
  // Null with a reason in error when the file or face cannot be opened.
  static std::unique_ptr<Font> open(const std::string& path, int face_index, std::string* error);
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
