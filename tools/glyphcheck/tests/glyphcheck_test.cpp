/*
 * Builds BMP bytes, picture facts and glyph folders by hand, then checks what the glyph checker
 * says about them. The tests climb from single parts to the whole: header findings and decoding on
 * byte vectors, the assessment on plain facts, the enlarged picture on a checkerboard, and last
 * the command-line tool run on temporary folders. The byte-level tests start from a correct
 * encoding and change one property, so a failure points at that property. The tool tests look at
 * exit status, output text and the contact sheet left on disk.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bmp.h"
#include "contact_sheet.h"
#include "glyph_check.h"
#include "glyph_folder.h"
#include "glyph_set.h"
#include "tool_test_support.h"

using namespace wmglyphcheck;
using namespace wmtooltest;

namespace {

// Overwrites four bytes in place, low byte first, and does not grow the vector, so b must already
// reach at + 4. For example put32(b, 10, 138) stores 8A 00 00 00 at bytes 10 to 13.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The picture as ImageMagick writes a 32-bit BMP: a 124-byte V5 header with
// bit fields, the pixels at byte 138, bottom row first.
std::vector<uint8_t> imagemagick_bmp(const glyphgen::BgraImage& image) {
  // Four bytes per pixel make each row a multiple of four already, so the row padding that BMP
  // asks for is zero here.
  const size_t row = static_cast<size_t>(image.width) * 4;
  std::vector<uint8_t> b(138, 0);
  b[0] = 'B';
  b[1] = 'M';
  // The whole file size: a 4 x 6 picture has 16-byte rows and gives 138 + 16 * 6 = 234.
  put32(b, 2, static_cast<uint32_t>(138 + row * image.height));
  put32(b, 10, 138);
  put32(b, 14, 124);
  put32(b, 18, static_cast<uint32_t>(image.width));
  // A positive height declares the bottom row first, which the loop at the end has to match.
  put32(b, 22, static_cast<uint32_t>(image.height));
  b[26] = 1;
  b[28] = 32;
  // Method 3 is BI_BITFIELDS: the channels are found through the four masks that follow at bytes
  // 54 to 66.
  put32(b, 30, 3);
  // Masks apply to the pixel read as a little-endian number, so 0x00FF0000 selects its third byte.
  // With the masks below, the bytes in memory are blue, green, red, alpha, the order the image
  // already has, and rows can be copied unchanged.
  put32(b, 54, 0x00FF0000);
  put32(b, 58, 0x0000FF00);
  put32(b, 62, 0x000000FF);
  put32(b, 66, 0xFF000000);
  for (int y = image.height - 1; y >= 0; --y) b.insert(b.end(), image.pixel(0, y), image.pixel(0, y) + row);
  return b;
}

// Facts of a consistent set: digits and ASCII 10 x 20, blanks 10 x 20 too,
// CJK 20 x 20, all with ink but the blanks.
SetFacts good_set() {
  // The baseline of the assessment cases: it has to give no problem and no warning, or the effect
  // of a single change could not be told apart.
  SetFacts s;
  s.frame_height = 720;
  s.frame_width = 1280;
  s.loaded = kPictures;
  // The values are width, height and ink. Pictures 49 to 82 are the wide ones and 10 to 19 are the
  // blanks, so picture 12 becomes {10, 20, false} and picture 60 becomes {20, 20, true}.
  for (int n = 0; n < kPictures; ++n) s.pictures[n] = {n >= 49 ? 20 : 10, 20, !(n >= 10 && n <= 19)};
  return s;
}

// Matches a part of a line, so the cases can quote the telling words and leave out the rest. An
// empty list gives false.
bool any_has(const std::vector<std::string>& lines, const std::string& part) {
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

}  // namespace

// Feeds headers that differ from the plain layout to misreadings and expects one finding for each
// difference, and none for the layout encode_bmp32 writes.
TEST(Headers, WhatTheLibraryWouldReadWronglyIsNamed) {
  const glyphgen::BgraImage image = fixture_picture(3, 4, 6);
  const std::vector<uint8_t> right = glyphgen::encode_bmp32(image);
  // Works on a fresh copy, so the cases don't add up. It writes four bytes even for a two-byte
  // field: patched(28, 24) also clears bytes 30 and 31, which are zero in this encoding anyway.
  auto patched = [&](size_t at, uint32_t v) {
    std::vector<uint8_t> b = right;
    put32(b, at, v);
    return b;
  };
  std::vector<uint8_t> bottom_up = right;
  // encode_bmp32 stored -6 here. Writing 6 turns only the declared row order round, the pixels
  // stay where they were.
  put32(bottom_up, 22, 6);
  std::vector<uint8_t> bad_masks = imagemagick_bmp(image);
  // Points the red mask at the blue byte. The start at byte 138 and the bottom-first order remain,
  // so this file has three findings at once.
  put32(bad_masks, 54, 0x000000FF);
  // The "no BMP" case writes the bytes 0, 0, 'B', 'M', which moves the signature two bytes along.
  // The 40-byte file ends inside the 54-byte header and is expected to give no finding here.
  const struct {
    std::string name;
    std::vector<uint8_t> file;
    std::vector<std::string> found;
  } cases[] = {
      {"top row first at byte 54", right, {}},
      {"ImageMagick",
       imagemagick_bmp(image),
       {"pixels start at byte 138 after a 124-byte info header", "bottom row first"}},
      {"bottom up", bottom_up, {"upside down"}},
      {"24 bits", patched(28, 24), {"24 bits per pixel"}},
      {"run-length encoded", patched(30, 1), {"compressed (method 1)"}},
      {"masks", bad_masks, {"byte 138", "upside down", "channel masks"}},
      {"no BMP", patched(0, 0x4D42 << 16), {"not a BMP file"}},
      {"shorter than a header", std::vector<uint8_t>(right.begin(), right.begin() + 40), {}},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> found = misreadings(c.file);
    // The count catches findings that nobody asked for, the loop below catches missing or
    // differently worded ones.
    EXPECT_EQ(found.size(), c.found.size()) << c.name;
    for (const std::string& f : c.found) EXPECT_TRUE(any_has(found, f)) << c.name << ": " << f;
  }
}

// A file can be unusual for the library and still be a sound BMP. The decoder has to follow the
// header's row order and pixel offset, and refuse with a reason what it can't take as 32-bit
// pixels.
TEST(Headers, MisreadPicturesDecodeAsImageToolsMeanThem) {
  const glyphgen::BgraImage image = fixture_picture(7, 3, 5);
  std::vector<uint8_t> bottom_up = glyphgen::encode_bmp32(image);
  put32(bottom_up, 22, 5);
  // The 54 header bytes declare height +5, so the rows are appended from 4 down to 0 to agree with
  // them. A row is 3 pixels * 4 bytes = 12.
  std::vector<uint8_t> flipped(bottom_up.begin(), bottom_up.begin() + 54);
  for (int y = 4; y >= 0; --y) flipped.insert(flipped.end(), image.pixel(0, y), image.pixel(0, y) + 12);
  std::vector<uint8_t> rgb24 = glyphgen::encode_bmp32(image);
  put32(rgb24, 28, 24);
  std::vector<uint8_t> short_data = imagemagick_bmp(image);
  // One byte less than the header promises: 138 + 12 * 5 = 198 bytes are declared and 197 are
  // there.
  short_data.resize(short_data.size() - 1);
  const struct {
    const char* name;
    std::vector<uint8_t> file;
    const char* why;  // empty: decodes to the image
  } cases[] = {{"top row first", glyphgen::encode_bmp32(image), ""},
               {"ImageMagick", imagemagick_bmp(image), ""},
               {"bottom row first", flipped, ""},
               {"24 bits", rgb24, "not a plain 32-bit BMP"},
               {"cut short", short_data, "its size does not match"}};
  for (const auto& c : cases) {
    glyphgen::BgraImage out;
    std::string why;
    const bool ok = decode_bmp32(c.file, &out, &why);
    // A case without a reason has to decode and one with a reason has to fail, so this one
    // comparison covers both directions.
    EXPECT_EQ(ok, *c.why == '\0') << c.name << ": " << why;
    if (ok)
      EXPECT_EQ(out.bgra, image.bgra) << c.name;
    else
      EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
  }
}

// The expected widths follow from good_set. The clock text has 19 characters of 10 pixels, 190 in
// all, and 1280 - 32 - 190 leaves 1058. The plate has one 20-pixel character and seven of 10,
// which is 90, and leaves 1158.
TEST(Assessment, ProblemsWarningsAndWidths) {
  const Assessment good = assess(good_set());
  EXPECT_TRUE(good.problems.empty());
  EXPECT_TRUE(good.warnings.empty());
  EXPECT_EQ(good.report, (std::vector<std::string>{
                             "pictures loaded: 83 of 83", "  pictures 0-48: 10 x 20", "  pictures 49-82: 20 x 20",
                             "the live text (YYYY/MM/DD HH:MM:SS): at most 190 pixels wide in a 1280-pixel frame, "
                             "1058 to spare from x 32",
                             "the longest plate (province, letter, six letters or digits): at most 90 pixels wide in "
                             "a 1280-pixel frame, 1158 to spare from x 32"}));

  // The change is a plain function pointer, so the lambdas can't capture anything and each case
  // stands by itself.
  const struct {
    const char* name;
    void (*change)(SetFacts&);
    std::vector<std::string> problems, warnings;
  } cases[] = {
      {"provinces missing",
       [](SetFacts& s) {
         // The loaded count is also the number of the first missing picture: with 49 loaded,
         // pictures 0 to 48 are there and the gap starts at 49.
         s.loaded = 49;
         s.stop_file = "f/wm_720p_49.bmp";
         s.stop_reason = "No such file";
       },
       {"province characters without a picture: \xE4\xBA\xAC", "(pictures 49-82)"},
       {}},
      {"letters missing",
       [](SetFacts& s) { s.loaded = 30; },
       {"letters without a picture: I J K", "(pictures 30-47)", "characters of the clock without a picture: /"},
       {}},
      {"nothing loaded",
       [](SetFacts& s) {
         s.loaded = 0;
         s.stop_file = "f/wm_720p_0.bmp";
         s.stop_reason = "No such file";
       },
       {"no picture loaded: f/wm_720p_0.bmp: No such file"},
       {}},
      {"heights differ",
       [](SetFacts& s) {
         for (int n = 49; n < 83; ++n) s.pictures[n].height = 18;
       },
       {},
       {"heights differ: pictures 49-82 are not 20 rows high"}},
      {"wide blank",
       [](SetFacts& s) { s.pictures[19].width = 14; },
       {},
       {"the blank (picture 19) is 14 pixels wide, wider than a digit (10)"}},
      {"narrow frame",
       [](SetFacts& s) { s.frame_width = 110; },
       {"live text (YYYY/MM/DD HH:MM:SS): at most 190 pixels wide in a 110-pixel frame: wider than the frame"},
       {"longest plate (province, letter, six letters or digits): at most 90 pixels wide in a 110-pixel frame: from "
        "x 32 it reaches past"}},
      {"tall pictures",
       [](SetFacts& s) { s.frame_height = 16; },
       {"up to 20 rows high, more than the 16-row frame"},
       {}},
      {"empty letter",
       [](SetFacts& s) {
         // One narrow and one wide picture lose their ink, to show that both are named in one
         // message. The blanks have no ink in good_set either and must not be listed.
         s.pictures[22].ink = false;
         s.pictures[50].ink = false;
       },
       {"pictures of a character that show nothing: A \xE6\xB9\x98 (pictures 22, 50)"},
       {}},
      {"misread",
       [](SetFacts& s) { s.misread.push_back("read wrongly, pictures 5-6"); },
       {"read wrongly, pictures 5-6"},
       {}},
  };
  for (const auto& c : cases) {
    // Starts from the consistent set again, so one case's change can't leak into the next.
    SetFacts s = good_set();
    c.change(s);
    const Assessment a = assess(s);
    // Problems are compared by presence and wording, not by number, so a case may leave some out:
    // the letters case says nothing of pictures 49 to 82, which are not loaded there either.
    // Warnings are counted exactly.
    EXPECT_EQ(a.problems.empty(), c.problems.empty()) << c.name;
    for (const std::string& p : c.problems) EXPECT_TRUE(any_has(a.problems, p)) << c.name << ": " << p;
    EXPECT_EQ(a.warnings.size(), c.warnings.size()) << c.name;
    for (const std::string& w : c.warnings) EXPECT_TRUE(any_has(a.warnings, w)) << c.name << ": " << w;
  }
}

TEST(ContactSheet, ShowsEachPictureAsConvertedOverACheckerboard) {
  // A 4 x 2 picture: a white and a pure red pair of columns over a
  // transparent pair and a grey pair, which takes the red chroma of the row
  // above as on a frame.
  uint8_t luma[] = {255, 255, 76, 76, 0, 0, 128, 128};
  // Only the left half of the lower row is transparent, so the checkerboard has to show there and
  // nowhere else.
  uint8_t alpha[] = {255, 255, 255, 255, 0, 0, 255, 255};
  // One pair of chroma values serves a block of two columns and two rows. The first pair is
  // neutral. The second, with luma 76, is pure red in full-range BT.601: 76 + 1.402 * (255 - 128)
  // is about 254, hence the tolerance of 2 below.
  uint8_t chroma[] = {128, 128, 85, 255};
  wm_picture picture{0, 4, 2, luma, chroma, alpha};
  // A scale of 3 turns each pixel into a 3 x 3 block, so output (x, y) shows source pixel (x / 3,
  // y / 3).
  const wmtool::RgbImage out = picture_on_checkerboard(picture, 3);
  ASSERT_EQ(out.width, 12);
  ASSERT_EQ(out.height, 6);
  auto at = [&](int x, int y) { return std::vector<int>(out.pixel(x, y), out.pixel(x, y) + 3); };
  EXPECT_EQ(at(2, 2), (std::vector<int>{255, 255, 255}));
  EXPECT_EQ(at(0, 4), (std::vector<int>{200, 200, 200}));  // the checkerboard through alpha 0
  // Output (6, 4) is source (2, 1), the grey with luma 128. The red chroma it shares with the row
  // above lifts red over green.
  EXPECT_GT(at(6, 4)[0], at(6, 4)[1]);
  // Output (8, 1) is source (2, 0), the opaque red.
  const std::vector<int> red = at(8, 1);
  EXPECT_NEAR(red[0], 255, 2);
  EXPECT_NEAR(red[1], 0, 2);
  EXPECT_NEAR(red[2], 0, 2);
}

// Gives each test its own temporary folder and runs the real program in it. The sheet goes to the
// same path on each run, so a test that checks for its presence has to delete it in between.
class GlyphCheckTool : public ::testing::Test {
 protected:
  ToolRun check(const std::string& folder, std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"--glyphs", folder, "--height", "720", "--sheet", dir.file("sheet.png")};
    // Extra arguments go last, so a repeated option such as --height comes after the default. The
    // 480 case below relies on the later value winning.
    args.insert(args.end(), more.begin(), more.end());
    return run_tool(WM_GLYPHCHECK, args, dir.path());
  }
  TempDir dir;
};

// Takes the generator's output through the checker, so the two tools have to agree on file names,
// layout and picture order.
TEST_F(GlyphCheckTool, TheGeneratorsSetServesAndItsSheetShowsEveryPicture) {
  std::string error;
  // These steps are asserted, not just expected, because the following lines dereference the font
  // and use the files.
  auto font = glyphgen::Font::open_covering(glyphgen::kDefaultFontPath, glyphgen::glyph_set_code_points(), &error);
  ASSERT_NE(font, nullptr) << error;
  glyphgen::GlyphSet set;
  ASSERT_TRUE(glyphgen::render_glyph_set(*font, 720, &set, &error)) << error;
  ASSERT_TRUE(glyphgen::write_glyph_set(set, 720, dir.file("set"), &error)) << error;

  const ToolRun run = check(dir.file("set"));
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("pictures loaded: 83 of 83"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("problem:"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("the set can serve 720-line frames"), std::string::npos) << run.out;

  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  ASSERT_TRUE(read_png(dir.file("sheet.png"), &w, &h, &rgb));
  // Ten columns and nine rows of cells, pictures enlarged to 64 rows.
  EXPECT_GE(w, 10 * set.geometry.wide_width * 2);
  // At 720 lines a cell is 32 rows high, and an enlargement of 2 makes that 64.
  EXPECT_GE(h, 9 * 64);
  // Loads the same files again through the library's loader, so the sheet is compared with what
  // the library holds and not with the generator's own pixels.
  wmtool::CtrlPtr ctrl = wmtool::load_complete_glyph_set(dir.file("set"), 720);
  const wmtool::RgbImage first = picture_on_checkerboard(ctrl->pictures.picture[0], 2);
  // Picture 0 lies 8 pixels from the left and the top of the sheet. Row y of it therefore starts
  // at byte ((8 + y) * w + 8) * 3 of the packed RGB data.
  for (int y = 0; y < first.height; ++y)
    ASSERT_TRUE(std::equal(first.pixel(0, y), first.pixel(0, y) + first.width * 3, &rgb[((8 + y) * w + 8) * 3]))
        << "row " << y;
}

TEST_F(GlyphCheckTool, NamesMisreadPicturesAndExitsNonZeroWhenTheSetCannotServe) {
  write_glyph_set(dir.file("set"), 720);
  // The same pixels as a good picture but in the other layout, so a repair can restore them
  // exactly.
  for (int n : {5, 6})
    write_bytes(dir.file("set/wm_720p_" + std::to_string(n) + ".bmp"), imagemagick_bmp(fixture_picture(n, 4, 6)));
  // Stops after picture 48, which makes picture 49 the first that can't be opened.
  write_glyph_set(dir.file("part"), 720, 49);

  const struct {
    std::string folder;
    std::vector<std::string> out;
    std::string err;
    bool sheet;
  } cases[] = {
      {dir.file("set"),
       {"problem: read wrongly, pictures 5-6 (" + dir.file("set") +
            "/wm_720p_5.bmp and so on): its pixels start at byte 138",
        "upside down", "To fix: wm_glyphcheck --repair"},
       "the set cannot serve 720-line frames: 1 problem(s)",
       true},
      {dir.file("part"),
       {"pictures loaded: 49 of 83; loading stopped at " + dir.file("part") + "/wm_720p_49.bmp: No such file",
        "province characters without a picture"},
       "1 problem(s)",
       true},
      {dir.file("none"), {}, "wm_glyphcheck: cannot open the glyph folder " + dir.file("none"), false},
  };
  for (const auto& c : cases) {
    const ToolRun run = check(c.folder);
    // A set that can't serve and a folder that can't be opened both end with status 1. Wrong usage
    // gives 2, as the last check shows.
    EXPECT_EQ(run.status, 1) << c.folder;
    for (const std::string& s : c.out)
      EXPECT_NE(run.out.find(s), std::string::npos) << "wanted " << s << " in\n" << run.out;
    const std::vector<std::string> lines = tool_lines(run.err, "wm_glyphcheck");
    // The details go to standard output and the verdict is one line on standard error. This has to
    // stop the test on failure because lines[0] is read next.
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_NE(lines[0].find(c.err), std::string::npos) << run.err;
    EXPECT_EQ(exists(dir.file("sheet.png")), c.sheet) << c.folder;
    // Without this the missing folder's case would find the sheet of the case before it.
    std::remove(dir.file("sheet.png").c_str());
  }

  // Repaired, the two pictures hold what they were meant to and the set serves.
  const ToolRun repaired = check(dir.file("set"), {"--repair"});
  EXPECT_EQ(repaired.status, 0) << repaired.out << repaired.err;
  EXPECT_NE(repaired.out.find("repaired pictures 5-6"), std::string::npos) << repaired.out;
  // The repaired file has to equal the generator's encoding byte for byte: 54 + 4 * 6 * 4 = 150
  // bytes instead of 234.
  EXPECT_EQ(read_bytes(dir.file("set/wm_720p_6.bmp")), glyphgen::encode_bmp32(fixture_picture(6, 4, 6)));
  // Still 83 entries, so the repair left no temporary or backup file behind.
  EXPECT_EQ(list_folder(dir.file("set")).size(), 83u);

  const ToolRun other = check(dir.file("set"), {"--height", "480"});
  EXPECT_EQ(other.status, 1);
  EXPECT_NE(other.out.find("no picture loaded: " + dir.file("set") + "/wm_480p_0.bmp"), std::string::npos) << other.out;

  const ToolRun help = run_tool(WM_GLYPHCHECK, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: wm_glyphcheck"), std::string::npos);
  // No glyph folder is given.
  EXPECT_EQ(run_tool(WM_GLYPHCHECK, {"--height", "720"}).status, 2);
}
