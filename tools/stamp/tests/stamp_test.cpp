/*
 * Tests the stamping helpers by direct calls and then the wm_stamp tool as a whole. Expected
 * pictures are not stored: stamped() draws them through the library's own calls, and the results
 * are compared byte by byte. Glyph sets and clips are generated in a temporary folder per test,
 * with picture sizes small enough that the widths in the expected messages can be worked out by
 * hand. The StampTool fixture supplies the tool's usual arguments, and a test adds its own after
 * them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli.h"
#include "glyph_folder.h"
#include "stamp_clip.h"
#include "tool_test_support.h"

using namespace wmstamp;
using namespace wmtooltest;
using wmtool::Yuv420spFrame;

namespace {

// The literal is split because a hex escape takes as many hex digits as follow: joined, the A12345
// would be read as part of \xAC.
const std::string kPlate =
    "\xE4\xBA\xAC"
    "A12345";  // 京A12345

// The frame's luma and chroma from a clip's bytes.
Yuv420spFrame frame_at(const std::vector<uint8_t>& clip, int width, int height, long k) {
  Yuv420spFrame f(width, height);
  const auto begin = clip.begin() + static_cast<long>(frame_bytes(width, height)) * k;
  std::copy(begin, begin + static_cast<long>(f.y.size()), f.y.begin());
  std::copy(begin + static_cast<long>(f.y.size()), begin + static_cast<long>(frame_bytes(width, height)), f.uv.begin());
  return f;
}

// Joins the planes in the order the clip stores them, so one comparison covers luma and chroma.
std::vector<uint8_t> bytes_of(const Yuv420spFrame& f) {
  std::vector<uint8_t> b(f.y);
  b.insert(b.end(), f.uv.begin(), f.uv.end());
  return b;
}

// A frame stamped through the library's calls directly.
Yuv420spFrame stamped(Yuv420spFrame f, const std::string& glyphs, const char* config, const std::string& text) {
  wmtool::CtrlPtr ctrl = wmtool::load_complete_glyph_set(glyphs, f.height);
  EXPECT_EQ(waterMarkSetMultiple(ctrl.get(), config), 0);
  // The record points into f's own planes, so the library draws straight into the frame that is
  // returned.
  wm_frame record{f.y.data(), f.uv.data(), 0, 0, f.width, f.height, nullptr, 1, 1.0f};
  EXPECT_EQ(doWaterMarkMultiple(&record, ctrl.get(), text.c_str()), 0);
  return f;
}

}  // namespace

TEST(FrameGeometry, SizesAndWholeFrames) {
  // The limits are tested from both sides: 2 and 8192 pass, and 8194 is even, so that it can fail
  // for its size alone.
  const struct {
    long w, h;
    const char* problem;  // empty when usable
  } sizes[] = {{1280, 720, ""},
               {2, 2, ""},
               {8192, 8192, ""},
               {1281, 720, "width 1281 is odd"},
               {1280, 721, "height 721 is odd"},
               {0, 720, "width must be positive, not 0"},
               {1280, -2, "height must be positive"},
               {8194, 720, "width 8194 is more than 8192"}};
  for (const auto& c : sizes) {
    const std::string p = frame_size_problem(c.w, c.h);
    if (*c.problem == '\0')
      EXPECT_EQ(p, "") << c.w << "x" << c.h;
    else
      EXPECT_NE(p.find(c.problem), std::string::npos) << p;
  }

  // 1280 x 720 is 921600 luma bytes, and half as many again for chroma make 1382400.
  EXPECT_EQ(whole_frames("c", 1382400, 1280, 720), 1);
  EXPECT_EQ(whole_frames("c", 1382400 * 45ull, 1280, 720), 45);
  // One byte short of a frame must be reported as 0 frames with the rest left over, not rounded up
  // to one.
  const struct {
    uint64_t size;
    const char* says;
  } bad[] = {{0, "c is empty"},
             {1382400 + 100, "1 frames of 1382400 bytes and 100 bytes left over"},
             {1382399, "0 frames of 1382400 bytes and 1382399 bytes left over"}};
  for (const auto& c : bad) {
    try {
      whole_frames("c", c.size, 1280, 720);
      // Reached when nothing was thrown; without it a wrongly accepted size would pass unnoticed.
      ADD_FAILURE() << c.size << " accepted";
    } catch (const wmtool::Failure& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

TEST(Clock, TicksWithTheFrameRateAcrossDaysAndYears) {
  std::time_t start = 0;
  ASSERT_TRUE(parse_clock("2026/12/31 23:59:58", &start));
  // Frame 29 at 30 fps is still in second 0 and frame 30 opens second 1. At 0.5 fps frame 3 is 6
  // seconds in, which takes 23:59:58 to 00:00:04 of the next year.
  const struct {
    long frame;
    double fps;
    const char* text;
  } ticks[] = {{0, 30, "2026/12/31 23:59:58"},  {29, 30, "2026/12/31 23:59:58"}, {30, 30, "2026/12/31 23:59:59"},
               {60, 30, "2027/01/01 00:00:00"}, {49, 25, "2026/12/31 23:59:59"}, {50, 25, "2027/01/01 00:00:00"},
               {3, 0.5, "2027/01/01 00:00:04"}};
  for (const auto& t : ticks) EXPECT_EQ(clock_text(start, t.frame, t.fps), t.text) << t.frame << " at " << t.fps;

  // 2028 is a leap year, so the second after the 28th must be the 29th and not March.
  ASSERT_TRUE(parse_clock("2028/02/28 23:59:59", &start));
  EXPECT_EQ(clock_text(start, 1, 1), "2028/02/29 00:00:00");

  // The first three have the right shape and fail when converted back. The dashes stop the pattern
  // after the year although the length is right, and the last three have the wrong length.
  for (const char* bad : {"2026/02/30 00:00:00", "2026/13/01 00:00:00", "2026/12/15 24:00:00", "2026-12-15 12:00:00",
                          "2026/12/15 12:00", "2026/12/15 12:00:00x", ""})
    EXPECT_FALSE(parse_clock(bad, &start)) << bad;
}

TEST(Configuration, FieldsSplitAsTheLibrarySplitsThem) {
  using V = std::vector<std::string>;
  EXPECT_EQ(config_fields("32,32,1"), (V{"32", "32", "1"}));
  // Leading, doubled and trailing commas all leave empty fields, which must not take up a place in
  // a region.
  EXPECT_EQ(config_fields(",,10,,20,,AB,"), (V{"10", "20", "AB"}));
  EXPECT_EQ(config_fields(",,,"), V{});
  EXPECT_EQ(config_fields(""), V{});
}

TEST(Configuration, WhatTheLibraryWouldRefuseOrDropIsAnError) {
  TempDir dir;
  write_glyph_set(dir.path(), 64);  // narrow 4, wide 6, 6 rows
  // Positions count as configured here, since mode 1 ignores the scale.
  const Placement frame{128, 64, 1, 1.0f};
  // 23 characters is the longest text allowed, both in bytes for a region and in characters for a
  // run. At 4 pixels each it is 92 wide, so it fits the 128-pixel frame.
  const std::string long_text(23, 'A');
  // Repeats one three-byte character with a wide picture: 23 of them keep to the character limit
  // but are 23 x 6 = 138 pixels wide, so the width alone refuses them.
  auto beijing = [](int n) {
    std::string s;
    while (n-- > 0) s += "\xE4\xBA\xAC";
    return s;
  };
  // A row should break one rule and satisfy those tested before it. The 24 ones are 96 pixels wide
  // and fit, so the character count is what refuses them. The third row has its switch at 0 and is
  // accepted with an empty live text.
  const struct {
    std::string config;
    std::string live;
    const char* says;  // empty: accepted
  } cases[] = {
      {"32,32,1", "2026/12/15 12:34:56", ""},
      {"32,32,1,32,48," + kPlate, "12:00", ""},
      {"0,0,0,0,10," + long_text, "", ""},
      {"32,32,1,40", "X", "ends with 1 field(s) that make no whole region"},
      {"32,32,1,40,50", "X", "ends with 2 field(s)"},
      {"abc", "X", "has no whole region"},
      {"", "X", "has no whole region"},
      {"32,32,0", "X", "draws nothing"},
      {"1,1,1,2,2,A,3,3,B,4,4,C,5,5,D,6,6,E", "X", "18 fields, more than the 15"},
      {"32,32,1,32,48," + long_text + "B", "X", "is 24 bytes; the library keeps only the first 23"},
      {"32,32,1,32,48,abc", "X", "without a glyph picture, drawn blank: abc"},
      {"32,32,1", "2026/12/15 12h34", "the live text \"2026/12/15 12h34\" has characters without a glyph picture"},
      {"32,32,1", "", "the live text is empty"},
      {"0,0,1", std::string(23, '1'), ""},
      {"0,0,1", std::string(24, '1'), "has 24 characters; the library draws only the first 23"},
      {"0,0,1", beijing(23), "138 pixels wide, more than the frame's 128"},
      {"32,32,1," + std::string(300, ' '), "X", "the library reads only the first 255"},
  };
  for (const auto& c : cases) {
    // A new record per row, so that no region of an earlier configuration is left in it. The table
    // holds malformed configurations on purpose, so the result of the next call is not tested.
    wmtool::CtrlPtr ctrl = wmtool::load_complete_glyph_set(dir.path(), 64);
    waterMarkSetMultiple(ctrl.get(), c.config.c_str());
    try {
      check_configuration(c.config, *ctrl, frame, c.live);
      EXPECT_STREQ(c.says, "") << c.config << " accepted";
    } catch (const wmtool::Failure& e) {
      // Needed beside the search below it, because an empty string is found in any message and an
      // unexpected refusal would pass.
      EXPECT_NE(*c.says, '\0') << c.config << ": " << e.what();
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }

  // Regions partly outside the frame are drawn clipped: warnings, scaled
  // positions included.
  wmtool::CtrlPtr ctrl = wmtool::load_complete_glyph_set(dir.path(), 64);
  // The live text 12:00 is 20 pixels wide, so from x 150 it ends at 170, past 128. AB at y 60 is 6
  // high and ends at 66, past 64.
  const std::string clipped = "150,10,1,10,60,AB";
  waterMarkSetMultiple(ctrl.get(), clipped.c_str());
  const std::vector<std::string> warnings = check_configuration(clipped, *ctrl, frame, "12:00");
  // Stops the test here if the count is wrong, since the next lines index both entries.
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find("at (150, 10), 20 x 6 pixels, reaches outside the 128 x 64 frame"), std::string::npos)
      << warnings[0];
  EXPECT_NE(warnings[1].find("at (10, 60)"), std::string::npos) << warnings[1];
  // Halved, the same positions become 75,5 and 5,30. The runs end at x 95 and y 36, inside the
  // frame, so the warnings must have been worked out from the scaled positions.
  EXPECT_TRUE(check_configuration(clipped, *ctrl, Placement{128, 64, 0, 0.5f}, "12:00").empty());
}

TEST(Adaptive, DrawsAsPlainUntilTheFirstRefreshThenDarkOnBright) {
  TempDir dir;
  write_glyph_set(dir.path(), 64);
  wmtool::CtrlPtr ctrl = wmtool::load_complete_glyph_set(dir.path(), 64);
  const char* config = "8,8,1,8,40,AB";
  waterMarkSetMultiple(ctrl.get(), config);
  Yuv420spFrame white(160, 64);
  std::fill(white.y.begin(), white.y.end(), 255);
  std::fill(white.uv.begin(), white.uv.end(), 128);
  // The reference is drawn by the plain library path on the same white frame.
  const Yuv420spFrame plain = stamped(white, dir.path(), config, "12:34");

  AdaptiveStamper adaptive;
  const Placement placement{160, 64, 1, 1.0f};
  // A new state refreshes on its 32nd call; until then every flag is 0.
  for (int call = 1; call <= 31; ++call) {
    Yuv420spFrame f = white;
    adaptive.draw(f, *ctrl, placement, "12:34");
    ASSERT_EQ(bytes_of(f), bytes_of(plain)) << "call " << call;
  }
  Yuv420spFrame f = white;
  adaptive.draw(f, *ctrl, placement, "12:34");
  // On white every glyph position is bright: the luma is turned over.
  for (const auto& [x0, y0, text] : {std::tuple{8, 8, "12:34"}, std::tuple{8, 40, "AB"}}) {
    int x = x0;
    for (const char* c = text; *c; ++c) {
      // Picture index of a character: digits are 0 to 9, the colon is 21 and the letters used here
      // follow from 22, as 'A' is 65 and 65 - 43 = 22.
      int32_t n = *c >= 'A' ? *c - 43 : *c == ':' ? 21 : *c - '0';
      const wm_picture& p = ctrl->pictures.picture[n];
      for (int r = 0; r < p.height; ++r)
        for (int j = 0; j < p.width; ++j) {
          const int g = p.luma[r * p.width + j];
          // Where the glyph is empty, g is 0 and (255 * 256 + 255) >> 8 leaves the white at 255.
          // Where it is full, g is 255 and (255 + 255) >> 8 gives 1, nearly black.
          ASSERT_EQ(f.y[(y0 + r) * 160 + x + j], (255 * (256 - g) + 255) >> 8) << text << " at " << x + j;
        }
      // The next picture starts where this one ends, as in a run drawn by the library.
      x += p.width;
    }
  }
}

// Sets up a glyph set and a clip of four 160x64 frames, 15360 bytes each, in a folder of its own
// for every test.
class StampTool : public ::testing::Test {
 protected:
  static constexpr int kWidth = 160, kHeight = 64, kFrames = 4;
  void SetUp() override {
    write_glyph_set(dir.file("glyphs"), kHeight);
    clip = make_clip(kWidth, kHeight, kFrames);
    write_bytes(dir.file("in.nv12"), clip);
  }
  // The usual arguments go in front, so a test can repeat --in, --size or --glyphs and have its
  // own value take effect.
  ToolRun stamp(std::vector<std::string> args) {
    const std::vector<std::string> base = {"--in",   dir.file("in.nv12"), "--size",
                                           "160x64", "--glyphs",          dir.file("glyphs")};
    args.insert(args.begin(), base.begin(), base.end());
    return run_tool(WM_STAMP, args, dir.path());
  }
  TempDir dir;
  std::vector<uint8_t> clip;
};

TEST_F(StampTool, StampsEveryFrameAsTheLibraryWithTheClockTicking) {
  const std::string config = "32,32,1,32,48," + kPlate;
  // At 2 fps frames 0 and 1 share the first second and frames 2 and 3 the next, which crosses into
  // the new year. The picture options overlap on purpose: every second frame gives 0 and 2, and
  // the single frame adds 3.
  const ToolRun run =
      stamp({"--config", config, "--clock", "2026/12/31 23:59:59", "--fps", "2", "--out", dir.file("out.nv12"),
             "--png-every", "2", "--png-frame", "3", "--png-prefix", dir.file("shot")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("4 frames of 160x64"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("frames per second"), std::string::npos) << run.out;

  const std::vector<uint8_t> out = read_bytes(dir.file("out.nv12"));
  ASSERT_EQ(out.size(), clip.size());
  const char* texts[] = {"2026/12/31 23:59:59", "2026/12/31 23:59:59", "2027/01/01 00:00:00", "2027/01/01 00:00:00"};
  for (long k = 0; k < kFrames; ++k) {
    const Yuv420spFrame expected =
        stamped(frame_at(clip, kWidth, kHeight, k), dir.file("glyphs"), config.c_str(), texts[k]);
    EXPECT_EQ(bytes_of(frame_at(out, kWidth, kHeight, k)), bytes_of(expected)) << "frame " << k;
    // Guards the line above: if the stamp drew nothing, an untouched copy of the clip would match
    // as well.
    EXPECT_NE(bytes_of(expected), bytes_of(frame_at(clip, kWidth, kHeight, k))) << "frame " << k;
  }
  EXPECT_NE(bytes_of(frame_at(out, kWidth, kHeight, 0)), bytes_of(frame_at(out, kWidth, kHeight, 2)));

  // The exact listing also shows that frame 1 got no picture and that no other file stayed in the
  // folder.
  EXPECT_EQ(list_folder(dir.path()), (std::vector<std::string>{"glyphs", "in.nv12", "out.nv12", "shot-0000.png",
                                                               "shot-0002.png", "shot-0003.png"}));
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  ASSERT_TRUE(read_png(dir.file("shot-0002.png"), &w, &h, &rgb));
  EXPECT_EQ(w, kWidth);
  EXPECT_EQ(h, kHeight);
  // The picture must show the stamped output frame, not the input.
  EXPECT_EQ(rgb, wmtool::yuv420sp_to_rgb(frame_at(out, kWidth, kHeight, 2)).rgb);
}

TEST_F(StampTool, Nv21ChangesOnlyHowThePicturesAreConvertedAndScaleMovesThePositions) {
  ASSERT_EQ(
      stamp({"--text", "12:34", "--out", dir.file("a.nv12"), "--png-frame", "1", "--png-prefix", dir.file("a")}).status,
      0);
  const ToolRun nv21 = stamp({"--format", "nv21", "--text", "12:34", "--out", dir.file("b.nv12"), "--png-frame", "1",
                              "--png-prefix", dir.file("b")});
  ASSERT_EQ(nv21.status, 0) << nv21.err;
  const std::vector<uint8_t> out = read_bytes(dir.file("b.nv12"));
  // The raw output does not depend on the format; the option decides the order in which the chroma
  // pair is read for the PNG.
  EXPECT_EQ(out, read_bytes(dir.file("a.nv12")));
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  ASSERT_TRUE(read_png(dir.file("b-0001.png"), &w, &h, &rgb));
  EXPECT_EQ(rgb, wmtool::yuv420sp_to_rgb(frame_at(out, kWidth, kHeight, 1), wmtool::ChromaOrder::kNv21).rgb);

  // Positions 64,32 at scale 0.5 land where 32,16 does unscaled.
  ASSERT_EQ(stamp({"--config", "64,32,1", "--scale", "0.5", "--text", "12:34", "--out", dir.file("s.nv12")}).status, 0);
  ASSERT_EQ(stamp({"--config", "32,16,1", "--text", "12:34", "--out", dir.file("u.nv12")}).status, 0);
  EXPECT_EQ(read_bytes(dir.file("s.nv12")), read_bytes(dir.file("u.nv12")));
  // Two unstamped clips would also be equal, so the output must differ from the input too.
  EXPECT_NE(read_bytes(dir.file("s.nv12")), clip);
}

TEST_F(StampTool, BadInputIsOneLineAndLeavesNothingBehind) {
  write_glyph_set(dir.file("half"), kHeight, 49);
  // With narrow pictures 8 pixels wide, 21 digits make 168 pixels, over the 160 of the frame
  // though within the 23 characters allowed.
  write_glyph_set(dir.file("wide"), kHeight, 83, {8, 12, 6});
  // Three frames of 64 lines hold as many bytes as four of 48, 46080, so the length check passes
  // and the absent glyph set is what gets reported.
  write_bytes(dir.file("long.nv12"), make_clip(kWidth, kHeight, 3));  // 4 frames of 160x48
  std::vector<uint8_t> ragged = clip;
  ragged.resize(ragged.size() + 100);
  write_bytes(dir.file("ragged.nv12"), ragged);
  write_bytes(dir.file("empty.nv12"), {});
  const std::string in = dir.file("in.nv12");
  // Status 1 stands for input that is understood but cannot be used, status 2 for an option that
  // cannot be read. Frame numbers start at 0, so 4 is the first one past a clip of 4 frames.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string says;
  } cases[] = {
      {{"--size", "161x64"}, 1, "the frame width 161 is odd"},
      {{"--size", "160x0"}, 1, "the frame height must be positive, not 0"},
      {{"--size", "16384x64"}, 1, "the frame width 16384 is more than 8192"},
      {{"--in", dir.file("ragged.nv12")}, 1, "4 frames of 15360 bytes and 100 bytes left over"},
      {{"--in", dir.file("empty.nv12")}, 1, "empty.nv12 is empty"},
      {{"--in", dir.file("none.nv12")}, 1, "cannot read " + dir.file("none.nv12") + ": No such file"},
      {{"--glyphs", dir.file("nowhere")}, 1, "cannot open the glyph folder"},
      {{"--glyphs", dir.file("half")}, 1, "incomplete glyph set in " + dir.file("half") + ": 49 of 83"},
      {{"--size", "160x48", "--in", dir.file("long.nv12")}, 1, "no glyph set for 48-line frames"},
      {{"--config", "32,32,1,40"}, 1, "make no whole region"},
      {{"--config", "32,32,0"}, 1, "draws nothing"},
      {{"--config", "32,32,1,32,48,abc"}, 1, "drawn blank: abc"},
      {{"--text", ""}, 1, "the live text is empty"},
      {{"--glyphs", dir.file("wide"), "--config", "0,0,1", "--text", std::string(21, '1')},
       1,
       "168 pixels wide, more than the frame's 160"},
      {{"--png-frame", "4"}, 1, "--png-frame 4 is past the clip's 4 frames"},
      {{"--out", dir.file("no/out.nv12")}, 1, "cannot create"},
      {{"--size", "160"}, 2, "--size takes WIDTHxHEIGHT"},
      {{"--fps", "0"}, 2, "--fps takes a number"},
      {{"--clock", "2026/02/30 00:00:00"}, 2, "--clock takes a date and time"},
      {{"--format", "yuyv"}, 2, "--format takes nv12 or nv21"},
      {{"--bogus"}, 2, "unknown option \"--bogus\""},
  };
  // Listed after the bad inputs are written, so any later difference comes from the tool.
  const std::vector<std::string> before = list_folder(dir.path());
  for (const auto& c : cases) {
    // Asks for a clip and a picture of every frame, so a run that began writing before it failed
    // would show up in the listing. The row's arguments come last and may replace these.
    std::vector<std::string> args = {"--out", "out.nv12", "--png-every", "1"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ToolRun run = stamp(args);
    EXPECT_EQ(run.status, c.status) << c.says;
    const std::vector<std::string> lines = tool_lines(run.err, "wm_stamp");
    // Has to hold before lines[0] is read, and it refuses a second message for the same fault.
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_NE(lines[0].find(c.says), std::string::npos) << "wanted \"" << c.says << "\" in:\n" << run.err;
    EXPECT_EQ(list_folder(dir.path()), before) << c.says;
  }

  // Run without the fixture's arguments: help must work with no input named, and it goes to
  // standard output, leaving the error stream empty.
  const ToolRun help = run_tool(WM_STAMP, {"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: wm_stamp"), std::string::npos);
  EXPECT_EQ(help.err, "");
}
