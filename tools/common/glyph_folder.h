#pragma once

#include <memory>
#include <string>

#include "water_mark.h"

namespace wmtool {

struct CtrlDeleter {
  void operator()(wm_ctrl* ctrl) const { releaseWaterMark(ctrl); }
};
using CtrlPtr = std::unique_ptr<wm_ctrl, CtrlDeleter>;

// "<folder>/wm_<height>p_<n>.bmp"
std::string picture_path(const std::string& folder, int frame_height, int n);

// A glyph set as the library loaded it from a folder.
struct LoadedSet {
  CtrlPtr ctrl;             // null when picture 0 could not be read
  int loaded = 0;           // pictures 0 .. loaded - 1 were read
  std::string stop_reason;  // when fewer than 83 loaded: why the next was not
};

// The set for this frame height in the folder, loaded as initialwaterMark
// loads the recorder's. Throws Failure when the folder is not there.
LoadedSet load_glyph_set(const std::string& folder, int frame_height);

// As load_glyph_set, but throws Failure unless all 83 pictures loaded,
// naming the picture where loading stopped and why.
CtrlPtr load_complete_glyph_set(const std::string& folder, int frame_height);

}  // namespace wmtool
