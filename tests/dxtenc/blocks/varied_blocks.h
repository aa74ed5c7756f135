// The varied block set of the kernel digests: crops of a photo-like scene and a test card,
// random classes from flat to noisy, extremes; and a block placed in a wider source picture.
#pragma once

#include <cstring>
#include <vector>

#include "../varied_images.h"
#include "block_test_util.h"

namespace blocktest {

// Blocks of every kind the encoders meet.
inline const std::vector<Argb8Block>& varied_blocks() {
  static const std::vector<Argb8Block> blocks = [] {
    std::vector<Argb8Block> v;
    const int w = 256, h = 192;
    for (const auto& im : {varied::photo(w, h, 4 * w, 5), varied::card(w, h, 4 * w, 6)}) {
      for (int by = 0; by < h / 4; ++by)
        for (int bx = 0; bx < w / 4; ++bx) {
          Argb8Block b;
          for (int y = 0; y < 4; ++y) std::memcpy(&b.px[16 * y], &im[(4 * by + y) * 4 * w + 16 * bx], 16);
          v.push_back(b);
        }
    }
    blocktest::SplitMix64 rng{77};
    for (int n = 0; n < 12000; ++n) {
      Argb8Block b;
      const int kind = n % 6;
      const int spread = 1 << (n / 6 % 9);
      int base[3] = {rng.byte(), rng.byte(), rng.byte()};
      int other[3] = {rng.byte(), rng.byte(), rng.byte()};
      for (int p = 0; p < 16; ++p) {
        b.px[4 * p] = rng.byte();
        for (int c = 0; c < 3; ++c) {
          int val;
          switch (kind) {
            case 0: val = base[c] + int(rng.below(uint32_t(spread))) - spread / 2; break;  // near flat to noisy
            case 1: val = (rng.next() & 1) ? base[c] : other[c]; break;                     // two colours
            case 2: val = base[0] + int(rng.below(uint32_t(spread))) - spread / 2; break;  // grey
            case 3: val = (rng.next() & 1) ? 255 : 0; break;                                // extremes
            case 4: val = base[c] + (other[c] - base[c]) * (p % 4 + p / 4) / 6; break;      // gradient
            default: val = (p == int(n % 16)) ? base[c] + 1 : base[c]; break;              // one pixel off
          }
          b.px[4 * p + 1 + c] = static_cast<uint8_t>(val < 0 ? 0 : val > 255 ? 255 : val);
        }
      }
      v.push_back(b);
    }
    return v;
  }();
  return blocks;
}

// A source block of the given format in a wider picture, top-down or bottom-up. The 16-bit form
// spreads each 8-bit value over its 128 source values and above full scale.
struct SourceBlock {
  std::vector<uint8_t> data;
  const uint8_t* plane0;
  int64_t stride;
  SourceBlock(const Argb8Block& b, bool wide, bool bottom_up, blocktest::SplitMix64& rng) {
    const int bpp = wide ? 8 : 4;
    const int64_t row = 4 * bpp + 3 * bpp;
    data.assign(4 * row, 0xEE);
    for (int y = 0; y < 4; ++y) {
      uint8_t* dst = data.data() + (bottom_up ? 3 - y : y) * row;
      for (int i = 0; i < 16; ++i) {
        const uint8_t v = b.px[16 * y + i];
        if (!wide) {
          dst[i] = v;
        } else {
          const uint32_t r = rng.below(256);
          const uint16_t w = v == 255 ? uint16_t(32768 + (r & 3) * 8000) : uint16_t((v << 7) | (r & 0x7F));
          dst[2 * i] = uint8_t(w);
          dst[2 * i + 1] = uint8_t(w >> 8);
        }
      }
    }
    plane0 = bottom_up ? data.data() + 3 * row : data.data();
    stride = bottom_up ? -row : row;
  }
};

// The alpha bytes of every block of the set, then its green bytes (the narrow ranges of smooth
// content), as 16 values in pixel order.
template <typename Call>
void for_each_channel_block(Call call) {
  for (const Argb8Block& b : varied_blocks()) {
    for (int channel : {0, 2}) {
      uint8_t v[16];
      for (int i = 0; i < 16; ++i) v[i] = b.px[4 * i + channel];
      call(v);
    }
  }
}

}  // namespace blocktest
