#include "desktop/app_icon.h"

#include <algorithm>
#include <cmath>

namespace bl::desktop {

namespace {

struct Rgba {
  float r, g, b, a;
};

// Signed distance to a rounded box centred on (cx, cy), in icon units (0..1).
float RoundBox(float x, float y, float cx, float cy, float hw, float hh, float radius) {
  float qx = std::fabs(x - cx) - hw + radius, qy = std::fabs(y - cy) - hh + radius;
  float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - radius;
}

float Circle(float x, float y, float cx, float cy, float r) {
  return std::hypot(x - cx, y - cy) - r;
}

// Paints `c` over `dst` where the distance is negative.
void Over(Rgba& dst, float distance, Rgba c) {
  if (distance >= 0) return;
  float a = c.a, inv = 1 - a;
  float outA = a + dst.a * inv;
  if (outA <= 0) return;
  dst.r = (c.r * a + dst.r * dst.a * inv) / outA;
  dst.g = (c.g * a + dst.g * dst.a * inv) / outA;
  dst.b = (c.b * a + dst.b * dst.a * inv) / outA;
  dst.a = outA;
}

// One sample of the picture: a yellow city bus seen from the side on a blue tile.
Rgba Sample(float x, float y) {
  const Rgba tile{0.15f, 0.42f, 0.78f, 1}, road{0.2f, 0.22f, 0.26f, 1},
      body{0.96f, 0.73f, 0.06f, 1}, stripe{0.85f, 0.28f, 0.12f, 1}, glass{0.72f, 0.88f, 0.97f, 1},
      tyre{0.1f, 0.1f, 0.12f, 1}, hub{0.78f, 0.8f, 0.84f, 1}, light{1, 0.97f, 0.75f, 1};
  Rgba p{0, 0, 0, 0};
  Over(p, RoundBox(x, y, 0.5f, 0.5f, 0.47f, 0.47f, 0.16f), tile);
  // The road under the bus, inside the tile.
  if (RoundBox(x, y, 0.5f, 0.5f, 0.47f, 0.47f, 0.16f) < 0 && y > 0.76f) Over(p, -1, road);
  Over(p, RoundBox(x, y, 0.5f, 0.53f, 0.4f, 0.2f, 0.06f), body);
  Over(p, RoundBox(x, y, 0.5f, 0.63f, 0.4f, 0.025f, 0.0f), stripe);
  for (int i = 0; i < 4; ++i)
    Over(p, RoundBox(x, y, 0.2f + 0.16f * i, 0.45f, 0.06f, 0.07f, 0.02f), glass);
  Over(p, RoundBox(x, y, 0.855f, 0.5f, 0.03f, 0.12f, 0.015f), glass);  // the door
  Over(p, Circle(x, y, 0.86f, 0.66f, 0.025f), light);
  for (float cx : {0.27f, 0.72f}) {
    Over(p, Circle(x, y, cx, 0.75f, 0.085f), tyre);
    Over(p, Circle(x, y, cx, 0.75f, 0.035f), hub);
  }
  return p;
}

}  // namespace

std::vector<uint8_t> AppIconRgba(int size) {
  std::vector<uint8_t> out(static_cast<size_t>(std::max(size, 0)) * std::max(size, 0) * 4);
  const int ss = size < 64 ? 6 : 3;  // samples per pixel side: small icons need smooth edges
  for (int py = 0; py < size; ++py)
    for (int px = 0; px < size; ++px) {
      float r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < ss; ++sy)
        for (int sx = 0; sx < ss; ++sx) {
          Rgba s = Sample((px + (sx + 0.5f) / ss) / size, (py + (sy + 0.5f) / ss) / size);
          r += s.r * s.a;
          g += s.g * s.a;
          b += s.b * s.a;
          a += s.a;
        }
      const size_t i = (static_cast<size_t>(py) * size + px) * 4;
      auto q = [](float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f); };
      out[i + 0] = q(a > 0 ? r / a : 0);
      out[i + 1] = q(a > 0 ? g / a : 0);
      out[i + 2] = q(a > 0 ? b / a : 0);
      out[i + 3] = q(a / (ss * ss));
    }
  return out;
}

}  // namespace bl::desktop
