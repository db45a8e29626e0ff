#pragma once

#include <string>

#include "yuv_image.h"

namespace wmdemo {

constexpr int kDemoWidth = 1280;
constexpr int kDemoHeight = 720;
// The live text at region 0 and a registration plate as a fixed region.
constexpr const char* kDemoConfig =
    "32,32,1,32,80,\xE4\xBA\xAC"
    "A12345";
constexpr const char* kDemoLiveText = "2026/12/15 12:34:56";

// Stamps the frame through the library's own calls: create a control record
// for the frame height from the glyph folder, configure it, draw once and
// release it. On success picture_number tells how many glyph pictures the
// library loaded.
bool stamp_frame(wmtool::Yuv420spFrame& frame, const std::string& glyph_folder, const char* config,
                 const char* live_text, int* picture_number, std::string* error);

// A synthetic clip: the road scene with its centre line moving, as raw NV12
// frames.
bool write_demo_clip(const std::string& path, int frames, std::string* error);

}  // namespace wmdemo
