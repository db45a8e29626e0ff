// wm_glyphcheck: loads a glyph set through the watermark library's own reader
// and says whether it can serve a frame height, with a contact sheet of all
// pictures.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "bmp.h"
#include "cli.h"
#include "contact_sheet.h"
#include "glyph_check.h"
#include "glyph_folder.h"
#include "glyph_set.h"
#include "png_file.h"

namespace {

// Used as a printf format with one %s, the default label font; a literal percent sign added here
// must be doubled.
const char kUsage[] =
    "usage: wm_glyphcheck --glyphs FOLDER --height N [options]\n"
    "Loads the glyph set for N-line frames from FOLDER as the watermark library does\n"
    "and reports: how many pictures loaded and where loading stopped, the pictures'\n"
    "sizes and any that do not match, how wide the live text and the longest plate\n"
    "come out against the frame width, which letters and province characters are\n"
    "missing, and every picture that the library would read wrongly without an\n"
    "error (it takes the pixels from byte 54, top row first, 32 bits each).\n"
    "Writes a contact sheet PNG of all 83 pictures. Exits 1 when the set cannot\n"
    "serve the frame height.\n"
    "\n"
    "  --glyphs FOLDER  folder with wm_<N>p_0.bmp .. wm_<N>p_82.bmp\n"
    "  --height N       frame height\n"
    "  --width W        frame width (default: 16:9 of the height, even)\n"
    "  --sheet FILE     the contact sheet (default wm_<N>p_sheet.png)\n"
    "  --font FILE      font of the sheet's labels (default %s)\n"
    "  --repair         first rewrite every picture that the library would read\n"
    "                   wrongly as a 32-bit BMP that it reads right\n"
    "  --help           this text\n";

// A file that cannot be opened gives an empty vector, just like an empty file, so callers cannot
// tell the two apart.
std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

// Rewrites the pictures that the library would read wrongly, each into a
// temporary file first.
void repair_pictures(const std::string& folder, int height) {
  std::vector<int> repaired;
  for (int n = 0; n < wmglyphcheck::kPictures; ++n) {
    const std::string path = wmtool::picture_path(folder, height, n);
    const std::vector<uint8_t> bytes = read_file(path);
    // Skips absent files and those without a misreading. Files shorter than 54 bytes are skipped
    // too, because misreadings returns nothing for them.
    if (bytes.empty() || wmglyphcheck::misreadings(bytes).empty()) continue;
    glyphgen::BgraImage image;
    std::string why;
    // Decoding comes before any writing, so a picture of an unsupported kind keeps its file as it
    // was.
    if (!wmglyphcheck::decode_bmp32(bytes, &image, &why))
      throw wmtool::Failure("cannot repair " + path + ": " + why + "; render it again with wm_glyphgen");
    const std::string partial = path + ".partial";
    // The new picture takes the old name only after it has been written in full, so a failed write
    // does not damage the old one.
    if (!glyphgen::write_file(partial, glyphgen::encode_bmp32(image)) ||
        std::rename(partial.c_str(), path.c_str()) != 0) {
      std::remove(partial.c_str());
      throw wmtool::Failure("cannot rewrite " + path + ": " + std::strerror(errno));
    }
    repaired.push_back(n);
  }
  if (!repaired.empty()) std::printf("repaired pictures %s\n", wmglyphcheck::number_ranges(repaired).c_str());
}

// Returns 0 for a usable set or --help and 1 when assess found a problem; warnings do not change
// the status. Bad options and failures such as an unwritable sheet leave by exception.
int check(int argc, char** argv) {
  std::string folder, sheet_path, font_path = glyphgen::kDefaultFontPath;
  long height = 0, width = 0;
  bool repair = false;
  wmtool::ArgReader args(argc, argv);
  while (args.more()) {
    const std::string arg = args.next();
    if (arg == "--help") {
      std::printf(kUsage, glyphgen::kDefaultFontPath);
      return 0;
    }
    if (arg == "--glyphs")
      folder = args.value(arg);
    else if (arg == "--height")
      height = args.integer(arg, 2, 8192);
    else if (arg == "--width")
      width = args.integer(arg, 2, 8192);
    else if (arg == "--sheet")
      sheet_path = args.value(arg);
    else if (arg == "--font")
      font_path = args.value(arg);
    else if (arg == "--repair")
      repair = true;
    else
      throw wmtool::UsageError("unknown option \"" + arg + "\"");
  }
  if (folder.empty()) throw wmtool::UsageError("--glyphs is required");
  // Zero means not given, since the option accepts nothing below 2.
  if (height == 0) throw wmtool::UsageError("--height is required");
  // Integer steps from left to right: 720 gives 1280, while 100 gives 177 and the final / 2 * 2
  // makes it 176.
  if (width == 0) width = height * 16 / 9 / 2 * 2;
  if (sheet_path.empty()) sheet_path = "wm_" + std::to_string(height) + "p_sheet.png";

  const int h = static_cast<int>(height);
  // Must come before loading, so that the set is judged from the repaired files.
  if (repair) repair_pictures(folder, h);
  wmtool::LoadedSet set = wmtool::load_glyph_set(folder, h);
  wmglyphcheck::SetFacts facts;
  facts.frame_height = h;
  facts.frame_width = static_cast<int>(width);
  facts.loaded = set.loaded;
  // Loading stops at the first failure, so the number of loaded pictures is also the number of the
  // one that stopped it. With a full set this path names no real picture, and assess does not use
  // it.
  facts.stop_file = wmtool::picture_path(folder, h, set.loaded);
  facts.stop_reason = set.stop_reason;
  std::map<std::string, std::vector<int>> misread;  // the problems, and the pictures that have them
  for (int n = 0; n < set.loaded; ++n) {
    const wm_picture& p = set.ctrl->pictures.picture[n];
    wmglyphcheck::PictureFacts& f = facts.pictures[n];
    f.width = p.width;
    f.height = p.height;
    // Stops at the first pixel with alpha above 0.
    for (int i = 0; i < p.width * p.height && !f.ink; ++i) f.ink = p.alpha[i] > 0;
    std::string problems;
    // The header is checked on the file's bytes, read again here, because the loaded picture holds
    // converted planes.
    for (const std::string& m : wmglyphcheck::misreadings(read_file(wmtool::picture_path(folder, h, n))))
      problems += (problems.empty() ? "" : "; ") + m;
    // The joined text is the key, so pictures with exactly the same faults share one line instead
    // of up to 83 lines.
    if (!problems.empty()) misread[problems].push_back(n);
  }
  for (const auto& [problems, pictures] : misread) {
    facts.misread.push_back("read wrongly, pictures " + wmglyphcheck::number_ranges(pictures) + " (" +
                            wmtool::picture_path(folder, h, pictures.front()) + " and so on): " + problems +
                            ". To fix: " + wmglyphcheck::repair_hint());
  }

  const wmglyphcheck::Assessment result = wmglyphcheck::assess(facts);
  std::printf("glyph set for %d x %d frames in %s\n", facts.frame_width, h, folder.c_str());
  for (const std::string& line : result.report) std::printf("%s\n", line.c_str());
  for (const std::string& line : result.warnings) std::printf("warning: %s\n", line.c_str());
  for (const std::string& line : result.problems) std::printf("problem: %s\n", line.c_str());

  // The sheet is written even for a set with problems, as long as there is a control record to
  // draw from.
  if (set.ctrl) {
    std::string error;
    // The captions contain the glyphs' own characters, so the font has to cover the whole set's
    // code points.
    auto font = glyphgen::Font::open_covering(font_path, glyphgen::glyph_set_code_points(), &error);
    if (!font) throw wmtool::Failure("cannot draw the contact sheet's labels: " + error);
    if (!wmtool::write_png(sheet_path, wmglyphcheck::contact_sheet(set.ctrl->pictures, *font), &error))
      throw wmtool::Failure(error);
    std::printf("contact sheet: %s\n", sheet_path.c_str());
  }
  if (!result.problems.empty()) {
    // Flushed first so that the report comes before the summary on stderr when both go to the same
    // place.
    std::fflush(stdout);
    std::fprintf(stderr, "wm_glyphcheck: the set cannot serve %d-line frames: %zu problem(s), listed above\n", h,
                 result.problems.size());
    return 1;
  }
  std::printf("the set can serve %d-line frames\n", h);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // The value from check, passed through run_main, becomes the exit status.
  return wmtool::run_main("wm_glyphcheck", [&] { return check(argc, argv); });
}
