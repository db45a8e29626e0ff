// Creation with glyph loading and conversion, configuration, release.

#include <android/log.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "wm_internal.h"
#include "wm_test_support.h"

using namespace wmtest;
using ::testing::MatchesRegex;

namespace {

// Heights 1000 to 1099 belong to this program's fixtures.
constexpr int32_t kHeightBase = 1000;

// Builds the full text the loader is expected to log. The reason is either the strerror text for a
// missing file or one of the loader's own phrases, so a change of wording there fails these tests.
std::string open_warning(int32_t height, int32_t n, const std::string& reason) {
  return "<initialwaterMark>Fail to open file " + fixture_path(height, n) + "(" + reason + ")!";
}

// With no picture 0 there is nothing to draw with, so creation returns null instead of an empty
// record. The capture starts after the fixtures are written, which lets the test check the
// position and count of the loader's own reports.
TEST(InitialWaterMark, MissingPictureZeroGivesNullAfterOneWarning) {
  const int32_t height = kHeightBase + 1;
  write_glyph_set(height, 0);
  LogCapture log;
  EXPECT_EQ(initial_fixture(height), nullptr);

  // A fatal check, because the indexing below would run past the end of a shorter list.
  ASSERT_EQ(log.reports().size(), 2u);
  EXPECT_EQ(log.reports()[0].prio, ANDROID_LOG_DEBUG);
  EXPECT_EQ(log.reports()[0].tag, "Water_mark_interface");
  EXPECT_EQ(log.reports()[0].message, "<initialwaterMark>water mark initialize, height=" + std::to_string(height));
  EXPECT_EQ(log.reports()[1].prio, ANDROID_LOG_WARN);
  EXPECT_EQ(log.reports()[1].tag, "Water_mark_interface");
  EXPECT_EQ(log.reports()[1].message, open_warning(height, 0, std::strerror(ENOENT)));
}

// The exported creation reads the recorder's folder, whatever the working
// folder; no set for this height is there.
TEST(InitialWaterMark, ReadsTheRecordersFolder) {
  const int32_t height = kHeightBase + 50;
  LogCapture log;
  EXPECT_EQ(initialwaterMark(height), nullptr);
  const std::vector<Report> warnings = log.at_least(ANDROID_LOG_WARN);
  ASSERT_EQ(warnings.size(), 1u);
  // The path is spelled out instead of taken from fixture_path, since the exported call must
  // ignore the fixture folder. For this height the file name is wm_1050p_0.bmp.
  EXPECT_EQ(warnings[0].message, "<initialwaterMark>Fail to open file /system/watermark/wm_" + std::to_string(height) +
                                     "p_0.bmp(" + std::strerror(ENOENT) + ")!");
}

// The internal loading takes a folder with or without its closing "/"; a
// folder too long for the path is a picture that cannot be opened.
TEST(InitialWaterMark, LoadsFromAFolderGiven) {
  const int32_t height = kHeightBase + 51;
  write_glyph_set(height, 5);
  const std::string folder = WM_FIXTURE_DIR;
  // The second pass removes the closing "/" by dropping the last character, so WM_FIXTURE_DIR has
  // to end in one. Both spellings must find the same five pictures.
  for (const std::string& given : {folder, folder.substr(0, folder.size() - 1)}) {
    SCOPED_TRACE(given);
    CtrlPtr ctrl(wm_initial_from(given.c_str(), height));
    ASSERT_NE(ctrl, nullptr);
    EXPECT_EQ(ctrl->pictures.picture_number, 5);
  }
  const std::string too_long = folder + std::string(300, 'x') + "/";
  LogCapture log;
  EXPECT_EQ(wm_initial_from(too_long.c_str(), height), nullptr);
  const std::vector<Report> warnings = log.at_least(ANDROID_LOG_WARN);
  ASSERT_EQ(warnings.size(), 1u);
  // The reason is a fixed phrase, not an errno text. The pattern leaves the logged path open and
  // asks only that it starts with "/".
  EXPECT_THAT(warnings[0].message, MatchesRegex("<initialwaterMark>Fail to open file /.*\\(path too long\\)!"));
}

// A gap after picture 0 is no failure: pictures 0 to 48 are kept, one warning names picture 49,
// and the closing debug report gives the count.
TEST(InitialWaterMark, StopsAtFirstMissingPicture) {
  const int32_t height = kHeightBase + 2;
  write_glyph_set(height, 49);
  LogCapture log;
  CtrlPtr ctrl(initial_fixture(height));
  ASSERT_NE(ctrl, nullptr);
  EXPECT_EQ(ctrl->pictures.picture_number, 49);

  std::vector<Report> warnings = log.at_least(ANDROID_LOG_WARN);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].prio, ANDROID_LOG_WARN);
  EXPECT_EQ(warnings[0].message, open_warning(height, 49, std::strerror(ENOENT)));
  EXPECT_EQ(log.reports().back().prio, ANDROID_LOG_DEBUG);
  EXPECT_EQ(log.reports().back().message, "<initialwaterMark>picture_number=49");

  for (int32_t n = 0; n < 49; n++) {
    const wm_picture& p = ctrl->pictures.picture[n];
    Bgra g = generated_glyph(n);
    EXPECT_EQ(p.index, n);
    EXPECT_EQ(p.width, g.width);
    EXPECT_EQ(p.height, g.height);
    EXPECT_NE(p.luma, nullptr);
  }
  // Slots from the first missing picture onward must still be all zero, with null plane pointers,
  // so a stale or half-filled entry would show here.
  for (int32_t n = 49; n < WM_PICTURE_COUNT; n++) {
    const wm_picture& p = ctrl->pictures.picture[n];
    EXPECT_TRUE(p.index == 0 && p.width == 0 && p.height == 0 && !p.luma && !p.chroma && !p.alpha) << "slot " << n;
  }
}

// A full set is pictures 0 to 82. Loading has to end on the count alone, not on a failed attempt
// to open the next file.
TEST(InitialWaterMark, FullSetLoadsWithoutWarningAndNeverLooksForPicture83) {
  const int32_t height = kHeightBase + 3;
  write_glyph_set(height, WM_PICTURE_COUNT);
  // An unreadable picture 83 would be reported if it were looked for.
  write_file(fixture_path(height, 83), {1, 2, 3});
  LogCapture log;
  CtrlPtr ctrl(initial_fixture(height));
  ASSERT_NE(ctrl, nullptr);
  EXPECT_EQ(ctrl->pictures.picture_number, 83);
  EXPECT_TRUE(log.at_least(ANDROID_LOG_WARN).empty());
  EXPECT_EQ(ctrl->pictures.picture[82].index, 82);
  remove_file(fixture_path(height, 83));
}

TEST(InitialWaterMark, NewRecordHoldsTheDefaults) {
  const int32_t height = kHeightBase + 4;
  write_glyph_set(height, 1);
  CtrlPtr ctrl(initial_fixture(height));
  ASSERT_NE(ctrl, nullptr);

  wm_brightness expected_brightness;
  // Cleared with memset because the later memcmp covers the whole struct, and any padding bytes
  // must match too.
  std::memset(&expected_brightness, 0, sizeof expected_brightness);
  expected_brightness.period = 30;
  EXPECT_EQ(std::memcmp(&ctrl->brightness, &expected_brightness, sizeof expected_brightness), 0);

  EXPECT_EQ(ctrl->region_count, 1);
  wm_region expected_regions[WM_REGION_COUNT];
  std::memset(expected_regions, 0, sizeof expected_regions);
  // Region 0 starts at 32,32 with empty text and is already counted, while the regions after it
  // are all zero.
  expected_regions[0].x = 32;
  expected_regions[0].y = 32;
  EXPECT_EQ(std::memcmp(ctrl->regions, expected_regions, sizeof expected_regions), 0);
  EXPECT_EQ(ctrl->pictures.picture_number, 1);
}

// Four columns, three rows: the odd last row still gives a chroma row, and
// several products are negative, so truncation toward zero shows.
struct Px {
  // Members follow the byte order of the pixel data: blue first, alpha last.
  uint8_t b, g, r, a;
};
const Px kKnownPixels[3][4] = {
    {{0, 0, 255, 255}, {0, 255, 0, 128}, {255, 0, 0, 0}, {10, 20, 30, 7}},
    {{255, 255, 255, 1}, {0, 0, 0, 2}, {10, 20, 30, 3}, {0, 0, 255, 4}},
    {{0, 255, 0, 9}, {0, 0, 255, 10}, {255, 255, 255, 11}, {255, 0, 0, 12}},
};
// Luma is 0.299 R + 0.587 G + 0.114 B with the fraction dropped. Green gives 149.685 -> 149, and
// the pixel {10, 20, 30} gives 8.97 + 11.74 + 1.14 = 21.85 -> 21.
const uint8_t kKnownLuma[12] = {76, 149, 29, 21, 255, 0, 21, 76, 149, 76, 255, 29};
// Alpha is copied unchanged. The values are nearly all different, so a shifted or swapped row
// would be noticed.
const uint8_t kKnownAlpha[12] = {255, 128, 0, 7, 1, 2, 3, 4, 9, 10, 11, 12};
// Row 0: Cb(red) = -42.864 -> 86, Cr(green) = -106.237 -> 22, Cb(blue) 255, Cr 134.
// Row 2: Cb(green) = -84.036 -> 44, Cr(red) 255, Cb(white) 128, Cr(blue) = -20.677 -> 108.
const uint8_t kKnownChroma[8] = {86, 22, 255, 134, 44, 255, 128, 108};

// Flattens the table row by row into 48 bytes. No row padding is needed, since four bytes per
// pixel always end a row on a four-byte boundary.
std::vector<uint8_t> known_pixel_bytes() {
  std::vector<uint8_t> bytes;
  for (const auto& row : kKnownPixels) {
    for (const Px& p : row) bytes.insert(bytes.end(), {p.b, p.g, p.r, p.a});
  }
  return bytes;
}

// Both signs are checked against the same planes: rows stay in file order, and a negative height
// changes neither the order nor the stored height of 3.
TEST(InitialWaterMark, ConvertsKnownPixelsWithPositiveOrNegativeHeight) {
  for (int32_t height_field : {3, -3}) {
    SCOPED_TRACE(height_field);
    const int32_t height = kHeightBase + (height_field > 0 ? 5 : 6);
    write_glyph_set(height, 0);
    write_file(fixture_path(height, 0), bmp_bytes(4, height_field, known_pixel_bytes()));
    CtrlPtr ctrl(initial_fixture(height));
    ASSERT_NE(ctrl, nullptr);
    ASSERT_EQ(ctrl->pictures.picture_number, 1);
    const wm_picture& p = ctrl->pictures.picture[0];
    EXPECT_EQ(p.index, 0);
    ASSERT_EQ(p.width, 4);
    ASSERT_EQ(p.height, 3);
    // One allocation: luma, alpha, chroma.
    EXPECT_EQ(p.alpha, p.luma + 12);
    // The offsets come from 4 x 3 = 12 pixels: luma takes bytes 0-11, alpha 12-23, and chroma
    // starts at 24. Chroma holds (3 + 1) / 2 = 2 rows of 4 bytes, with Cb and Cr alternating, so
    // the block needs 32 bytes.
    EXPECT_EQ(p.chroma, p.luma + 24);
    EXPECT_EQ(std::vector<uint8_t>(p.luma, p.luma + 12), std::vector<uint8_t>(kKnownLuma, kKnownLuma + 12));
    EXPECT_EQ(std::vector<uint8_t>(p.alpha, p.alpha + 12), std::vector<uint8_t>(kKnownAlpha, kKnownAlpha + 12));
    EXPECT_EQ(std::vector<uint8_t>(p.chroma, p.chroma + 8), std::vector<uint8_t>(kKnownChroma, kKnownChroma + 8));
  }
}

// The width is stored as its absolute value. The data only has to be long enough, so the ten extra
// bytes are ignored and must not disturb the luma plane.
TEST(InitialWaterMark, NegativeWidthAndTrailingBytesAreAccepted) {
  const int32_t height = kHeightBase + 7;
  write_glyph_set(height, 0);
  std::vector<uint8_t> pixels = known_pixel_bytes();
  pixels.insert(pixels.end(), 10, 0xEE);
  write_file(fixture_path(height, 0), bmp_bytes(-4, 3, pixels));
  CtrlPtr ctrl(initial_fixture(height));
  ASSERT_NE(ctrl, nullptr);
  EXPECT_EQ(ctrl->pictures.picture[0].width, 4);
  EXPECT_EQ(std::memcmp(ctrl->pictures.picture[0].luma, kKnownLuma, 12), 0);
}

// Upper edge of the size check: a side of 4096 loads, while the table of malformed files has 4097
// refused.
TEST(InitialWaterMark, LargestAcceptedSide) {
  const int32_t height = kHeightBase + 8;
  write_glyph_set(height, 0);
  write_file(fixture_path(height, 0), bmp_bytes(4096, 1, std::vector<uint8_t>(4096 * 4, 200)));
  CtrlPtr ctrl(initial_fixture(height));
  ASSERT_NE(ctrl, nullptr);
  EXPECT_EQ(ctrl->pictures.picture[0].width, 4096);
}

// One broken file and the reason the loader must log for it. The same table serves picture 0 and a
// later picture, where the outcomes differ.
struct Malformed {
  const char* name;
  std::vector<uint8_t> bytes;
  const char* reason;
};

std::vector<Malformed> malformed_files() {
  // Exactly the 16 bytes a 2 x 2 picture needs, so that in the zero-side cases only the size is
  // wrong.
  std::vector<uint8_t> four = std::vector<uint8_t>(2 * 2 * 4, 9);
  std::vector<uint8_t> header_only = bmp_bytes(2, 2, {});
  std::vector<uint8_t> one_short = bmp_bytes(2, 2, std::vector<uint8_t>(15, 9));
  // The 4097 cases carry all their pixels, so only the limit can refuse them. INT_MIN has no
  // positive counterpart in 32 bits, so taking its absolute value there would overflow. 0x40000000
  // squared is 2^60, which wraps to 0 in 32 bits and would then seem to fit in 16 bytes. The
  // header is 54 bytes, making 53 the longest file that is too short for it.
  return {
      {"empty", {}, "file too short"},
      {"53 bytes", std::vector<uint8_t>(header_only.begin(), header_only.end() - 1), "file too short"},
      {"width 0", bmp_bytes(0, 2, four), "bad picture size"},
      {"height 0", bmp_bytes(2, 0, four), "bad picture size"},
      {"width 4097", bmp_bytes(4097, 1, std::vector<uint8_t>(4097 * 4, 1)), "bad picture size"},
      {"height -4097", bmp_bytes(1, -4097, std::vector<uint8_t>(4097 * 4, 1)), "bad picture size"},
      {"width INT_MIN", bmp_bytes(INT32_MIN, 2, four), "bad picture size"},
      {"height INT_MIN", bmp_bytes(2, INT32_MIN, four), "bad picture size"},
      {"overflowing product", bmp_bytes(0x40000000, 0x40000000, four), "bad picture size"},
      {"header only", header_only, "pixel data too short"},
      {"one pixel byte short", one_short, "pixel data too short"},
  };
}

TEST(InitialWaterMark, MalformedPictureZeroIsRefusedLikeAMissingFile) {
  int32_t height = kHeightBase + 20;
  for (const Malformed& m : malformed_files()) {
    SCOPED_TRACE(m.name);
    // Raised before use, so the eleven cases take heights 1021 to 1031 and none sees the file of
    // another.
    height++;
    write_glyph_set(height, 0);
    write_file(fixture_path(height, 0), m.bytes);
    LogCapture log;
    EXPECT_EQ(initial_fixture(height), nullptr);
    std::vector<Report> warnings = log.at_least(ANDROID_LOG_WARN);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].prio, ANDROID_LOG_WARN);
    EXPECT_EQ(warnings[0].tag, "Water_mark_interface");
    EXPECT_EQ(warnings[0].message, open_warning(height, 0, m.reason));
  }
}

TEST(InitialWaterMark, MalformedLaterPictureStopsLoading) {
  int32_t height = kHeightBase + 40;
  for (const Malformed& m : malformed_files()) {
    SCOPED_TRACE(m.name);
    height++;
    write_glyph_set(height, 5);
    write_file(fixture_path(height, 5), m.bytes);
    // A valid picture placed behind the broken one. It must stay unloaded, because loading ends at
    // the first bad picture and does not skip over it.
    write_file(fixture_path(height, 6), bmp_bytes(1, 1, {1, 2, 3, 4}));
    LogCapture log;
    CtrlPtr ctrl(initial_fixture(height));
    ASSERT_NE(ctrl, nullptr);
    EXPECT_EQ(ctrl->pictures.picture_number, 5);
    EXPECT_EQ(ctrl->pictures.picture[5].luma, nullptr);
    EXPECT_EQ(ctrl->pictures.picture[6].luma, nullptr);
    std::vector<Report> warnings = log.at_least(ANDROID_LOG_WARN);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].message, open_warning(height, 5, m.reason));
    // Picture 6 lies beyond the five glyphs written for this set, so the test removes it itself.
    remove_file(fixture_path(height, 6));
  }
}

TEST(InitialWaterMark, ConvertBgraMatchesTheFormulasForEveryByteValue) {
  // Every value of each channel, with the other two channels varied.
  const int32_t w = 256, h = 6;
  std::vector<uint8_t> bgra(static_cast<size_t>(w) * h * 4);
  for (int32_t r = 0; r < h; r++) {
    for (int32_t j = 0; j < w; j++) {
      uint8_t* p = &bgra[(static_cast<size_t>(r) * w + j) * 4];
      int v = j, u = (j * 37 + r * 101) & 255, t = (j * 113 + r * 59) & 255;
      // The row picks the channel that runs through 0 to 255. Chroma is checked on even rows only,
      // and rows 0, 2 and 4 sweep blue, red and green, so each channel's sweep reaches the chroma
      // check as well.
      int c = r % 3;
      p[0] = static_cast<uint8_t>(c == 0 ? v : u);
      p[1] = static_cast<uint8_t>(c == 1 ? v : t);
      p[2] = static_cast<uint8_t>(c == 2 ? v : (u ^ t));
      p[3] = static_cast<uint8_t>(255 - j);
    }
  }
  // Six rows need three chroma rows of 256 bytes. The height is even here; the odd case is covered
  // by the known pixels.
  std::vector<uint8_t> luma(w * h), alpha(w * h), chroma(w * (h / 2));
  wm_convert_bgra(bgra.data(), w, h, luma.data(), alpha.data(), chroma.data());
  for (int32_t r = 0; r < h; r++) {
    for (int32_t j = 0; j < w; j++) {
      const uint8_t* p = &bgra[(static_cast<size_t>(r) * w + j) * 4];
      double y = 0.299 * p[2] + 0.587 * p[1] + 0.114 * p[0];
      // Exact sums are multiples of 0.001, so adding 1e-9 cannot lift one to the next integer. It
      // only repairs sums such as 255 for white, which floating point may leave just below the
      // whole number.
      int yi = static_cast<int>(y + 1e-9);  // all terms positive: floor
      ASSERT_EQ(luma[r * w + j], yi) << r << "," << j;
      ASSERT_EQ(alpha[r * w + j], p[3]);
      if (r % 2) continue;
      // Even columns hold Cb from blue, odd columns Cr from red. Both subtract the already
      // truncated luma yi; using y would give different results.
      double d = (j % 2 == 0) ? (p[0] - yi) * 0.564 : (p[2] - yi) * 0.713;
      // The 128 is added after truncation. For -42.864 that gives -42 + 128 = 86, whereas
      // truncating 85.136 would give 85.
      int c = static_cast<int>(d < 0 ? d - 1e-9 : d + 1e-9) + 128;  // toward zero
      ASSERT_EQ(chroma[(r / 2) * w + j], c) << r << "," << j;
    }
  }
}

// ---- configuration ----

struct RegionExpect {
  int32_t x, y;
  std::string text;
};

// region_count is the count expected after the call, and each entry in regions is compared in
// full, including the unused bytes of its text.
struct ConfigCase {
  const char* name;
  std::string config;
  int32_t region_count;
  std::vector<RegionExpect> regions;  // the first regions after the call
};

class Configured : public ::testing::Test {
 protected:
  void SetUp() override {
    write_glyph_set(kHeightBase + 90, 1);
    ctrl_.reset(initial_fixture(kHeightBase + 90));
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests below can use
    // ctrl_ without checking it.
    ASSERT_NE(ctrl_, nullptr);
  }
  CtrlPtr ctrl_;
};

TEST_F(Configured, ParsesTriples) {
  const std::string long_text(30, 'T');
  // Numbers follow C prefixes, stop at the first character that does not fit, read as 0 without
  // digits and are clamped to int32. Empty fields are skipped, an incomplete triple is not
  // counted, regions stop at five and text is cut to 23 bytes.
  const std::vector<ConfigCase> cases = {
      {"one region", "100,50,1", 1, {{100, 50, "1"}}},
      {"hex and octal", "0x20,040,1", 1, {{32, 32, "1"}}},
      {"six triples",
       "1,2,a,3,4,b,5,6,c,7,8,d,9,10,e,11,12,f",
       5,
       {{1, 2, "a"}, {3, 4, "b"}, {5, 6, "c"}, {7, 8, "d"}, {9, 10, "e"}}},
      {"incomplete second region", "10,20,AB,30,40", 1, {{10, 20, "AB"}}},
      {"empty fields", "10,,20,,AB", 1, {{10, 20, "AB"}}},
      {"commas around", ",,10,20,1,,", 1, {{10, 20, "1"}}},
      {"space and signs", " -5, +7,1", 1, {{-5, 7, "1"}}},
      {"no digits", "abc,0x,1", 1, {{0, 0, "1"}}},
      {"trailing garbage", "12px,3 4,1", 1, {{12, 3, "1"}}},
      {"held to int32", "99999999999,-99999999999,1", 1, {{INT32_MAX, INT32_MIN, "1"}}},
      {"province text", u8"32,32,1,32,80,京A12345", 2, {{32, 32, "1"}, {32, 80, u8"京A12345"}}},
      {"30-byte text", "1,2," + long_text, 1, {{1, 2, std::string(23, 'T')}}},
  };
  for (const ConfigCase& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases run on the same record, so each call also has to clear what the previous one left
    // behind.
    ASSERT_EQ(waterMarkSetMultiple(ctrl_.get(), c.config.c_str()), 0);
    EXPECT_EQ(ctrl_->region_count, c.region_count);
    for (size_t i = 0; i < c.regions.size(); i++) {
      const wm_region& r = ctrl_->regions[i];
      EXPECT_EQ(r.x, c.regions[i].x) << "region " << i;
      EXPECT_EQ(r.y, c.regions[i].y) << "region " << i;
      char expected_text[WM_TEXT_SIZE] = {};
      std::memcpy(expected_text, c.regions[i].text.data(), c.regions[i].text.size());
      // Compares the whole buffer, not just up to the terminator. Where "1" replaces "AB", a
      // leftover "B" would fail here.
      EXPECT_EQ(std::memcmp(r.text, expected_text, WM_TEXT_SIZE), 0)
          << "region " << i << " text " << std::string(r.text, strnlen(r.text, WM_TEXT_SIZE));
    }
  }
  // The sixth triple of the six went nowhere.
  ASSERT_EQ(waterMarkSetMultiple(ctrl_.get(), "1,2,a,3,4,b,5,6,c,7,8,d,9,10,e,11,12,f"), 0);
  EXPECT_STREQ(ctrl_->regions[4].text, "e");
}

TEST_F(Configured, EmptyConfigurationKeepsRegionZero) {
  for (const char* config : {"", ",", ",,,,,"}) {
    SCOPED_TRACE(config);
    // Two regions are set again on every pass, so the count of 0 must come from the empty
    // configuration and not from the pass before.
    ASSERT_EQ(waterMarkSetMultiple(ctrl_.get(), "5,6,1,7,8,AB"), 0);
    ASSERT_EQ(ctrl_->region_count, 2);
    ASSERT_EQ(waterMarkSetMultiple(ctrl_.get(), config), 0);
    EXPECT_EQ(ctrl_->region_count, 0);
    EXPECT_EQ(ctrl_->regions[0].x, 5);
    EXPECT_EQ(ctrl_->regions[0].y, 6);
    EXPECT_STREQ(ctrl_->regions[0].text, "1");
  }
}

TEST_F(Configured, ReadsOnlyTheFirst255Bytes) {
  // Bytes 0-253 are "1,1," and 250 X; byte 254 is the comma; the second
  // region lies beyond the cut.
  std::string config = "1,1," + std::string(250, 'X') + ",7,8,T";
  const std::string copy = config;
  ASSERT_EQ(waterMarkSetMultiple(ctrl_.get(), config.c_str()), 0);
  EXPECT_EQ(ctrl_->region_count, 1);
  // The 250 X are one field within the bytes read, and the stored text keeps the first 23 of them.
  EXPECT_EQ(std::string(ctrl_->regions[0].text), std::string(23, 'X'));
  // The caller's string must come back unchanged by the parsing.
  EXPECT_EQ(config, copy);

  // One byte fewer of X and the second region fits.
  config = "1,1," + std::string(240, 'X') + ",7,8,T";
  // With 240 X the whole text is 4 + 240 + 6 = 250 bytes, within the 255 that are read.
  ASSERT_EQ(waterMarkSetMultiple(ctrl_.get(), config.c_str()), 0);
  EXPECT_EQ(ctrl_->region_count, 2);
  EXPECT_EQ(ctrl_->regions[1].x, 7);
  EXPECT_STREQ(ctrl_->regions[1].text, "T");
}

TEST_F(Configured, NullArgumentsAreReported) {
  LogCapture log;
  EXPECT_EQ(waterMarkSetMultiple(nullptr, "1,2,1"), -1);
  // A plain copy of the record for comparison. Its picture pointers still belong to ctrl_ and must
  // not be released through it.
  wm_ctrl before = *ctrl_;
  EXPECT_EQ(waterMarkSetMultiple(ctrl_.get(), nullptr), -1);
  EXPECT_EQ(std::memcmp(&before, ctrl_.get(), sizeof before), 0);
  EXPECT_EQ(releaseWaterMark(nullptr), -1);

  ASSERT_EQ(log.reports().size(), 3u);
  // Operation names in the order of the three calls above. The source line in each message is
  // matched only as digits, so moving the code does not break the test.
  const char* ops[] = {"waterMarkSetMultiple", "waterMarkSetMultiple", "releaseWaterMark"};
  for (size_t i = 0; i < 3; i++) {
    EXPECT_EQ(log.reports()[i].prio, ANDROID_LOG_ERROR);
    EXPECT_EQ(log.reports()[i].tag, "Water_mark_interface");
    EXPECT_THAT(log.reports()[i].message,
                MatchesRegex(std::string("<F:") + ops[i] + ", L:[0-9]+>Invalid parameters!!"));
  }
}

TEST(ReleaseWaterMark, ReportsAndReturnsZero) {
  const int32_t height = kHeightBase + 91;
  write_glyph_set(height, 3);
  // Held as a raw pointer because the test releases the record itself; an owning CtrlPtr would
  // release it a second time.
  wm_ctrl* ctrl = initial_fixture(height);
  ASSERT_NE(ctrl, nullptr);
  // Capture begins after creation, so the single report counted below can only come from the
  // release.
  LogCapture log;
  EXPECT_EQ(releaseWaterMark(ctrl), 0);
  ASSERT_EQ(log.reports().size(), 1u);
  EXPECT_EQ(log.reports()[0].prio, ANDROID_LOG_DEBUG);
  EXPECT_EQ(log.reports()[0].message, "<releaseWaterMark>water mark release");
}

}  // namespace
