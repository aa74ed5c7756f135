// Blocks for the kit's tests: 16 RGBA pixels of many kinds.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace bc7test {

// Blocks of many kinds: noise, smooth gradients, hard edges, few colours, with and without
// alpha.
inline std::vector<std::vector<uint8_t>> sample_blocks(uint32_t seed, int count) {
  std::mt19937 rng(seed);
  std::vector<std::vector<uint8_t>> out;
  for (int n = 0; n < count; ++n) {
    std::vector<uint8_t> b(64);
    const int kind = n % 6;
    uint8_t base[4], far[4];
    for (int c = 0; c < 4; ++c) {
      base[c] = static_cast<uint8_t>(rng());
      far[c] = static_cast<uint8_t>(rng());
    }
    for (int i = 0; i < 16; ++i) {
      for (int c = 0; c < 4; ++c) {
        int v = 0;
        switch (kind) {
          case 0: v = static_cast<int>(rng() % 256); break;
          case 1: v = base[c] + (far[c] - base[c]) * (i % 4 + i / 4) / 6; break;
          case 2: v = (i % 4) < 2 ? base[c] : far[c]; break;
          case 3: v = base[c] + static_cast<int>(rng() % 9) - 4; break;
          case 4: v = ((i * 7 + c) % 3 == 0) ? base[c] : far[c]; break;
          default: v = (i & 1) ? base[c] + (i * 3) : far[c] - i; break;
        }
        b[4 * i + c] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
      }
      if (n % 2 == 0) b[4 * i + 3] = 255;  // half of them opaque
    }
    out.push_back(b);
  }
  return out;
}

}  // namespace bc7test
