// Photo-like test frames for whole-run benchmarks: a lit scene whose texture follows the 1/f
// spectrum of natural images, soft-edged objects, a sky gradient and sensor grain, panning.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/common/aligned_bytes.h"

namespace benchframes {

class PhotoScene {
 public:
  // The scene is drawn once, wider and taller than a frame; frames are windows onto it.
  PhotoScene(uint32_t w, uint32_t h, uint32_t seed = 7)
      : w_(w), h_(h), sw_(w + w / 4), sh_(h + h / 8), rgb_(size_t{3} * sw_ * sh_) {
    draw(seed);
  }

  // Frame t in RGBA byte order, alpha opaque except for a soft vignette matte.
  benchbuf::Bytes rgba(uint32_t t) const {
    benchbuf::Bytes out(size_t{4} * w_ * h_);
    const uint32_t ox = (t * 5) % (sw_ - w_), oy = (t * 2) % (sh_ - h_);
    uint32_t s = 0x9E3779B9u ^ (t * 2654435761u);
    for (uint32_t y = 0; y < h_; ++y) {
      for (uint32_t x = 0; x < w_; ++x) {
        const float* src = &rgb_[(size_t(y + oy) * sw_ + x + ox) * 3];
        uint8_t* px = &out[(size_t(y) * w_ + x) * 4];
        for (int c = 0; c < 3; ++c) {
          s ^= s << 13;
          s ^= s >> 17;
          s ^= s << 5;
          // Grain: a triangular distribution of about 2.5 levels.
          const float grain = (float(s & 255) + float((s >> 8) & 255)) / 102.0f - 5.0f;
          px[c] = clamp8(src[c] + grain);
        }
        const float dx = (float(x) / w_ - 0.5f) * 2, dy = (float(y) / h_ - 0.5f) * 2;
        px[3] = clamp8(255.0f * (1.6f - std::sqrt(dx * dx + dy * dy)));
      }
    }
    return out;
  }

  // The same frame in the host's byte order, A, R, G, B.
  benchbuf::Bytes argb(uint32_t t) const {
    benchbuf::Bytes f = rgba(t);
    for (size_t p = 0; p < f.size(); p += 4) {
      const uint8_t a = f[p + 3];
      f[p + 3] = f[p + 2];
      f[p + 2] = f[p + 1];
      f[p + 1] = f[p];
      f[p] = a;
    }
    return f;
  }

 private:
  static uint8_t clamp8(float v) { return static_cast<uint8_t>(std::min(255.0f, std::max(0.0f, v + 0.5f))); }

  static uint32_t hash(uint32_t x, uint32_t y, uint32_t o) {
    uint32_t h = x * 374761393u + y * 668265263u + o * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
  }
  // Smoothly interpolated value noise in [-1, 1] on a lattice of the given cell size.
  static float value_noise(float x, float y, float cell, uint32_t octave) {
    const float fx = x / cell, fy = y / cell;
    const uint32_t ix = uint32_t(fx), iy = uint32_t(fy);
    float tx = fx - float(ix), ty = fy - float(iy);
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    auto v = [&](uint32_t a, uint32_t b) { return float(hash(a, b, octave) & 0xFFFF) / 32767.5f - 1.0f; };
    const float top = v(ix, iy) + (v(ix + 1, iy) - v(ix, iy)) * tx;
    const float bottom = v(ix, iy + 1) + (v(ix + 1, iy + 1) - v(ix, iy + 1)) * tx;
    return top + (bottom - top) * ty;
  }
  // Octaves whose amplitude halves as the frequency doubles: the 1/f falloff of photographs;
  // a rougher falloff for foliage-like ground.
  static float fractal(float x, float y, uint32_t salt, float falloff = 0.5f) {
    float sum = 0, amp = 1, cell = 256;
    for (uint32_t o = 0; o < 8; ++o, amp *= falloff, cell *= 0.5f) sum += amp * value_noise(x, y, cell, salt * 16 + o);
    return sum;
  }

  struct Blob {
    float x, y, rx, ry, r, g, b;
  };

  void draw(uint32_t seed) {
    std::vector<Blob> blobs;
    uint32_t s = seed * 2654435761u + 1;
    auto rnd = [&] {
      s ^= s << 13;
      s ^= s >> 17;
      s ^= s << 5;
      return float(s & 0xFFFFFF) / float(0x1000000);
    };
    for (int i = 0; i < 14; ++i) {
      blobs.push_back({rnd() * sw_, sh_ * (0.35f + 0.65f * rnd()), 40 + 260 * rnd(), 30 + 180 * rnd(),
                       40 + 200 * rnd(), 40 + 180 * rnd(), 30 + 160 * rnd()});
    }
    const float horizon = sh_ * 0.42f;
    for (uint32_t y = 0; y < sh_; ++y) {
      for (uint32_t x = 0; x < sw_; ++x) {
        const float fx = float(x), fy = float(y);
        const float detail = fractal(fx, fy, seed, 0.62f);
        float r, g, b;
        // A blurred horizon: sky above, textured ground below, mixed over a few pixels.
        const float t = std::min(1.0f, std::max(0.0f, (fy - horizon + 12 * fractal(fx, 0, seed + 3)) / 6.0f));
        const float sky = fy / horizon;
        const float cloud = std::max(0.0f, fractal(fx * 0.7f, fy * 1.6f, seed + 5));
        const float sr = 110 + 60 * sky + 90 * cloud, sg = 150 + 45 * sky + 85 * cloud, sb = 215 + 20 * sky + 40 * cloud;
        const float lit = 0.55f + 0.45f * (fy - horizon) / (sh_ - horizon);
        const float gr = (95 + 55 * detail) * lit, gg = (105 + 50 * detail + 15 * fractal(fx, fy, seed + 9)) * lit,
                    gb = (60 + 30 * detail) * lit;
        r = sr + (gr - sr) * t;
        g = sg + (gg - sg) * t;
        b = sb + (gb - sb) * t;
        for (const Blob& o : blobs) {
          const float dx = (fx - o.x) / o.rx, dy = (fy - o.y) / o.ry;
          const float d = std::sqrt(dx * dx + dy * dy);
          if (d >= 1.02f) continue;
          // Anti-aliased outline, then shading from a light at the upper left, with texture.
          const float cover = std::min(1.0f, (1.02f - d) * std::min(o.rx, o.ry) / 2.5f);
          const float shade = 0.6f + 0.4f * std::max(-1.0f, std::min(1.0f, -0.6f * dx - 0.8f * dy));
          const float tex = 1.0f + 0.18f * fractal(fx * 1.7f, fy * 1.7f, seed + 11);
          r += (o.r * shade * tex - r) * cover;
          g += (o.g * shade * tex - g) * cover;
          b += (o.b * shade * tex - b) * cover;
        }
        float* px = &rgb_[(size_t(y) * sw_ + x) * 3];
        px[0] = r;
        px[1] = g;
        px[2] = b;
      }
    }
  }

  uint32_t w_, h_, sw_, sh_;
  std::vector<float> rgb_;
};

}  // namespace benchframes
