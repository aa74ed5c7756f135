// Test-side stand-in for the cluster-fit search slots (79 to 168): the "range sums" are the
// ordered weighted points themselves, and the 0z list of each count runs a plain exhaustive
// float search over every split; every list records its call so that tests see what ran.
#pragma once

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "dxtenc/dxtenc_dsp.h"

namespace standin {

struct Call {
  char kind;  // 'S' range sums, 'E' i = j = k, '2' 2z, '1' 1z, '0' 0z, 'r' r
  int colours;
  bool operator==(const Call& o) const { return kind == o.kind && colours == o.colours; }
};
inline std::vector<Call>& calls() {
  thread_local std::vector<Call> log;
  return log;
}

template <int N>
void range_sums(float* points, float* sums) {
  calls().push_back({'S', N});
  std::memcpy(sums, points, sizeof(float) * 4 * N);
}

// Every split but the four one-cluster ones, i, j, k ascending; least squares of the weighted
// points, clamp, 5:6:5 snap, and the error less the constant sum of w x^2.
template <int N>
void search(float* best, uint8_t* ijk, const uint8_t* sums) {
  const float* q = reinterpret_cast<const float*>(sums);
  const float alpha_of[4] = {1.0f, 2.0f / 3.0f, 1.0f / 3.0f, 0.0f};
  for (int i = 0; i <= N; ++i) {
    for (int j = i; j <= N; ++j) {
      for (int k = j; k <= N; ++k) {
        if ((i == 0 && j == 0 && (k == 0 || k == N)) || (i == 0 && j == N) || i == N) continue;
        float ax[3] = {0, 0, 0}, bx[3] = {0, 0, 0}, a2 = 0, b2 = 0, ab = 0;
        for (int p = 0; p < N; ++p) {
          const float al = alpha_of[p < i ? 0 : p < j ? 1 : p < k ? 2 : 3], be = 1.0f - al;
          const float w = q[4 * p + 3];
          for (int c = 0; c < 3; ++c) {
            ax[c] += al * q[4 * p + c];
            bx[c] += be * q[4 * p + c];
          }
          a2 += al * al * w;
          b2 += be * be * w;
          ab += al * be * w;
        }
        const float f = 1.0f / (a2 * b2 - ab * ab);
        float A[3], B[3], e = 0;
        for (int c = 0; c < 3; ++c) {
          const float grid = c == 1 ? 63.0f : 31.0f;
          auto snap = [grid](float v) {
            v = std::fmin(std::fmax(v, 0.0f), 1.0f);
            return std::round(v * grid) / grid;
          };
          A[c] = snap((ax[c] * b2 - bx[c] * ab) * f);
          B[c] = snap((a2 * bx[c] - ax[c] * ab) * f);
          e += A[c] * A[c] * a2 + B[c] * B[c] * b2 + 2 * (A[c] * B[c] * ab - A[c] * ax[c] - B[c] * bx[c]);
        }
        if (e < best[8]) {
          for (int c = 0; c < 3; ++c) {
            best[c] = A[c];
            best[4 + c] = B[c];
          }
          best[8] = e;
          ijk[0] = uint8_t(i);
          ijk[1] = uint8_t(j);
          ijk[2] = uint8_t(k);
        }
      }
    }
  }
}

template <int N, char Kind>
void list(float* best, uint8_t* ijk, const uint8_t* sums, const int64_t*, const uint8_t*) {
  calls().push_back({Kind, N});
  if (Kind == '0') search<N>(best, ijk, sums);
}
template <int N>
void list_eq(float*, uint8_t*, const uint8_t*) {
  calls().push_back({'E', N});
}
template <char Kind>
void list16(float* best, uint8_t* ijk, const uint8_t* sums, const uint8_t*, const int64_t*,
            const uint8_t*) {
  calls().push_back({Kind, 16});
  if (Kind == '0') search<16>(best, ijk, sums);
}

template <int... I>
void install_counts(DxtEncDsp* dsp, std::integer_sequence<int, I...>) {
  ((dsp->range_sums[I] = range_sums<I + 2>), ...);
  ((dsp->partition_list_0z[I] = list<I + 2, '0'>), ...);
  // Only the lists that exist for a count: the driver must never call the others.
  ((dsp->partition_list_eq[I] = I + 2 >= 3 ? list_eq<I + 2> : nullptr), ...);
  ((dsp->partition_list_2z[I] = I + 2 >= 5 ? list<I + 2, '2'> : nullptr), ...);
  ((dsp->partition_list_1z[I] = I + 2 >= 5 ? list<I + 2, '1'> : nullptr), ...);
  constexpr unsigned r_counts = 1u << 2 | 1u << 3 | 1u << 7 | 1u << 8 | 1u << 10 | 1u << 11 | 1u << 15;
  ((dsp->partition_list_r[I] = (r_counts >> (I + 2)) & 1 ? list<I + 2, 'r'> : nullptr), ...);
}

inline void install(DxtEncDsp* dsp) {
  install_counts(dsp, std::make_integer_sequence<int, DXTENC_CF_LIST_COUNTS>{});
  dsp->range_sums[cf_index(16)] = range_sums<16>;
  dsp->partition_list_eq_16 = [](float*, uint8_t*, const uint8_t*) { calls().push_back({'E', 16}); };
  dsp->partition_list_2z_16 = list16<'2'>;
  dsp->partition_list_1z_16 = list16<'1'>;
  dsp->partition_list_0z_16 = list16<'0'>;
  dsp->partition_list_r_16 = list16<'r'>;
}

}  // namespace standin
