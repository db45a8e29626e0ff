// wm_glyphgen: renders the watermark glyph pictures for one frame height.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "glyph_set.h"

namespace {

using glyphgen::kDefaultFontFace;
using glyphgen::kDefaultFontPath;

void usage() {
  std::fprintf(stderr,
               "usage: wm_glyphgen --height N --out FOLDER [--font FILE] [--face INDEX]\n"
               "  writes wm_<N>p_0.bmp .. wm_<N>p_82.bmp into FOLDER\n"
               "  default font: %s, face %d\n",
               kDefaultFontPath, kDefaultFontFace);
}

bool parse_int(const char* text, int* value) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < 0 || v > 1000000) return false;
  *value = static_cast<int>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int height = -1;
  int face = kDefaultFontFace;
  std::string font_path = kDefaultFontPath;
  std::string folder;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    bool ok = value != nullptr;
    if (std::strcmp(arg, "--height") == 0) ok = ok && parse_int(value, &height);
    else if (std::strcmp(arg, "--face") == 0) ok = ok && parse_int(value, &face);
    else if (std::strcmp(arg, "--font") == 0) { if (ok) font_path = value; }
    else if (std::strcmp(arg, "--out") == 0) { if (ok) folder = value; }
    else ok = false;
    if (!ok) {
      usage();
      return 2;
    }
    ++i;
  }
  if (height < 0 || folder.empty()) {
    usage();
    return 2;
  }

  std::string error;
  auto font = glyphgen::Font::open(font_path, face, &error);
  glyphgen::GlyphSet set;
  if (!font || !glyphgen::render_glyph_set(*font, height, &set, &error)) {
    std::fprintf(stderr, "wm_glyphgen: %s\n", error.c_str());
    return 1;
  }
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    std::fprintf(stderr, "wm_glyphgen: cannot create %s: %s\n", folder.c_str(), ec.message().c_str());
    return 1;
  }
  if (!glyphgen::write_glyph_set(set, height, folder, &error)) {
    std::fprintf(stderr, "wm_glyphgen: %s\n", error.c_str());
    return 1;
  }
  const auto& g = set.geometry;
  std::printf("wm_glyphgen: %zu pictures for %dp in %s (cell height %d, widths %d and %d, font %d px)\n",
              set.pictures.size(), height, folder.c_str(), g.cell_height, g.narrow_width,
              g.wide_width, g.pixel_size);
  return 0;
}
