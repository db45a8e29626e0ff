#pragma once

#include "image.h"

namespace glyphgen {

// Grows the coverage by a disc of the given radius, then fades it out over
// one more pixel.
Coverage dilate(const Coverage& fill, int radius);

// Light characters with a dark rim: alpha is the larger of the fill and the
// dilated coverage; the colour is the fill colour where the fill covers and
// fades to the outline colour where only the rim does.
BgraImage composite_outlined(const Coverage& fill, int radius, Rgb fill_colour, Rgb outline_colour);

}  // namespace glyphgen
