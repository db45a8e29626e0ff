/*
 * Tests the glyph tool from single functions on hand-made images up to runs of the finished
 * program. The table, BMP, outline and geometry tests need no font, while the others depend on two
 * font files installed at fixed paths. The DefaultFontSet tests share sets rendered once for 720
 * and 1080 lines and only read them. The last test starts the program itself and checks its exit
 * status, its messages and what it leaves in the output folder.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bmp.h"
#include "glyph_set.h"
#include "glyph_table.h"
#include "outline.h"
#include "tool_test_support.h"

namespace fs = std::filesystem;
using namespace glyphgen;
using namespace wmtooltest;

namespace {

// Reads four little-endian bytes as a signed number, so that a negative BMP height comes out
// negative. The top byte is shifted as unsigned because 128 or more shifted by 24 does not fit an
// int. The caller makes sure that four bytes exist at the offset.
int32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<int32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24));
}

bool is_fill(const uint8_t* p) { return p[3] > 0 && p[2] > 128; }
// Full alpha is required, so the faded outer pixels of a rim do not count.
bool is_dark_opaque(const uint8_t* p) { return p[3] == 255 && p[0] <= 40 && p[1] <= 40 && p[2] <= 40; }

}  // namespace

TEST(Bmp, HeaderBytesAreExactAndRowsRunTopFirst) {
  BgraImage image(3, 2);
  // The 24 pixel bytes get the values 1 to 24, all different, so a flipped row or a swapped
  // channel would show in the last comparison.
  for (size_t i = 0; i < image.bgra.size(); ++i) image.bgra[i] = static_cast<uint8_t>(i + 1);
  const std::vector<uint8_t> bytes = encode_bmp32(image);
  // The file size 78 is 54 header bytes plus 3 x 2 x 4 pixel bytes. The height bytes FE FF FF FF
  // are -2, and a negative height is how BMP marks rows stored top first.
  const std::vector<uint8_t> header = {
      'B',  'M',  78, 0, 0,    0,    0, 0, 0,    0,    54,   0,    0, 0,  // file header
      40,   0,    0,  0, 3,    0,    0, 0, 0xFE, 0xFF, 0xFF, 0xFF,        // size, width, height -2
      1,    0,    32, 0, 0,    0,    0, 0, 24,   0,    0,    0,           // planes, 32 bpp, BI_RGB, image size
      0x13, 0x0B, 0,  0, 0x13, 0x0B, 0, 0, 0,    0,    0,    0,    0, 0, 0, 0};
  ASSERT_EQ(bytes.size(), 54u + 24u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 54), header);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 54, bytes.end()), image.bgra);
}

TEST(PictureTable, NumbersGiveTheirCharacters) {
  // The cases sit at both ends of the ranges in picture_text, where a shift by one would show.
  // Province characters are spelled as UTF-8 bytes, so the expected values do not come from the
  // same literals as the table.
  const struct {
    int n;
    const char* text;
  } cases[] = {{0, "0"},
               {5, "5"},
               {9, "9"},
               {10, ""},
               {18, ""},
               {19, ""},
               {20, "-"},
               {21, ":"},
               {22, "A"},
               {34, "M"},
               {47, "Z"},
               {48, "/"},
               {49, "\xE4\xBA\xAC"},
               {62, "\xE4\xBA\x91"},
               {70, "\xE5\x8F\xB0"},
               {82, "\xE6\xBE\xB3"},
               {-1, ""},
               {83, ""}};
  for (const auto& c : cases) EXPECT_EQ(picture_text(c.n), c.text) << "picture " << c.n;

  std::vector<std::string> wide;
  for (int n = kFirstWidePicture; n < kPictureCount; ++n) {
    const std::string t = picture_text(n);
    // CJK ideographs from U+4E00 on take three bytes in UTF-8; a stray ASCII letter or a
    // two-character entry would fail here.
    EXPECT_EQ(t.size(), 3u) << "picture " << n;
    EXPECT_GE(first_code_point(t), 0x4E00u) << "picture " << n;
    // The static_assert beside the table only counts entries, so a character entered twice is
    // caught here.
    for (const std::string& seen : wide) EXPECT_NE(t, seen) << "picture " << n;
    wide.push_back(t);
  }
  EXPECT_EQ(first_code_point("\xE4\xBA\xAC"), 0x4EACu);
  // The lead byte E4 announces three bytes and only two are present.
  EXPECT_EQ(first_code_point("\xE4\xBA"), 0u);
}

TEST(Outline, WhiteCoreDarkRimTransparentBeyond) {
  // A solid 3x3 block at columns and rows 6..8, with a half-covered column 9.
  Coverage fill(15, 15);
  for (int y = 6; y <= 8; ++y) {
    for (int x = 6; x <= 8; ++x) fill.at(x, y) = 255;
    fill.at(9, y) = 128;
  }
  const BgraImage out = composite_outlined(fill, 2, Rgb{255, 255, 255}, Rgb{16, 16, 16});

  const uint8_t* core = out.pixel(7, 7);
  EXPECT_EQ(std::vector<uint8_t>(core, core + 4), (std::vector<uint8_t>{255, 255, 255, 255}));
  const uint8_t* half = out.pixel(9, 7);  // fully inside the rim, half filled
  // Alpha comes from the rim, which is solid here, and the colour from the half fill: 16 + (239 *
  // 128 + 127) / 255 = 136.
  EXPECT_EQ(std::vector<uint8_t>(half, half + 4), (std::vector<uint8_t>{136, 136, 136, 255}));
  const uint8_t* rim = out.pixel(5, 7);
  EXPECT_EQ(std::vector<uint8_t>(rim, rim + 4), (std::vector<uint8_t>{16, 16, 16, 255}));
  const uint8_t* edge = out.pixel(4, 7);  // two pixels out: still the rim
  EXPECT_EQ(std::vector<uint8_t>(edge, edge + 4), (std::vector<uint8_t>{16, 16, 16, 255}));
  // The nearest ink, at (6, 6), is two columns and one row away. Its weight of 196 gives alpha
  // (255 * 196 + 128) >> 8 = 195, within the limits below.
  const uint8_t* soft = out.pixel(4, 5);  // about 2.24 pixels from the block
  EXPECT_EQ(soft[0], 16);
  EXPECT_GT(soft[3], 150);
  EXPECT_LT(soft[3], 230);
  // Three columns from the block the weight has reached 0, so the pixel keeps the zeros that the
  // image was made with.
  const uint8_t* beyond = out.pixel(3, 7);
  EXPECT_EQ(std::vector<uint8_t>(beyond, beyond + 4), (std::vector<uint8_t>{0, 0, 0, 0}));

  // Adding the rim must not make any pixel more transparent than the character alone.
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 15; ++x) EXPECT_GE(out.pixel(x, y)[3], fill.at(x, y)) << x << "," << y;
}

TEST(Geometry, CellHeightIsEvenAndSuitsTheFrame) {
  EXPECT_EQ(cell_height_for(720), 32);
  EXPECT_EQ(cell_height_for(1080), 48);
  for (int frame : {kMinFrameHeight, 480, 576, 720, 1080, 1440, 2160, kMaxFrameHeight}) {
    const int cell = cell_height_for(frame);
    EXPECT_EQ(cell % 2, 0) << frame;
    // Together with the next line this holds the cell between a thirtieth of the frame height and
    // a twenty-second of it plus two rows. For 720 lines the cell of 32 gives 960 against 720, and
    // 704 against 764.
    EXPECT_GE(cell * 30, frame) << frame;
    EXPECT_LE(cell * 22, frame + 44) << frame;
    EXPECT_GE(outline_radius_for(cell), 1) << frame;
    // The rims above and below a character together take at most a quarter of the cell.
    EXPECT_LE(outline_radius_for(cell) * 8, cell) << frame;
  }
}

// Has the ASCII characters of the set but not the province characters, which the failure tests
// rely on.
constexpr const char* kLatinFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

TEST(Font, FailuresCarryFreeTypesReasonAndTheCharacter) {
  std::string error;
  EXPECT_EQ(Font::open("/nonexistent/font.ttf", 0, &error), nullptr);
  // The whole message is compared, FreeType's wording included, so a FreeType that words its
  // errors differently would fail here.
  EXPECT_EQ(error, "cannot open face 0 of font /nonexistent/font.ttf: cannot open resource");
  // The installed collection has faces 0 to 2, so 3 is the first index past the end.
  EXPECT_EQ(Font::open(kDefaultFontPath, 3, &error), nullptr);
  EXPECT_EQ(error, std::string("cannot open face 3 of font ") + kDefaultFontPath +
                       ": invalid argument (the file has 3 face(s), numbered from 0)");
  // A font without the province characters: no face covers the set, and
  // rendering names the picture and the character.
  EXPECT_EQ(Font::open_covering(kLatinFont, glyph_set_code_points(), &error), nullptr);
  EXPECT_EQ(error, std::string("no face of ") + kLatinFont + " has every character: face 0 lacks U+4EAC");
  auto latin = Font::open(kLatinFont, 0, &error);
  ASSERT_NE(latin, nullptr) << error;
  GlyphSet set;
  EXPECT_FALSE(render_glyph_set(*latin, 720, &set, &error));
  EXPECT_EQ(error, "picture 49, \xE4\xBA\xAC: the face has no glyph for U+4EAC");

  // This font would also fail at picture 49, so a message about the range shows that the height is
  // checked before the characters are drawn.
  EXPECT_FALSE(render_glyph_set(*latin, kMinFrameHeight - 1, &set, &error));
  EXPECT_NE(error.find("outside"), std::string::npos) << error;
}

TEST(Font, DefaultFaceIsTheFirstWithMonospacedAsciiThatCoversTheSet) {
  std::string error;
  auto font = Font::open_covering(kDefaultFontPath, glyph_set_code_points(), &error);
  ASSERT_NE(font, nullptr) << error;
  // The index depends on the order of the faces in the installed collection; the name check after
  // it ties the choice to the monospaced face.
  EXPECT_EQ(font->face_index(), 1);
  EXPECT_NE(font->face_name().find("Mono"), std::string::npos) << font->face_name();
  // A single-face font is face 0.
  auto latin = Font::open_covering(kLatinFont, U"0123456789", &error);
  ASSERT_NE(latin, nullptr) << error;
  EXPECT_EQ(latin->face_index(), 0);
}

TEST(Style, TextSizeAndOutlineChangeTheLookWithinTheCell) {
  std::string error;
  auto font = Font::open_covering(kDefaultFontPath, glyph_set_code_points(), &error);
  ASSERT_NE(font, nullptr) << error;
  GlyphSet auto_set, small, thick;
  ASSERT_TRUE(render_glyph_set(*font, 720, &auto_set, &error)) << error;
  // The automatic result is the base for the other styles, so the test holds whatever size the
  // installed font yields.
  const GlyphSetGeometry& g = auto_set.geometry;
  EXPECT_EQ(g.outline_radius, outline_radius_for(32));

  // The automatic size is the largest that fits, so six pixels less must fit too. The cell height
  // depends on the frame alone and stays, while the wide pictures shrink with the text.
  ASSERT_TRUE(render_glyph_set(*font, 720, GlyphStyle{g.pixel_size - 6, -1}, &small, &error)) << error;
  EXPECT_EQ(small.geometry.pixel_size, g.pixel_size - 6);
  EXPECT_EQ(small.geometry.cell_height, g.cell_height);
  EXPECT_LT(small.geometry.wide_width, g.wide_width);

  // Size 0 keeps the automatic choice. A rim two pixels thicker takes four more of the 32 rows, so
  // the chosen size has to drop while the picture height stays.
  ASSERT_TRUE(render_glyph_set(*font, 720, GlyphStyle{0, g.outline_radius + 2}, &thick, &error)) << error;
  EXPECT_EQ(thick.geometry.outline_radius, g.outline_radius + 2);
  EXPECT_LT(thick.geometry.pixel_size, g.pixel_size);
  EXPECT_EQ(thick.pictures[8].height, 32);

  // The first case asks for one pixel more than the largest size that fits, the second for a rim
  // that takes 28 of the 32 rows.
  const struct {
    GlyphStyle style;
    std::string says;
  } refused[] = {
      {{g.pixel_size + 1, -1},
       "text size " + std::to_string(g.pixel_size + 1) + " does not fit the 32-row cell with a " +
           std::to_string(g.outline_radius) + "-pixel outline; at most " + std::to_string(g.pixel_size)},
      {{0, 14}, "an outline of 14 pixels leaves 2 rows for the characters in a 32-row cell"},
  };
  for (const auto& c : refused) {
    GlyphSet set;
    EXPECT_FALSE(render_glyph_set(*font, 720, c.style, &set, &error));
    EXPECT_EQ(error, c.says);
  }
}

// Holds what the whole suite shares: sets_[0] for 720 lines, sets_[1] for 1080, and a folder into
// which the 720 set was written. Tests must not change them, since the order in which tests run
// would then matter. A test that needs output of its own makes a TempDir.
class DefaultFontSet : public ::testing::Test {
 protected:
  // A failed ASSERT only returns from this function and can leave the pointers null, which is why
  // each test of the suite begins by checking sets_.
  static void SetUpTestSuite() {
    std::string error;
    auto font = Font::open_covering(kDefaultFontPath, glyph_set_code_points(), &error);
    ASSERT_NE(font, nullptr) << error;
    sets_ = new GlyphSet[2];
    ASSERT_TRUE(render_glyph_set(*font, 720, &sets_[0], &error)) << error;
    ASSERT_TRUE(render_glyph_set(*font, 1080, &sets_[1], &error)) << error;
    // The process id keeps test runs that go on at the same time out of each other's folder.
    folder_ = new fs::path(fs::temp_directory_path() / ("wm_glyphgen_test_" + std::to_string(getpid())));
    fs::create_directories(*folder_);
    ASSERT_TRUE(write_glyph_set(sets_[0], 720, folder_->string(), &error)) << error;
  }
  // Also works after a set-up that stopped early: the folder is removed only if its path was made,
  // and delete accepts null.
  static void TearDownTestSuite() {
    if (folder_) fs::remove_all(*folder_);
    delete folder_;
    delete[] sets_;
    // Cleared so that a repeated run of the suite in the same process does not take freed memory
    // for a finished set-up.
    folder_ = nullptr;
    sets_ = nullptr;
  }
  static GlyphSet* sets_;
  static fs::path* folder_;
};
GlyphSet* DefaultFontSet::sets_ = nullptr;
fs::path* DefaultFontSet::folder_ = nullptr;

TEST_F(DefaultFontSet, WritesEveryPictureAsTheLibraryReadsIt) {
  ASSERT_NE(sets_, nullptr);
  for (int n = 0; n < kPictureCount; ++n) {
    const fs::path path = *folder_ / ("wm_720p_" + std::to_string(n) + ".bmp");
    const std::vector<uint8_t> bytes = read_bytes(path.string());
    // Must stop the test on failure, as the header reads below go up to byte 25.
    ASSERT_GE(bytes.size(), 54u) << path;
    const BgraImage& picture = sets_[0].pictures[n];
    // Offsets 18, 22 and 10 hold the width, the height and the start of the pixel data in a BMP
    // header.
    EXPECT_EQ(le32(bytes, 18), picture.width) << path;
    EXPECT_EQ(le32(bytes, 22), -32) << path;
    EXPECT_EQ(le32(bytes, 10), 54) << path;
    // Rows of 32-bit pixels are already a multiple of four bytes long, so BMP adds no padding and
    // the size follows from the width alone.
    ASSERT_EQ(bytes.size(), 54u + static_cast<size_t>(picture.width) * 32 * 4) << path;
    EXPECT_TRUE(std::equal(picture.bgra.begin(), picture.bgra.end(), bytes.begin() + 54)) << path;
  }
  EXPECT_FALSE(fs::exists(*folder_ / "wm_720p_83.bmp"));
  size_t files = 0;
  // Adds 0 or 1 per entry. The exact total shows that no other regular file lies beside the
  // pictures.
  for (const auto& entry : fs::directory_iterator(*folder_)) files += entry.is_regular_file();
  EXPECT_EQ(files, 83u);
}

TEST_F(DefaultFontSet, SizesSuitTheFrameHeight) {
  ASSERT_NE(sets_, nullptr);
  const struct {
    int frame;
    const GlyphSet& set;
  } cases[] = {{720, sets_[0]}, {1080, sets_[1]}};
  for (const auto& c : cases) {
    const GlyphSetGeometry& g = c.set.geometry;
    EXPECT_EQ(g.cell_height, cell_height_for(c.frame));
    EXPECT_EQ(g.narrow_width % 2, 0) << c.frame;
    EXPECT_EQ(g.wide_width % 2, 0) << c.frame;
    // A narrow picture is at least a third of the cell height and a wide one at most five quarters
    // of it. In a 32-row cell that means an even width of 12 or more, and 40 or less.
    EXPECT_GE(g.narrow_width * 3, g.cell_height) << c.frame;
    EXPECT_LT(g.narrow_width, g.wide_width) << c.frame;
    EXPECT_LE(g.wide_width * 4, g.cell_height * 5) << c.frame;
    ASSERT_EQ(c.set.pictures.size(), 83u);
    for (int n = 0; n < kPictureCount; ++n) {
      EXPECT_EQ(c.set.pictures[n].height, g.cell_height) << c.frame << " picture " << n;
      EXPECT_EQ(c.set.pictures[n].width, is_wide_picture(n) ? g.wide_width : g.narrow_width)
          << c.frame << " picture " << n;
    }
  }
  // A 23-glyph run of wide characters still fits a 720-line frame's width.
  EXPECT_LE(23 * sets_[0].geometry.wide_width, 1280);
}

TEST_F(DefaultFontSet, BlanksAreFullyTransparent) {
  ASSERT_NE(sets_, nullptr);
  for (const GlyphSet* set : {&sets_[0], &sets_[1]}) {
    for (int n = 10; n <= 19; ++n) {
      const BgraImage& p = set->pictures[n];
      // Visits only the alpha bytes, every fourth from index 3. ASSERT stops at the first visible
      // pixel, where EXPECT would report each one.
      for (size_t i = 3; i < p.bgra.size(); i += 4) ASSERT_EQ(p.bgra[i], 0) << "picture " << n;
    }
  }
}

TEST_F(DefaultFontSet, EveryCharacterIsLightInsideADarkRimAndUnclipped) {
  ASSERT_NE(sets_, nullptr);
  for (const GlyphSet* set : {&sets_[0], &sets_[1]}) {
    for (int n = 0; n < kPictureCount; ++n) {
      // Blank pictures have neither core nor rim and would fail the counts below.
      if (picture_text(n).empty()) continue;
      const BgraImage& p = set->pictures[n];
      int light = 0, dark = 0;
      for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
          const uint8_t* px = p.pixel(x, y);
          // A comparison adds 0 or 1. Only opaque, nearly white pixels count, so blended edge
          // pixels do not pass for a core.
          light += px[3] == 255 && px[0] >= 200 && px[1] >= 200 && px[2] >= 200;
          dark += is_dark_opaque(px);
          if (!is_fill(px)) continue;
          // Light ink never touches the picture's edge nor a transparent pixel.
          ASSERT_TRUE(x > 0 && y > 0 && x + 1 < p.width && y + 1 < p.height)
              << "picture " << n << " clipped at " << x << "," << y;
          // These reads stay inside the picture only because the assertion above stops the test
          // for a pixel on the edge.
          EXPECT_GT(p.pixel(x - 1, y)[3], 0);
          EXPECT_GT(p.pixel(x + 1, y)[3], 0);
          EXPECT_GT(p.pixel(x, y - 1)[3], 0);
          EXPECT_GT(p.pixel(x, y + 1)[3], 0);
        }
      }
      // The bar is low enough for thin marks such as the dash and the colon, which have to pass as
      // well.
      EXPECT_GE(light, 4) << "picture " << n << " (" << picture_text(n) << ") has no light core";
      EXPECT_GE(dark, 4) << "picture " << n << " has no dark rim";
    }
  }
}

TEST_F(DefaultFontSet, ProvinceCharactersAreDistinctShapes) {
  ASSERT_NE(sets_, nullptr);
  const auto& pictures = sets_[0].pictures;
  // Compares all 34 * 33 / 2 = 561 pairs. A face that drew one and the same box for several
  // missing characters would give equal pictures and fail here.
  for (int a = kFirstWidePicture; a < kPictureCount; ++a)
    for (int b = a + 1; b < kPictureCount; ++b)
      EXPECT_NE(pictures[a].bgra, pictures[b].bgra) << "pictures " << a << " and " << b;
  EXPECT_NE(pictures[0].bgra, pictures[8].bgra);
}

TEST_F(DefaultFontSet, ToolExplainsItselfAndLeavesNoPartialSet) {
  ASSERT_NE(sets_, nullptr);
  const ToolRun help = run_tool(WM_GLYPHGEN, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: wm_glyphgen --height N --out FOLDER"), std::string::npos) << help.out;
  EXPECT_EQ(help.err, "");

  TempDir dir;
  const ToolRun made = run_tool(WM_GLYPHGEN, {"--height", "720", "--out", dir.file("set")});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_NE(made.out.find("face 1"), std::string::npos) << made.out;
  EXPECT_EQ(list_folder(dir.file("set")).size(), 83u);
  // The program has to produce the very bytes that the functions give in this process, for a wide
  // picture too.
  EXPECT_EQ(read_bytes(dir.file("set/wm_720p_49.bmp")), encode_bmp32(sets_[0].pictures[49]));

  // Narrow pictures fit under a file size limit that a wide one exceeds, so
  // the write fails halfway through the set; the folder keeps what it had.
  const GlyphSetGeometry& g = sets_[0].geometry;
  const size_t narrow = 54 + static_cast<size_t>(g.narrow_width) * g.cell_height * 4;
  const size_t wide = 54 + static_cast<size_t>(g.wide_width) * g.cell_height * 4;
  // The shell counts ulimit -f in blocks of 512 bytes, so the size is rounded up. A narrow picture
  // 16 pixels wide and 32 rows high would have 2102 bytes and need 5 blocks.
  const size_t blocks = (narrow + 511) / 512;
  // Rounding up must not raise the limit so far that a wide picture passes, or the first case
  // would not fail at all.
  ASSERT_LT(blocks * 512, wide);
  fs::create_directories(dir.file("old"));
  // Three bytes that are no BMP, so any overwriting of the old picture shows in the comparison
  // after each case.
  write_bytes(dir.file("old/wm_720p_0.bmp"), {1, 2, 3});
  // Exceeding the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
  // write fail with an error that the tool can report, and an ignored signal stays ignored across
  // exec. The program's path arrives as $0 and its options as $@.
  const std::string limited = "trap '' XFSZ; ulimit -f " + std::to_string(blocks) + "; exec \"$0\" \"$@\"";

  const struct {
    std::string program;
    std::vector<std::string> args;
    int status;
    std::string says;
  } cases[] = {
      {"/bin/sh",
       {"-c", limited, WM_GLYPHGEN, "--height", "720", "--out", dir.file("old")},
       1,
       "wm_720p_49.bmp: File too large"},
      {WM_GLYPHGEN,
       {"--height", "720", "--out", dir.file("old"), "--font", kLatinFont},
       1,
       "no face of " + std::string(kLatinFont) + " has every character: face 0 lacks U+4EAC"},
      {WM_GLYPHGEN,
       {"--height", "720", "--out", dir.file("old"), "--font", kLatinFont, "--face", "0"},
       1,
       "picture 49, \xE4\xBA\xAC: the face has no glyph for U+4EAC"},
      {WM_GLYPHGEN,
       {"--height", "720", "--out", dir.file("old"), "--face", "7"},
       1,
       "invalid argument (the file has 3"},
      {WM_GLYPHGEN, {"--height", "720", "--out", dir.file("old"), "--text-size", "40"}, 1, "at most"},
      {WM_GLYPHGEN, {"--height", "720", "--out", dir.file("old/wm_720p_0.bmp")}, 1, "cannot create"},
      {WM_GLYPHGEN, {"--out", dir.file("old")}, 2, "--height is required (wm_glyphgen --help lists the options)"},
      {WM_GLYPHGEN, {"--height", "100", "--out", dir.file("old")}, 2, "--height takes a whole number from 240 to 4320"},
      {WM_GLYPHGEN, {"--height"}, 2, "--height needs a value"},
  };
  // All cases run against the same folder, and each must leave it with the old picture alone,
  // whether it fails on options, on the font, while rendering or in the middle of writing.
  for (const auto& c : cases) {
    const ToolRun run = run_tool(c.program, c.args);
    EXPECT_EQ(run.status, c.status) << c.says;
    const std::vector<std::string> lines = tool_lines(run.err, "wm_glyphgen");
    // A failure is told in exactly one line; the assertion also guards the access to lines[0].
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_NE(lines[0].find(c.says), std::string::npos) << "wanted \"" << c.says << "\" in " << run.err;
    EXPECT_EQ(list_folder(dir.file("old")), std::vector<std::string>{"wm_720p_0.bmp"}) << c.says;
    EXPECT_EQ(read_bytes(dir.file("old/wm_720p_0.bmp")), (std::vector<uint8_t>{1, 2, 3}));
  }
}
