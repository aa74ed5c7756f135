// The vector candidate step of the cluster-fit lists, shared by every NEON list kernel: the
// forms that turn a candidate row into its sums, the fit, clamp, snap and error of a candidate in
// four lanes, and the two-candidate and one-candidate updates of the running best.
#pragma once

#include <arm_neon.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace dxtenc_neon::cf {

// Four floats at byte offset o of the range sums (S[o]) and one float (F[o]).
inline float32x4_t sum_at(const uint8_t* sums, int64_t o) {
  return vld1q_f32(reinterpret_cast<const float*>(sums + o));
}
inline float scalar_at(const uint8_t* sums, int64_t o) {
  float f;
  std::memcpy(&f, sums + o, sizeof f);
  return f;
}

// What a candidate's row yields: ax (lane 3 alpha2), bx (lane 3 beta2) and ab.
struct Sums {
  float32x4_t ax, bx;
  float ab;
};

// How a row is read, by the emptiness pattern of its list position (clusters 0 to 3 as the
// characters, 0 for empty). General rows hold five offsets, one-empty rows four, two-empty
// rows three; a middle cluster is named by its one-third share, its two-thirds share 16 bytes on.
enum class Form { General, Z00xx, Z0x0x, Z0xx0, Zx0x0, Zxx00, Ox0xx, Oxx0x, O0xxx, Oxxx0 };

constexpr int row_length(Form f) {
  return f == Form::General ? 5 : (f == Form::Ox0xx || f == Form::Oxx0x || f == Form::O0xxx || f == Form::Oxxx0) ? 4 : 3;
}

// The bracketed pairs are added first; the outer cluster's sum vector joins their sum.
template <Form F>
inline Sums form_sums(const uint8_t* s, const int64_t* o) {
  if constexpr (F == Form::General) {
    return {vaddq_f32(sum_at(s, o[0]), vaddq_f32(sum_at(s, o[1] + 16), sum_at(s, o[2]))),
            vaddq_f32(vaddq_f32(sum_at(s, o[1]), sum_at(s, o[2] + 16)), sum_at(s, o[3])),
            scalar_at(s, o[4])};
  } else if constexpr (F == Form::Z00xx) {
    return {sum_at(s, o[0]), vaddq_f32(sum_at(s, o[0] + 16), sum_at(s, o[1])), scalar_at(s, o[2])};
  } else if constexpr (F == Form::Z0x0x) {
    return {sum_at(s, o[0] + 16), vaddq_f32(sum_at(s, o[0]), sum_at(s, o[1])), scalar_at(s, o[2])};
  } else if constexpr (F == Form::Z0xx0) {
    return {vaddq_f32(sum_at(s, o[0] + 16), sum_at(s, o[1])), vaddq_f32(sum_at(s, o[0]), sum_at(s, o[1] + 16)),
            scalar_at(s, o[2])};
  } else if constexpr (F == Form::Zx0x0) {
    return {vaddq_f32(sum_at(s, o[0]), sum_at(s, o[1])), sum_at(s, o[1] + 16), scalar_at(s, o[2])};
  } else if constexpr (F == Form::Zxx00) {
    return {vaddq_f32(sum_at(s, o[0]), sum_at(s, o[1] + 16)), sum_at(s, o[1]), scalar_at(s, o[2])};
  } else if constexpr (F == Form::Ox0xx) {
    return {vaddq_f32(sum_at(s, o[0]), sum_at(s, o[1])), vaddq_f32(sum_at(s, o[1] + 16), sum_at(s, o[2])),
            scalar_at(s, o[3])};
  } else if constexpr (F == Form::Oxx0x) {
    return {vaddq_f32(sum_at(s, o[0]), sum_at(s, o[1] + 16)), vaddq_f32(sum_at(s, o[1]), sum_at(s, o[2])),
            scalar_at(s, o[3])};
  } else if constexpr (F == Form::O0xxx) {
    return {vaddq_f32(sum_at(s, o[0] + 16), sum_at(s, o[1])),
            vaddq_f32(vaddq_f32(sum_at(s, o[0]), sum_at(s, o[1] + 16)), sum_at(s, o[2])), scalar_at(s, o[3])};
  } else {
    static_assert(F == Form::Oxxx0, "a form of its own");
    return {vaddq_f32(sum_at(s, o[0]), vaddq_f32(sum_at(s, o[1] + 16), sum_at(s, o[2]))),
            vaddq_f32(sum_at(s, o[1]), sum_at(s, o[2] + 16)), scalar_at(s, o[3])};
  }
}

// A fitted candidate: snapped endpoints (lane 3 zero) and its error.
struct Fit {
  float32x4_t a, b;
  float error;
};

// 31, 63, 31 and the floats nearest their reciprocals; lane 3 zero, so the snap clears lane 3.
inline float32x4_t grid() {
  static constexpr float k[4] = {31.0f, 63.0f, 31.0f, 0.0f};
  return vld1q_f32(k);
}
inline float32x4_t grid_step() {
  static constexpr float k[4] = {1.0f / 31.0f, 1.0f / 63.0f, 1.0f / 31.0f, 0.0f};
  return vld1q_f32(k);
}
// Rounding halves away from zero.
inline float32x4_t snap(float32x4_t v) { return vmulq_f32(vrndaq_f32(vmulq_f32(v, grid())), grid_step()); }

// (lane 0 + lane 1) + (lane 2 + lane 3).
inline float lane_sum(float32x4_t v) {
  const float32x4_t p = vpaddq_f32(v, v);
  return vpadds_f32(vget_low_f32(p));
}

// The error of snapped endpoints a and b with the cross term ab (0 for the equal splits, whose
// a·b term is left out, not multiplied by 0).
inline float error_of(const Sums& s, float32x4_t a, float32x4_t b, float alpha2, float beta2,
                      bool cross) {
  float32x4_t t = vmulq_n_f32(vmulq_f32(b, b), beta2);
  float32x4_t q = cross ? vmulq_n_f32(vmulq_f32(a, b), s.ab) : vnegq_f32(vmulq_f32(s.ax, a));
  if (cross) q = vfmsq_f32(q, s.ax, a);
  t = vfmaq_n_f32(t, vmulq_f32(a, a), alpha2);
  q = vfmsq_f32(q, s.bx, b);
  return lane_sum(vfmaq_n_f32(t, q, 2.0f));  // the doubling is exact: one rounding of t + 2q
}

// Least squares with one division (the determinant's reciprocal); clamp to at most 1, then to
// at least 0, a NaN staying NaN; snap; error. Lane 3 carries alpha2 and beta2 until the snap.
inline Fit fit(const Sums& s) {
  const float alpha2 = vgetq_lane_f32(s.ax, 3), beta2 = vgetq_lane_f32(s.bx, 3);
  const float f = 1.0f / std::fma(-s.ab, s.ab, alpha2 * beta2);  // ab * ab fused
  float32x4_t a = vmulq_n_f32(vfmsq_n_f32(vmulq_n_f32(s.ax, beta2), s.bx, s.ab), f);
  float32x4_t b = vmulq_n_f32(vfmsq_n_f32(vmulq_n_f32(s.bx, alpha2), s.ax, s.ab), f);
  const float32x4_t one = vdupq_n_f32(1.0f), zero = vdupq_n_f32(0.0f);
  a = snap(vmaxq_f32(vminq_f32(a, one), zero));
  b = snap(vmaxq_f32(vminq_f32(b, one), zero));
  return {a, b, error_of(s, a, b, alpha2, beta2, true)};
}

// An equal split: clusters 1 and 2 empty, so the endpoints are the two weighted means (one
// division per lane, lane 3 dividing by itself), clamped to at most 1 only.
inline Fit fit_equal(float32x4_t ax, float32x4_t bx) {
  const float alpha2 = vgetq_lane_f32(ax, 3), beta2 = vgetq_lane_f32(bx, 3);
  const float32x4_t one = vdupq_n_f32(1.0f);
  const float32x4_t a = snap(vminq_f32(vdivq_f32(ax, vdupq_n_f32(alpha2)), one));
  const float32x4_t b = snap(vminq_f32(vdivq_f32(bx, vdupq_n_f32(beta2)), one));
  return {a, b, error_of(Sums{ax, bx, 0.0f}, a, b, alpha2, beta2, false)};
}

// Strictly smaller than the stored error: a, b (four lanes each), the error and the triple's
// three bytes replace the best together. The fourth byte of the triple is not touched.
inline void keep_if_better(float* best, uint8_t* best_ijk, const Fit& w, const uint8_t* triple) {
  if (!(w.error < best[8])) return;
  vst1q_f32(best, w.a);
  vst1q_f32(best + 4, w.b);
  best[8] = w.error;
  best_ijk[0] = triple[0];
  best_ijk[1] = triple[1];
  best_ijk[2] = triple[2];
}

// Candidates c and c + 1 (rows and triples at c): the earlier wins only with a smaller error, so
// the later one takes ties and NaNs; the winner then competes with the stored error.
template <Form F>
inline void step2(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t* rows,
                  const uint8_t* triples) {
  const Fit first = fit(form_sums<F>(sums, rows));
  const Fit second = fit(form_sums<F>(sums, rows + row_length(F)));
  if (first.error < second.error) {
    keep_if_better(best, best_ijk, first, triples);
  } else {
    keep_if_better(best, best_ijk, second, triples + 3);
  }
}

template <Form F>
inline void step1(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t* row,
                  const uint8_t* triple) {
  keep_if_better(best, best_ijk, fit(form_sums<F>(sums, row)), triple);
}

// A run of `count` positions of one form (count even), walked in pairs; rows and triples
// advance past it.
template <Form F>
inline void run(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t*& rows,
                const uint8_t*& triples, int count) {
  for (int c = 0; c < count; c += 2) {
    step2<F>(best, best_ijk, sums, rows, triples);
    rows += 2 * row_length(F);
    triples += 6;
  }
}

}  // namespace dxtenc_neon::cf
