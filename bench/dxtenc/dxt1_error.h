// The squared RGB error of a DXT1 texture against its ARGB frame, the blocks decoded by
// libsquish's decoder (independent of both encoders the benchmarks compare).
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/common/aligned_bytes.h"

#include <squish.h>

inline double dxt1_squared_error(const std::vector<uint8_t>& blocks, const benchbuf::Bytes& argb, int width,
                                 int height) {
  double sq = 0;
  const int cols = width / 4;
  for (int by = 0; by < height / 4; ++by)
    for (int bx = 0; bx < cols; ++bx) {
      uint8_t rgba[64];
      squish::Decompress(rgba, blocks.data() + (size_t(by) * cols + bx) * 8, squish::kDxt1);
      for (int i = 0; i < 16; ++i) {
        const uint8_t* p = argb.data() + ((size_t(by) * 4 + i / 4) * width + bx * 4 + i % 4) * 4;
        for (int c = 0; c < 3; ++c) sq += std::pow(double(rgba[4 * i + c]) - p[1 + c], 2);
      }
    }
  return sq;
}
