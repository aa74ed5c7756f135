// Candidates of a partition list evaluated a vector at a time, one candidate per lane: each
// candidate's sums gathered from its record as rows of four, turned into columns, then the fit,
// snap and error of every lane with the single-candidate arithmetic, then a scan of the errors in
// table order under the strict-less rule.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "dxtenc/partition_eval.h"

namespace cf_batch {

using cf_eval::Vec4;

// Candidates per step: one 256-bit vector of floats on x86-64 (two 128-bit ones in the baseline
// build), one 128-bit vector on aarch64. The arithmetic is written lane by lane on the compiler's
// generic vectors, each lane the single-candidate operations in their order, so every lane gives
// the bits of the scalar evaluation whatever the width.
#if defined(__aarch64__)
constexpr int kLanes = 4;
#else
constexpr int kLanes = 8;
#endif
typedef float Lanes __attribute__((vector_size(4 * kLanes)));
typedef int32_t LaneInts __attribute__((vector_size(4 * kLanes)));
typedef float Quad __attribute__((vector_size(16)));

// v in every lane (x - 0 is x, -0 and NaN included).
DXTENC_ALWAYS_INLINE Lanes splat(float v) { return v - Lanes{}; }

DXTENC_ALWAYS_INLINE Lanes lanes_fma(Lanes a, Lanes b, Lanes c) {
  Lanes r;
  for (int l = 0; l < kLanes; ++l) r[l] = std::fma(a[l], b[l], c[l]);
  return r;
}

// cf_eval::clamp_unit on every lane: max with 0 (a NaN and -0 become +0), then min with 1. On
// aarch64 the two are the IEEE maxNum and minNum instructions, which treat NaN, -0 and +0 exactly
// so; elsewhere the bit form of clamp_unit.
DXTENC_ALWAYS_INLINE Lanes lanes_clamp_unit(Lanes v) {
#if defined(__aarch64__)
  Lanes r;
  for (int l = 0; l < kLanes; ++l) r[l] = std::fmin(std::fmax(v[l], 0.0f), 1.0f);
  return r;
#else
  LaneInts bits;
  std::memcpy(&bits, &v, sizeof bits);
  const LaneInts one = bits * 0 + 0x3F800000;  // the bits of 1.0f
  const LaneInts lo = bits & (v > 0.0f);       // a true comparison is all ones
  const LaneInts r = lo < one ? lo : one;
  Lanes out;
  std::memcpy(&out, &r, sizeof out);
  return out;
#endif
}

// cf_eval::round_half_away_nonnegative on every lane (0 <= x < 2^22): aarch64 rounds halves away
// from zero in one instruction; elsewhere x plus the float below one half, truncated.
DXTENC_ALWAYS_INLINE Lanes lanes_round(Lanes x) {
#if defined(__aarch64__)
  Lanes r;
  for (int l = 0; l < kLanes; ++l) r[l] = std::round(x[l]);
  return r;
#else
  return __builtin_convertvector(__builtin_convertvector(x + 0.49999997f, LaneInts), Lanes);
#endif
}

// Red and blue on the 5-bit grid, green on the 6-bit one (cf_eval::snap).
DXTENC_ALWAYS_INLINE Lanes lanes_snap(Lanes v, int channel) {
  return channel == 1 ? lanes_round(v * 63.0f) * cf_eval::kInv63
                      : lanes_round(v * 31.0f) * cf_eval::kInv31;
}

// Rows r0 .. r3 (one candidate each) become columns (one channel each, four candidates): pairs
// of rows interleaved by float, then the halves of those interleaved by pairs of floats. The
// second step is written on 64-bit lanes so that the compiler keeps the two steps apart (each
// one instruction on both targets) instead of merging them into shuffles it has no single
// instruction for.
typedef double Pair __attribute__((vector_size(16)));
DXTENC_ALWAYS_INLINE Pair as_pairs(Quad q) {
  Pair p;
  std::memcpy(&p, &q, sizeof p);
  return p;
}
DXTENC_ALWAYS_INLINE Quad as_quad(Pair p) {
  Quad q;
  std::memcpy(&q, &p, sizeof q);
  return q;
}
DXTENC_ALWAYS_INLINE void transpose4(Quad& r0, Quad& r1, Quad& r2, Quad& r3) {
  const Pair t0 = as_pairs(__builtin_shufflevector(r0, r1, 0, 4, 1, 5));
  const Pair t1 = as_pairs(__builtin_shufflevector(r0, r1, 2, 6, 3, 7));
  const Pair t2 = as_pairs(__builtin_shufflevector(r2, r3, 0, 4, 1, 5));
  const Pair t3 = as_pairs(__builtin_shufflevector(r2, r3, 2, 6, 3, 7));
  r0 = as_quad(__builtin_shufflevector(t0, t2, 0, 2));
  r1 = as_quad(__builtin_shufflevector(t0, t2, 1, 3));
  r2 = as_quad(__builtin_shufflevector(t1, t3, 0, 2));
  r3 = as_quad(__builtin_shufflevector(t1, t3, 1, 3));
}

// The columns of one step: the sums of its candidates, channel by channel, one per lane.
struct Columns {
  Lanes alpha[4];  // ax red, green, blue, a2
  Lanes beta[4];   // bx red, green, blue, b2
  Lanes ab;
  Lanes f;  // 1 / (a2 b2 - ab^2) from the factor table (16 colours)
};

// The fitted endpoints and the error of every lane.
struct Fitted {
  Lanes start[3];
  Lanes end[3];
  Lanes error;
};

DXTENC_ALWAYS_INLINE Quad quad_row(const uint8_t* sums, int64_t offset) {
  Quad r;
  std::memcpy(&r, sums + offset, sizeof r);
  return r;
}

// The range sums seen from their second rows: row 2 of the range at offset o is at rows2 + o.
// On aarch64 the pointer is kept in a register of its own (the empty asm hides its relation to
// sums), so that row 2 is one load with a register offset instead of an addition and a load.
DXTENC_ALWAYS_INLINE const uint8_t* second_rows(const uint8_t* sums) {
  const uint8_t* rows2 = sums + 16;
#if defined(__aarch64__)
  __asm__("" : "+r"(rows2));
#endif
  return rows2;
}

// alpha and beta of one candidate as rows (cf_eval::cluster_sums, the same additions).
DXTENC_ALWAYS_INLINE void quad_sums(const uint8_t* sums, const uint8_t* rows2,
                                             const int64_t* record, unsigned mask,
                                             const uint64_t* field, Quad& alpha, Quad& beta) {
  const bool c0 = mask & CF_C0, c1 = mask & CF_C1, c2 = mask & CF_C2, c3 = mask & CF_C3;
  Quad r1c1{}, r2c1{}, r1c2{}, r2c2{};
  if (c1) {
    r1c1 = quad_row(sums, record[field[1]]);
    r2c1 = quad_row(rows2, record[field[1]]);
  }
  if (c2) {
    r1c2 = quad_row(sums, record[field[2]]);
    r2c2 = quad_row(rows2, record[field[2]]);
  }
  alpha = c1 && c2 ? r1c2 + r2c1 : (c2 ? r1c2 : r2c1);
  beta = c1 && c2 ? r1c1 + r2c2 : (c1 ? r1c1 : r2c2);
  if (c0) alpha = alpha + quad_row(sums, record[field[0]]);
  if (c3) beta = beta + quad_row(sums, record[field[3]]);
}

DXTENC_ALWAYS_INLINE Lanes lanes_of(const float* p) {
  Lanes v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
DXTENC_ALWAYS_INLINE Lanes lanes_of(Lanes v) { return v; }

// The sums of one step, filled four candidates at a time: each group's rows (one candidate
// each) transposed into lanes at .. at + 3 of the columns. On x86-64 the first group's columns
// wait (in registers or spilled) until the second group's join them as the high halves: a
// 256-bit load of two 128-bit stores would stall. aarch64 has one group per step.
struct ColumnStore {
  // Four rows transposed into four columns (on aarch64 a column is a whole step's lanes).
  [[gnu::always_inline]] static void put(Quad* columns, Quad r0, Quad r1, Quad r2, Quad r3) {
    transpose4(r0, r1, r2, r3);
    columns[0] = r0;
    columns[1] = r1;
    columns[2] = r2;
    columns[3] = r3;
  }
#if defined(__aarch64__)
  Lanes alpha[4], beta[4];
  [[gnu::always_inline]] void put_alpha(int, Quad r0, Quad r1, Quad r2, Quad r3) { put(alpha, r0, r1, r2, r3); }
  [[gnu::always_inline]] void put_beta(int, Quad r0, Quad r1, Quad r2, Quad r3) { put(beta, r0, r1, r2, r3); }
  [[gnu::always_inline]] Columns lanes() const {
    Columns t;
    for (int c = 0; c < 4; ++c) {
      t.alpha[c] = alpha[c];
      t.beta[c] = beta[c];
    }
    return t;
  }
#else
  Quad alpha[kLanes / 4][4], beta[kLanes / 4][4];
  [[gnu::always_inline]] void put_alpha(int at, Quad r0, Quad r1, Quad r2, Quad r3) {
    put(alpha[at / 4], r0, r1, r2, r3);
  }
  [[gnu::always_inline]] void put_beta(int at, Quad r0, Quad r1, Quad r2, Quad r3) {
    put(beta[at / 4], r0, r1, r2, r3);
  }
  [[gnu::always_inline]] Columns lanes() const {
    Columns t;
    for (int c = 0; c < 4; ++c) {
      t.alpha[c] = __builtin_shufflevector(alpha[0][c], alpha[1][c], 0, 1, 2, 3, 4, 5, 6, 7);
      t.beta[c] = __builtin_shufflevector(beta[0][c], beta[1][c], 0, 1, 2, 3, 4, 5, 6, 7);
    }
    return t;
  }
#endif
};

// Candidates 0 .. count - 1 of the step from their records (count 1 to kLanes); the lanes from
// count on hold zeros, which the fit computes and the scan never reads.
template <bool Sixteen>
DXTENC_ALWAYS_INLINE Columns gather(const uint8_t* sums, const uint8_t* rows2,
                                             const uint8_t* factors,
                                             const int64_t* records, uint64_t stride, int count,
                                             unsigned mask, const uint64_t* field, uint64_t field_ab,
                                             uint64_t field_factor) {
  ColumnStore t;
  // ab and f: on x86-64 four loads into the lanes of a register per group, joined like the
  // columns; on aarch64, where a load into a lane costs an address addition, through memory.
#if defined(__aarch64__)
  struct {
    alignas(16) float ab[kLanes], f[kLanes];
  } lane;
  float* ab = lane.ab;
  float* f = lane.f;
#else
  Quad abq[2], fq[2];
#endif
#pragma GCC unroll 2
  for (int g = 0; g < kLanes; g += 4) {
    Quad a[4], b[4];
    float abl[4], fl[4];
    for (int l = 0; l < 4; ++l) {
      const int k = g + l;
      if (k < count) {
        const int64_t* record = records + stride * static_cast<uint64_t>(k);
        quad_sums(sums, rows2, record, mask, field, a[l], b[l]);
        abl[l] = cf_eval::load_float(sums, record[field_ab]);
        fl[l] = Sixteen ? cf_eval::load_float(factors, record[field_factor]) : 0.0f;
      } else {
        a[l] = b[l] = Quad{0.0f, 0.0f, 0.0f, 0.0f};
        abl[l] = fl[l] = 0.0f;
      }
    }
#if defined(__aarch64__)
    for (int l = 0; l < 4; ++l) {
      ab[g + l] = abl[l];
      f[g + l] = fl[l];
    }
#else
    abq[g / 4] = Quad{abl[0], abl[1], abl[2], abl[3]};
    fq[g / 4] = Quad{fl[0], fl[1], fl[2], fl[3]};
#endif
    t.put_alpha(g, a[0], a[1], a[2], a[3]);
    t.put_beta(g, b[0], b[1], b[2], b[3]);
  }
  Columns c = t.lanes();
#if defined(__aarch64__)
  c.ab = lanes_of(ab);
  c.f = lanes_of(f);
#else
  c.ab = __builtin_shufflevector(abq[0], abq[1], 0, 1, 2, 3, 4, 5, 6, 7);
  c.f = __builtin_shufflevector(fq[0], fq[1], 0, 1, 2, 3, 4, 5, 6, 7);
#endif
  return c;
}

// The general fit of every lane, in the order of the single-candidate evaluation: endpoints by
// least squares, clamped to [0, 1], snapped; error less the constant sum w x^2.
template <int C>
DXTENC_ALWAYS_INLINE Lanes fit_channel(const Columns& t, Lanes f, Fitted& r) {
  const Lanes a2 = t.alpha[3], b2 = t.beta[3], ab = t.ab;
  const Lanes ax = t.alpha[C], bx = t.beta[C];
  const Lanes A = lanes_snap(lanes_clamp_unit(lanes_fma(-bx, ab, ax * b2) * f), C);
  const Lanes B = lanes_snap(lanes_clamp_unit(lanes_fma(-ax, ab, a2 * bx) * f), C);
  const Lanes u = lanes_fma(-B, bx, lanes_fma(-A, ax, ab * (A * B)));
  r.start[C] = A;
  r.end[C] = B;
  return lanes_fma(A * A, a2, b2 * (B * B)) + (u + u);
}

template <bool TableFactor>
DXTENC_ALWAYS_INLINE Fitted fit(const Columns& t) {
  const Lanes a2 = t.alpha[3], b2 = t.beta[3], ab = t.ab;
  const Lanes f = TableFactor ? t.f : 1.0f / lanes_fma(-ab, ab, a2 * b2);
  Fitted r;
  const Lanes e0 = fit_channel<0>(t, f, r), e1 = fit_channel<1>(t, f, r), e2 = fit_channel<2>(t, f, r);
  r.error = e2 + (e0 + e1);
  return r;
}

// The step against the state in table order: a candidate replaces start, end, error and ijk
// together only when its error is strictly smaller than the state's at its turn. zero_lanes also
// sets the fourth lanes of start and end (the i = j = k list of 2 to 15 colours).
// Whether any of the first count lanes of t beats limit (a NaN beats nothing).
DXTENC_ALWAYS_INLINE bool any_better(const Fitted& t, float limit, int count) {
  const LaneInts better = t.error < limit;
  if (count == kLanes) {
    uint64_t words[kLanes / 2];
    std::memcpy(words, &better, sizeof words);
    uint64_t any = 0;
    for (uint64_t w : words) any |= w;
    return any != 0;
  }
  int32_t any = 0;
  for (int l = 0; l < count; ++l) any |= better[l];
  return any != 0;
}

// The lanes against the state one after the other, each against the state the previous one
// may just have replaced.
DXTENC_ALWAYS_INLINE void take_better(const Fitted& t, float* best, uint8_t* best_ijk,
                                               const uint8_t* triples, int count, bool zero_lanes) {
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

DXTENC_ALWAYS_INLINE void scan(const Fitted& t, float* best, uint8_t* best_ijk,
                                        const uint8_t* triples, int count, bool zero_lanes) {
  // Most steps hold no improvement: one test of all their errors first.
  if (any_better(t, best[8], count)) take_better(t, best, best_ijk, triples, count, zero_lanes);
}

// count (1 to kLanes) consecutive general candidates of one cluster mask; 16 colours read each
// candidate's factor from the table at record[field_factor].
template <bool Sixteen>
DXTENC_ALWAYS_INLINE void evaluate_general(float* best, uint8_t* best_ijk,
                                                    const uint8_t* sums, const uint8_t* factors,
                                                    const int64_t* records, const uint8_t* triples,
                                                    uint64_t stride, int count, unsigned mask,
                                                    const uint64_t* field, uint64_t field_ab,
                                                    uint64_t field_factor) {
  const Columns t = gather<Sixteen>(sums, second_rows(sums), factors, records, stride, count, mask,
                                    field, field_ab, field_factor);
  scan(fit<Sixteen>(t), best, best_ijk, triples, count, false);
}

// count candidates in table order, kLanes at a time (the last step holds the rest). Whole steps
// are a separate copy with the count a constant, so their lanes test nothing.
template <bool Sixteen>
DXTENC_ALWAYS_INLINE void walk(float* best, uint8_t* best_ijk, const uint8_t* sums,
                                        const uint8_t* factors, const int64_t* records,
                                        const uint8_t* triples, uint64_t stride, int count,
                                        unsigned mask, const uint64_t* field, uint64_t field_ab,
                                        uint64_t field_factor) {
  for (; count >= kLanes; count -= kLanes, records += kLanes * stride, triples += 3 * kLanes)
    evaluate_general<Sixteen>(best, best_ijk, sums, factors, records, triples, stride, kLanes,
                              mask, field, field_ab, field_factor);
  if (count > 0)
    evaluate_general<Sixteen>(best, best_ijk, sums, factors, records, triples, stride, count, mask,
                              field, field_ab, field_factor);
}

// The section of a 2z or 1z list (or the whole of a 0z or r list) under its cluster mask; records
// of 16 colours carry one more entry, the offset of their factor.
template <unsigned Mask, bool Sixteen>
DXTENC_ALWAYS_INLINE void walk_section(float* best, uint8_t* best_ijk, const uint8_t* sums,
                                                const uint8_t* factors, const int64_t* records,
                                                const uint8_t* triples, int count) {
  constexpr cf_eval::SectionFields s = cf_eval::section_fields(Mask);
  walk<Sixteen>(best, best_ijk, sums, factors, records, triples, s.stride + (Sixteen ? 1 : 0),
                count, Mask, s.field, s.ab, s.factor);
}

}  // namespace cf_batch
