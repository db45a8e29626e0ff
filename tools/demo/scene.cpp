#include "scene.h"

#include <algorithm>
#include <cmath>

namespace wmdemo {
namespace {

struct Colour {
  double r, g, b;
};

Colour mix(Colour a, Colour b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

uint8_t to_byte(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

Colour scene_colour(double u, double v, double aspect) {
  const double horizon = 0.52;
  if (v < horizon) {
    Colour sky = mix({38, 78, 158}, {214, 226, 240}, std::pow(v / horizon, 1.6));
    // Low sun with a wide glow, up to the left.
    const double dx = (u - 0.24) * aspect, dy = v - 0.13;
    const double d = std::sqrt(dx * dx + dy * dy);
    if (d < 0.075) return {255, 252, 236};
    sky = mix(sky, {255, 244, 210}, std::exp(-(d - 0.075) * 9.0));
    // A dark line of hills along the horizon.
    const double ridge = horizon - 0.035 - 0.025 * std::sin(u * 11.0) - 0.015 * std::sin(u * 29.0 + 1.0);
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
  if (std::fabs(across) < line * 0.8 && std::fmod(std::log(depth + 0.02) * 6.0 + 100.0, 1.0) < 0.5)
    return {240, 208, 64};
  return asphalt;
}

int luma_of(int r, int g, int b) { return (299 * r + 587 * g + 114 * b) / 1000; }

}  // namespace

RgbImage paint_road_scene(int width, int height) {
  RgbImage image(width, height);
  const double aspect = static_cast<double>(width) / height;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Colour c = scene_colour((x + 0.5) / width, (y + 0.5) / height, aspect);
      uint8_t* p = image.pixel(x, y);
      p[0] = to_byte(c.r);
      p[1] = to_byte(c.g);
      p[2] = to_byte(c.b);
    }
  }
  return image;
}

Yuv420spFrame rgb_to_yuv420sp(const RgbImage& image) {
  Yuv420spFrame frame(image.width, image.height);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* p = image.pixel(x, y);
      frame.y[static_cast<std::size_t>(y) * image.width + x] = static_cast<uint8_t>(luma_of(p[0], p[1], p[2]));
    }
  for (int cy = 0; cy < image.height / 2; ++cy) {
    for (int cx = 0; cx < image.width / 2; ++cx) {
      double cb = 0, cr = 0;
      for (int k = 0; k < 4; ++k) {
        const uint8_t* p = image.pixel(2 * cx + (k & 1), 2 * cy + (k >> 1));
        const int luma = luma_of(p[0], p[1], p[2]);
        cb += (p[2] - luma) * 0.564;
        cr += (p[0] - luma) * 0.713;
      }
      uint8_t* out = &frame.uv[static_cast<std::size_t>(cy) * image.width + 2 * cx];
      out[0] = to_byte(cb / 4 + 128);
      out[1] = to_byte(cr / 4 + 128);
    }
  }
  return frame;
}

RgbImage yuv420sp_to_rgb(const Yuv420spFrame& frame) {
  RgbImage image(frame.width, frame.height);
  for (int y = 0; y < frame.height; ++y) {
    const uint8_t* chroma = &frame.uv[static_cast<std::size_t>(y / 2) * frame.width];
    for (int x = 0; x < frame.width; ++x) {
      const double luma = frame.y[static_cast<std::size_t>(y) * frame.width + x];
      const double cb = chroma[x & ~1] - 128.0;
      const double cr = chroma[x | 1] - 128.0;
      const double r = luma + cr / 0.713;
      const double b = luma + cb / 0.564;
      const double g = (luma - 0.299 * r - 0.114 * b) / 0.587;
      uint8_t* p = image.pixel(x, y);
      p[0] = to_byte(r);
      p[1] = to_byte(g);
      p[2] = to_byte(b);
    }
  }
  return image;
}

}  // namespace wmdemo
