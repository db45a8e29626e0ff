#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "water_mark.h"
#include "yuv_image.h"

namespace wmstamp {

constexpr long kMaxSide = 8192;

// Why frames of this size cannot be stamped, or empty when they can.
std::string frame_size_problem(long width, long height);

// Bytes of one YUV420SP frame of an even size.
inline uint64_t frame_bytes(int width, int height) { return static_cast<uint64_t>(width) * height * 3 / 2; }

// Frames in a raw file of this size; throws Failure, with the bytes left
// over, when the file is not a whole number of frames or is empty.
long whole_frames(const std::string& name, uint64_t file_size, int width, int height);

// "YYYY/MM/DD HH:MM:SS", the recorder's live text, read as calendar time
// without a time zone; false for anything else or an impossible date.
bool parse_clock(const std::string& text, std::time_t* out);
// The clock at a frame: whole seconds since the start at fps frames a second.
std::string clock_text(std::time_t start, long frame, double fps);

// The comma-separated fields of a configuration text as the library splits
// it: empty fields do not count.
std::vector<std::string> config_fields(const std::string& config);

// Where and how the frame places the regions.
struct Placement {
  int width = 0;
  int height = 0;
  int mode = 1;  // 1: positions as configured; otherwise multiplied by scale
  float scale = 1.0f;
};

// A configured position as the library places it.
int32_t placed(int32_t position, const Placement& placement);

// Finds what the library would refuse or silently drop, for a record that
// waterMarkSetMultiple configured with this text: fields that make no whole
// region, regions beyond five, cut texts, characters without a picture, runs
// wider than the frame, a configuration that draws nothing, an empty live
// text. Throws Failure with the first; returns warnings (regions reaching
// outside the frame, which the library clips).
std::vector<std::string> check_configuration(const std::string& config, const wm_ctrl& ctrl, const Placement& placement,
                                             const std::string& live_text);

// Draws like doWaterMarkMultiple, but every region through the brightness-
// adaptive run operation with a state of its own, as a caller keeping its
// own wm_brightness does.
class AdaptiveStamper {
 public:
  AdaptiveStamper();
  void draw(wmtool::Yuv420spFrame& frame, wm_ctrl& ctrl, const Placement& placement, const char* live_text);

 private:
  wm_brightness states_[WM_REGION_COUNT];
};

}  // namespace wmstamp
