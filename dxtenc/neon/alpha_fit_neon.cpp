// NEON alpha fit kernels: the ends of the six-value mode (slot 3) and, for all 16 values at once,
// the nearest of eight codes with the summed squared error (slot 4).
#include <arm_neon.h>

#include "dxtenc/neon/alpha_neon.h"

void get_min_max_5_neonr(uint8_t* values, uint64_t* min5, uint64_t* max5) {
  const uint8x16_t v = vld1q_u8(values);
  // 0 becomes 255 (v xor its zero mask), 255 becomes 0 (cleared under its all-ones mask).
  *min5 = vminvq_u8(veorq_u8(v, vceqzq_u8(v)));
  *max5 = vmaxvq_u8(vbicq_u8(v, vceqq_u8(v, vdupq_n_u8(255))));
}

void fit_codes_full_block_neonr(uint8_t* values, const uint8_t* codes, uint8_t* indices,
                                uint64_t* error) {
  const uint8x16_t v = vld1q_u8(values);
  const int16x8_t lo = vreinterpretq_s16_u16(vmovl_u8(vget_low_u8(v)));
  const int16x8_t hi = vreinterpretq_s16_u16(vmovl_high_u8(v));

  // d[k][q]: squared distances of values 4q to 4q + 3 to code k, exact in 32 bits.
  uint32x4_t d[8][4];
  for (int k = 0; k < 8; ++k) {
    const int16x8_t code = vdupq_n_s16(codes[k]);
    const int16x8_t dl = vsubq_s16(lo, code), dh = vsubq_s16(hi, code);
    d[k][0] = vreinterpretq_u32_s32(vmull_s16(vget_low_s16(dl), vget_low_s16(dl)));
    d[k][1] = vreinterpretq_u32_s32(vmull_high_s16(dl, dl));
    d[k][2] = vreinterpretq_u32_s32(vmull_s16(vget_low_s16(dh), vget_low_s16(dh)));
    d[k][3] = vreinterpretq_u32_s32(vmull_high_s16(dh, dh));
  }
  uint32x4_t best[4];
  for (int q = 0; q < 4; ++q) {
    best[q] = d[0][q];
    for (int k = 1; k < 8; ++k) best[q] = vminq_u32(best[q], d[k][q]);
  }
  *error = vaddvq_u32(vaddq_u32(vaddq_u32(best[0], best[1]), vaddq_u32(best[2], best[3])));

  // Each code offers its index where it reaches the best distance, 255 elsewhere; the
  // byte-wise minimum is then the lowest index among equal distances.
  uint8x16_t index = vdupq_n_u8(255);
  for (int k = 0; k < 8; ++k) {
    const uint16x8_t m01 = vcombine_u16(vmovn_u32(vceqq_u32(d[k][0], best[0])),
                                        vmovn_u32(vceqq_u32(d[k][1], best[1])));
    const uint16x8_t m23 = vcombine_u16(vmovn_u32(vceqq_u32(d[k][2], best[2])),
                                        vmovn_u32(vceqq_u32(d[k][3], best[3])));
    const uint8x16_t hit = vcombine_u8(vmovn_u16(m01), vmovn_u16(m23));
    const uint8x16_t candidate = vorrq_u8(vandq_u8(hit, vdupq_n_u8(static_cast<uint8_t>(k))),
                                          vmvnq_u8(hit));
    index = vminq_u8(index, candidate);
  }
  vst1q_u8(indices, index);
}
