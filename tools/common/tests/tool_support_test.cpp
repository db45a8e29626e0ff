/*
 * Tests the tools' shared helpers: colour conversion, PNG writing, command line and progress text,
 * and glyph folder loading. The inputs are made in the tests, in memory or in a TempDir removed at
 * the end, so no outside pictures are needed. Failure cases check the wording of messages as well
 * as the result, since the messages must name the file at fault.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "cli.h"
#include "glyph_folder.h"
#include "png_file.h"
#include "tool_test_support.h"
#include "yuv_image.h"

using namespace wmtool;
using namespace wmtooltest;

TEST(Conversion, AgreesWithTheLibraryGlyphConversionAndRoundTripsInBothChromaOrders) {
  const int colours[][3] = {{0, 0, 0},   {255, 255, 255}, {128, 128, 128}, {255, 0, 0},  {0, 255, 0},
                            {0, 0, 255}, {38, 78, 158},   {240, 208, 64},  {24, 46, 34}, {255, 252, 236}};
  for (const ChromaOrder order : {ChromaOrder::kNv12, ChromaOrder::kNv21}) {
    const int cb_at = order == ChromaOrder::kNv12 ? 0 : 1;
    for (const auto& c : colours) {
      // Four equal pixels make one chroma pair, so averaging over the block cannot change the
      // expected values.
      RgbImage block(2, 2);
      for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) block.rgb[i * 3 + k] = static_cast<uint8_t>(c[k]);
      const Yuv420spFrame frame = rgb_to_yuv420sp(block, order);
      // Integer arithmetic that truncates, where the conversion rounds chroma. Red gives y = 76
      // and cb = -42 + 128 = 86, while the conversion rounds 85.136 to 85; hence the margin of 1
      // on chroma and none on luma.
      const int y = (299 * c[0] + 587 * c[1] + 114 * c[2]) / 1000;
      const int cb = (c[2] - y) * 564 / 1000 + 128;
      const int cr = (c[0] - y) * 713 / 1000 + 128;
      for (uint8_t luma : frame.y) EXPECT_EQ(luma, y);
      EXPECT_NEAR(frame.uv[cb_at], cb, 1) << c[0] << "," << c[1] << "," << c[2];
      EXPECT_NEAR(frame.uv[1 - cb_at], cr, 1) << c[0] << "," << c[1] << "," << c[2];

      // The way back divides by 0.564 or 0.713, which enlarges rounding errors: half a step of Cb
      // becomes about 0.9 of blue. The margin of 3 leaves room for that and for the truncated
      // luma.
      const RgbImage back = yuv420sp_to_rgb(frame, order);
      for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(back.rgb[i * 3 + k], c[k], 3) << c[0] << "," << c[1] << "," << c[2];
    }
  }
}

TEST(Png, WrittenPictureReadsBackUnchanged) {
  TempDir dir;
  RgbImage image(5, 3);
  // Neighbouring bytes differ, and values wrap past 255 (byte 16 is 272 - 256 = 16), so a shifted
  // channel or row would show. A row is 15 bytes, which would also expose padding to a multiple of
  // four.
  for (std::size_t i = 0; i < image.rgb.size(); ++i) image.rgb[i] = static_cast<uint8_t>(i * 17);
  std::string error;
  ASSERT_TRUE(write_png(dir.file("a.png"), image, &error)) << error;
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  ASSERT_TRUE(read_png(dir.file("a.png"), &w, &h, &rgb));
  EXPECT_EQ(w, 5);
  EXPECT_EQ(h, 3);
  EXPECT_EQ(rgb, image.rgb);

  // write_png does not create parent folders, so this fails at opening and the message must carry
  // the path.
  EXPECT_FALSE(write_png(dir.file("missing/x.png"), image, &error));
  EXPECT_NE(error.find("missing/x.png"), std::string::npos) << error;
}

TEST(CommandLine, FrameSizesAndProgressLines) {
  const struct {
    const char* text;
    bool ok;
    long width, height;
  } sizes[] = {{"1280x720", true, 1280, 720}, {"0x0", true, 0, 0},   {"641x480", true, 641, 480},
               {"1280", false, 0, 0},         {"x720", false, 0, 0}, {"1280x", false, 0, 0},
               {"1280x720p", false, 0, 0},    {"-2x4", false, 0, 0}, {"1280 x 720", false, 0, 0}};
  for (const auto& c : sizes) {
    // No expected size is -1, so a success that left an output unset would be caught. Outputs are
    // not checked after a refusal, since the width may have been written by then.
    long w = -1, h = -1;
    EXPECT_EQ(parse_frame_size(c.text, &w, &h), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(w, c.width) << c.text;
      EXPECT_EQ(h, c.height) << c.text;
    }
  }
  EXPECT_EQ(progress_line(0, 4, "frames", 8), "[........] 0/4 frames");
  EXPECT_EQ(progress_line(3, 4, "frames", 8), "[######..] 3/4 frames");
  EXPECT_EQ(progress_line(4, 4, "frames", 8), "[########] 4/4 frames");
}

TEST(CommandLine, RunMainTurnsExceptionsIntoExitStatus) {
  EXPECT_EQ(run_main("t", [] { return 0; }), 0);
  EXPECT_EQ(run_main("t", []() -> int { throw UsageError("bad option"); }), 2);
  EXPECT_EQ(run_main("t", []() -> int { throw Failure("bad input"); }), 1);

  char prog[] = "t", opt[] = "--n", bad[] = "12x";
  char* argv[] = {prog, opt, bad};
  ArgReader args(3, argv);
  ASSERT_EQ(args.next(), "--n");
  // The refused word is still consumed, so nothing is left afterwards and the next value() throws
  // for a missing word instead.
  EXPECT_THROW(args.integer("--n", 0, 100), UsageError);
  EXPECT_FALSE(args.more());
  EXPECT_THROW(args.value("--n"), UsageError);
}

TEST(GlyphFolder, LoadsFromTheFolderGivenAndNamesWhereLoadingStopped) {
  TempDir dir;
  // Compared again after each load, successful or not, to show that loading leaves the working
  // folder as it was.
  const std::string before = std::filesystem::current_path().string();
  write_glyph_set(dir.file("full"), 720);
  // Writes pictures 0 to 48, so 49 is the first one missing.
  write_glyph_set(dir.file("part"), 720, 49);
  write_glyph_set(dir.file("other"), 480);

  CtrlPtr ctrl = load_complete_glyph_set(dir.file("full"), 720);
  ASSERT_TRUE(ctrl);
  EXPECT_EQ(ctrl->pictures.picture_number, 83);
  // 49 is the first wide picture of the fixture set, 6 pixels instead of 4, so this tells the two
  // sizes apart.
  EXPECT_EQ(ctrl->pictures.picture[49].width, 6);
  EXPECT_EQ(std::filesystem::current_path().string(), before);

  const struct {
    std::string folder;
    std::vector<std::string> says;
  } failures[] = {
      {dir.file("part"), {"incomplete glyph set", "49 of 83", "wm_720p_49.bmp", "No such file"}},
      {dir.file("other"), {"no glyph set for 720-line frames", "wm_720p_0.bmp", "No such file"}},
      {dir.file("absent"), {"cannot open the glyph folder", "absent"}},
  };
  for (const auto& c : failures) {
    // Caught by hand because the text of the exception is examined; reaching ADD_FAILURE means
    // that nothing was thrown.
    try {
      load_complete_glyph_set(c.folder, 720);
      ADD_FAILURE() << c.folder << " loaded";
    } catch (const Failure& e) {
      for (const std::string& s : c.says) EXPECT_NE(std::string(e.what()).find(s), std::string::npos) << e.what();
    }
    EXPECT_EQ(std::filesystem::current_path().string(), before);
  }

  // A picture the library refuses stops loading with the library's reason.
  write_bytes(dir.file("part") + "/wm_720p_49.bmp", std::vector<uint8_t>(20, 0));
  // Picture 49 now exists but holds only 20 zero bytes: the count stays at 49 while the reason
  // changes from a missing file to a refused one.
  const LoadedSet set = load_glyph_set(dir.file("part"), 720);
  EXPECT_EQ(set.loaded, 49);
  EXPECT_EQ(set.stop_reason, "file too short");
}
