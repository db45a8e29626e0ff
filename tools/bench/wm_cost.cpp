// wm_cost: runs one blending case a given number of times, for counting the
// instructions that one run costs (scripts/arm-cost.sh runs it under qemu
// with an instruction counter, once with 0 runs and once with N, so that
// everything but the runs cancels out). The library is the shipped one,
// reading its glyph pictures from /system/watermark/.
//   wm_cost CASE RUNS
// CASE is OPERATION:GEOMETRY, OPERATION one of blend (watermark_blending),
// adjust (watermark_blending_ajust_brightness), plain (the rule as a plain
// loop), memcpy (a memcpy per glyph row of the same bytes), memcpy-plane (a
// memcpy per row of the whole run's contiguous planes); GEOMETRY one of 32x48
// (23 synthetic glyphs of 32 x 48 on 1920 x 1080), 720 or 1080 (23 digit
// pictures of that frame height's set, on 1280 x 720 or 1920 x 1080); or
// frame:1080, doWaterMarkMultiple on a 1920 x 1080 frame with the live text
// at region 0 and four fixed regions.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "bench_run.h"
#include "water_mark.h"

namespace {

constexpr int32_t kGlyphs = 23;

struct CtrlReleaser {
  void operator()(wm_ctrl* ctrl) const { releaseWaterMark(ctrl); }
};
using Ctrl = std::unique_ptr<wm_ctrl, CtrlReleaser>;

Ctrl load_set(int32_t height) {
  Ctrl ctrl(initialwaterMark(height));
  if (!ctrl || ctrl->pictures.picture_number != WM_PICTURE_COUNT) {
    std::fprintf(stderr, "wm_cost: no complete %dp glyph set in /system/watermark/\n", height);
    std::exit(1);
  }
  return ctrl;
}

int usage(FILE* out = stderr) {
  std::fprintf(out,
               "usage: wm_cost {blend|adjust|plain|memcpy|memcpy-plane}:{32x48|720|1080} RUNS\n"
               "       wm_cost frame:1080 RUNS\n");
  return out == stderr ? 2 : 0;
}

int run_frame(long runs) {
  Ctrl ctrl = load_set(1080);
  if (waterMarkSetMultiple(ctrl.get(), wmbench::kFiveRegions) != 0 || ctrl->region_count != 5) {
    std::fprintf(stderr, "wm_cost: configuration refused\n");
    return 1;
  }
  wmbench::Frame frame(1920, 1080);
  wm_frame record = wmbench::frame_record(frame);
  std::printf("doWaterMarkMultiple on 1920x1080, live text and 4 fixed texts\n");
  for (long i = 0; i < runs; i++) {
    if (doWaterMarkMultiple(&record, ctrl.get(), wmbench::kLiveText) != 0) return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    return usage(stdout);
  }
  if (argc != 3) return usage();
  const std::string name = argv[1];
  char* end = nullptr;
  const long runs = std::strtol(argv[2], &end, 10);
  if (*end != '\0' || runs < 0) return usage();
  const size_t colon = name.find(':');
  if (colon == std::string::npos) return usage();
  const std::string op = name.substr(0, colon), geometry = name.substr(colon + 1);
  if (op == "frame") return geometry == "1080" ? run_frame(runs) : usage();

  Ctrl set;
  wmbench::Run run;
  int32_t frame_width = 1920, frame_height = 1080;
  if (geometry == "32x48") {
    run = wmbench::Run::synthetic(kGlyphs, 32, 48);
  } else if (geometry == "720" || geometry == "1080") {
    frame_height = std::atoi(geometry.c_str());
    frame_width = frame_height == 720 ? 1280 : 1920;
    set = load_set(frame_height);
    run = wmbench::Run::from_set(set->pictures, kGlyphs, 0, 9);
  } else {
    return usage();
  }
  wmbench::Frame frame(frame_width, frame_height);
  wm_bg bg = frame.bg();
  wm_brightness state{};
  state.period = 30;
  std::printf("%d glyphs of %dx%d on %dx%d, %lld bytes\n", kGlyphs, run.pictures.picture[0].width, run.height,
              frame_width, frame_height, static_cast<long long>(run.bytes()));
  if (op == "blend") {
    for (long i = 0; i < runs; i++) {
      if (watermark_blending(&bg, &run.pictures, &run.layout) != 0) return 1;
    }
  } else if (op == "adjust") {
    for (long i = 0; i < runs; i++) {
      if (watermark_blending_ajust_brightness(&bg, &run.pictures, &run.layout, &state) != 0) return 1;
    }
  } else if (op == "plain") {
    for (long i = 0; i < runs; i++) {
      wm_plain_run(frame.width, frame.y.data(), frame.uv.data(), &run.pictures, &run.layout);
    }
  } else if (op == "memcpy") {
    for (long i = 0; i < runs; i++) wmbench::memcpy_glyph_rows(frame, run);
  } else if (op == "memcpy-plane") {
    for (long i = 0; i < runs; i++) wmbench::memcpy_rows(frame, run);
  } else {
    return usage();
  }
  return 0;
}
