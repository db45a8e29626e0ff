/*
 * Turns a character's coverage into a light shape with a dark rim. composite_outlined doubles the
 * coverage, has dilate grow it into the rim, and mixes the two colours by the original coverage.
 * The work in dilate grows with the pixel count times the square of the radius.
 */
#include "outline.h"

#include <algorithm>
#include <cmath>

namespace glyphgen {

Coverage dilate(const Coverage& fill, int radius) {
  struct Tap {
    int dx, dy;
    int weight;  // 0..256
  };
  std::vector<Tap> taps;
  for (int dy = -radius - 1; dy <= radius + 1; ++dy) {
    for (int dx = -radius - 1; dx <= radius + 1; ++dx) {
      // Full weight up to the radius, then a fall to 0 over one pixel: with radius 2, the offset
      // (2, 1) is 2.24 away and weighs 0.76, stored as 196.
      const double w = std::clamp(radius + 1.0 - std::hypot(dx, dy), 0.0, 1.0);
      if (w > 0) taps.push_back({dx, dy, static_cast<int>(std::lround(w * 256))});
    }
  }
  Coverage out(fill.width, fill.height);
  for (int y = 0; y < fill.height; ++y) {
    for (int x = 0; x < fill.width; ++x) {
      int best = 0;
      for (const Tap& t : taps) {
        const int sx = x + t.dx, sy = y + t.dy;
        if (sx < 0 || sy < 0 || sx >= fill.width || sy >= fill.height) continue;
        best = std::max(best, (fill.at(sx, sy) * t.weight + 128) >> 8);
      }
      out.at(x, y) = static_cast<uint8_t>(std::min(best, 255));
    }
  }
  return out;
}

BgraImage composite_outlined(const Coverage& fill, int radius, Rgb fill_colour, Rgb outline_colour) {
  // Edge pixels of at least half coverage count as ink for the rim, so that
  // anti-aliased strokes get a solid rim.
  Coverage source = fill;
  for (uint8_t& v : source.value) v = static_cast<uint8_t>(std::min(255, 2 * v));
  const Coverage rim = dilate(source, radius);
  BgraImage out(fill.width, fill.height);
  auto mix = [](int outline, int light, int f, int a) {
    // f is at most a, so the result stays between the two colours; a / 2 rounds the division.
    return static_cast<uint8_t>(outline + ((light - outline) * f + a / 2) / a);
  };
  for (int y = 0; y < fill.height; ++y) {
    for (int x = 0; x < fill.width; ++x) {
      const int f = fill.at(x, y);
      const int a = std::max<int>(f, rim.at(x, y));
      uint8_t* p = out.pixel(x, y);
      // Also keeps mix from dividing by zero.
      if (a == 0) continue;  // fully transparent, left black
      p[0] = mix(outline_colour.b, fill_colour.b, f, a);
      p[1] = mix(outline_colour.g, fill_colour.g, f, a);
      p[2] = mix(outline_colour.r, fill_colour.r, f, a);
      p[3] = static_cast<uint8_t>(a);
    }
  }
  return out;
}

}  // namespace glyphgen
