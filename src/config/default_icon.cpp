/*
 * Draws the icon in code by testing sample points against two ring shapes and turning the share of
 * covered points in each pixel into its alpha.
 */
#include <cmath>

#include "config/app_context.h"

namespace zarvo::config {

namespace {

struct Colour {
  double r, g, b;
};

struct Ring {
  double cx, cy;
  Colour colour;
};

constexpr double ring_radius = 4.6;
constexpr double ring_half_width = 0.85;
constexpr double dot_radius = 1.4;

// The band runs from 3.75 to 5.45 around the centre and the dot reaches 1.4, leaving a clear gap
// between them.
bool covers(const Ring& ring, double x, double y) {
  double distance = std::hypot(x - ring.cx, y - ring.cy);
  return std::abs(distance - ring_radius) <= ring_half_width || distance <= dot_radius;
}

}  // namespace

WindowIcon draw_default_window_icon() {
  constexpr int size = 16;
  constexpr int samples = 4;  // per axis: edges get partial alpha
  const Ring amber{10.0, 6.0, {255, 193, 49}};
  const Ring cyan{6.0, 10.0, {36, 200, 219}};

  WindowIcon icon{size, size, std::vector<std::uint8_t>(size * size * 4, 0)};
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      double r = 0, g = 0, b = 0;
      int hits = 0;
      for (int sy = 0; sy < samples; ++sy) {
        for (int sx = 0; sx < samples; ++sx) {
          // Samples sit at the centres of a 4 x 4 grid, at offsets 0.125, 0.375, 0.625 and 0.875.
          double x = px + (sx + 0.5) / samples;
          double y = py + (sy + 0.5) / samples;
          bool on_amber = covers(amber, x, y);
          bool on_cyan = covers(cyan, x, y);
          if (!on_amber && !on_cyan) continue;
          // Where the rings cross, amber lies on top in the upper crossing and
          // cyan in the lower one, which makes them interlock.
          bool amber_on_top = on_amber && (!on_cyan || y < x);
          const Colour& c = amber_on_top ? amber.colour : cyan.colour;
          r += c.r;
          g += c.g;
          b += c.b;
          ++hits;
        }
      }
      // Skipping avoids a division by zero and leaves the pixel at its initial transparent zeros.
      if (hits == 0) continue;
      std::uint8_t* pixel = &icon.rgba[(py * size + px) * 4];
      // Colour is averaged over the covered samples only, so edges do not darken; coverage goes
      // into alpha alone. With 8 of 16 samples hit, alpha is 127.5, rounded to 128.
      pixel[0] = static_cast<std::uint8_t>(std::lround(r / hits));
      pixel[1] = static_cast<std::uint8_t>(std::lround(g / hits));
      pixel[2] = static_cast<std::uint8_t>(std::lround(b / hits));
      pixel[3] = static_cast<std::uint8_t>(std::lround(255.0 * hits / (samples * samples)));
    }
  }
  return icon;
}

}  // namespace zarvo::config
