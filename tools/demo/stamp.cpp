#include "stamp.h"

#include <memory>

#include "water_mark.h"

namespace wmdemo {
namespace {

struct CtrlReleaser {
  void operator()(wm_ctrl* ctrl) const { releaseWaterMark(ctrl); }
};

}  // namespace

bool stamp_frame(Yuv420spFrame& frame, const char* config, const char* live_text, int* picture_number,
                 std::string* error) {
  std::unique_ptr<wm_ctrl, CtrlReleaser> ctrl(initialwaterMark(frame.height));
  if (!ctrl) {
    *error = "initialwaterMark(" + std::to_string(frame.height) + ") found no glyph pictures in " WM_DEMO_GLYPH_DIR;
    return false;
  }
  *picture_number = ctrl->pictures.picture_number;
  if (waterMarkSetMultiple(ctrl.get(), config) != 0) {
    *error = "waterMarkSetMultiple refused the configuration";
    return false;
  }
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
  if (releaseWaterMark(ctrl.release()) != 0) {
    *error = "releaseWaterMark failed";
    return false;
  }
  return true;
}

}  // namespace wmdemo
