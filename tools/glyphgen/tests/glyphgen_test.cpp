#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bmp.h"
#include "glyph_set.h"
#include "glyph_table.h"
#include "outline.h"

namespace fs = std::filesystem;
using namespace glyphgen;

namespace {

int32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return static_cast<int32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
                              (static_cast<uint32_t>(b[at + 3]) << 24));
}

std::vector<uint8_t> read_all(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

bool is_fill(const uint8_t* p) { return p[3] > 0 && p[2] > 128; }
bool is_dark_opaque(const uint8_t* p) { return p[3] == 255 && p[0] <= 40 && p[1] <= 40 && p[2] <= 40; }

}  // namespace

TEST(Bmp, HeaderBytesAreExactAndRowsRunTopFirst) {
  BgraImage image(3, 2);
  for (size_t i = 0; i < image.bgra.size(); ++i) image.bgra[i] = static_cast<uint8_t>(i + 1);
  const std::vector<uint8_t> bytes = encode_bmp32(image);
  const std::vector<uint8_t> header = {
      'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,         // file header
      40, 0, 0, 0, 3, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF,         // size, width, height -2
      1, 0, 32, 0, 0, 0, 0, 0, 24, 0, 0, 0,                    // planes, 32 bpp, BI_RGB, image size
      0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(bytes.size(), 54u + 24u);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 54), header);
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 54, bytes.end()), image.bgra);
}

TEST(PictureTable, NumbersGiveTheirCharacters) {
  const struct {
    int n;
    const char* text;
  } cases[] = {
      {0, "0"}, {5, "5"}, {9, "9"}, {10, ""}, {18, ""}, {19, ""}, {20, "-"}, {21, ":"},
      {22, "A"}, {34, "M"}, {47, "Z"}, {48, "/"},
      {49, "\xE4\xBA\xAC"}, {62, "\xE4\xBA\x91"}, {70, "\xE5\x8F\xB0"}, {82, "\xE6\xBE\xB3"},
      {-1, ""}, {83, ""}};
  for (const auto& c : cases) EXPECT_EQ(picture_text(c.n), c.text) << "picture " << c.n;

  std::vector<std::string> wide;
  for (int n = kFirstWidePicture; n < kPictureCount; ++n) {
    const std::string t = picture_text(n);
    EXPECT_EQ(t.size(), 3u) << "picture " << n;
    EXPECT_GE(first_code_point(t), 0x4E00u) << "picture " << n;
    for (const std::string& seen : wide) EXPECT_NE(t, seen) << "picture " << n;
    wide.push_back(t);
  }
  EXPECT_EQ(first_code_point("\xE4\xBA\xAC"), 0x4EACu);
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
  EXPECT_EQ(std::vector<uint8_t>(half, half + 4), (std::vector<uint8_t>{136, 136, 136, 255}));
  const uint8_t* rim = out.pixel(5, 7);
  EXPECT_EQ(std::vector<uint8_t>(rim, rim + 4), (std::vector<uint8_t>{16, 16, 16, 255}));
  const uint8_t* edge = out.pixel(4, 7);  // two pixels out: still the rim
  EXPECT_EQ(std::vector<uint8_t>(edge, edge + 4), (std::vector<uint8_t>{16, 16, 16, 255}));
  const uint8_t* soft = out.pixel(4, 5);  // about 2.24 pixels from the block
  EXPECT_EQ(soft[0], 16);
  EXPECT_GT(soft[3], 150);
  EXPECT_LT(soft[3], 230);
  const uint8_t* beyond = out.pixel(3, 7);
  EXPECT_EQ(std::vector<uint8_t>(beyond, beyond + 4), (std::vector<uint8_t>{0, 0, 0, 0}));

  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 15; ++x) EXPECT_GE(out.pixel(x, y)[3], fill.at(x, y)) << x << "," << y;
}

TEST(Geometry, CellHeightIsEvenAndSuitsTheFrame) {
  EXPECT_EQ(cell_height_for(720), 32);
  EXPECT_EQ(cell_height_for(1080), 48);
  for (int frame : {kMinFrameHeight, 480, 576, 720, 1080, 1440, 2160, kMaxFrameHeight}) {
    const int cell = cell_height_for(frame);
    EXPECT_EQ(cell % 2, 0) << frame;
    EXPECT_GE(cell * 30, frame) << frame;
    EXPECT_LE(cell * 22, frame + 44) << frame;
    EXPECT_GE(outline_radius_for(cell), 1) << frame;
    EXPECT_LE(outline_radius_for(cell) * 8, cell) << frame;
  }
}

TEST(Font, MissingFileAndMissingCharacterAreReported) {
  std::string error;
  EXPECT_EQ(Font::open("/nonexistent/font.ttf", 0, &error), nullptr);
  EXPECT_NE(error.find("/nonexistent/font.ttf"), std::string::npos);

  auto font = Font::open(kDefaultFontPath, kDefaultFontFace, &error);
  ASSERT_NE(font, nullptr) << error;
  ASSERT_TRUE(font->set_pixel_size(28, &error));
  RenderedGlyph glyph;
  EXPECT_FALSE(font->render(0x10FFFD, &glyph, &error));
  EXPECT_NE(error.find("U+10FFFD"), std::string::npos) << error;

  GlyphSet set;
  EXPECT_FALSE(render_glyph_set(*font, kMinFrameHeight - 1, &set, &error));
}

class DefaultFontSet : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string error;
    auto font = Font::open(kDefaultFontPath, kDefaultFontFace, &error);
    ASSERT_NE(font, nullptr) << error;
    sets_ = new GlyphSet[2];
    ASSERT_TRUE(render_glyph_set(*font, 720, &sets_[0], &error)) << error;
    ASSERT_TRUE(render_glyph_set(*font, 1080, &sets_[1], &error)) << error;
    folder_ = new fs::path(fs::temp_directory_path() / ("wm_glyphgen_test_" + std::to_string(getpid())));
    fs::create_directories(*folder_);
    ASSERT_TRUE(write_glyph_set(sets_[0], 720, folder_->string(), &error)) << error;
  }
  static void TearDownTestSuite() {
    if (folder_) fs::remove_all(*folder_);
    delete folder_;
    delete[] sets_;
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
    const std::vector<uint8_t> bytes = read_all(path);
    ASSERT_GE(bytes.size(), 54u) << path;
    const BgraImage& picture = sets_[0].pictures[n];
    EXPECT_EQ(le32(bytes, 18), picture.width) << path;
    EXPECT_EQ(le32(bytes, 22), -32) << path;
    EXPECT_EQ(le32(bytes, 10), 54) << path;
    ASSERT_EQ(bytes.size(), 54u + static_cast<size_t>(picture.width) * 32 * 4) << path;
    EXPECT_TRUE(std::equal(picture.bgra.begin(), picture.bgra.end(), bytes.begin() + 54)) << path;
  }
  EXPECT_FALSE(fs::exists(*folder_ / "wm_720p_83.bmp"));
  size_t files = 0;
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
      for (size_t i = 3; i < p.bgra.size(); i += 4) ASSERT_EQ(p.bgra[i], 0) << "picture " << n;
    }
  }
}

TEST_F(DefaultFontSet, EveryCharacterIsLightInsideADarkRimAndUnclipped) {
  ASSERT_NE(sets_, nullptr);
  for (const GlyphSet* set : {&sets_[0], &sets_[1]}) {
    for (int n = 0; n < kPictureCount; ++n) {
      if (picture_text(n).empty()) continue;
      const BgraImage& p = set->pictures[n];
      int light = 0, dark = 0;
      for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) {
          const uint8_t* px = p.pixel(x, y);
          light += px[3] == 255 && px[0] >= 200 && px[1] >= 200 && px[2] >= 200;
          dark += is_dark_opaque(px);
          if (!is_fill(px)) continue;
          // Light ink never touches the picture's edge nor a transparent pixel.
          ASSERT_TRUE(x > 0 && y > 0 && x + 1 < p.width && y + 1 < p.height)
              << "picture " << n << " clipped at " << x << "," << y;
          EXPECT_GT(p.pixel(x - 1, y)[3], 0);
          EXPECT_GT(p.pixel(x + 1, y)[3], 0);
          EXPECT_GT(p.pixel(x, y - 1)[3], 0);
          EXPECT_GT(p.pixel(x, y + 1)[3], 0);
        }
      }
      EXPECT_GE(light, 4) << "picture " << n << " (" << picture_text(n) << ") has no light core";
      EXPECT_GE(dark, 4) << "picture " << n << " has no dark rim";
    }
  }
}

TEST_F(DefaultFontSet, ProvinceCharactersAreDistinctShapes) {
  ASSERT_NE(sets_, nullptr);
  const auto& pictures = sets_[0].pictures;
  for (int a = kFirstWidePicture; a < kPictureCount; ++a)
    for (int b = a + 1; b < kPictureCount; ++b)
      EXPECT_NE(pictures[a].bgra, pictures[b].bgra) << "pictures " << a << " and " << b;
  EXPECT_NE(pictures[0].bgra, pictures[8].bgra);
}
