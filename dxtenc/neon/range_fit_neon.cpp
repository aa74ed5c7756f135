// NEON index match (slot 28) and least-squares refit (slot 30): all 16 pixels in four 4-lane
// vectors; both give the portable kernels' results bit for bit.
#include <arm_neon.h>

#include <cmath>

#include "dxtenc/neon/range_fit_neon.h"

namespace {

// The 16 pixels of one channel of a planar block as four vectors of four 32-bit lanes.
struct Channel32 {
  int32x4_t q[4];
};
inline Channel32 widen(uint8x16_t v) {
  const uint16x8_t lo = vmovl_u8(vget_low_u8(v)), hi = vmovl_high_u8(v);
  return {{vreinterpretq_s32_u32(vmovl_u16(vget_low_u16(lo))),
           vreinterpretq_s32_u32(vmovl_high_u16(lo)),
           vreinterpretq_s32_u32(vmovl_u16(vget_low_u16(hi))),
           vreinterpretq_s32_u32(vmovl_high_u16(hi))}};
}

// Lanes (x, y, z, w) to (3x, 3y, z, w) / 3: the two ends stay, the inner points become the
// integer quotients, (n * 0xAAAB) >> 17 being exact for these sums.
inline int32x4_t palette_channel(int32_t c0, int32_t c1) {
  const int32_t numerators[4] = {3 * c0, 3 * c1, 2 * c0 + c1, c0 + 2 * c1};
  const uint32x4_t n = vreinterpretq_u32_s32(vld1q_s32(numerators));
  return vreinterpretq_s32_u32(vshrq_n_u32(vmulq_n_u32(n, 0xAAAB), 17));
}

inline int32x4_t dot3(int32x4_t r, int32x4_t g, int32x4_t b, int32_t dr, int32_t dg, int32_t db) {
  return vaddq_s32(vaddq_s32(vmulq_n_s32(r, dr), vmulq_n_s32(g, dg)), vmulq_n_s32(b, db));
}

int clamp_int(int v, int hi) { return v < 0 ? 0 : (v > hi ? hi : v); }

}  // namespace

void mc_neonr(const uint8_t* block, uint64_t colour0, uint64_t colour1, uint64_t* index_word,
              const uint8_t* expand) {
  const int32_t r0 = expand[(colour0 >> 11) & 31], g0 = expand[32 + ((colour0 >> 5) & 63)];
  const int32_t b0 = expand[colour0 & 31];
  const int32_t r1 = expand[(colour1 >> 11) & 31], g1 = expand[32 + ((colour1 >> 5) & 63)];
  const int32_t b1 = expand[colour1 & 31];
  const int32_t dr = r0 - r1, dg = g0 - g1, db = b0 - b1;

  // Palette points c0, c1, p2, p3 as the lanes of three channel vectors, projected at once.
  const int32x4_t e = dot3(palette_channel(r0, r1), palette_channel(g0, g1),
                           palette_channel(b0, b1), dr, dg, db);
  const int32_t e0 = vgetq_lane_s32(e, 0), e1 = vgetq_lane_s32(e, 1);
  const int32_t e2 = vgetq_lane_s32(e, 2), e3 = vgetq_lane_s32(e, 3);
  // Arithmetic shifts: the midpoints round toward minus infinity.
  const int32x4_t t0 = vdupq_n_s32((e0 + e2) >> 1), t1 = vdupq_n_s32((e2 + e3) >> 1);
  const int32x4_t t2 = vdupq_n_s32((e3 + e1) >> 1);

  const Channel32 r = widen(vld1q_u8(block)), g = widen(vld1q_u8(block + 16));
  const Channel32 b = widen(vld1q_u8(block + 32));
  static const int32_t kShift[4] = {0, 2, 4, 6};
  const int32x4_t shift = vld1q_s32(kShift);
  uint32x4_t word = vdupq_n_u32(0);
  for (int q = 0; q < 4; ++q) {
    const int32x4_t p = dot3(r.q[q], g.q[q], b.q[q], dr, dg, db);
    // e < t1 ? (e < t2 ? 1 : 3) : (e < t0 ? 2 : 0); equality falls on the colour-0 side.
    const uint32x4_t below_t2 = vbslq_u32(vcltq_s32(p, t2), vdupq_n_u32(1), vdupq_n_u32(3));
    const uint32x4_t above_t1 = vbslq_u32(vcltq_s32(p, t0), vdupq_n_u32(2), vdupq_n_u32(0));
    const uint32x4_t index = vbslq_u32(vcltq_s32(p, t1), below_t2, above_t1);
    word = vorrq_u32(word, vshlq_u32(index, vaddq_s32(shift, vdupq_n_s32(8 * q))));
  }
  const uint32x2_t half = vorr_u32(vget_low_u32(word), vget_high_u32(word));
  *index_word = vget_lane_u32(half, 0) | vget_lane_u32(half, 1);
}

void rc_neonr(const uint8_t* block, uint64_t* colour0, uint64_t* colour1, uint64_t index_word,
              int32_t* stats) {
  // Per-lane right shifts by 2k and a mask of 3 give the 16 indices.
  static const int32_t kShift[16] = {0,  -2,  -4,  -6,  -8,  -10, -12, -14,
                                     -16, -18, -20, -22, -24, -26, -28, -30};
  const uint32x4_t word = vdupq_n_u32(static_cast<uint32_t>(index_word));
  const uint32x4_t three = vdupq_n_u32(3);
  uint32x4_t s[4];
  for (int q = 0; q < 4; ++q) s[q] = vandq_u32(vshlq_u32(word, vld1q_s32(kShift + 4 * q)), three);
  const uint8x16_t idx = vcombine_u8(vmovn_u16(vcombine_u16(vmovn_u32(s[0]), vmovn_u32(s[1]))),
                                     vmovn_u16(vcombine_u16(vmovn_u32(s[2]), vmovn_u32(s[3]))));

  // Weights 3, 0, 2, 1: three times the share of colour 0 in the pixel's palette point.
  static const uint8_t kWeights[16] = {3, 0, 2, 1};
  const uint8x16_t w = vqtbl1q_u8(vld1q_u8(kWeights), idx);
  int32_t a[3];
  for (int c = 0; c < 3; ++c) {
    const uint8x16_t v = vld1q_u8(block + 16 * c);
    const uint16x8_t sum = vaddq_u16(vmull_u8(vget_low_u8(w), vget_low_u8(v)), vmull_high_u8(w, v));
    a[c] = static_cast<int32_t>(vaddlvq_u16(sum));
  }

  // The packed products w^2 << 16 | (3 - w)^2 << 8 | w (3 - w) of each index, as bytes 4s to
  // 4s + 3: each lane's index is spread over its four bytes as 4s + j, then looked up.
  static const uint8_t kProducts[16] = {0x00, 0x00, 0x09, 0x00, 0x00, 0x09, 0x00, 0x00,
                                        0x02, 0x01, 0x04, 0x00, 0x02, 0x04, 0x01, 0x00};
  const uint8x16_t products = vld1q_u8(kProducts);
  const uint32x4_t byte_lanes = vdupq_n_u32(0x03020100);
  uint32x4_t acc = vdupq_n_u32(0);
  for (int q = 0; q < 4; ++q) {
    const uint32x4_t sel = vaddq_u32(byte_lanes, vmulq_n_u32(s[q], 0x04040404));
    acc = vaddq_u32(acc, vreinterpretq_u32_u8(vqtbl1q_u8(products, vreinterpretq_u8_u32(sel))));
  }
  const uint32_t packed = vaddvq_u32(acc);

  // The solve is scalar, with the portable kernel's operations in its order.
  const int32_t xx = static_cast<int32_t>(packed >> 16);
  const int32_t yy = static_cast<int32_t>((packed >> 8) & 0xFF);
  const int32_t xy = static_cast<int32_t>(packed & 0xFF);
  const float frb = 0.3647059f / static_cast<float>(xx * yy - xy * xy);
  const float fg = (frb * 63.0f) / 31.0f;
  const float f[3] = {frb, fg, frb};
  const int limit[3] = {31, 63, 31};
  int q0[3], q1[3];
  for (int c = 0; c < 3; ++c) {
    const int32_t b = 3 * stats[c] - a[c];
    q0[c] = clamp_int(static_cast<int>(std::fma(static_cast<float>(a[c] * yy - b * xy), f[c], 0.5f)), limit[c]);
    q1[c] = clamp_int(static_cast<int>(std::fma(static_cast<float>(b * xx - a[c] * xy), f[c], 0.5f)), limit[c]);
  }
  *colour0 = static_cast<uint64_t>(q0[0] << 11 | q0[1] << 5 | q0[2]);
  *colour1 = static_cast<uint64_t>(q1[0] << 11 | q1[1] << 5 | q1[2]);
}
