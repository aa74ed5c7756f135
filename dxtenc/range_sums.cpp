// Range sums of the ordered weighted colours, one kernel per colour count, written once per block
// so that each candidate split of the search only adds rows.
#include "dxtenc/range_sums.h"

#include <cstring>

#include "dxtenc/kernel_variants.h"

namespace {

// The floats nearest the palette fractions; each term is scaled before it is summed, never the
// sum afterwards, and the sums run left to right, so every cell has one exact value.
constexpr float kThird = 1.0f / 3.0f;
constexpr float kTwoThirds = 2.0f / 3.0f;
constexpr float kNinth = 1.0f / 9.0f;
constexpr float kFourNinths = 4.0f / 9.0f;
constexpr float kTwoNinths = 2.0f / 9.0f;

typedef float Quad __attribute__((vector_size(16)));

// The rows of one point: x, y, z, w; their 1/3 (w: 1/9) and 2/3 (w: 4/9) shares; w times 2/9.
struct Terms {
  Quad row[3];
  float cross;
};

DXTENC_ALWAYS_INLINE Terms point_terms(const float* q) {
  Terms t;
  std::memcpy(&t.row[0], q, sizeof t.row[0]);
  t.row[1] = t.row[0] * Quad{kThird, kThird, kThird, kNinth};
  t.row[2] = t.row[0] * Quad{kTwoThirds, kTwoThirds, kTwoThirds, kFourNinths};
  t.cross = q[3] * kTwoNinths;
  return t;
}

// The groups of [a, b) follow one another for b = a + 1 .. N and then for the next a (the whole
// range [0, N) has no group), and so do the scalars, [0, N) included: both are written through
// running pointers in that order, as running sums for each start a.
template <int N>
DXTENC_ALWAYS_INLINE void range_sums(const float* points, float* sums) {
  Terms terms[N];
  for (int p = 0; p < N; ++p) terms[p] = point_terms(points + 4 * p);

  for (int f = 0; f < 12; ++f) sums[f] = 0.0f;
  float* group = sums + 12;
  float* scalar = sums + cf_scalars_at(N) / 4;
  *scalar++ = 0.0f;
  // Unrolled whole: every store lands at a constant offset and the terms stay in registers.
#pragma GCC unroll 16
  for (int a = 0; a < N; ++a) {
    Terms acc = terms[a];
#pragma GCC unroll 16
    for (int b = a + 1; b <= N; ++b) {
      if (!(a == 0 && b == N)) {
        std::memcpy(group, acc.row, sizeof acc.row);
        group += 12;
      }
      if (N != 16) *scalar++ = acc.cross;
      if (b == N) continue;
      for (int r = 0; r < 3; ++r) acc.row[r] += terms[b].row[r];
      acc.cross += terms[b].cross;
    }
  }
  if (N == 16) {
    for (int c = 1; c < 17; ++c) sums[cf_scalars_at(N) / 4 + c] = cf_two_ninths_by_length[c];
  }
}

}  // namespace

namespace {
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
