#pragma once

#include <string>

#include "yuv_image.h"

namespace wmtool {

// Writes an 8-bit RGB PNG; false with a reason when it cannot.
bool write_png(const std::string& path, const RgbImage& image, std::string* error);

}  // namespace wmtool
