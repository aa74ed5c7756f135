// Range sums of the ordered weighted colours, one kernel per colour count, written once per block
// so that each candidate split of the search only adds rows.
#include "dxtenc/range_sums.h"

#include "dxtenc/kernel_variants.h"

namespace {

// The floats nearest the palette fractions; each term is scaled before it is summed, never the
// sum afterwards, and the sums run left to right, so every cell has one exact value.
constexpr float kThird = 1.0f / 3.0f;
constexpr float kTwoThirds = 2.0f / 3.0f;
constexpr float kNinth = 1.0f / 9.0f;
constexpr float kFourNinths = 4.0f / 9.0f;
constexpr float kTwoNinths = 2.0f / 9.0f;

struct Terms {
  float row[3][4];
  float cross;
};

DXTENC_ALWAYS_INLINE Terms point_terms(const float* q) {
  Terms t;
  for (int c = 0; c < 4; ++c) t.row[0][c] = q[c];
  for (int c = 0; c < 3; ++c) {
    t.row[1][c] = q[c] * kThird;
    t.row[2][c] = q[c] * kTwoThirds;
  }
  t.row[1][3] = q[3] * kNinth;
  t.row[2][3] = q[3] * kFourNinths;
  t.cross = q[3] * kTwoNinths;
  return t;
}

template <int N>
DXTENC_ALWAYS_INLINE void range_sums(const float* points, float* sums) {
  constexpr int kScalars = cf_scalars_at(N) / 4;
  Terms terms[N];
  for (int p = 0; p < N; ++p) terms[p] = point_terms(points + 4 * p);

  for (int f = 0; f < 12; ++f) sums[f] = 0.0f;
  sums[kScalars] = 0.0f;
  for (int a = 0; a < N; ++a) {
    // Running sums over [a, b) as b grows: [a, b + 1) = [a, b) + t_b.
    Terms acc = terms[a];
    for (int b = a + 1;; ++b) {
      if (!(a == 0 && b == N)) {
        float* group = sums + 12 * cf_range_group(N, a, b);
        for (int r = 0; r < 3; ++r)
          for (int c = 0; c < 4; ++c) group[4 * r + c] = acc.row[r][c];
      }
      if (N != 16) sums[static_cast<int>(cf_cross_offset(N, a, b) / 4)] = acc.cross;
      if (b == N) break;
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) acc.row[r][c] += terms[b].row[r][c];
      acc.cross += terms[b].cross;
    }
  }
  if (N == 16) {
    for (int c = 0; c < 17; ++c) sums[kScalars + c] = cf_two_ninths_by_length[c];
  }
}

constexpr float two_ninths_times(int c) { return static_cast<float>(2 * c) / 9.0f; }

}  // namespace

// A float division of exact operands is correctly rounded: each entry is the float nearest 2c/9.
constexpr float cf_two_ninths_by_length[17] = {
    two_ninths_times(0),  two_ninths_times(1),  two_ninths_times(2),  two_ninths_times(3),
    two_ninths_times(4),  two_ninths_times(5),  two_ninths_times(6),  two_ninths_times(7),
    two_ninths_times(8),  two_ninths_times(9),  two_ninths_times(10), two_ninths_times(11),
    two_ninths_times(12), two_ninths_times(13), two_ninths_times(14), two_ninths_times(15),
    two_ninths_times(16)};


#define DXTENC_CF_RANGE_SUMS(n)                                                                    \
  DXTENC_ALWAYS_INLINE void pc_cfv##n##_body(float* points, float* sums) { range_sums<n>(points, sums); } \
  DXTENC_KERNEL_VARIANTS(pc_cfv##n, (float* points, float* sums), (points, sums))
DXTENC_CF_RANGE_SUMS(2)
DXTENC_CF_RANGE_SUMS(3)
DXTENC_CF_RANGE_SUMS(4)
DXTENC_CF_RANGE_SUMS(5)
DXTENC_CF_RANGE_SUMS(6)
DXTENC_CF_RANGE_SUMS(7)
DXTENC_CF_RANGE_SUMS(8)
DXTENC_CF_RANGE_SUMS(9)
DXTENC_CF_RANGE_SUMS(10)
DXTENC_CF_RANGE_SUMS(11)
DXTENC_CF_RANGE_SUMS(12)
DXTENC_CF_RANGE_SUMS(13)
DXTENC_CF_RANGE_SUMS(14)
DXTENC_CF_RANGE_SUMS(15)
DXTENC_CF_RANGE_SUMS(16)
#undef DXTENC_CF_RANGE_SUMS
