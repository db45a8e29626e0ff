// wm_glyphgen: renders the watermark glyph pictures for one frame height.
#include <cstdio>
#include <string>

#include "cli.h"
#include "glyph_set.h"

namespace {

// A printf format: %d, %d and %s take the height limits and the default font path in that order. A
// literal percent sign in this text would have to be doubled.
const char kUsage[] =
    "usage: wm_glyphgen --height N --out FOLDER [options]\n"
    "Renders the 83 glyph pictures that the watermark library loads for frames of\n"
    "N lines, wm_<N>p_0.bmp .. wm_<N>p_82.bmp, as 32-bit BMP files into FOLDER\n"
    "(made when missing). The set is written to a temporary folder inside FOLDER\n"
    "and moved into place only when whole.\n"
    "\n"
    "  --height N       frame height, %d to %d\n"
    "  --out FOLDER     where the pictures go\n"
    "  --font FILE      font file (default %s)\n"
    "  --face INDEX     face of a font collection, from 0 (default: the first face\n"
    "                   that has every character and monospaced ASCII, else the\n"
    "                   first that has every character)\n"
    "  --text-size PX   font size in pixels (default: the largest that fits the cell)\n"
    "  --outline PX     radius of the dark rim (default: about a twentieth of the\n"
    "                   cell, which is about a twenty-second of the frame height)\n"
    "  --help           this text\n";

// Wrong options throw UsageError and a failed step throws Failure; both leave through run_main,
// where the tests see exit status 2 for the first and 1 for the second.
int generate(int argc, char** argv) {
  // -1 means not given. It cannot clash with a given value, as the accepted ranges start at 240
  // and 0.
  long height = -1, face = -1;
  glyphgen::GlyphStyle style;
  std::string font_path = glyphgen::kDefaultFontPath, folder;
  wmtool::ArgReader args(argc, argv);
  while (args.more()) {
    const std::string arg = args.next();
    // Acts as soon as it is met, so the required options may be absent and later arguments are not
    // looked at.
    if (arg == "--help") {
      std::printf(kUsage, glyphgen::kMinFrameHeight, glyphgen::kMaxFrameHeight, glyphgen::kDefaultFontPath);
      return 0;
    }
    if (arg == "--height")
      height = args.integer(arg, glyphgen::kMinFrameHeight, glyphgen::kMaxFrameHeight);
    else if (arg == "--out")
      folder = args.value(arg);
    else if (arg == "--font")
      font_path = args.value(arg);
    else if (arg == "--face")
      face = args.integer(arg, 0, 0xFFFF);
    else if (arg == "--text-size")
      style.text_size = static_cast<int>(args.integer(arg, 1, 1000));
    else if (arg == "--outline")
      style.outline = static_cast<int>(args.integer(arg, 0, 100));
    else
      throw wmtool::UsageError("unknown option \"" + arg + "\"");
  }
  if (height < 0) throw wmtool::UsageError("--height is required");
  if (folder.empty()) throw wmtool::UsageError("--out is required");

  std::string error;
  // A face chosen by number is not checked for coverage here; a character it lacks is reported by
  // render_glyph_set together with its picture number.
  auto font = face >= 0 ? glyphgen::Font::open(font_path, static_cast<int>(face), &error)
                        : glyphgen::Font::open_covering(font_path, glyphgen::glyph_set_code_points(), &error);
  glyphgen::GlyphSet set;
  // The chain stops at the first failure, so error holds that step's message, and nothing is
  // written unless the whole set was rendered.
  if (!font || !glyphgen::render_glyph_set(*font, static_cast<int>(height), style, &set, &error) ||
      !glyphgen::write_glyph_set(set, static_cast<int>(height), folder, &error))
    throw wmtool::Failure(error);
  const auto& g = set.geometry;
  std::printf(
      "wm_glyphgen: %zu pictures for %ldp in %s (cell height %d, widths %d and %d, font %s face %d at %d px, "
      "outline %d px)\n",
      set.pictures.size(), height, folder.c_str(), g.cell_height, g.narrow_width, g.wide_width,
      font->face_name().c_str(), font->face_index(), g.pixel_size, g.outline_radius);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return wmtool::run_main("wm_glyphgen", [&] { return generate(argc, argv); });
}
