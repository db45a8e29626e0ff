/*
 * Runs the stamping and the clip writer on real frames and checks the resulting bytes. The first
 * test needs the glyph folder, compares a stamped frame with a copy taken before and sorts the
 * changed pixels into the two text bands. The second writes a short clip to a temporary folder and
 * compares its frames with a freshly painted scene and with each other.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scene.h"
#include "stamp.h"
#include "tool_test_support.h"

using namespace wmdemo;
using wmtool::Yuv420spFrame;

// The scene supplies both backgrounds: the top of the sky has a luma near 75 and the sun's disc
// one near 251, so light strokes and dark rims can be counted apart.
TEST(Stamping, DrawsBothTextsLightWithADarkRimAndNothingElse) {
  Yuv420spFrame frame = wmtool::rgb_to_yuv420sp(paint_road_scene(kDemoWidth, kDemoHeight));
  const Yuv420spFrame before = frame;
  int pictures = 0;
  std::string error;
  ASSERT_TRUE(stamp_frame(frame, WM_DEMO_GLYPH_DIR, kDemoConfig, kDemoLiveText, &pictures, &error)) << error;
  EXPECT_EQ(pictures, 83);

  // The live text at (32, 32) and the plate at (32, 80), each one glyph row high.
  struct Band {
    int top, bottom;
    int changed = 0, light_on_dark = 0, dark_on_bright = 0, right = 0;
  } bands[] = {{32, 64}, {80, 112}};
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * frame.width + x;
      if (frame.y[i] == before.y[i]) continue;
      Band* band = nullptr;
      for (Band& b : bands)
        if (y >= b.top && y < b.bottom && x >= 32) band = &b;
      // Must be fatal, because the lines below use the pointer.
      ASSERT_NE(band, nullptr) << "pixel changed outside the texts at " << x << "," << y;
      ++band->changed;
      band->right = std::max(band->right, x);
      // Each comparison adds 0 or 1. Only pixels that changed get this far.
      band->light_on_dark += before.y[i] < 120 && frame.y[i] >= 230;
      band->dark_on_bright += before.y[i] >= 200 && frame.y[i] <= 40;
    }
  }
  for (const Band& b : bands) {
    EXPECT_GT(b.changed, 500) << "band at " << b.top;
    EXPECT_GT(b.light_on_dark, 50) << "band at " << b.top;
  }
  // The date runs over the sun, where only the dark rim keeps it readable.
  EXPECT_GT(bands[0].dark_on_bright, 20);
  // 19 characters reach further than the 7 of the plate.
  EXPECT_GT(bands[0].right, bands[1].right + 200);

  for (int row = 0; row < frame.height / 2; ++row) {
    // Chroma has half the rows: luma rows 32 to 63 are chroma rows 16 to 31, and 80 to 111 are 40
    // to 55.
    const bool in_text = (row >= 16 && row < 32) || (row >= 40 && row < 56);
    if (in_text) continue;
    for (int x = 0; x < frame.width; ++x) {
      const std::size_t i = static_cast<std::size_t>(row) * frame.width + x;
      ASSERT_EQ(frame.uv[i], before.uv[i]) << "chroma changed at row " << row << " byte " << x;
    }
  }
}

TEST(Clip, WholeFramesOfTheSceneWithTheRoadMoving) {
  wmtooltest::TempDir dir;
  std::string error;
  ASSERT_TRUE(write_demo_clip(dir.file("clip.nv12"), 3, &error)) << error;
  const std::vector<uint8_t> bytes = wmtooltest::read_bytes(dir.file("clip.nv12"));
  const size_t frame = kDemoWidth * kDemoHeight * 3 / 2;
  ASSERT_EQ(bytes.size(), 3 * frame);
  const Yuv420spFrame first = wmtool::rgb_to_yuv420sp(paint_road_scene(kDemoWidth, kDemoHeight));
  // The first frame has travel 0, the default of paint_road_scene, so its luma must match exactly.
  EXPECT_TRUE(std::equal(first.y.begin(), first.y.end(), bytes.begin()));
  // Only the centre line moves: the frames differ, but only below the horizon.
  size_t differing = 0, above_horizon = 0;
  for (size_t i = 0; i < kDemoWidth * kDemoHeight; ++i) {
    if (bytes[i] == bytes[frame + i]) continue;
    ++differing;
    // Counts rows above 360. The scene's horizon lies at 0.52 * 720, about row 374, so the rows
    // between are not checked.
    above_horizon += i / kDemoWidth < kDemoHeight / 2;
  }
  EXPECT_GT(differing, 100u);
  EXPECT_EQ(above_horizon, 0u);

  // The writer creates no folders, so a path inside a missing one must fail.
  EXPECT_FALSE(write_demo_clip(dir.file("missing/clip.nv12"), 1, &error));
}
