// Test pictures for the encoders, 8-bit ARGB (A, R, G, B bytes per pixel), and their 16-bit
// twins. Each picture's exact bytes are pinned by golden digests: change none of them.
#pragma once
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace test_pictures {

// A gradient, detail and a soft alpha ramp, varied per frame so that frames can be told apart.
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

// Detailed content: smooth gradients, a ring pattern and a little noise; alpha varies too.
// Built with the platform's sin and cos, so its bytes may differ between targets.
inline std::vector<uint8_t> argb8_detailed(int w, int h, int64_t stride, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> im(static_cast<size_t>(stride) * h, 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = im.data() + y * stride + 4 * x;
      double ring = std::sin(std::hypot(x - w / 2.0, y - h / 3.0) * 0.35);
      int n = static_cast<int>(rng() % 9) - 4;
      auto clamp = [](double v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
      p[0] = clamp(128 + 120 * std::cos(x * 0.05 + y * 0.02) + n);
      p[1] = clamp(255.0 * x / (w > 1 ? w - 1 : 1) + n);
      p[2] = clamp(128 + 100 * ring + n);
      p[3] = clamp(255.0 * y / (h > 1 ? h - 1 : 1) - n);
    }
  }
  return im;
}

// Integer-only content (noise, a ring, a diagonal pattern), so that the picture itself is the
// same on every target: the one golden digests of encodes are taken over. Rows packed.
inline std::vector<uint8_t> argb8_integer(int w, int h) {
  std::vector<uint8_t> im(size_t{4} * w * h);
  uint32_t s = 2463534242u;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      s ^= s << 13;
      s ^= s >> 17;
      s ^= s << 5;
      uint8_t* p = im.data() + (size_t(y) * w + x) * 4;
      int ring = ((x - 30) * (x - 30) + (y - 20) * (y - 20)) / 16;
      p[0] = static_cast<uint8_t>(y * 5 + (s & 7));
      p[1] = static_cast<uint8_t>(x * 4 + (s >> 8 & 15));
      p[2] = static_cast<uint8_t>((ring & 32) ? 200 + (s >> 16 & 31) : 40 + y);
      p[3] = static_cast<uint8_t>((x ^ y) * 3);
    }
  }
  return im;
}

// The 16-bit twin (argb15_1_le): each 8-bit value v as v << 7, 255 as full scale 32768, which
// the block encoder reads back as v.
inline std::vector<uint8_t> argb15_twin(const std::vector<uint8_t>& src, int w, int h,
                                        int64_t stride8, int64_t stride16) {
  std::vector<uint8_t> out(static_cast<size_t>(stride16) * h, 0);
  for (int y = 0; y < h; ++y) {
    for (int i = 0; i < 4 * w; ++i) {
      uint8_t v = src[y * stride8 + i];
      uint16_t wv = v == 255 ? 32768 : static_cast<uint16_t>((v << 7) | (v & 0x7F));
      out[y * stride16 + 2 * i] = static_cast<uint8_t>(wv);
      out[y * stride16 + 2 * i + 1] = static_cast<uint8_t>(wv >> 8);
    }
  }
  return out;
}

// FNV-1a, 64 bits: the digest golden tests pin encoded bytes with.
inline uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

}  // namespace test_pictures
