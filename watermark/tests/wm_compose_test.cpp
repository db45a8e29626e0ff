// Text to picture numbers, and drawing the regions of a frame.

#include <android/log.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "wm_internal.h"
#include "wm_test_support.h"

using namespace wmtest;
using ::testing::ElementsAreArray;
using ::testing::MatchesRegex;

namespace {

// Heights 2000 to 2099 belong to this program's fixtures.
constexpr int32_t kHeightBase = 2000;

// Gives the picture numbers that wm_map_text finds for text, or an empty list when it refuses the
// text. Empty text also gives an empty list, so a caller that must tell the two apart passes bad:
// it receives -1 on success and the reported index on refusal.
std::vector<int32_t> map_text(const std::string& text, int32_t picture_number = 83, int32_t* bad = nullptr) {
  wm_layout layout;
  // The 0xEE fill turns an int32_t into a negative number, so a count that the library leaves
  // unset fails the range check below.
  std::memset(&layout, 0xEE, sizeof layout);
  // -7 is no picture number: it reaches bad only if a refusal does not write its index.
  int32_t bad_index = -7;
  int32_t result = wm_map_text(text.c_str(), picture_number, &layout, &bad_index);
  if (bad) *bad = result == 0 ? -1 : bad_index;
  if (result != 0) return {};
  EXPECT_GE(layout.count, 0);
  EXPECT_LE(layout.count, WM_RUN_LENGTH);
  return std::vector<int32_t>(layout.index, layout.index + layout.count);
}

struct MapCase {
  const char* name;
  std::string text;
  std::vector<int32_t> expected;
};

// Digits keep their value, 19 is the blank, '-' is 20, ':' is 21, A to Z are 22 to 47 and '/' is
// 48. A character without a picture becomes one blank, however many bytes it has. One cut off by
// the end of the text adds nothing. The run stops at 23 entries, so the 30-character case ends
// with W at 44.
TEST(GetWordIndex, MapsTextsToPictureNumbers) {
  // Some literals are split after a hex escape because the escape would otherwise swallow the
  // digits that follow as part of its own number.
  const std::vector<MapCase> cases = {
      {"date", "2013/05/21 12:34:56", {2, 0, 1, 3, 48, 0, 5, 48, 2, 1, 19, 1, 2, 21, 3, 4, 21, 5, 6}},
      {"lower case", "abc", {19, 19, 19}},
      {"letters and marks", "AZ-:/ ", {22, 47, 20, 21, 48, 19}},
      {"other 1-byte characters", "!~\t.", {19, 19, 19, 19}},
      {"2-byte character",
       "\xC2\xB7"
       "1",
       {19, 1}},
      {"stray continuation byte",
       "\x80"
       "2",
       {19, 2}},
      {"cut 3-byte character", "12\xE4", {1, 2}},
      {"cut after two bytes", "12\xE4\xBA", {1, 2}},
      {"3-byte character not in the table", u8"中9", {19, 9}},
      {"4-byte character",
       "\xF0\x9F\x98\x80"
       "5",
       {19, 5}},
      {"8-byte character",
       "\xFF"
       "1234567"
       "8",
       {19, 8}},
      {"8-byte character cut",
       "\xFF"
       "12",
       {}},
      {"plate", u8"京A12345", {49, 22, 1, 2, 3, 4, 5}},
      {"30 characters", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", {22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33,
                                                           34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44}},
      {"empty", "", {}},
  };
  for (const MapCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(map_text(c.text), ElementsAreArray(c.expected));
  }
}

// The 34 characters take the numbers 49 to 82 in this order, which makes 83 pictures together with
// 0 to 48.
TEST(GetWordIndex, MapsAllProvinceCharacters) {
  const std::string provinces = u8"京湘津鄂沪粤渝琼冀川晋黔辽云吉陕黑甘苏青浙台皖藏闽蒙赣桂鲁宁豫新港澳";
  // The loop steps through the string 3 bytes at a time, so the size must be exact before the
  // offsets mean anything.
  ASSERT_EQ(provinces.size(), 34u * 3);
  for (int32_t i = 0; i < 34; i++) {
    EXPECT_EQ(getWordIndex(provinces.c_str() + 3 * i, 3), 49 + i) << "entry " << i;
  }
  // The same bytes read as characters of another length are blanks.
  EXPECT_EQ(getWordIndex(provinces.c_str(), 2), 19);
  EXPECT_EQ(getWordIndex(provinces.c_str(), 4), 19);
}

// The length is the number of leading one bits, with 1 as the minimum: 0xE0 is 11100000 and gives
// 3, while 0x80 and 0xBF have a single leading one and give 1, like plain ASCII.
TEST(GetWordIndex, CharacterLengthFromLeadingOnes) {
  const std::pair<unsigned, int32_t> cases[] = {{0x00, 1}, {0x41, 1}, {0x7F, 1}, {0x80, 1}, {0xBF, 1},
                                                {0xC0, 2}, {0xDF, 2}, {0xE0, 3}, {0xEF, 3}, {0xF0, 4},
                                                {0xF8, 5}, {0xFC, 6}, {0xFE, 7}, {0xFF, 8}};
  for (auto [lead, length] : cases) EXPECT_EQ(wm_char_length(lead), length) << std::hex << lead;
}

// A number is usable only below the picture count. With 49 pictures 0 to 48 exist, so the
// character numbered 49 fails the whole text, including the digits before it.
TEST(GetWordIndex, RefusesNumbersWithoutPicture) {
  int32_t bad = 0;
  EXPECT_TRUE(map_text(u8"12京A", 49, &bad).empty());
  EXPECT_EQ(bad, 49);
  // A is 22, the last picture of 23, and passes; B is 23 and is the one reported.
  EXPECT_TRUE(map_text("AB", 23, &bad).empty());
  EXPECT_EQ(bad, 23);
  // Characters after the 23rd are not looked at.
  std::vector<int32_t> run = map_text(std::string(23, '7') + u8"京", 49, &bad);
  EXPECT_EQ(bad, -1);
  EXPECT_EQ(run.size(), 23u);
}

// ---- doWaterMarkMultiple ----

class Compose : public ::testing::Test {
 protected:
  static constexpr int32_t kWidth = 160;
  static constexpr int32_t kHeight = 64;

  // Writes a glyph set for this height, then builds the control record from it. Each test on this
  // fixture passes a height of its own, which keeps its glyph set apart from the others. The
  // function returns void because the ASSERT macros require it.
  void load(int32_t height, int32_t count) {
    write_glyph_set(height, count);
    ctrl_.reset(initial_fixture(height));
    ASSERT_NE(ctrl_, nullptr);
    ASSERT_EQ(ctrl_->pictures.picture_number, count);
  }
  // Fills the frame with repeatable noise, so that a stray write is likely to show. Position -111,
  // -222 and the sentinel text let a test see whether a call wrote these fields. Mode 1 takes
  // configured positions unscaled.
  void SetUp() override {
    std::mt19937 rng(7);
    frame_.y.fill_random(rng);
    frame_.uv.fill_random(rng);
    wf_ = wm_frame{frame_.y.data(), frame_.uv.data(), -111, -222, kWidth, kHeight, kSentinelText, 1, 1.0f};
  }
  // The string holds x, y and an on/off switch for region zero, whose text is given with each draw
  // call, then x, y and text for each fixed region.
  void configure(const char* config) { ASSERT_EQ(waterMarkSetMultiple(ctrl_.get(), config), 0); }
  // Draws the run into expected with the reference code. The picture numbers come from the
  // library's own mapping, which the GetWordIndex tests check separately.
  void expect_run(Frame& expected, int64_t x, int64_t y, const std::string& text) {
    ref_run(expected, ctrl_->pictures, x, y, map_text(text, ctrl_->pictures.picture_number));
  }

  static constexpr const char* kSentinelText = "sentinel";
  CtrlPtr ctrl_;
  Frame frame_{kWidth, kHeight};
  wm_frame wf_;
};

TEST_F(Compose, DrawsLiveTextAtRegionZero) {
  load(kHeightBase + 1, 83);
  configure("16,8,1");
  const char* live = "2013/05/21 12:34:56";
  // The copy must be taken before the call, since the call draws into frame_ itself.
  Frame expected = frame_;
  expect_run(expected, 16, 8, live);
  LogCapture log;
  EXPECT_EQ(doWaterMarkMultiple(&wf_, ctrl_.get(), live), 0);
  EXPECT_TRUE(SameFrame(frame_, expected));
  EXPECT_TRUE(log.reports().empty());
  EXPECT_EQ(wf_.x, 16);
  EXPECT_EQ(wf_.y, 8);
  // Both sides are pointers, so this checks that the frame record refers to the caller's string
  // and not to a copy.
  EXPECT_EQ(wf_.text, live);
}

// Nothing was configured, so the call succeeds but leaves the pixels and the sentinel position and
// text as they were.
TEST_F(Compose, NewRecordDrawsNothing) {
  load(kHeightBase + 2, 83);
  Frame expected = frame_;
  EXPECT_EQ(doWaterMarkMultiple(&wf_, ctrl_.get(), "12:00"), 0);
  EXPECT_TRUE(SameFrame(frame_, expected));
  EXPECT_EQ(wf_.x, -111);
  EXPECT_EQ(wf_.y, -222);
  EXPECT_EQ(wf_.text, kSentinelText);
}

// The switch reads 10 as on and x1 as off. The cases share one record and one frame: each
// configuration replaces the switch, and expected starts from what earlier cases drew.
TEST_F(Compose, RegionZeroSwitch) {
  load(kHeightBase + 3, 83);
  const struct {
    const char* config;
    bool drawn;
  } cases[] = {{"4,4,1", true}, {"4,4,10", true}, {"4,4,0", false}, {"4,4,x1", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config);
    configure(c.config);
    Frame expected = frame_;
    if (c.drawn) expect_run(expected, 4, 4, "12");
    EXPECT_EQ(doWaterMarkMultiple(&wf_, ctrl_.get(), "12"), 0);
    EXPECT_TRUE(SameFrame(frame_, expected));
  }
}

TEST_F(Compose, FixedRegionsAndTheLastRegionInTheFrame) {
  load(kHeightBase + 4, 83);
  configure(u8"2,2,1,10,20,京A12345,100,40,AB,3,50,Z");
  // Region zero is counted too: 1 live and 3 fixed regions make 4.
  ASSERT_EQ(ctrl_->region_count, 4);
  Frame expected = frame_;
  expect_run(expected, 2, 2, "9");
  expect_run(expected, 10, 20, u8"京A12345");
  expect_run(expected, 100, 40, "AB");
  expect_run(expected, 3, 50, "Z");
  EXPECT_EQ(doWaterMarkMultiple(&wf_, ctrl_.get(), "9"), 0);
  EXPECT_TRUE(SameFrame(frame_, expected));
  // The call writes each region's position and text into the frame record as it goes, so the last
  // region's values remain afterwards.
  EXPECT_EQ(wf_.x, 3);
  EXPECT_EQ(wf_.y, 50);
  EXPECT_EQ(wf_.text, ctrl_->regions[3].text);
}

TEST_F(Compose, RegionCountZeroStillDrawsRegionZero) {
  load(kHeightBase + 5, 83);
  configure("5,5,1,40,30,AB");
  // An empty configuration drops the fixed region with AB but leaves the position and switch of
  // region zero from the line before.
  configure("");
  ASSERT_EQ(ctrl_->region_count, 0);
  Frame expected = frame_;
  expect_run(expected, 5, 5, "77");
  EXPECT_EQ(doWaterMarkMultiple(&wf_, ctrl_.get(), "77"), 0);
  EXPECT_TRUE(SameFrame(frame_, expected));
}

// With 49 pictures the first character of the second region, number 49, has none. That whole
// region is left out, even its A and 1, which do have pictures, while the regions before and after
// it are drawn and the call still returns 0.
TEST_F(Compose, MissingPictureSkipsOnlyItsRegion) {
  load(kHeightBase + 6, 49);
  configure(u8"4,4,1,4,20,京A1,4,40,B2");
  Frame expected = frame_;
  expect_run(expected, 4, 4, "12");
  expect_run(expected, 4, 40, "B2");
  LogCapture log;
  EXPECT_EQ(doWaterMarkMultiple(&wf_, ctrl_.get(), "12"), 0);
  EXPECT_TRUE(SameFrame(frame_, expected));
  ASSERT_EQ(log.reports().size(), 1u);
  EXPECT_EQ(log.reports()[0].prio, ANDROID_LOG_ERROR);
  EXPECT_EQ(log.reports()[0].tag, "Water_mark_interface");
  // The pattern leaves the source line number in the message open, so edits to the library do not
  // break the test.
  EXPECT_THAT(log.reports()[0].message,
              MatchesRegex(u8"<F:doWaterMark, L:[0-9]+> getWordIndex\\[49\\] error! wm string '京A1'"));
  EXPECT_EQ(wf_.y, 40);
}

// Empty live text costs only region zero and the call returns 0, unlike null text, which is
// refused with -1 before anything is drawn.
TEST_F(Compose, EmptyLiveTextIsReportedAndOtherRegionsDrawn) {
  load(kHeightBase + 7, 83);
  configure("4,4,1,30,30,AB");
  Frame expected = frame_;
  expect_run(expected, 30, 30, "AB");
  LogCapture log;
  EXPECT_EQ(doWaterMarkMultiple(&wf_, ctrl_.get(), ""), 0);
  EXPECT_TRUE(SameFrame(frame_, expected));
  ASSERT_EQ(log.reports().size(), 1u);
  EXPECT_EQ(log.reports()[0].prio, ANDROID_LOG_ERROR);
  EXPECT_EQ(log.reports()[0].tag, "Water_mark_interface");
  EXPECT_EQ(log.reports()[0].message, "invalid water mark display buffer!");
}

TEST_F(Compose, RunWiderThanFrameIsReportedForThatRegionOnly) {
  load(kHeightBase + 8, 83);
  // 23 glyphs of picture 22 ("A", 4 pixels wide) and 2 of "M" are wider than 40 pixels.
  wf_.width = 40;
  wf_.height = 20;
  // The run would fit the fixture's 160 columns, so the frame record is pointed at a smaller frame
  // with matching planes.
  Frame small(40, 20);
  std::mt19937 rng(3);
  small.y.fill_random(rng);
  small.uv.fill_random(rng);
  wf_.y_plane = small.y.data();
  wf_.uv_plane = small.uv.data();
  configure("0,0,1,1,10,AAAAAAAAAAAAAAAAAAAAAAA");
  // Taken from the loaded picture so that the expected message follows the fixture's glyph width.
  int32_t total = 23 * ctrl_->pictures.picture[22].width;
  Frame expected = small;
  ref_run(expected, ctrl_->pictures, 0, 0, {1});
  LogCapture log;
  EXPECT_EQ(doWaterMarkMultiple(&wf_, ctrl_.get(), "1"), 0);
  EXPECT_TRUE(SameFrame(small, expected));
  ASSERT_EQ(log.reports().size(), 1u);
  EXPECT_EQ(log.reports()[0].prio, ANDROID_LOG_ERROR);
  // This tag belongs to the blending operations; the compose call still returns 0.
  EXPECT_EQ(log.reports()[0].tag, "Water_mark");
  EXPECT_EQ(log.reports()[0].message,
            "<watermark_blending> error region(total_width=" + std::to_string(total) + ", bg_width=40)");
}

TEST_F(Compose, LiveTextOf30CharactersDrawsItsFirst23) {
  load(kHeightBase + 9, 83);
  configure("0,0,1");
  const std::string live = "0123456789ABCDEFGHIJKLMNOPQRST";
  Frame expected = frame_;
  // The first 23 characters are the ten digits and A to M.
  expect_run(expected, 0, 0, live.substr(0, 23));
  EXPECT_EQ(doWaterMarkMultiple(&wf_, ctrl_.get(), live.c_str()), 0);
  EXPECT_TRUE(SameFrame(frame_, expected));
}

TEST_F(Compose, ScalesPositionsUnlessModeIsOne) {
  load(kHeightBase + 10, 83);
  configure("101,51,1");
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    int32_t mode;
    float scale;
    int32_t x, y;
  } cases[] = {
      {2, 0.5f, 50, 25},
      {1, 0.5f, 101, 51},
      {1, nan, 101, 51},
      {0, -0.1f, -10, -5},
      {7, 1.0f, 101, 51},
      {2, nan, 0, 0},
      {2, 1e30f, INT32_MAX, INT32_MAX},
      {2, -1e30f, INT32_MIN, INT32_MIN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " scale " << c.scale);
    wf_.mode = c.mode;
    wf_.scale = c.scale;
    Frame expected = frame_;
    expect_run(expected, c.x, c.y, "88");
    EXPECT_EQ(doWaterMarkMultiple(&wf_, ctrl_.get(), "88"), 0);
    EXPECT_TRUE(SameFrame(frame_, expected));
    // For positions far outside the frame no pixel changes, so only these two checks see the
    // computed value.
    EXPECT_EQ(wf_.x, c.x);
    EXPECT_EQ(wf_.y, c.y);
  }
}

TEST_F(Compose, InvalidArgumentsDrawNothing) {
  load(kHeightBase + 11, 83);
  // Region zero is off but a fixed region is ready to draw, so an argument that slipped through
  // would change the frame. Null text is refused even though no live text would be drawn.
  configure("0,0,0,4,4,AB");
  Frame expected = frame_;
  const wm_frame good = wf_;
  struct Case {
    const char* name;
    bool null_frame, null_ctrl, null_text;
    wm_frame frame;
  };
  std::vector<Case> cases = {
      {"null text", false, false, true, good},          {"null frame", true, false, false, good},
      {"null ctrl", false, true, false, good},          {"null luma plane", false, false, false, good},
      {"null chroma plane", false, false, false, good}, {"zero width", false, false, false, good},
      {"negative height", false, false, false, good},
  };
  // These lines select cases by their place in the list; keep them in step when adding one.
  cases[3].frame.y_plane = nullptr;
  cases[4].frame.uv_plane = nullptr;
  cases[5].frame.width = 0;
  cases[6].frame.height = -2;
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    EXPECT_EQ(doWaterMarkMultiple(c.null_frame ? nullptr : &c.frame, c.null_ctrl ? nullptr : ctrl_.get(),
                                  c.null_text ? nullptr : "1"),
              -1);
    EXPECT_TRUE(SameFrame(frame_, expected));
    EXPECT_EQ(c.frame.x, good.x);
    EXPECT_EQ(c.frame.text, good.text);
    ASSERT_EQ(log.reports().size(), 1u);
    EXPECT_EQ(log.reports()[0].prio, ANDROID_LOG_ERROR);
    EXPECT_EQ(log.reports()[0].tag, "Water_mark_interface");
    EXPECT_THAT(log.reports()[0].message, MatchesRegex("<F:doWaterMarkMultiple, L:[0-9]+>Invalid parameters!!"));
  }
}

// The positions cut the run at each edge of the 160 x 64 frame or put it wholly outside, as at y
// 64, the first row below. Clipping is no error, so the call returns 0 throughout.
TEST_F(Compose, GlyphsOutsideTheFrameAreClipped) {
  load(kHeightBase + 12, 83);
  const struct {
    int32_t x, y;
  } positions[] = {{-3, -3}, {-2, 61}, {150, 1}, {157, 63}, {-1000, 10}, {5, 64}, {-7, -1}};
  for (const auto& p : positions) {
    SCOPED_TRACE(::testing::Message() << p.x << "," << p.y);
    std::string config = std::to_string(p.x) + "," + std::to_string(p.y) + ",1";
    configure(config.c_str());
    Frame expected = frame_;
    expect_run(expected, p.x, p.y, "0A8");
    EXPECT_EQ(doWaterMarkMultiple(&wf_, ctrl_.get(), "0A8"), 0);
    EXPECT_TRUE(SameFrame(frame_, expected));
  }
}

}  // namespace
