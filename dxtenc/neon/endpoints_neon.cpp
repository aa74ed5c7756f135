// NEON endpoint estimate (slot 29): channel statistics, covariance and four unnormalised power
// steps in 4-lane vectors, integer projections and branch-free searches of the extreme pixels.
#include <arm_neon.h>

#include "dxtenc/neon/range_fit_neon.h"

namespace {

// Picks two endpoint colours for a 16-pixel block stored as three 16-byte planes, red, green, then
// blue. oc_neonr writes the channel sums and rounded means to stats, builds a covariance matrix
// from the deviations around those means, and multiplies the channel ranges by it four times to
// find the main colour direction. It then projects the pixels on that axis. The pixels with the
// largest and smallest projections become endpoint_a and endpoint_b, so both are colours of the
// block, reduced to 5:6:5.
struct Channel32 {
  int32x4_t q[4];
};
inline Channel32 widen_minus(uint8x16_t v, int32_t mean) {
  const uint16x8_t lo = vmovl_u8(vget_low_u8(v)), hi = vmovl_high_u8(v);
  const int32x4_t m = vdupq_n_s32(mean);
  return {{vsubq_s32(vreinterpretq_s32_u32(vmovl_u16(vget_low_u16(lo))), m),
           vsubq_s32(vreinterpretq_s32_u32(vmovl_high_u16(lo)), m),
           vsubq_s32(vreinterpretq_s32_u32(vmovl_u16(vget_low_u16(hi))), m),
           vsubq_s32(vreinterpretq_s32_u32(vmovl_high_u16(hi)), m)}};
}

// Each deviation lies within 255 of zero, so the sum stays within 16 * 255 * 255 = 1040400. That
// fits the 32-bit lanes and is below 2^24, so the later conversion to float is exact.
inline int32_t covariance(const Channel32& a, const Channel32& b) {
  int32x4_t s = vmulq_s32(a.q[0], b.q[0]);
  for (int q = 1; q < 4; ++q) s = vaddq_s32(s, vmulq_s32(a.q[q], b.q[q]));
  return vaddvq_s32(s);
}

// Pixels 4q to 4q + 3 of one channel as 16-bit lanes for the widening multiplies.
inline int16x4_t quarter(uint8x16_t v, int q) {
  const uint16x8_t half = q < 2 ? vmovl_u8(vget_low_u8(v)) : vmovl_high_u8(v);
  return vreinterpret_s16_u16((q & 1) == 0 ? vget_low_u16(half) : vget_high_u16(half));
}

// t = v * n + 128, q = (t + (t >> 8)) >> 8 per channel, packed 5:6:5.
inline uint64_t quantise_565(const uint8_t* block, uint32_t pixel) {
  const uint32_t rgb[4] = {block[pixel], block[16 + pixel], block[32 + pixel], 0};
  static const uint32_t kMultipliers[4] = {31, 63, 31, 0};
  static const int32_t kShifts[4] = {11, 5, 0, 0};
  // This is a rounded v * n / 255 without a division. With v = 128 and n = 31, t = 4096 and q =
  // (4096 + 16) >> 8 = 16; v = 255 gives the full 31.
  const uint32x4_t t = vaddq_u32(vmulq_u32(vld1q_u32(rgb), vld1q_u32(kMultipliers)), vdupq_n_u32(128));
  const uint32x4_t q = vshrq_n_u32(vaddq_u32(t, vshrq_n_u32(t, 8)), 8);
  const uint32x4_t fields = vshlq_u32(q, vld1q_s32(kShifts));
  const uint32x2_t half = vorr_u32(vget_low_u32(fields), vget_high_u32(fields));
  return vget_lane_u32(half, 0) | vget_lane_u32(half, 1);
}

// The lowest pixel number whose projection equals `extreme`: other lanes offer all ones.
inline uint32_t first_equal(const int32x4_t* p, int32_t extreme) {
  static const uint32_t kLanes[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  const int32x4_t e = vdupq_n_s32(extreme);
  const uint32x4_t none = vdupq_n_u32(0xFFFFFFFFu);
  // `extreme` must come from p itself. With no equal lane the result would stay all ones, which is
  // no valid pixel number.
  uint32x4_t best = none;
  for (int q = 0; q < 4; ++q)
    best = vminq_u32(best, vbslq_u32(vceqq_s32(p[q], e), vld1q_u32(kLanes + 4 * q), none));
  return vminvq_u32(best);
}

}  // namespace

void oc_neonr(const uint8_t* block, uint64_t* endpoint_a, uint64_t* endpoint_b, int32_t* stats) {
  const uint8x16_t r = vld1q_u8(block), g = vld1q_u8(block + 16), b = vld1q_u8(block + 32);

  const int32_t sum_values[4] = {vaddlvq_u8(r), vaddlvq_u8(g), vaddlvq_u8(b), 0};
  const int32x4_t sums = vld1q_s32(sum_values);
  // Adding 8 before the shift rounds to nearest: a sum of 104 (6.5 per pixel) gives the mean 7, a
  // sum of 100 gives 6.
  const int32x4_t means = vshrq_n_s32(vaddq_s32(sums, vdupq_n_s32(8)), 4);
  vst1q_s32(stats, sums);
  vst1q_s32(stats + 4, means);

  const Channel32 dr = widen_minus(r, vgetq_lane_s32(means, 0));
  const Channel32 dg = widen_minus(g, vgetq_lane_s32(means, 1));
  const Channel32 db = widen_minus(b, vgetq_lane_s32(means, 2));
  const int32_t cov_lo[4] = {covariance(dr, dr), covariance(dr, dg), covariance(dr, db), 0};
  const int32_t cov_hi[4] = {covariance(dg, dg), covariance(dg, db), covariance(db, db), 0};
  const float32x4_t k255 = vdupq_n_f32(255.0f);
  const float32x4_t row0 = vdivq_f32(vcvtq_f32_s32(vld1q_s32(cov_lo)), k255);  // c0 c1 c2 0
  const float32x4_t upper = vdivq_f32(vcvtq_f32_s32(vld1q_s32(cov_hi)), k255);  // c3 c4 c5 0
  // Byte indices 0 to 15 select from row0 and 16 to 31 from upper. Bytes 12 to 15 copy the zero
  // lane of row0, which keeps lane 3 of every row zero.
  static const uint8_t kRow1[16] = {4, 5, 6, 7, 16, 17, 18, 19, 20, 21, 22, 23, 12, 13, 14, 15};
  static const uint8_t kRow2[16] = {8, 9, 10, 11, 20, 21, 22, 23, 24, 25, 26, 27, 12, 13, 14, 15};
  const uint8x16x2_t both = {{vreinterpretq_u8_f32(row0), vreinterpretq_u8_f32(upper)}};
  const float32x4_t row1 = vreinterpretq_f32_u8(vqtbl2q_u8(both, vld1q_u8(kRow1)));  // c1 c3 c4 0
  const float32x4_t row2 = vreinterpretq_f32_u8(vqtbl2q_u8(both, vld1q_u8(kRow2)));  // c2 c4 c5 0

  const float range_values[4] = {static_cast<float>(vmaxvq_u8(r) - vminvq_u8(r)),
                                 static_cast<float>(vmaxvq_u8(g) - vminvq_u8(g)),
                                 static_cast<float>(vmaxvq_u8(b) - vminvq_u8(b)), 0.0f};
  float32x4_t v = vld1q_f32(range_values);
  // Every product and both sums rounded on their own, added as (green + red) + blue; no
  // normalisation between the steps.
  for (int step = 0; step < 4; ++step) {
    // The matrix is symmetric, so its rows serve as columns and three scaled rows add up to the
    // product. An entry is at most 4080 after the division by 255, so a step grows v at most 12240
    // times and four steps stay near 5.7e18, well inside float range.
    const float32x4_t pr = vmulq_laneq_f32(row0, v, 0);
    const float32x4_t pg = vmulq_laneq_f32(row1, v, 1);
    const float32x4_t pb = vmulq_laneq_f32(row2, v, 2);
    v = vaddq_f32(vaddq_f32(pg, pr), pb);
  }
  const float magnitude = vmaxvq_f32(vabsq_f32(v));

  int32_t wr = 299, wg = 587, wb = 114;  // luma axis for a block with no clear direction
  if (!(magnitude < 4.0f)) {
    // The largest component is scaled to about 512 and the conversion truncates toward zero: with
    // magnitude 1000, a component of -300 becomes -153. The weights therefore fit the int16_t
    // casts below.
    const double k = 512.0 / static_cast<double>(magnitude);
    const int64x2_t lo = vcvtq_s64_f64(vmulq_n_f64(vcvt_f64_f32(vget_low_f32(v)), k));
    const int64x2_t hi = vcvtq_s64_f64(vmulq_n_f64(vcvt_high_f64_f32(v), k));
    wr = static_cast<int32_t>(vgetq_lane_s64(lo, 0));
    wg = static_cast<int32_t>(vgetq_lane_s64(lo, 1));
    wb = static_cast<int32_t>(vgetq_lane_s64(hi, 0));
  }

  int32x4_t p[4];
  for (int q = 0; q < 4; ++q) {
    // Three products of at most 512 * 255 sum to no more than 391680 in size, so the 32-bit lanes
    // cannot overflow.
    p[q] = vaddq_s32(vaddq_s32(vmull_n_s16(quarter(r, q), static_cast<int16_t>(wr)),
                               vmull_n_s16(quarter(g, q), static_cast<int16_t>(wg))),
                     vmull_n_s16(quarter(b, q), static_cast<int16_t>(wb)));
  }
  // In a block of one colour the minimum and maximum agree, both searches return pixel 0 and the
  // two endpoints are equal.
  const int32_t pmin = vminvq_s32(vminq_s32(vminq_s32(p[0], p[1]), vminq_s32(p[2], p[3])));
  const int32_t pmax = vmaxvq_s32(vmaxq_s32(vmaxq_s32(p[0], p[1]), vmaxq_s32(p[2], p[3])));
  *endpoint_a = quantise_565(block, first_equal(p, pmax));
  *endpoint_b = quantise_565(block, first_equal(p, pmin));
}
