#pragma once

#include <string>

#include "scene.h"

namespace wmdemo {

// Writes an 8-bit RGB PNG; false with a reason when it cannot.
bool write_png(const std::string& path, const RgbImage& image, std::string* error);

}  // namespace wmdemo
