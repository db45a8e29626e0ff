// wm_demo: stamps a date and a plate onto a synthetic 1280x720 frame with the
// watermark library and saves the result as a PNG; or writes a synthetic
// clip of such frames for wm_stamp.
#include <cstdio>
#include <filesystem>
#include <string>

#include "cli.h"
#include "png_file.h"
#include "scene.h"
#include "stamp.h"

namespace {

// This is a printf format: the two %s take the live text first and the default glyph folder
// second, so text added here must keep that order and double a literal percent sign.
const char kUsage[] =
    "usage: wm_demo [--out FILE.png] [--glyphs FOLDER]\n"
    "       wm_demo --clip FILE [--frames N]\n"
    "The first form stamps the live text \"%s\" and a plate onto a synthetic\n"
    "1280x720 road scene and writes a PNG (default wm_demo.png). The second writes\n"
    "N raw NV12 frames of that scene, unstamped, with the road moving (default 45),\n"
    "as input for wm_stamp.\n"
    "  --glyphs FOLDER   the 720-line glyph set (default %s)\n";

// A non-empty --clip selects the second form, and --out and --glyphs then have no effect; without
// it --frames is ignored. Bad options and failed steps leave by exception, so a normal return
// means success.
int demo(int argc, char** argv) {
  using namespace wmdemo;
  std::string out = "wm_demo.png", glyphs = WM_DEMO_GLYPH_DIR, clip;
  long frames = 45;
  wmtool::ArgReader args(argc, argv);
  while (args.more()) {
    const std::string arg = args.next();
    if (arg == "--help") {
      std::printf(kUsage, kDemoLiveText, WM_DEMO_GLYPH_DIR);
      return 0;
    }
    if (arg == "--out")
      out = args.value(arg);
    else if (arg == "--glyphs")
      glyphs = args.value(arg);
    else if (arg == "--clip")
      clip = args.value(arg);
    else if (arg == "--frames")
      frames = args.integer(arg, 1, 10000);
    else
      throw wmtool::UsageError("unknown option \"" + arg + "\"");
  }

  std::string error;
  if (!clip.empty()) {
    // The cast loses nothing, because the option accepts 1 to 10000.
    if (!write_demo_clip(clip, static_cast<int>(frames), &error)) throw wmtool::Failure(error);
    std::printf("wm_demo: %ld frames of %dx%d NV12 in %s\n", frames, kDemoWidth, kDemoHeight, clip.c_str());
    return 0;
  }

  wmtool::Yuv420spFrame frame = wmtool::rgb_to_yuv420sp(paint_road_scene(kDemoWidth, kDemoHeight));
  // Stamping changes the frame in place, so this copy is what the count below compares with.
  const wmtool::Yuv420spFrame before = frame;
  int pictures = 0;
  if (!stamp_frame(frame, glyphs, kDemoConfig, kDemoLiveText, &pictures, &error)) throw wmtool::Failure(error);
  long changed = 0;
  // Adds one for each luma byte that differs. A pixel drawn in the value it already had is not
  // counted.
  for (std::size_t i = 0; i < frame.y.size(); ++i) changed += frame.y[i] != before.y[i];
  if (changed == 0) throw wmtool::Failure("the library drew nothing");
  if (!wmtool::write_png(out, wmtool::yuv420sp_to_rgb(frame), &error)) throw wmtool::Failure(error);
  std::error_code ec;
  // The error_code overload does not throw; if the path cannot be made absolute, the message shows
  // it as given.
  const std::filesystem::path shown = std::filesystem::absolute(out, ec);
  std::printf("wm_demo: %d glyph pictures from %s\n", pictures, glyphs.c_str());
  std::printf("wm_demo: configuration \"%s\", live text \"%s\"\n", kDemoConfig, kDemoLiveText);
  std::printf("wm_demo: %ld luma pixels stamped; picture written to %s\n", changed,
              (ec ? out : shown.string()).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return wmtool::run_main("wm_demo", [&] { return demo(argc, argv); });
}
