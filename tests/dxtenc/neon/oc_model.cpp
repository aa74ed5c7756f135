// The endpoint estimate written from its defined arithmetic; only the power steps differ between
// the two forms.
#include "oc_model.h"

#include <cmath>

namespace checkvec {

namespace {
// Rounds v * n / 255 to the nearest integer without dividing: v = 128, n = 31 gives t = 4096, then
// (4096 + 16) >> 8 = 16, for 15.56.
uint64_t q(int v, int n) {
  const int t = v * n + 128;
  return static_cast<uint64_t>((t + (t >> 8)) >> 8);
}
uint64_t pack(const uint8_t* b, int i) { return q(b[i], 31) << 11 | q(b[16 + i], 63) << 5 | q(b[32 + i], 31); }
}  // namespace

OcResult oc_model(const uint8_t* b, bool fused) {
  OcResult o{};
  int mean[3], lo[3], hi[3];
  for (int c = 0; c < 3; ++c) {
    int sum = 0;
    lo[c] = 255;
    hi[c] = 0;
    for (int i = 0; i < 16; ++i) {
      const int v = b[16 * c + i];
      sum += v;
      lo[c] = v < lo[c] ? v : lo[c];
      hi[c] = v > hi[c] ? v : hi[c];
    }
    o.stats[c] = sum;
    // Rounds to nearest, halves up: a sum of 2040 (127.5) gives 128.
    mean[c] = (sum + 8) >> 4;
    o.stats[4 + c] = mean[c];
  }
  // Each entry stays within 16 * 255 * 255 = 1040400, so it fits int32_t and converts to float
  // exactly.
  int32_t s[3][3] = {};
  for (int i = 0; i < 16; ++i)
    for (int x = 0; x < 3; ++x)
      for (int y = 0; y < 3; ++y) s[x][y] += (b[16 * x + i] - mean[x]) * (b[16 * y + i] - mean[y]);
  float m[3][3];
  for (int x = 0; x < 3; ++x)
    for (int y = 0; y < 3; ++y) m[x][y] = static_cast<float>(s[x][y]) / 255.0f;

  // Starts from the channel extents; a block of one colour gives zero and ends at the fixed
  // weights.
  float v[3] = {float(hi[0] - lo[0]), float(hi[1] - lo[1]), float(hi[2] - lo[2])};
  for (int step = 0; step < 4; ++step) {
    float next[3];
    for (int x = 0; x < 3; ++x) {
      // The rounding can decide the branch at 4.0 below, and with it the chosen pixels.
      if (fused) {
        next[x] = std::fma(v[2], m[2][x], std::fma(v[0], m[0][x], v[1] * m[1][x]));
      } else {
        const float pr = m[0][x] * v[0], pg = m[1][x] * v[1], pb = m[2][x] * v[2];
        const float sum = pg + pr;
        next[x] = sum + pb;
      }
    }
    for (int x = 0; x < 3; ++x) v[x] = next[x];
  }
  float mag = std::fabs(v[0]);
  for (int x = 1; x < 3; ++x) mag = std::fabs(v[x]) > mag ? std::fabs(v[x]) : mag;
  o.magnitude = mag;
  if (mag < 4.0f) {
    o.weights[0] = 299;
    o.weights[1] = 587;
    o.weights[2] = 114;
  } else {
    // Scales the largest component to about 512 in size; the cast truncates toward zero.
    const double k = 512.0 / static_cast<double>(mag);
    for (int x = 0; x < 3; ++x) o.weights[x] = static_cast<int32_t>(k * static_cast<double>(v[x]));
  }
  int imin = 0, imax = 0;
  int32_t pmin = 0, pmax = 0;
  for (int i = 0; i < 16; ++i) {
    const int32_t p = o.weights[0] * b[i] + o.weights[1] * b[16 + i] + o.weights[2] * b[32 + i];
    // Pixel 0 seeds both ends because projections can be negative; strict comparisons keep the
    // first of equal pixels.
    if (i == 0 || p < pmin) {
      pmin = p;
      imin = i;
    }
    if (i == 0 || p > pmax) {
      pmax = p;
      imax = i;
    }
  }
  // High means the larger projection, not the larger packed word.
  o.high = pack(b, imax);
  o.low = pack(b, imin);
  return o;
}

}  // namespace checkvec
