#pragma once

#include "font.h"
#include "water_mark.h"
#include "yuv_image.h"

namespace wmglyphcheck {

// All 83 picture slots in a grid of ten columns, each picture as the library
// converted it, over a checkerboard that shows its transparency, enlarged to
// at least 48 rows, with its number and character underneath; a slot that
// holds no picture stays empty. The labels are drawn with label_font.
wmtool::RgbImage contact_sheet(const wm_pictures& pictures, glyphgen::Font& label_font);

// A picture's luma, chroma and alpha planes back in RGB over a checkerboard.
wmtool::RgbImage picture_on_checkerboard(const wm_picture& picture, int zoom);

}  // namespace wmglyphcheck
