#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "png_file.h"
#include "scene.h"
#include "stamp.h"

using namespace wmdemo;

TEST(Conversion, AgreesWithTheLibraryGlyphConversionAndRoundTrips) {
  const int colours[][3] = {{0, 0, 0},     {255, 255, 255}, {128, 128, 128}, {255, 0, 0},
                            {0, 255, 0},   {0, 0, 255},     {38, 78, 158},   {240, 208, 64},
                            {24, 46, 34},  {255, 252, 236}};
  for (const auto& c : colours) {
    RgbImage block(2, 2);
    for (int i = 0; i < 4; ++i)
      for (int k = 0; k < 3; ++k) block.rgb[i * 3 + k] = static_cast<uint8_t>(c[k]);
    const Yuv420spFrame frame = rgb_to_yuv420sp(block);
    const int y = (299 * c[0] + 587 * c[1] + 114 * c[2]) / 1000;
    const int cb = (c[2] - y) * 564 / 1000 + 128;
    const int cr = (c[0] - y) * 713 / 1000 + 128;
    for (uint8_t luma : frame.y) EXPECT_EQ(luma, y);
    EXPECT_NEAR(frame.uv[0], cb, 1) << c[0] << "," << c[1] << "," << c[2];
    EXPECT_NEAR(frame.uv[1], cr, 1) << c[0] << "," << c[1] << "," << c[2];

    const RgbImage back = yuv420sp_to_rgb(frame);
    for (int i = 0; i < 4; ++i)
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(back.rgb[i * 3 + k], c[k], 3) << c[0] << "," << c[1] << "," << c[2];
  }
}

TEST(Png, WrittenPictureReadsBackUnchanged) {
  RgbImage image(5, 3);
  for (std::size_t i = 0; i < image.rgb.size(); ++i) image.rgb[i] = static_cast<uint8_t>(i * 17);
  const std::string path =
      (std::filesystem::temp_directory_path() / ("wm_demo_test_" + std::to_string(getpid()) + ".png")).string();
  std::string error;
  ASSERT_TRUE(write_png(path, image, &error)) << error;

  png_image read{};
  read.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&read, path.c_str())) << read.message;
  read.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(read));
  ASSERT_TRUE(png_image_finish_read(&read, nullptr, pixels.data(), 0, nullptr)) << read.message;
  std::filesystem::remove(path);
  EXPECT_EQ(read.width, 5u);
  EXPECT_EQ(read.height, 3u);
  EXPECT_EQ(pixels, image.rgb);

  EXPECT_FALSE(write_png("/nonexistent-folder/x.png", image, &error));
}

TEST(Stamping, DrawsBothTextsLightWithADarkRimAndNothingElse) {
  Yuv420spFrame frame = rgb_to_yuv420sp(paint_road_scene(kDemoWidth, kDemoHeight));
  const Yuv420spFrame before = frame;
  int pictures = 0;
  std::string error;
  ASSERT_TRUE(stamp_frame(frame, kDemoConfig, kDemoLiveText, &pictures, &error)) << error;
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
      ASSERT_NE(band, nullptr) << "pixel changed outside the texts at " << x << "," << y;
      ++band->changed;
      band->right = std::max(band->right, x);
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
    const bool in_text = (row >= 16 && row < 32) || (row >= 40 && row < 56);
    if (in_text) continue;
    for (int x = 0; x < frame.width; ++x) {
      const std::size_t i = static_cast<std::size_t>(row) * frame.width + x;
      ASSERT_EQ(frame.uv[i], before.uv[i]) << "chroma changed at row " << row << " byte " << x;
    }
  }
}
