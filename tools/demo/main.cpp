// wm_demo: stamps a date and a plate onto a synthetic 1280x720 frame with the
// watermark library and saves the result as a PNG.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "png_file.h"
#include "scene.h"
#include "stamp.h"

int main(int argc, char** argv) {
  std::string out = "wm_demo.png";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) {
      out = argv[++i];
    } else {
      std::fprintf(stderr, "usage: wm_demo [--out FILE.png]\n");
      return 2;
    }
  }

  using namespace wmdemo;
  Yuv420spFrame frame = rgb_to_yuv420sp(paint_road_scene(kDemoWidth, kDemoHeight));
  const Yuv420spFrame before = frame;
  int pictures = 0;
  std::string error;
  if (!stamp_frame(frame, kDemoConfig, kDemoLiveText, &pictures, &error)) {
    std::fprintf(stderr, "wm_demo: %s\n", error.c_str());
    return 1;
  }
  long changed = 0;
  for (std::size_t i = 0; i < frame.y.size(); ++i) changed += frame.y[i] != before.y[i];
  if (changed == 0) {
    std::fprintf(stderr, "wm_demo: the library drew nothing\n");
    return 1;
  }
  if (!write_png(out, yuv420sp_to_rgb(frame), &error)) {
    std::fprintf(stderr, "wm_demo: %s\n", error.c_str());
    return 1;
  }
  std::error_code ec;
  const std::filesystem::path shown = std::filesystem::absolute(out, ec);
  std::printf("wm_demo: %d glyph pictures from %s\n", pictures, WM_DEMO_GLYPH_DIR);
  std::printf("wm_demo: configuration \"%s\", live text \"%s\"\n", kDemoConfig, kDemoLiveText);
  std::printf("wm_demo: %ld luma pixels stamped; picture written to %s\n", changed,
              (ec ? out : shown.string()).c_str());
  return 0;
}
