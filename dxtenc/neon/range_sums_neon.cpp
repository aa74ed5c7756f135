// NEON range sums of the cluster fit (slots 79 to 93): the same table layout as pc_cfvN, each
// point's shares formed once, and every range of two or more points the sum of two shorter
// ranges already in the table, so that the table is one straight run of vector additions.
#include <arm_neon.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "dxtenc/neon/cluster_lists_neon.h"
#include "dxtenc/range_sums.h"

namespace {

// A range of `length` points is its first h points plus the rest. The splits are part of the
// result: a sum of three or more terms rounds differently under another association.
constexpr int group_split(int length) {
  return length == 2 ? 1 : length <= 4 ? 2 : length <= 8 ? 4 : (length + 1) / 2;
}
constexpr int scalar_split(int length) {
  return length == 2 ? 1 : length <= 4 ? 2 : length <= 7 ? 4 : length <= 12 ? 6 : length <= 14 ? 7 : 8;
}
// Row 0 (sums), 1 (thirds) or 2 (two thirds) of [a, b): five parts of the longest ranges split
// otherwise.
constexpr int row_split(int n, int row, int a, int b) {
  if (n == 15 && row == 2 && a == 1 && b == 15) return 8;
  if (n == 16 && row == 0 && a == 3 && b == 16) return 6;
  if (n == 16 && row != 0 && a == 1 && b == 16) return 7;
  if (n == 16 && row == 2 && a == 2 && b == 16) return 8;
  return group_split(b - a);
}

// Float indices into the table: table[to] = table[from_a] + table[from_b] (four floats for a
// row, one for a scalar).
struct Add {
  int to, from_a, from_b;
};

constexpr int row_at(int n, int a, int b, int row) { return 12 * cf_range_group(n, a, b) + 4 * row; }
constexpr int scalar_at(int n, int a, int b) { return static_cast<int>(cf_cross_offset(n, a, b) / 4); }

template <int N>
struct Plan {
  static constexpr int kRowAdds = 3 * (cf_group_count(N) - 1 - N);  // ranges of 2 to N - 1 points
  static constexpr int kScalarAdds = N == 16 ? 0 : N * (N - 1) / 2;  // ranges of 2 to N points
  std::array<Add, kRowAdds> rows{};
  std::array<Add, kScalarAdds> scalars{};
};

// Shorter ranges first, so that both halves of a range are in the table when it is formed.
template <int N>
constexpr Plan<N> make_plan() {
  Plan<N> p{};
  int r = 0, s = 0;
  for (int length = 2; length <= N; ++length)
    for (int a = 0; a + length <= N; ++a) {
      const int b = a + length;
      if (length < N) {
        for (int row = 0; row < 3; ++row) {
          const int h = row_split(N, row, a, b);
          p.rows[r++] = {row_at(N, a, b, row), row_at(N, a, a + h, row), row_at(N, a + h, b, row)};
        }
      }
      if (N != 16) {
        const int h = scalar_split(length);
        p.scalars[s++] = {scalar_at(N, a, b), scalar_at(N, a, a + h), scalar_at(N, a + h, b)};
      }
    }
  return p;
}

template <int N>
struct PlanOf {
  static constexpr Plan<N> plan = make_plan<N>();
};

// One addition of the plan each. The intrinsics stay out of the folds below: clang defines them
// as macros, inside which a parameter pack does not expand.
[[gnu::always_inline]] inline void add_row(float* t, const Add& a) {
  vst1q_f32(t + a.to, vaddq_f32(vld1q_f32(t + a.from_a), vld1q_f32(t + a.from_b)));
}
[[gnu::always_inline]] inline void add_scalar(float* t, const Add& a) {
  t[a.to] = t[a.from_a] + t[a.from_b];
}

// The additions of a plan's rows or scalars as one straight run, in the plan's order. A fold takes
// at most kChunk of them (clang refuses a fold of more than 256 operands), and a fold over the
// chunks joins them.
constexpr size_t kChunk = 256;
template <int N, bool kRows, size_t First, size_t... I>
inline void add_chunk(float* t, std::index_sequence<I...>) {
  constexpr const Plan<N>& plan = PlanOf<N>::plan;
  if constexpr (kRows)
    (add_row(t, plan.rows[First + I]), ...);
  else
    (add_scalar(t, plan.scalars[First + I]), ...);
}
template <int N, bool kRows, size_t Count, size_t... C>
inline void add_chunks(float* t, std::index_sequence<C...>) {
  (void)t;  // no additions: the rows of two points, the scalars of sixteen
  (add_chunk<N, kRows, C * kChunk>(
       t, std::make_index_sequence<std::min(kChunk, Count - C * kChunk)>{}),
   ...);
}
template <int N, bool kRows>
inline void add_all(float* t) {
  constexpr size_t count = kRows ? Plan<N>::kRowAdds : Plan<N>::kScalarAdds;
  add_chunks<N, kRows, count>(t, std::make_index_sequence<(count + kChunk - 1) / kChunk>{});
}

// The floats nearest 1/3 and 1/9, 2/3 and 4/9.
constexpr float kThirds[4] = {1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 9.0f};
constexpr float kTwoThirds[4] = {2.0f / 3.0f, 2.0f / 3.0f, 2.0f / 3.0f, 4.0f / 9.0f};
// 2k/9 for k = 0 to 15: the scalars of sixteen colours, by range length.
constexpr float kTwoNinths[16] = {0.0f,         2.0f / 9.0f,  4.0f / 9.0f,  6.0f / 9.0f,
                                  8.0f / 9.0f,  10.0f / 9.0f, 12.0f / 9.0f, 14.0f / 9.0f,
                                  16.0f / 9.0f, 18.0f / 9.0f, 20.0f / 9.0f, 22.0f / 9.0f,
                                  24.0f / 9.0f, 26.0f / 9.0f, 28.0f / 9.0f, 30.0f / 9.0f};

template <int N>
void range_sums_neon(const float* points, float* table) {
  constexpr int kScalars = cf_scalars_at(N) / 4;
  const float32x4_t zero = vdupq_n_f32(0.0f);
  vst1q_f32(table, zero);
  vst1q_f32(table + 4, zero);
  vst1q_f32(table + 8, zero);
  table[kScalars] = 0.0f;

  const float32x4_t thirds = vld1q_f32(kThirds), two_thirds = vld1q_f32(kTwoThirds);
  for (int p = 0; p < N; ++p) {
    const float32x4_t q = vld1q_f32(points + 4 * p);
    float* group = table + row_at(N, p, p + 1, 0);
    vst1q_f32(group, q);
    vst1q_f32(group + 4, vmulq_f32(q, thirds));
    vst1q_f32(group + 8, vmulq_f32(q, two_thirds));
    if (N != 16) {
      const float w = vgetq_lane_f32(q, 3);
      table[scalar_at(N, p, p + 1)] = (w + w) / 9.0f;  // 2w/9 rounded once
    }
  }
  add_all<N, true>(table);
  add_all<N, false>(table);
  if (N == 16) {
    for (int k = 0; k < 16; k += 4) vst1q_f32(table + kScalars + k, vld1q_f32(kTwoNinths + k));
    table[kScalars + 16] = 32.0f / 9.0f;
  }
}

}  // namespace

#define DXTENC_PC_CF_NEONR(n) \
  void pc_cf_##n##_neonr(float* points, float* table) { range_sums_neon<n>(points, table); }
DXTENC_PC_CF_NEONR(2)
DXTENC_PC_CF_NEONR(3)
DXTENC_PC_CF_NEONR(4)
DXTENC_PC_CF_NEONR(5)
DXTENC_PC_CF_NEONR(6)
DXTENC_PC_CF_NEONR(7)
DXTENC_PC_CF_NEONR(8)
DXTENC_PC_CF_NEONR(9)
DXTENC_PC_CF_NEONR(10)
DXTENC_PC_CF_NEONR(11)
DXTENC_PC_CF_NEONR(12)
DXTENC_PC_CF_NEONR(13)
DXTENC_PC_CF_NEONR(14)
DXTENC_PC_CF_NEONR(15)
DXTENC_PC_CF_NEONR(16)
#undef DXTENC_PC_CF_NEONR
