// Detailed 1080p test frames for the encoder benchmarks: gradients, fine texture, hard edges
// and a soft matte, changing from frame to frame.
#pragma once
#include <cmath>
#include <cstdint>

#include "bench/common/aligned_bytes.h"

namespace benchframes {

inline benchbuf::Bytes argb8_frame(uint32_t w, uint32_t h, uint32_t t) {
  benchbuf::Bytes p(static_cast<size_t>(w) * h * 4);
  uint32_t seed = 12345 + t * 7919;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const uint8_t grain = static_cast<uint8_t>(seed >> 28);
      const double fx = double(x) / w, fy = double(y) / h;
      const double wave = 0.5 + 0.5 * std::sin(fx * 40.0 + fy * 13.0 + t * 0.2);
      const bool tile = ((x + t * 3) / 64 + y / 64) % 2 == 0;
      uint8_t* px = &p[(static_cast<size_t>(y) * w + x) * 4];
      const double r = std::hypot(fx - 0.5, fy - 0.5);
      px[0] = static_cast<uint8_t>(r < 0.3 ? 255 : (r < 0.45 ? 255 * (0.45 - r) / 0.15 : 0));
      px[1] = static_cast<uint8_t>(std::min(255.0, 255 * fx * wave + grain));
      px[2] = static_cast<uint8_t>(tile ? 200 + grain : 40 + 150 * fy);
      px[3] = static_cast<uint8_t>(255 * wave * (1 - fy) + grain);
    }
  return p;
}

}  // namespace benchframes
