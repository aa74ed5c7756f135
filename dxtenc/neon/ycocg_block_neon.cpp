// NEON halves of a scaled YCoCg-DXT5 block: the Y codes against all seven thresholds at once,
// the Co/Cg ends as one four-lane vector (Co min, Cg min, Co max, Cg max) and the Co/Cg codes
// of four pixels per vector.
#include <algorithm>
#include <cstring>

#include "dxtenc/neon/ycocg_neon.h"
#include "dxtenc/ycocg_math.h"

#include <arm_neon.h>

namespace {

using ycocg::kHalfRange;

// Lane sum as the tree (v0 + v1) + (v2 + v3) of whole vectors, then (l0 + l1) + (l2 + l3).
inline float tree_sum(const float32x4_t* v) {
  const float32x4_t a = vaddq_f32(vaddq_f32(v[0], v[1]), vaddq_f32(v[2], v[3]));
  return vpadds_f32(vpadd_f32(vget_low_f32(a), vget_high_f32(a)));
}

inline void load16(const float* p, float32x4_t* v) {
  const float32x4x4_t x = vld1q_f32_x4(p);
  for (int q = 0; q < 4; ++q) v[q] = x.val[q];
}

// ---- Y half ----

// Y codes from the seven thresholds: n = 1 + the thresholds at or above y, code n mod 8 with
// the lowest bit of codes 0 and 1 flipped; pixel k at bit 16 + 3k.
inline uint64_t y_code_bits(const float32x4_t* y, const float* t) {
  static const int32_t kShift[4] = {0, 3, 6, 9};
  const int32x4_t shift = vld1q_s32(kShift);
  uint64_t bits = 0;
  for (int q = 0; q < 4; ++q) {
    uint32x4_t n = vdupq_n_u32(1);
    for (int j = 0; j < 7; ++j) n = vsubq_u32(n, vcgeq_f32(vdupq_n_f32(t[j]), y[q]));
    uint32x4_t code = vandq_u32(n, vdupq_n_u32(7));
    code = veorq_u32(code, vandq_u32(vcltq_u32(code, vdupq_n_u32(2)), vdupq_n_u32(1)));
    bits |= static_cast<uint64_t>(vaddvq_u32(vshlq_u32(code, shift))) << (12 * q);
  }
  return bits << 16;
}

// trunc(255 v + 0.5) with the multiply and the add fused, saturated at 0.
inline uint32_t end_byte(float v) {
  const float32x2_t r = vfma_f32(vdup_n_f32(0.5f), vdup_n_f32(v), vdup_n_f32(255.0f));
  return vget_lane_u32(vcvt_u32_f32(r), 0) & 0xFF;
}

inline void store_y_half(uint8_t* out, float lo, float hi, uint64_t codes) {
  const uint64_t half = codes | static_cast<uint64_t>(end_byte(lo)) << 8 | end_byte(hi);
  std::memcpy(out, &half, 8);  // aarch64 is little-endian
}

inline float fused(float a, float b, float c) {  // a × b + c, one rounding
  return vget_lane_f32(vfma_f32(vdup_n_f32(c), vdup_n_f32(a), vdup_n_f32(b)), 0);
}

inline float y_inset(const float* record) {
  return (record[17] - record[16]) * (1.0f / 32.0f) - ycocg::kInv510;
}

// Sj = (7 - j) lo + j hi for j = 1 to 6: S1 and S6 one fused multiply-add each; S2 to S5 with
// the lo product fused into the rounded hi product (quality 1) or both products rounded.
inline void level_sums(float lo, float hi, bool fuse_middle, float* s) {
  s[1] = fused(6.0f, lo, hi);
  s[6] = fused(6.0f, hi, lo);
  for (int j = 2; j <= 5; ++j) {
    const float h = static_cast<float>(j) * hi;
    s[j] = fuse_middle ? fused(static_cast<float>(7 - j), lo, h) : h + static_cast<float>(7 - j) * lo;
  }
}

}  // namespace

void comp_y_neonr(uint8_t* out, float* record) {
  const float inset = y_inset(record);
  const float lo = std::max(std::min(record[16] + inset, 1.0f), 0.0f);
  const float hi = std::max(std::min(record[17] - inset, 1.0f), 0.0f);
  const float step = (hi - lo) / 14.0f;
  float s[7], t[7];
  level_sums(lo, hi, true, s);
  t[0] = lo + step;
  for (int j = 1; j <= 6; ++j) t[j] = fused(s[j], ycocg::kInv7, step);
  float32x4_t y[4];
  load16(record, y);
  store_y_half(out, lo, hi, y_code_bits(y, t));
}

namespace {

struct YPair {
  float level[8];  // L0 = lo to L7 = hi
  float error;
};

inline YPair measure_pair(const float32x4_t* y, float lo, float hi) {
  YPair p;
  float s[7];
  level_sums(lo, hi, false, s);
  p.level[0] = lo;
  p.level[7] = hi;
  for (int j = 1; j <= 6; ++j) p.level[j] = s[j] * ycocg::kInv7;
  float32x4_t e[4];
  for (int q = 0; q < 4; ++q) {
    float32x4_t d = vsubq_f32(y[q], vdupq_n_f32(p.level[0]));
    float32x4_t best = vmulq_f32(d, d);
    for (int j = 1; j < 8; ++j) {
      d = vsubq_f32(y[q], vdupq_n_f32(p.level[j]));
      best = vminq_f32(best, vmulq_f32(d, d));
    }
    e[q] = best;
  }
  p.error = tree_sum(e);
  return p;
}

}  // namespace

void comp_y_hp_neon(uint8_t* out, float* record) {
  float32x4_t y[4];
  load16(record, y);
  const float inset = y_inset(record);
  const float plain_lo = record[16], plain_hi = record[17];
  // The inset pair is not limited to [0, 1].
  const float inset_lo = plain_lo + inset, inset_hi = plain_hi - inset;
  const YPair plain = measure_pair(y, plain_lo, plain_hi);
  const YPair in = measure_pair(y, inset_lo, inset_hi);
  const bool keep_plain = plain.error < in.error;  // equal errors take the inset pair
  const YPair& p = keep_plain ? plain : in;
  const float lo = keep_plain ? plain_lo : inset_lo, hi = keep_plain ? plain_hi : inset_hi;
  const float step = (hi - lo) * (1.0f / 14.0f);
  float t[7];
  t[0] = lo + step;
  for (int j = 1; j <= 6; ++j) t[j] = p.level[j] + step;
  store_y_half(out, lo, hi, y_code_bits(y, t));
}

namespace {

// ---- Co/Cg half ----

inline int chroma_scale(float32x4_t ends) {
  const float m = vmaxvq_f32(vabsq_f32(vsubq_f32(ends, vdupq_n_f32(kHalfRange))));
  return m < ycocg::k32 ? 4 : (m < ycocg::k64 ? 2 : 1);
}

// Each channel's ends moved by inset = (max - min) / 16 - 1/510: min up, max down.
inline float32x4_t inset_ends(float32x4_t e) {
  const float32x4_t hi = vcombine_f32(vget_high_f32(e), vget_high_f32(e));
  const float32x4_t lo = vcombine_f32(vget_low_f32(e), vget_low_f32(e));
  const float32x4_t inset =
      vsubq_f32(vmulq_f32(vsubq_f32(hi, lo), vdupq_n_f32(0.0625f)), vdupq_n_f32(ycocg::kInv510));
  static const float kSign[4] = {1.0f, 1.0f, -1.0f, -1.0f};
  return vaddq_f32(e, vmulq_f32(inset, vld1q_f32(kSign)));
}

// trunc(31 v + 0.5) for Co, trunc(63 v + 0.5) for Cg, fused, then limited to 0..31 / 0..63.
inline int32x4_t quantise(float32x4_t e) {
  static const float kRange[4] = {31.0f, 63.0f, 31.0f, 63.0f};
  static const int32_t kTop[4] = {31, 63, 31, 63};
  const int32x4_t q = vcvtq_s32_f32(vfmaq_f32(vdupq_n_f32(0.5f), e, vld1q_f32(kRange)));
  return vminq_s32(vmaxq_s32(q, vdupq_n_s32(0)), vld1q_s32(kTop));
}

struct Palette {
  float co[4], cg[4];  // P0 (max ends), P1 (min ends), one third, two thirds from P0 to P1
};

// Writes both colours and returns the palette of the decoded ends.
inline Palette encode_ends(uint8_t* out, float32x4_t e) {
  const int scale = chroma_scale(e);
  const float32x4_t h = vdupq_n_f32(kHalfRange);
  e = vfmaq_f32(h, vsubq_f32(e, h), vdupq_n_f32(static_cast<float>(scale)));
  const int32x4_t q = quantise(inset_ends(e));
  int32_t qs[4];
  vst1q_s32(qs, q);
  const uint32_t bits = static_cast<uint32_t>(scale - 1);
  const uint16_t c[2] = {static_cast<uint16_t>(qs[2] << 11 | qs[3] << 5 | bits),
                         static_cast<uint16_t>(qs[0] << 11 | qs[1] << 5 | bits)};
  std::memcpy(out, c, 4);

  // 5-bit (q << 3) | (q >> 2), 6-bit (q << 2) | (q >> 4), then back to the record's space.
  static const int32_t kUp[4] = {3, 2, 3, 2}, kDown[4] = {-2, -4, -2, -4};
  const int32x4_t x = vorrq_s32(vshlq_s32(q, vld1q_s32(kUp)), vshlq_s32(q, vld1q_s32(kDown)));
  const float32x4_t unit = vsubq_f32(vmulq_f32(vcvtq_f32_s32(x), vdupq_n_f32(ycocg::kInv255)), h);
  const float32x4_t d = vfmaq_f32(h, unit, vdupq_n_f32(1.0f / static_cast<float>(scale)));
  // P0 = (Co max, Cg max), P1 = (Co min, Cg min).
  const float32x2_t p0 = vget_high_f32(d), p1 = vget_low_f32(d);
  const float32x2_t diff = vsub_f32(p1, p0);
  const float32x2_t p2 = vfma_f32(p0, diff, vdup_n_f32(ycocg::kOneThird));
  const float32x2_t p3 = vfma_f32(p0, diff, vdup_n_f32(ycocg::kTwoThirds));
  Palette p;
  const float32x2_t pts[4] = {p0, p1, p2, p3};
  for (int j = 0; j < 4; ++j) {
    p.co[j] = vget_lane_f32(pts[j], 0);
    p.cg[j] = vget_lane_f32(pts[j], 1);
  }
  return p;
}

// 2 × ((d1 > d2 and d0 > d2) or (d0 > d3 and d1 > d3)) + (d0 > d3 and d2 > d3), per lane.
inline uint32x4_t chroma_codes(const float32x4_t* d) {
  const uint32x4_t b0 = vcgtq_f32(d[0], d[3]), b1 = vcgtq_f32(d[1], d[2]), b2 = vcgtq_f32(d[0], d[2]),
                   b3 = vcgtq_f32(d[1], d[3]), b4 = vcgtq_f32(d[2], d[3]);
  const uint32x4_t one = vdupq_n_u32(1);
  const uint32x4_t high = vandq_u32(vorrq_u32(vandq_u32(b1, b2), vandq_u32(b0, b3)), one);
  return vaddq_u32(vshlq_n_u32(high, 1), vandq_u32(vandq_u32(b0, b4), one));
}

}  // namespace

void comp_cocg_neonr(uint8_t* out, float* cocg) {
  float32x4_t co[4], cg[4];
  load16(cocg, co);
  load16(cocg + 16, cg);
  float32x4_t e = vld1q_f32(cocg + 32);
  const float mid_co = (cocg[34] + cocg[32]) * 0.5f, mid_cg = (cocg[35] + cocg[33]) * 0.5f;
  float32x4_t p[4];
  for (int q = 0; q < 4; ++q)
    p[q] = vmulq_f32(vsubq_f32(co[q], vdupq_n_f32(mid_co)), vsubq_f32(cg[q], vdupq_n_f32(mid_cg)));
  if (tree_sum(p) < 0.0f) {
    // Cg falls as Co rises: exchange the Cg ends (lanes 1 and 3).
    const float cg_min = vgetq_lane_f32(e, 1);
    e = vsetq_lane_f32(vgetq_lane_f32(e, 3), e, 1);
    e = vsetq_lane_f32(cg_min, e, 3);
  }
  const Palette pal = encode_ends(out, e);
  uint32_t word = 0;
  static const int32_t kShift[4] = {0, 2, 4, 6};
  for (int q = 0; q < 4; ++q) {
    float32x4_t d[4];
    for (int j = 0; j < 4; ++j) {
      const float32x4_t dco = vsubq_f32(co[q], vdupq_n_f32(pal.co[j]));
      const float32x4_t dcg = vsubq_f32(cg[q], vdupq_n_f32(pal.cg[j]));
      d[j] = vfmaq_f32(vmulq_f32(dco, dco), dcg, dcg);
    }
    word |= vaddvq_u32(vshlq_u32(chroma_codes(d), vld1q_s32(kShift))) << (8 * q);
  }
  std::memcpy(out + 4, &word, 4);
}

void comp_cocg_unif_neon(uint8_t* out, float* cocg) {
  const Palette pal = encode_ends(out, vld1q_f32(cocg + 32));
  // Pixel 0 against the four palette entries at once, each square and the sum rounded.
  const float32x4_t dco = vsubq_f32(vdupq_n_f32(cocg[0]), vld1q_f32(pal.co));
  const float32x4_t dcg = vsubq_f32(vdupq_n_f32(cocg[16]), vld1q_f32(pal.cg));
  float dist[4];
  vst1q_f32(dist, vaddq_f32(vmulq_f32(dco, dco), vmulq_f32(dcg, dcg)));
  float32x4_t d[4];
  for (int j = 0; j < 4; ++j) d[j] = vdupq_n_f32(dist[j]);
  const uint32_t code = vgetq_lane_u32(chroma_codes(d), 0);
  const uint32_t word = code * 0x55555555u;
  std::memcpy(out + 4, &word, 4);
}

void calc_base_min_co_cg_offset_s1_neon(const float* ends, int32_t* quantised) {
  vst1q_s32(quantised, quantise(inset_ends(vld1q_f32(ends))));
}
