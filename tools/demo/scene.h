#pragma once

#include "yuv_image.h"

namespace wmdemo {

// A road under a sky with a low sun: bright and dark areas for the watermark.
// travel moves the centre-line dashes towards the viewer; one unit is one
// dash and its gap.
wmtool::RgbImage paint_road_scene(int width, int height, double travel = 0);

}  // namespace wmdemo
