/*
 * Connects the demo scene with the watermark library. stamp_frame loads the glyphs for the frame's
 * height, configures the control record, draws into the frame's own planes and releases the
 * record, in that order. write_demo_clip paints and converts one frame at a time, so its memory
 * use does not grow with the clip. Both return false with a message in error.
 */
#include "stamp.h"

#include <cstdio>
#include <memory>

#include "cli.h"
#include "glyph_folder.h"
#include "scene.h"

namespace wmdemo {

bool stamp_frame(wmtool::Yuv420spFrame& frame, const std::string& glyph_folder, const char* config,
                 const char* live_text, int* picture_number, std::string* error) {
  wmtool::CtrlPtr ctrl;
  try {
    ctrl = wmtool::load_complete_glyph_set(glyph_folder, frame.height);
  } catch (const wmtool::Failure& e) {
    *error = e.what();
    return false;
  }
  *picture_number = ctrl->pictures.picture_number;
  if (waterMarkSetMultiple(ctrl.get(), config) != 0) {
    *error = "waterMarkSetMultiple refused the configuration";
    return false;
  }
  // The record borrows the frame's buffers, which must not be resized before the draw call
  // returns.
  wm_frame record{};
  record.y_plane = frame.y.data();
  record.uv_plane = frame.uv.data();
  record.width = frame.width;
  record.height = frame.height;
  record.mode = 1;
  record.scale = 1.0f;
  if (doWaterMarkMultiple(&record, ctrl.get(), live_text) != 0) {
    *error = "doWaterMarkMultiple failed";
    return false;
  }
  // Giving up ownership here lets the result be checked without a second release by the pointer.
  if (releaseWaterMark(ctrl.release()) != 0) {
    *error = "releaseWaterMark failed";
    return false;
  }
  return true;
}

bool write_demo_clip(const std::string& path, int frames, std::string* error) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!file) {
    *error = "cannot create " + path;
    return false;
  }
  for (int k = 0; k < frames; ++k) {
    // A step of 0.1 moves the dashes by one full period in ten frames.
    const wmtool::Yuv420spFrame frame = wmtool::rgb_to_yuv420sp(paint_road_scene(kDemoWidth, kDemoHeight, k * 0.1));
    if (std::fwrite(frame.y.data(), 1, frame.y.size(), file.get()) != frame.y.size() ||
        std::fwrite(frame.uv.data(), 1, frame.uv.size(), file.get()) != frame.uv.size()) {
      *error = "cannot write " + path;
      return false;
    }
  }
  // Buffered bytes may reach the disk only at closing, so a full disk can show up here.
  if (std::fclose(file.release()) != 0) {
    *error = "cannot finish " + path;
    return false;
  }
  return true;
}

}  // namespace wmdemo
