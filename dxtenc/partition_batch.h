// Candidates of a partition list evaluated a batch at a time: each candidate's sums gathered from
// its record, then the fits, snaps and errors of the whole batch side by side (laid out for the
// vectoriser), then a scan of the errors in table order under the strict-less rule.
#pragma once

#include <cstdint>
#include <cstring>

#include "dxtenc/partition_eval.h"

namespace cf_batch {

using cf_eval::Vec4;

// One batch of B candidates, every value by channel then candidate, so that a loop over the
// candidates reads and writes consecutive floats.
template <int B>
struct alignas(32) Batch {
  float alpha[4][B];  // ax red, green, blue, a2
  float beta[4][B];   // bx red, green, blue, b2
  float ab[B];
  float f[B];  // 1 / (a2 b2 - ab^2): from the factor table (16 colours) or divided out
  float start[3][B];
  float end[3][B];
  float error[B];
};

// Candidates 0 .. count - 1 of the batch from their records (count 1 to B); the lanes from count
// on are neither filled nor evaluated.
template <int B, bool Sixteen>
[[gnu::always_inline]] inline void gather(Batch<B>& t, const uint8_t* sums, const uint8_t* factors,
                                          const int64_t* records, uint64_t stride, int count,
                                          unsigned mask, const uint64_t* field, uint64_t field_ab,
                                          uint64_t field_factor) {
  for (int b = 0; b < count; ++b) {
    const int64_t* record = records + stride * static_cast<uint64_t>(b);
    Vec4 alpha, beta;
    cf_eval::cluster_sums(sums, record, mask, field, alpha, beta);
    for (int c = 0; c < 4; ++c) {
      t.alpha[c][b] = alpha.v[c];
      t.beta[c][b] = beta.v[c];
    }
    t.ab[b] = cf_eval::load_float(sums, record[field_ab]);
    if (Sixteen) t.f[b] = cf_eval::load_float(factors, record[field_factor]);
  }
}

// The general fit of every candidate, each in the order of the single-candidate evaluation:
// endpoints by least squares, clamped to [0, 1], snapped; error less the constant sum w x^2.
template <int B, bool TableFactor>
[[gnu::always_inline]] inline void fit(Batch<B>& t, int count) {
  for (int b = 0; b < count; ++b) {
    const float a2 = t.alpha[3][b], b2 = t.beta[3][b], ab = t.ab[b];
    const float f = TableFactor ? t.f[b] : 1.0f / std::fma(-ab, ab, a2 * b2);
    float e[3];
    for (int c = 0; c < 3; ++c) {
      const float ax = t.alpha[c][b], bx = t.beta[c][b];
      const float A = cf_eval::snap(cf_eval::clamp_unit(std::fma(-bx, ab, ax * b2) * f), c);
      const float Bc = cf_eval::snap(cf_eval::clamp_unit(std::fma(-ax, ab, a2 * bx) * f), c);
      const float u = std::fma(-Bc, bx, std::fma(-A, ax, ab * (A * Bc)));
      e[c] = std::fma(A * A, a2, b2 * (Bc * Bc)) + (u + u);
      t.start[c][b] = A;
      t.end[c][b] = Bc;
    }
    t.error[b] = e[2] + (e[0] + e[1]);
  }
}

// The batch against the state in table order: a candidate replaces start, end, error and ijk
// together only when its error is strictly smaller than the state's at its turn. zero_lanes also
// sets the fourth lanes of start and end (the i = j = k list of 2 to 15 colours).
template <int B>
[[gnu::always_inline]] inline void scan(const Batch<B>& t, float* best, uint8_t* best_ijk,
                                        const uint8_t* triples, int count, bool zero_lanes) {
  // Most batches hold no improvement: one test of all their errors first (a NaN passes none).
  const float limit = best[8];
  int improves = 0;
  for (int b = 0; b < count; ++b) improves |= t.error[b] < limit;
  if (improves == 0) return;
  for (int b = 0; b < count; ++b) {
    if (!(t.error[b] < best[8])) continue;
    for (int c = 0; c < 3; ++c) {
      best[c] = t.start[c][b];
      best[4 + c] = t.end[c][b];
    }
    if (zero_lanes) best[3] = best[7] = 0.0f;
    best[8] = t.error[b];
    std::memcpy(best_ijk, triples + 3 * b, 3);
  }
}

// count (1 to B) consecutive general candidates of one cluster mask; 16 colours read each
// candidate's factor from the table at record[field_factor].
template <int B, bool Sixteen>
[[gnu::always_inline]] inline void evaluate_general(float* best, uint8_t* best_ijk,
                                                    const uint8_t* sums, const uint8_t* factors,
                                                    const int64_t* records, const uint8_t* triples,
                                                    uint64_t stride, int count, unsigned mask,
                                                    const uint64_t* field, uint64_t field_ab,
                                                    uint64_t field_factor) {
  Batch<B> t;
  gather<B, Sixteen>(t, sums, factors, records, stride, count, mask, field, field_ab, field_factor);
  fit<B, Sixteen>(t, count);
  scan(t, best, best_ijk, triples, count, false);
}

// count candidates in table order, in batches of 16 (the last one holds the rest).
template <bool Sixteen>
[[gnu::always_inline]] inline void walk(float* best, uint8_t* best_ijk, const uint8_t* sums,
                                        const uint8_t* factors, const int64_t* records,
                                        const uint8_t* triples, uint64_t stride, int count,
                                        unsigned mask, const uint64_t* field, uint64_t field_ab,
                                        uint64_t field_factor) {
  for (; count > 0; count -= 16, records += 16 * stride, triples += 48)
    evaluate_general<16, Sixteen>(best, best_ijk, sums, factors, records, triples, stride,
                                  count < 16 ? count : 16, mask, field, field_ab, field_factor);
}

// The section of a 2z or 1z list (or the whole of a 0z or r list) under its cluster mask; records
// of 16 colours carry one more entry, the offset of their factor.
template <unsigned Mask, bool Sixteen>
inline void walk_section(float* best, uint8_t* best_ijk, const uint8_t* sums,
                         const uint8_t* factors, const int64_t* records, const uint8_t* triples,
                         int count) {
  constexpr cf_eval::SectionFields s = cf_eval::section_fields(Mask);
  walk<Sixteen>(best, best_ijk, sums, factors, records, triples, s.stride + (Sixteen ? 1 : 0),
                count, Mask, s.field, s.ab, s.factor);
}

}  // namespace cf_batch
