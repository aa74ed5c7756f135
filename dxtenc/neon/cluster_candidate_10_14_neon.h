// One cluster-fit candidate in NEON registers, shared by the 10- to 14-colour list kernels: its
// start and end sums, the least-squares endpoints, clamp, 5:6:5 snap, error, and the keep rules.
#pragma once

#include <arm_neon.h>

#include <cstdint>
#include <cstring>

namespace cf_neon {

// The 5:6:5 grid and its steps; the fourth lanes are 0, so the snapped fourth lanes come out 0.
alignas(16) inline constexpr float kGrid[4] = {31.0f, 63.0f, 31.0f, 0.0f};
alignas(16) inline constexpr float kStep[4] = {1.0f / 31.0f, 1.0f / 63.0f, 1.0f / 31.0f, 0.0f};

struct Constants {
  float32x4_t grid, step, one, zero, two;
};
[[gnu::always_inline]] inline Constants constants() {
  return {vld1q_f32(kGrid), vld1q_f32(kStep), vdupq_n_f32(1.0f), vdupq_n_f32(0.0f),
          vdupq_n_f32(2.0f)};
}

// A candidate's start sum alphax, end sum betax and cross term ab (in every lane).
struct Sums {
  float32x4_t alpha, beta, ab;
};

// Vectors of the range sums at byte offsets: a full vector V of an end cluster, the one-third
// vector T of a middle cluster with its two-thirds vector U right after it, a scalar.
[[gnu::always_inline]] inline float32x4_t load_v(const uint8_t* sums, int64_t offset) {
  return vld1q_f32(reinterpret_cast<const float*>(sums + offset));
}
struct Middle {
  float32x4_t t, u;
};
[[gnu::always_inline]] inline Middle load_tu(const uint8_t* sums, int64_t offset) {
  const float* p = reinterpret_cast<const float*>(sums + offset);
  return {vld1q_f32(p), vld1q_f32(p + 4)};
}
[[gnu::always_inline]] inline float32x4_t load_scalar(const uint8_t* sums, int64_t offset) {
  return vld1q_dup_f32(reinterpret_cast<const float*>(sums + offset));
}

// The snapped endpoints a (start) and b (end) and the error of one candidate.
struct Fit {
  float32x4_t a, b;
  float error;
};

// Lane by lane, every step rounded on its own but the fused ones named: d = a2 b2 - ab ab (fused),
// f = 1/d; a = (alphax b2 - betax ab (fused)) f; b = (betax a2 - alphax ab (fused)) f; the clamp
// takes the minimum with 1 first, and a NaN lane stays NaN through clamp and snap.
[[gnu::always_inline]] inline Fit fit(const Sums& s, const Constants& k) {
  const float32x4_t a2 = vdupq_laneq_f32(s.alpha, 3), b2 = vdupq_laneq_f32(s.beta, 3);
  const float32x4_t d = vfmsq_f32(vmulq_f32(a2, b2), s.ab, s.ab);
  const float32x4_t f = vdivq_f32(k.one, d);
  float32x4_t a = vmulq_f32(vfmsq_f32(vmulq_f32(s.alpha, b2), s.beta, s.ab), f);
  float32x4_t b = vmulq_f32(vfmsq_f32(vmulq_f32(s.beta, a2), s.alpha, s.ab), f);
  a = vmaxq_f32(vminq_f32(a, k.one), k.zero);
  b = vmaxq_f32(vminq_f32(b, k.one), k.zero);
  // Halves away from zero: 0.5 of red or blue becomes 16/31, of green 32/63.
  a = vmulq_f32(vrndaq_f32(vmulq_f32(a, k.grid)), k.step);
  b = vmulq_f32(vrndaq_f32(vmulq_f32(b, k.grid)), k.step);
  // e = (b b) b2 + (a a) a2 (fused); t = (a b) ab - alphax a - betax b (both fused);
  // e = e + 2 t (fused); the error is (e_r + e_g) + (e_b + e_4).
  float32x4_t e = vfmaq_f32(vmulq_f32(vmulq_f32(b, b), b2), vmulq_f32(a, a), a2);
  float32x4_t t = vmulq_f32(vmulq_f32(a, b), s.ab);
  t = vfmsq_f32(t, s.alpha, a);
  t = vfmsq_f32(t, s.beta, b);
  e = vfmaq_f32(e, k.two, t);
  const float32x4_t halves = vpaddq_f32(e, e);
  return {a, b, vpadds_f32(vget_low_f32(halves))};
}

// Writes a kept candidate: both endpoints with their fourth lanes, the error, the split bytes.
[[gnu::always_inline]] inline void write_best(float* best, uint8_t* best_split, const Fit& w,
                                              const uint8_t* split) {
  vst1q_f32(best, w.a);
  vst1q_f32(best + 4, w.b);
  best[8] = w.error;
  std::memcpy(best_split, split, 3);
}

// The first candidate wins the pair only on a strictly smaller error (so a tie, or a NaN on
// either side, gives the second); the winner is kept only below the best error, read once the
// pair is computed. splits points at the first candidate's bytes, the second's follow.
[[gnu::always_inline]] inline void keep_pair(float* best, uint8_t* best_split, const Fit& first,
                                             const Fit& second, const uint8_t* splits) {
  const bool first_wins = first.error < second.error;
  const Fit& w = first_wins ? first : second;
  if (w.error < best[8]) write_best(best, best_split, w, first_wins ? splits : splits + 3);
}

[[gnu::always_inline]] inline void keep_single(float* best, uint8_t* best_split, const Fit& f,
                                               const uint8_t* split) {
  if (f.error < best[8]) write_best(best, best_split, f, split);
}

// The general shape of five offsets: V0 at o0, T1 and U1 at o1, T2 and U2 at o2, V3 at o3 and
// the scalar of [i, k) at o4; alphax = V0 + (U1 + T2), betax = (T1 + U2) + V3. Empty clusters
// point at the zero group and add exact zeros.
[[gnu::always_inline]] inline Sums general_sums(const uint8_t* sums, const int64_t* o) {
  const float32x4_t v0 = load_v(sums, o[0]), v3 = load_v(sums, o[3]);
  const Middle c1 = load_tu(sums, o[1]), c2 = load_tu(sums, o[2]);
  return {vaddq_f32(v0, vaddq_f32(c1.u, c2.t)), vaddq_f32(vaddq_f32(c1.t, c2.u), v3),
          load_scalar(sums, o[4])};
}

// Entries of `Stride` offsets with sums formed by `Shape`, taken in pairs (c, c + 1): `groups`
// groups of four entries from offsets / splits, which are advanced past them.
using ShapeFn = Sums (*)(const uint8_t* sums, const int64_t* offsets);
template <int Stride, ShapeFn Shape>
[[gnu::always_inline]] inline void run_groups(float* best, uint8_t* best_split,
                                              const uint8_t* sums, const int64_t*& offsets,
                                              const uint8_t*& splits, int groups,
                                              const Constants& k) {
  for (int g = 0; g < groups; ++g) {
    for (int p = 0; p < 2; ++p) {
      const Fit first = fit(Shape(sums, offsets), k);
      const Fit second = fit(Shape(sums, offsets + Stride), k);
      keep_pair(best, best_split, first, second, splits);
      offsets += 2 * Stride;
      splits += 6;
    }
  }
}

}  // namespace cf_neon
