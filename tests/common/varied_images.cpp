// The varied test pictures, compiled with the library's optimisation rather than the tests' own:
// the 1080p photograph alone is seconds of work in a test build under the sanitizers.
#include "tests/dxtenc/varied_images.h"

namespace varied {

namespace {

// Makes repeatable test pictures from integer arithmetic alone, so a seed and size give the same
// pixels each time. mix hashes coordinates, value_noise blends those hashes into smooth noise and
// fractal sums it into the texture that photo paints with, while card draws bands of hard cases
// straight from coordinates and mix. to_argb15 then widens such a picture to 16 bits, and fnv1a
// digests bytes. Strides are in bytes and must cover a full row; padding stays zero.
uint32_t mix(uint32_t x, uint32_t y, uint32_t salt) {
  uint32_t h = x * 374761393u + y * 668265263u + salt * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

// Value noise in 0..255 on a lattice of 2^shift pixels, bilinear in 8-bit fixed point.
int value_noise(int x, int y, int shift, uint32_t salt) {
  const int ix = x >> shift, iy = y >> shift;
  // Position inside the cell in 1/256 steps: x = 200 with shift 7 is cell 1, offset 72, so fx =
  // 144.
  const int fx = ((x & ((1 << shift) - 1)) << 8) >> shift, fy = ((y & ((1 << shift) - 1)) << 8) >> shift;
  auto v = [&](int a, int b) { return int(mix(uint32_t(a), uint32_t(b), salt) & 255); };
  const int top = v(ix, iy) * (256 - fx) + v(ix + 1, iy) * fx;
  const int bottom = v(ix, iy + 1) * (256 - fx) + v(ix + 1, iy + 1) * fx;
  // Each blend multiplies by 256, so the shift by 16 removes both and the result stays within
  // 0..255.
  return (top * (256 - fy) + bottom * fy) >> 16;
}

// Octaves of halving amplitude (the 1/f falloff of photographs), centred on 0, about -128..128.
int fractal(int x, int y, uint32_t salt) {
  int sum = 0;
  // Cells shrink from 128 pixels to 2. Seven octaves fit in the eight salts reserved per caller's
  // salt, so neighbouring salts share no lattice.
  for (int o = 0; o < 7; ++o) sum += (value_noise(x, y, 7 - o, salt * 8 + o) - 128) >> o;
  return sum / 2;
}

uint8_t clamp8(int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

// Paints each pixel back to front: sky or ground, then nine discs, then grain. w and h must be
// positive, since disc positions are taken modulo them.
std::vector<uint8_t> photo(int w, int h, int64_t stride, uint32_t seed) {
  std::vector<uint8_t> im(static_cast<size_t>(stride) * h, 0);
  struct Disc {
    int x, y, r, c[3];
  };
  Disc discs[9];
  for (int i = 0; i < 9; ++i) {
    const uint32_t m = mix(uint32_t(i), seed, 99);
    discs[i] = {int(m % uint32_t(w)), int((m >> 8) % uint32_t(h)), 6 + int((m >> 16) % uint32_t(w / 7 + 8)),
                {int(mix(i, 1, seed) & 255), int(mix(i, 2, seed) & 255), int(mix(i, 3, seed) & 255)}};
  }
  // The + 1 keeps seed 0 from giving a zero state, which the xorshift below would never leave. The
  // state runs on from pixel to pixel, so the loop order is part of the picture.
  uint32_t grain = seed * 2654435761u + 1;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Depends on x alone, so each column has one horizon: for h = 1080 it wavers about row 432
      // by at most 15 rows.
      const int horizon = h * 2 / 5 + fractal(x, 0, seed + 1) / 8;
      int r, g, b;
      if (y < horizon) {
        const int cloud = fractal(x, 2 * y, seed + 2);
        r = 110 + 60 * y / (horizon + 1) + (cloud > 0 ? cloud : 0);
        g = 150 + 45 * y / (horizon + 1) + (cloud > 0 ? cloud : 0);
        b = 215 + (cloud > 0 ? cloud / 3 : 0);
      } else {
        // Light grows from 140/256 at the horizon to nearly full at the bottom row.
        const int d = fractal(x, y, seed + 3), lit = 140 + 116 * (y - horizon) / (h - horizon + 1);
        r = (95 + d / 2) * lit / 256;
        g = (105 + d / 2 + fractal(x, y, seed + 4) / 8) * lit / 256;
        b = (60 + d / 4) * lit / 256;
      }
      for (const Disc& c : discs) {
        const int dx = x - c.x, dy = y - c.y, d2 = dx * dx + dy * dy, r2 = c.r * c.r;
        if (d2 >= r2) continue;
        // Shading toward the upper left, and a rim of a few pixels blended with what is behind.
        const int shade = 160 + 96 * (-dx - dy) / (2 * c.r + 1);
        // Roughly four times the distance to the edge, so cover is full about four pixels in. With
        // r = 10 and d2 = 81 it is 19 * 4 / 21 = 3, a cover of 3/16.
        const int rim = (r2 - d2) * 4 / (2 * c.r + 1);
        const int cover = rim > 16 ? 16 : rim;
        const int tex = fractal(2 * x, 2 * y, seed + 5) / 6;
        r += ((c.c[0] * shade / 256 + tex) - r) * cover / 16;
        g += ((c.c[1] * shade / 256 + tex) - g) * cover / 16;
        b += ((c.c[2] * shade / 256 + tex) - b) * cover / 16;
      }
      grain ^= grain << 13;
      grain ^= grain >> 17;
      grain ^= grain << 5;
      uint8_t* p = im.data() + y * stride + 4 * x;
      // Alpha falls with the squared distance from the centre, 255 there and near 0 in the
      // corners. It gets no grain.
      p[0] = clamp8(255 - ((x - w / 2) * (x - w / 2) + (y - h / 2) * (y - h / 2)) * 255 / (w * w / 4 + h * h / 4 + 1));
      p[1] = clamp8(r + int(grain & 7) - 3);
      p[2] = clamp8(g + int((grain >> 3) & 7) - 3);
      p[3] = clamp8(b + int((grain >> 6) & 7) - 3);
    }
  }
  return im;
}

std::vector<uint8_t> card(int w, int h, int64_t stride, uint32_t seed) {
  std::vector<uint8_t> im(static_cast<size_t>(stride) * h, 0);
  static const uint8_t bars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                     {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint8_t* p = im.data() + y * stride + 4 * x;
      const uint32_t n = mix(uint32_t(x), uint32_t(y), seed);
      // Six equal bands, 0 to 5, since y is below h: y = 99 of 100 gives 594 / 100 = 5.
      const int band = 6 * y / h;
      int r, g, b, a = 255;
      switch (band) {
        case 0: {
          const uint8_t* c = bars[8 * x / w];
          r = c[0], g = c[1], b = c[2];
          break;
        }
        case 1:
          r = ((x / 3 + y / 3) & 1) ? 230 : 20, g = r, b = ((x / 5) & 1) ? 200 : 40;
          // Alpha switches every 8 pixels, out of step with the 3-pixel checks, so its edges also
          // fall inside flat colour.
          a = (x & 8) ? 0 : 255;
          break;
        case 2:
          r = 255 * x / w, g = 255 - 255 * x / w, b = (x * 7 + y * 3) & 255;
          a = 255 * x / w;
          break;
        case 3:
          r = g = b = (x % 6 < 2) ? 250 : 8 + (y & 1);
          break;
        case 4:
          r = int(n & 255), g = int((n >> 8) & 255), b = int((n >> 16) & 255), a = int(n >> 24);
          break;
        default:
          // Nearly flat: colours differ by at most 1 and alpha by at most 3, so rounding matters
          // most here.
          r = 100 + ((x >> 2) & 1), g = 100 + ((y >> 2) & 1), b = 100 + (n & 1 ? 1 : 0);
          a = 128 + int(n & 3);
          break;
      }
      p[0] = uint8_t(a);
      p[1] = uint8_t(r);
      p[2] = uint8_t(g);
      p[3] = uint8_t(b);
    }
  }
  return im;
}

std::vector<uint8_t> to_argb15(const std::vector<uint8_t>& src, int w, int h, int64_t stride8,
                               int64_t stride16) {
  std::vector<uint8_t> out(static_cast<size_t>(stride16) * h, 0);
  for (int y = 0; y < h; ++y) {
    for (int i = 0; i < 4 * w; ++i) {
      const uint8_t v = src[y * stride8 + i];
      // The low seven bits repeat those of v, and wv >> 7 still gives v: 200 becomes 25600 + 72 =
      // 25672. Only 255 breaks the pattern, to reach full scale.
      const uint16_t wv = v == 255 ? 32768 : static_cast<uint16_t>((v << 7) | (v & 0x7F));
      out[y * stride16 + 2 * i] = static_cast<uint8_t>(wv);
      out[y * stride16 + 2 * i + 1] = static_cast<uint8_t>(wv >> 8);
    }
  }
  return out;
}

// Takes the running hash, so a digest can be carried over several buffers; n = 0 returns h
// unchanged.
uint64_t fnv1a(uint64_t h, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
  return h;
}

}  // namespace varied
