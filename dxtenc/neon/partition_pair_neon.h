// One candidate split of the vector partition search in four-lane vectors (red, green, blue and
// the weight term), and the pair rule that settles two candidates against the best record.
#pragma once

#include <arm_neon.h>

#include <cmath>
#include <cstdint>

namespace cf_neon {

// The result of one candidate: snapped start and end (lane 3 zero) and its error.
struct Fit {
  float32x4_t a, b;
  float error;
};

// Constants every kernel keeps loaded for its whole walk.
struct Grid {
  float32x4_t one, zero, scale, inverse;
};
inline Grid load_grid() {
  // 1/31 and 1/63 as the nearest floats; lane 3 is zero in both, so lane 3 of a snapped colour
  // is zero.
  static const float kScale[4] = {31.0f, 63.0f, 31.0f, 0.0f};
  static const float kInverse[4] = {1.0f / 31.0f, 1.0f / 63.0f, 1.0f / 31.0f, 0.0f};
  return {vdupq_n_f32(1.0f), vdupq_n_f32(0.0f), vld1q_f32(kScale), vld1q_f32(kInverse)};
}

inline float32x4_t load_vec(const uint8_t* table, int64_t offset) {
  return vld1q_f32(reinterpret_cast<const float*>(table + offset));
}
inline float load_float(const uint8_t* table, int64_t offset) {
  return *reinterpret_cast<const float*>(table + offset);
}

// Halves away from zero, then back to [0, 1] through the inverse grid.
inline float32x4_t snap(float32x4_t v, const Grid& g) {
  return vmulq_f32(vrndaq_f32(vmulq_f32(v, g.scale)), g.inverse);
}

// (e0 + e1) + (e2 + e3).
inline float lane_sum(float32x4_t e) {
  return vpadds_f32(vget_low_f32(vpaddq_f32(e, e)));
}

// Steps 3 to 7 of a general candidate: ax and bx carry a2 and b2 in lane 3, ab is the cross
// term and f the reciprocal of a2*b2 - ab^2 (divided out or read from a table).
inline Fit fit_general(float32x4_t ax, float32x4_t bx, float ab, float f, const Grid& g) {
  // The products ax*b2 and bx*a2 round on their own; the cross terms are subtracted fused.
  const float32x4_t an = vfmsq_n_f32(vmulq_laneq_f32(ax, bx, 3), bx, ab);
  const float32x4_t bn = vfmsq_n_f32(vmulq_laneq_f32(bx, ax, 3), ax, ab);
  // Minimum with 1 first, then maximum with 0: a NaN stays a NaN.
  const float32x4_t a = snap(vmaxq_f32(vminq_f32(vmulq_n_f32(an, f), g.one), g.zero), g);
  const float32x4_t b = snap(vmaxq_f32(vminq_f32(vmulq_n_f32(bn, f), g.one), g.zero), g);
  float32x4_t t1 = vmulq_laneq_f32(vmulq_f32(b, b), bx, 3);
  float32x4_t t2 = vmulq_n_f32(vmulq_f32(a, b), ab);
  t2 = vfmsq_f32(t2, ax, a);
  t1 = vfmaq_laneq_f32(t1, vmulq_f32(a, a), ax, 3);
  t2 = vfmsq_f32(t2, bx, b);
  t1 = vfmaq_n_f32(t1, t2, 2.0f);
  return {a, b, lane_sum(t1)};
}

// Fifteen colours and fewer: one true division per candidate.
inline Fit fit_divided(float32x4_t ax, float32x4_t bx, float ab, const Grid& g) {
  const float a2 = vgetq_lane_f32(ax, 3), b2 = vgetq_lane_f32(bx, 3);
  const float det = std::fma(-ab, ab, a2 * b2);
  return fit_general(ax, bx, ab, 1.0f / det, g);
}

inline void store(float* best, uint8_t* best_ijk, const Fit& w, const uint8_t* triple) {
  vst1q_f32(best, w.a);
  vst1q_f32(best + 4, w.b);
  best[8] = w.error;
  best_ijk[0] = triple[0];
  best_ijk[1] = triple[1];
  best_ijk[2] = triple[2];
}

// One candidate against the record, strictly better only.
inline void settle_one(float* best, uint8_t* best_ijk, const Fit& c, const uint8_t* triple) {
  if (c.error < best[8]) store(best, best_ijk, c, triple);
}

// The pair rule: the first only when strictly better than the second (so equal errors, or a NaN
// in either, choose the second); then the chosen one against the record as it stands now.
inline void settle_pair(float* best, uint8_t* best_ijk, const Fit& first, const Fit& second,
                        const uint8_t* triples) {
  if (first.error < second.error) {
    settle_one(best, best_ijk, first, triples);
  } else {
    settle_one(best, best_ijk, second, triples + 3);
  }
}

// How a row of a list names its candidate's range entries, by the list's emptiness pattern
// (c0 c1 c2 c3, 0 for an empty cluster). V(o) is the vector at offset o, a pair is the one-third
// vector at its offset and the two-thirds vector 16 bytes on. Sums of two terms do not depend
// on their order; the sums of three add the bracketed pair first. kScalar is the row entry of
// the cross term; a sixteen-colour row holds the factor's offset after it.
struct General {  // full c0, pair c1, pair c2, full c3
  static constexpr int kScalar = 4;
  static void sums(const uint8_t* s, const int64_t* r, float32x4_t& ax, float32x4_t& bx) {
    ax = vaddq_f32(load_vec(s, r[0]), vaddq_f32(load_vec(s, r[1] + 16), load_vec(s, r[2])));
    bx = vaddq_f32(vaddq_f32(load_vec(s, r[1]), load_vec(s, r[2] + 16)), load_vec(s, r[3]));
  }
};
struct Empty00xx {  // pair c2, full c3
  static constexpr int kScalar = 2;
  static void sums(const uint8_t* s, const int64_t* r, float32x4_t& ax, float32x4_t& bx) {
    ax = load_vec(s, r[0]);
    bx = vaddq_f32(load_vec(s, r[0] + 16), load_vec(s, r[1]));
  }
};
struct Empty0x0x {  // pair c1, full c3
  static constexpr int kScalar = 2;
  static void sums(const uint8_t* s, const int64_t* r, float32x4_t& ax, float32x4_t& bx) {
    ax = load_vec(s, r[0] + 16);
    bx = vaddq_f32(load_vec(s, r[0]), load_vec(s, r[1]));
  }
};
struct Empty0xx0 {  // pair c1, pair c2
  static constexpr int kScalar = 2;
  static void sums(const uint8_t* s, const int64_t* r, float32x4_t& ax, float32x4_t& bx) {
    ax = vaddq_f32(load_vec(s, r[0] + 16), load_vec(s, r[1]));
    bx = vaddq_f32(load_vec(s, r[0]), load_vec(s, r[1] + 16));
  }
};
struct Emptyx0x0 {  // full c0, pair c2
  static constexpr int kScalar = 2;
  static void sums(const uint8_t* s, const int64_t* r, float32x4_t& ax, float32x4_t& bx) {
    ax = vaddq_f32(load_vec(s, r[0]), load_vec(s, r[1]));
    bx = load_vec(s, r[1] + 16);
  }
};
struct Emptyxx00 {  // full c0, pair c1
  static constexpr int kScalar = 2;
  static void sums(const uint8_t* s, const int64_t* r, float32x4_t& ax, float32x4_t& bx) {
    ax = vaddq_f32(load_vec(s, r[0]), load_vec(s, r[1] + 16));
    bx = load_vec(s, r[1]);
  }
};
struct Emptyx0xx {  // full c0, pair c2, full c3
  static constexpr int kScalar = 3;
  static void sums(const uint8_t* s, const int64_t* r, float32x4_t& ax, float32x4_t& bx) {
    ax = vaddq_f32(load_vec(s, r[0]), load_vec(s, r[1]));
    bx = vaddq_f32(load_vec(s, r[1] + 16), load_vec(s, r[2]));
  }
};
struct Emptyxx0x {  // full c0, pair c1, full c3
  static constexpr int kScalar = 3;
  static void sums(const uint8_t* s, const int64_t* r, float32x4_t& ax, float32x4_t& bx) {
    ax = vaddq_f32(load_vec(s, r[0]), load_vec(s, r[1] + 16));
    bx = vaddq_f32(load_vec(s, r[1]), load_vec(s, r[2]));
  }
};
struct Empty0xxx {  // pair c1, pair c2, full c3
  static constexpr int kScalar = 3;
  static void sums(const uint8_t* s, const int64_t* r, float32x4_t& ax, float32x4_t& bx) {
    ax = vaddq_f32(load_vec(s, r[0] + 16), load_vec(s, r[1]));
    bx = vaddq_f32(vaddq_f32(load_vec(s, r[0]), load_vec(s, r[1] + 16)), load_vec(s, r[2]));
  }
};
struct Emptyxxx0 {  // full c0, pair c1, pair c2
  static constexpr int kScalar = 3;
  static void sums(const uint8_t* s, const int64_t* r, float32x4_t& ax, float32x4_t& bx) {
    ax = vaddq_f32(vaddq_f32(load_vec(s, r[1] + 16), load_vec(s, r[2])), load_vec(s, r[0]));
    bx = vaddq_f32(load_vec(s, r[1]), load_vec(s, r[2] + 16));
  }
};

// `pairs` consecutive row pairs of one form, settled one pair after the other. Fifteen colours
// divide (rows of kScalar + 1 entries); sixteen read the factor after the cross term.
template <typename Form, bool kSixteen>
inline void walk_pairs(float* best, uint8_t* best_ijk, const uint8_t* sums, const uint8_t* factors,
                       const int64_t* rows, const uint8_t* triples, int pairs, const Grid& g) {
  constexpr int kStride = Form::kScalar + (kSixteen ? 2 : 1);
  for (int p = 0; p < pairs; ++p) {
    const int64_t* r0 = rows + 2 * p * kStride;
    const int64_t* r1 = r0 + kStride;
    float32x4_t ax0, bx0, ax1, bx1;
    Form::sums(sums, r0, ax0, bx0);
    Form::sums(sums, r1, ax1, bx1);
    const float ab0 = load_float(sums, r0[Form::kScalar]);
    const float ab1 = load_float(sums, r1[Form::kScalar]);
    Fit f0, f1;
    if (kSixteen) {
      f0 = fit_general(ax0, bx0, ab0, load_float(factors, r0[Form::kScalar + 1]), g);
      f1 = fit_general(ax1, bx1, ab1, load_float(factors, r1[Form::kScalar + 1]), g);
    } else {
      f0 = fit_divided(ax0, bx0, ab0, g);
      f1 = fit_divided(ax1, bx1, ab1, g);
    }
    settle_pair(best, best_ijk, f0, f1, triples + 6 * p);
  }
}

}  // namespace cf_neon
