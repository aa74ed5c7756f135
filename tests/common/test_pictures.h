// Test pictures for the encoders: 8-bit ARGB with a gradient, detail and a soft alpha ramp,
// varied per frame so that frames can be told apart.
#pragma once
#include <cstdint>
#include <vector>

namespace enctest {

inline std::vector<uint8_t> argb8_picture(uint32_t w, uint32_t h, uint32_t frame, uint32_t stride = 0) {
  if (stride == 0) stride = w * 4;
  std::vector<uint8_t> p(static_cast<size_t>(stride) * h, 0);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* px = &p[static_cast<size_t>(y) * stride + x * 4];
      px[0] = static_cast<uint8_t>(255 - (x * 255) / (w > 1 ? w - 1 : 1));
      px[1] = static_cast<uint8_t>(x * 3 + frame * 17);
      px[2] = static_cast<uint8_t>(y * 5 + frame * 29);
      px[3] = static_cast<uint8_t>(((x / 4 + y / 4 + frame) % 2) * 96 + 64);
    }
  return p;
}

}  // namespace enctest
