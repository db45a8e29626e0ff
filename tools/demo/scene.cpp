/*
 * Computes a road picture pixel by pixel from formulas, with no input but the size and the travel.
 * paint_road_scene turns each pixel centre into fractions of the width and height, asks
 * scene_colour for its colour and rounds that to bytes. The same arguments give the same picture,
 * and travel touches nothing but the dashes of the centre line.
 */
#include "scene.h"

#include <algorithm>
#include <cmath>

namespace wmdemo {
namespace {

struct Colour {
  double r, g, b;
};

// t is clamped, so a blend stays between its two end colours.
Colour mix(Colour a, Colour b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

uint8_t to_byte(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

Colour scene_colour(double u, double v, double aspect, double travel) {
  const double horizon = 0.52;
  if (v < horizon) {
    // The exponent keeps the upper sky dark for longer: halfway to the horizon t is about 0.33
    // instead of 0.5.
    Colour sky = mix({38, 78, 158}, {214, 226, 240}, std::pow(v / horizon, 1.6));
    // Low sun with a wide glow, up to the left.
    const double dx = (u - 0.24) * aspect, dy = v - 0.13;
    // With dx scaled by the aspect, d is in frame heights and the sun is round: radius 0.075 is 54
    // pixels at 720 rows.
    const double d = std::sqrt(dx * dx + dy * dy);
    if (d < 0.075) return {255, 252, 236};
    sky = mix(sky, {255, 244, 210}, std::exp(-(d - 0.075) * 9.0));
    // A dark line of hills along the horizon.
    const double ridge = horizon - 0.035 - 0.025 * std::sin(u * 11.0) - 0.015 * std::sin(u * 29.0 + 1.0);
    // The divisor is positive here, since ridge < v < horizon.
    if (v > ridge) return mix({24, 46, 34}, {34, 60, 42}, (v - ridge) / (horizon - ridge));
    return sky;
  }
  const double depth = (v - horizon) / (1.0 - horizon);  // 0 at the horizon, 1 at the bottom
  const double half_road = 0.012 + 0.5 * depth;
  const double offset = u - 0.5;
  if (std::fabs(offset) > half_road) return mix({96, 140, 70}, {42, 92, 38}, depth);
  Colour asphalt = mix({92, 92, 98}, {46, 46, 52}, depth);
  const double across = offset / half_road;  // -1 .. 1 over the road
  const double line = 0.035;
  if (std::fabs(std::fabs(across) - 0.92) < line) return {236, 236, 228};
  // Dashes of the centre line, closer together towards the horizon.
  const double phase = std::log(depth + 0.02) * 6.0 - travel;
  if (std::fabs(across) < line * 0.8 && phase - std::floor(phase) < 0.5) return {240, 208, 64};
  return asphalt;
}

}  // namespace

wmtool::RgbImage paint_road_scene(int width, int height, double travel) {
  wmtool::RgbImage image(width, height);
  const double aspect = static_cast<double>(width) / height;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Colour c = scene_colour((x + 0.5) / width, (y + 0.5) / height, aspect, travel);
      uint8_t* p = image.pixel(x, y);
      p[0] = to_byte(c.r);
      p[1] = to_byte(c.g);
      p[2] = to_byte(c.b);
    }
  }
  return image;
}

}  // namespace wmdemo
