// Evaluation of one candidate split of the cluster fit: the least-squares endpoints from its
// range sums, clamped and snapped to 5:6:5, its error, and the strict-less update of the best.
// Shared by the 2-to-15 and 16-colour lists; internal to the search kernels.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "dxtenc/kernel_variants.h"
#include "dxtenc/partition_rules.h"

namespace cf_eval {

struct Vec4 {
  float v[4];
};

// Rows of the range sums sit at byte offsets (multiples of 16) of a float table.
inline Vec4 load_row(const uint8_t* sums, int64_t offset) {
  Vec4 r;
  std::memcpy(r.v, sums + offset, sizeof r.v);
  return r;
}
inline float load_float(const uint8_t* table, int64_t offset) {
  float f;
  std::memcpy(&f, table + offset, sizeof f);
  return f;
}
inline Vec4 add(const Vec4& a, const Vec4& b) {
  return {{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]}};
}

// 0.032258064 and 0.015873017: the floats nearest 1/31 and 1/63.
constexpr float kInv31 = 1.0f / 31.0f;
constexpr float kInv63 = 1.0f / 63.0f;

// roundf (halves away from zero) for 0 <= x < 2^22, in operations a vector unit has: x plus the
// float just below one half, truncated. Below a half the sum stays more than half its spacing
// short of the next integer; from a half on it reaches it or rounds up to it (tested against
// roundf over all of [0, 1] scaled by 31 and by 63). The integer conversion truncates, so no
// branch and no rounding mode is involved.
DXTENC_ALWAYS_INLINE float round_half_away_nonnegative(float x) {
  return static_cast<float>(static_cast<int32_t>(x + 0.49999997f));
}

// Red and blue on the 5-bit grid, green on the 6-bit one, from v in [0, 1].
DXTENC_ALWAYS_INLINE float snap(float v, int channel) {
  return channel == 1 ? round_half_away_nonnegative(v * 63.0f) * kInv63
                      : round_half_away_nonnegative(v * 31.0f) * kInv31;
}
// max with 0 first, then min with 1; a NaN fails the first comparison and becomes 0, and so
// does -0. Written on the bits through integer masks: a conditional float (a NaN may raise a
// flag) keeps the compiler from turning a loop of candidates into vector code. What survives
// the first step is +0 or a positive float, whose bits order as integers, so the second is an
// integer minimum.
DXTENC_ALWAYS_INLINE float clamp_unit(float v) {
  int32_t v_bits, one_bits;
  const float one = 1.0f;
  std::memcpy(&v_bits, &v, sizeof v_bits);
  std::memcpy(&one_bits, &one, sizeof one_bits);
  const int32_t lo_bits = v_bits & -static_cast<int32_t>(v > 0.0f);  // +0 unless v > 0
  const int32_t bits = lo_bits < one_bits ? lo_bits : one_bits;
  float r;
  std::memcpy(&r, &bits, sizeof r);
  return r;
}

// best: start (4 floats), end (4 floats), error. A NaN error never passes the comparison.
inline bool take_if_better(float* best, uint8_t* best_ijk, const float* a, const float* b,
                           float error, uint8_t i, uint8_t j, uint8_t k) {
  if (!(error < best[8])) return false;
  for (int c = 0; c < 3; ++c) {
    best[c] = a[c];
    best[4 + c] = b[c];
  }
  best[8] = error;
  best_ijk[0] = i;
  best_ijk[1] = j;
  best_ijk[2] = k;
  return true;
}

// alpha = (row 1 of cluster 2 + row 2 of cluster 1) + row 0 of cluster 0 and
// beta = (row 1 of cluster 1 + row 2 of cluster 2) + row 0 of cluster 3, adding only the
// clusters the mask marks present (an empty cluster would add zeros, which changes nothing).
// record[field[c]] is the offset of cluster c's row; cluster 1 or 2 must be present.
DXTENC_ALWAYS_INLINE void cluster_sums(const uint8_t* sums, const int64_t* record,
                                                unsigned mask, const uint64_t* field, Vec4& alpha,
                                                Vec4& beta) {
  const bool c0 = mask & CF_C0, c1 = mask & CF_C1, c2 = mask & CF_C2, c3 = mask & CF_C3;
  Vec4 r1c1{}, r2c1{}, r1c2{}, r2c2{};
  if (c1) {
    r1c1 = load_row(sums, record[field[1]]);
    r2c1 = load_row(sums, record[field[1]] + 16);
  }
  if (c2) {
    r1c2 = load_row(sums, record[field[2]]);
    r2c2 = load_row(sums, record[field[2]] + 16);
  }
  alpha = c1 && c2 ? add(r1c2, r2c1) : (c2 ? r1c2 : r2c1);
  beta = c1 && c2 ? add(r1c1, r2c2) : (c1 ? r1c1 : r2c2);
  if (c0) alpha = add(alpha, load_row(sums, record[field[0]]));
  if (c3) beta = add(beta, load_row(sums, record[field[3]]));
}

// Fit, clamp, snap, error and update of one general candidate. f is 1/(a2*b2 - ab^2), divided
// out for 2 to 15 colours and read from a table for 16.
DXTENC_ALWAYS_INLINE void fit_and_score(float* best, uint8_t* best_ijk, const Vec4& alpha,
                                                 const Vec4& beta, float ab, float f,
                                                 const uint8_t* triple) {
  const float a2 = alpha.v[3], b2 = beta.v[3];
  float a[3], b[3], e[3];
  for (int c = 0; c < 3; ++c) {
    const float ax = alpha.v[c], bx = beta.v[c];
    a[c] = snap(clamp_unit(std::fma(-bx, ab, ax * b2) * f), c);
    b[c] = snap(clamp_unit(std::fma(-ax, ab, a2 * bx) * f), c);
    const float t = std::fma(-b[c], bx, std::fma(-a[c], ax, ab * (a[c] * b[c])));
    e[c] = std::fma(a[c] * a[c], a2, b2 * (b[c] * b[c])) + (t + t);
  }
  take_if_better(best, best_ijk, a, b, e[2] + (e[0] + e[1]), triple[0], triple[1], triple[2]);
}

inline float inverse_determinant(const Vec4& alpha, const Vec4& beta, float ab) {
  return 1.0f / std::fma(-ab, ab, alpha.v[3] * beta.v[3]);
}

// One candidate of 2 to 15 colours whose record names the clusters of mask at field[].
DXTENC_ALWAYS_INLINE void evaluate_general(float* best, uint8_t* best_ijk,
                                                    const uint8_t* sums, const int64_t* record,
                                                    const uint8_t* triple, unsigned mask,
                                                    const uint64_t* field, uint64_t field_ab) {
  Vec4 alpha, beta;
  cluster_sums(sums, record, mask, field, alpha, beta);
  const float ab = load_float(sums, record[field_ab]);
  fit_and_score(best, best_ijk, alpha, beta, ab, inverse_determinant(alpha, beta, ab), triple);
}

// One candidate of 16 colours: the same with its factor read at record[field_factor].
DXTENC_ALWAYS_INLINE void evaluate_16(float* best, uint8_t* best_ijk, const uint8_t* sums,
                                               const uint8_t* factors, const int64_t* record,
                                               const uint8_t* triple, unsigned mask,
                                               const uint64_t* field, uint64_t field_ab,
                                               uint64_t field_factor) {
  Vec4 alpha, beta;
  cluster_sums(sums, record, mask, field, alpha, beta);
  fit_and_score(best, best_ijk, alpha, beta, load_float(sums, record[field_ab]),
                load_float(factors, record[field_factor]), triple);
}

// Record positions of a section's clusters: the present ones in cluster order, then the cross
// term, then (16 colours) the factor.
struct SectionFields {
  uint64_t field[4];
  uint64_t ab;
  uint64_t factor;
  uint64_t stride;  // record length without the factor
};
constexpr SectionFields section_fields(unsigned mask) {
  SectionFields s{};
  uint64_t e = 0;
  for (int c = 0; c < 4; ++c)
    if (mask & (1u << c)) s.field[c] = e++;
  s.ab = e;
  s.factor = e + 1;
  s.stride = e + 1;
  return s;
}

}  // namespace cf_eval
