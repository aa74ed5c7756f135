#include "host/velmo_render_composition.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmo_render {

namespace {

constexpr double k_two_pi = 6.283185307179586;

uint16_t to_u16(double v) {
  if (!(v > 0.0)) return 0;
  if (v >= 1.0) return 65535;
  return static_cast<uint16_t>(v * 65535.0 + 0.5);
}

double clamp01(double v) { return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v); }

// 0 up to e0, 1 from e0 + width on, a smooth S between.
double smoothstep(double e0, double inv_width, double x) {
  const double t = clamp01((x - e0) * inv_width);
  return t * t * (3.0 - 2.0 * t);
}

}  // namespace

void compose_frame(uint32_t width, uint32_t height, uint32_t index, const FrameRate& rate,
                   SourceImage* out) {
  out->width = width;
  out->height = height;
  out->rgba.assign(static_cast<size_t>(width) * height * 4, 0);
  const double t = seconds_of_frames(index, rate.num, rate.den);
  const double w = width, h = height, m = std::min(w, h);

  // Separable terms, one table per column and per row, so that a 1080p frame costs little more
  // than its own memory traffic.
  std::vector<double> red(width), blue_x(width), ring_cx(width), ring_sx(width);
  std::vector<double> green(height), blue_y(height), ring_cy(height), ring_sy(height),
      ramp(height);
  const double box_w = 0.3 * w, box_h = 0.4 * h;
  const double box_x = (0.5 + 0.35 * std::sin(k_two_pi * 0.1 * t)) * (w - box_w);
  const double box_y = 0.3 * (h - box_h);
  const double ring_k = 0.8 / m;  // rings get finer towards the edge of the box
  for (uint32_t x = 0; x < width; ++x) {
    const double u = (x + 0.5) / w;
    red[x] = 0.5 + 0.45 * std::sin(k_two_pi * (u + 0.1 * t));
    blue_x[x] = u;
    const double dx = x + 0.5 - (box_x + box_w / 2);
    ring_cx[x] = std::cos(ring_k * dx * dx);
    ring_sx[x] = std::sin(ring_k * dx * dx);
  }
  for (uint32_t y = 0; y < height; ++y) {
    const double v = (y + 0.5) / h;
    green[y] = 0.5 + 0.45 * std::sin(k_two_pi * (0.8 * v + 0.07 * t));
    blue_y[y] = v;
    const double dy = y + 0.5 - (box_y + box_h / 2);
    ring_cy[y] = std::cos(ring_k * dy * dy);
    ring_sy[y] = std::sin(ring_k * dy * dy);
    ramp[y] = 0.25 * v;
  }
  const double drift = 0.05 * t;
  const double cx = w * (0.5 + 0.3 * std::cos(k_two_pi * 0.13 * t));
  const double cy = h * (0.5 + 0.25 * std::sin(k_two_pi * 0.19 * t));
  const double radius = 0.3 * m, feather = 0.12 * m;
  const double inner = radius - feather, inv_soft = 1.0 / (2.0 * feather);
  const double inner2 = inner * inner, outer2 = (radius + feather) * (radius + feather);

  for (uint32_t y = 0; y < height; ++y) {
    uint16_t* row = out->rgba.data() + static_cast<size_t>(y) * width * 4;
    const bool in_rows = y + 0.5 >= box_y && y + 0.5 < box_y + box_h;
    const double dy = y + 0.5 - cy;
    for (uint32_t x = 0; x < width; ++x) {
      double r = red[x], g = green[y];
      double b = 0.5 * (blue_x[x] + blue_y[y]) + drift;
      b = std::fabs(2.0 * (b - std::floor(b)) - 1.0);  // triangle wave: no seam
      if (in_rows && x + 0.5 >= box_x && x + 0.5 < box_x + box_w) {
        // cos(a + b) of the zone plate from the row and column tables.
        const double z = 0.5 + 0.5 * (ring_cx[x] * ring_cy[y] - ring_sx[x] * ring_sy[y]);
        r = 0.15 + 0.8 * z;
        g = 0.1 + 0.7 * z;
        b = 0.9 - 0.8 * z;
      }
      const double dx = x + 0.5 - cx;
      const double d2 = dx * dx + dy * dy;
      // Only the soft ring needs the distance itself.
      const double matte =
          d2 <= inner2 ? 1.0 : (d2 >= outer2 ? 0.0 : 1.0 - smoothstep(inner, inv_soft, std::sqrt(d2)));
      const double a = std::max(matte, ramp[y]);
      row[4 * x + 0] = to_u16(r);
      row[4 * x + 1] = to_u16(g);
      row[4 * x + 2] = to_u16(b);
      row[4 * x + 3] = to_u16(a);
    }
  }
}

}  // namespace velmo_render
