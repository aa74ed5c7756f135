// Fixtures of the cluster-fit search tests: weighted colour points, the search state, a
// float model of the search arithmetic evaluated split by split from the points, and a
// double-precision brute force over every split.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "dxtenc/cluster_search.h"

namespace cftest {

// Same sequence on every platform.
struct Rng {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
};

// The layout of the driver's ClusterFitBest: start, end, error, then i, j, k and a zero byte.
struct SearchState {
  float v[9];
  uint8_t ijk[4];
};
inline SearchState initial_state() {
  SearchState s{};
  s.v[8] = FLT_MAX;  // 0x7F7FFFFF
  s.ijk[2] = 1;
  return s;
}
inline bool same_state(const SearchState& a, const SearchState& b) {
  return std::memcmp(a.v, b.v, sizeof a.v) == 0 && std::memcmp(a.ijk, b.ijk, 3) == 0;
}

// N ordered colours of a block: their 8-bit channels as floats in [0, 1], their weights (square
// roots of pixel counts summing to 16) and the weighted points the search reads.
struct Block {
  int n = 0;
  float x[16][3] = {};
  float w[16] = {};
  alignas(32) float q[16][4] = {};
};

enum class Style { Uniform, Close, FewLevels, Grey };

inline Block make_block(Rng& rng, int n, Style style) {
  Block b;
  b.n = n;
  int base[3] = {rng.below(256), rng.below(256), rng.below(256)};
  for (int p = 0; p < n; ++p) {
    int v[3] = {};
    for (int c = 0; c < 3; ++c) {
      switch (style) {
        case Style::Uniform: v[c] = rng.below(256); break;
        case Style::Close: v[c] = base[c] + rng.below(13) - 6; break;
        case Style::FewLevels: v[c] = 85 * rng.below(4); break;
        case Style::Grey: v[c] = c == 0 ? rng.below(256) : v[0]; break;
      }
      v[c] = v[c] < 0 ? 0 : (v[c] > 255 ? 255 : v[c]);
    }
    for (int c = 0; c < 3; ++c) b.x[p][c] = static_cast<float>(v[c]) / 255.0f;
  }
  int count[16];
  for (int p = 0; p < n; ++p) count[p] = 1;
  for (int extra = 16 - n; extra > 0; --extra) ++count[rng.below(n)];
  for (int p = 0; p < n; ++p) {
    b.w[p] = n == 16 ? 1.0f : std::sqrt(static_cast<float>(count[p]));
    for (int c = 0; c < 3; ++c) b.q[p][c] = n == 16 ? b.x[p][c] : b.x[p][c] * b.w[p];
    b.q[p][3] = b.w[p];
  }
  return b;
}

// The kernel table as the portable set-up fills it.
inline DxtEncDsp portable_dsp() {
  DxtEncodeurContext ctx{};
  init_dsp_ck2_c(&ctx);
  return ctx.dsp;
}

inline void fill_range_sums(const DxtEncDsp& dsp, Block& b, ClusterFitRangeSums& sums) {
  dsp.range_sums[cf_index(b.n)](&b.q[0][0], sums.values);
}
inline const uint8_t* bytes_of(const ClusterFitRangeSums& sums) {
  return reinterpret_cast<const uint8_t*>(sums.values);
}

// Runs one list kernel of the block's N through the kernel table: kind 4 is the i = j = k list.
enum : int { LIST_EQ = 4 };
inline void run_list(const DxtEncDsp& dsp, int n, int kind, SearchState& s, const uint8_t* sums) {
  if (n == 16) {
    const uint8_t* f = reinterpret_cast<const uint8_t*>(factor_ab16.data());
    if (kind == LIST_EQ) return dsp.partition_list_eq_16(s.v, s.ijk, sums);
    const PartitionTable t = partition_table(16, static_cast<PartitionKind>(kind));
    const DxtEncPartitionList16Fn k[4] = {dsp.partition_list_2z_16, dsp.partition_list_1z_16,
                                          dsp.partition_list_0z_16, dsp.partition_list_r_16};
    return k[kind](s.v, s.ijk, sums, f, t.offsets, t.triples);
  }
  if (kind == LIST_EQ) return dsp.partition_list_eq[cf_index(n)](s.v, s.ijk, sums);
  const PartitionTable t = partition_table(n, static_cast<PartitionKind>(kind));
  const DxtEncPartitionListFn k[4] = {dsp.partition_list_2z[cf_index(n)], dsp.partition_list_1z[cf_index(n)],
                                      dsp.partition_list_0z[cf_index(n)], dsp.partition_list_r[cf_index(n)]};
  k[kind](s.v, s.ijk, sums, t.offsets, t.triples);
}

inline bool list_exists(int n, int kind) {
  if (kind == LIST_EQ) return n >= 3;
  return partition_table(n, static_cast<PartitionKind>(kind)).count > 0;
}

struct Split {
  int i, j, k;
};
// The splits of one list in evaluation order.
inline std::vector<Split> list_splits(int n, int kind) {
  std::vector<Split> v;
  if (kind == LIST_EQ) {
    if (n < 3) return v;
    if (n == 16) {
      v.push_back({1, 1, 1});
      v.push_back({15, 15, 15});
      for (int i = 2; i <= 14; ++i) v.push_back({i, i, i});
    } else {
      for (int i = 1; i < n; ++i) v.push_back({i, i, i});
    }
    return v;
  }
  const PartitionTable t = partition_table(n, static_cast<PartitionKind>(kind));
  for (int c = 0; c < t.count; ++c) v.push_back({t.triples[3 * c], t.triples[3 * c + 1], t.triples[3 * c + 2]});
  return v;
}

// ---- Float model: the arithmetic of a candidate, from the points and the split alone. ----
struct Row4 {
  float v[4];
};
// Row 0, 1 or 2 of [a, b), summed left to right from the first point's term.
inline Row4 model_row(const Block& b, int first, int last, int row) {
  Row4 r{};
  for (int p = first; p < last; ++p) {
    for (int c = 0; c < 4; ++c) {
      float t = b.q[p][c];
      if (row == 1) t = t * (c == 3 ? 1.0f / 9.0f : 1.0f / 3.0f);
      if (row == 2) t = t * (c == 3 ? 4.0f / 9.0f : 2.0f / 3.0f);
      r.v[c] = p == first ? t : r.v[c] + t;
    }
  }
  return r;
}
inline float model_cross(const Block& b, int first, int last) {
  if (b.n == 16) return static_cast<float>(2 * (last - first)) / 9.0f;
  float s = 0.0f;
  for (int p = first; p < last; ++p) s = p == first ? b.q[p][3] * (2.0f / 9.0f) : s + b.q[p][3] * (2.0f / 9.0f);
  return s;
}
inline Row4 plus(const Row4& a, const Row4& b) {
  return {{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3]}};
}
inline float model_snap(float v, int c) {
  return c == 1 ? std::round(v * 63.0f) * (1.0f / 63.0f) : std::round(v * 31.0f) * (1.0f / 31.0f);
}
inline void model_take(SearchState& s, const float* A, const float* B, float e, Split sp, bool zero_lanes) {
  if (!(e < s.v[8])) return;
  for (int c = 0; c < 3; ++c) {
    s.v[c] = A[c];
    s.v[4 + c] = B[c];
  }
  if (zero_lanes) s.v[3] = s.v[7] = 0.0f;
  s.v[8] = e;
  s.ijk[0] = uint8_t(sp.i);
  s.ijk[1] = uint8_t(sp.j);
  s.ijk[2] = uint8_t(sp.k);
}

// Every range's rows and cross term of one block, each summed on its own from the points.
struct Model {
  const Block* b;
  Row4 rows[17][17][3];
  float cross[17][17];
  explicit Model(const Block& block) : b(&block) {
    for (int a = 0; a <= block.n; ++a)
      for (int e = a; e <= block.n; ++e) {
        for (int row = 0; row < 3; ++row) rows[a][e][row] = model_row(block, a, e, row);
        cross[a][e] = model_cross(block, a, e);
      }
  }
  const Row4& row(int a, int e, int r) const { return rows[a][e][r]; }
};

// General candidate: full sums with zero rows for empty clusters; f divided out (N <= 15) or
// 9/D (N = 16).
inline void model_general(const Model& m, Split sp, SearchState& s) {
  const int n = m.b->n;
  const Row4 alpha = plus(plus(m.row(sp.j, sp.k, 1), m.row(sp.i, sp.j, 2)), m.row(0, sp.i, 0));
  const Row4 beta = plus(plus(m.row(sp.i, sp.j, 1), m.row(sp.j, sp.k, 2)), m.row(sp.k, n, 0));
  const float ab = m.cross[sp.i][sp.k], a2 = alpha.v[3], b2 = beta.v[3];
  float f;
  if (n == 16) {
    const int s0 = sp.i, s1 = sp.j - sp.i, s2 = sp.k - sp.j, s3 = 16 - sp.k;
    f = 9.0f / float(9 * s0 * s3 + s0 * (s1 + 4 * s2) + s3 * (4 * s1 + s2) + s1 * s2);
  } else {
    f = 1.0f / std::fma(-ab, ab, a2 * b2);
  }
  float A[3], B[3], e[3];
  for (int c = 0; c < 3; ++c) {
    float a = std::fma(-beta.v[c], ab, alpha.v[c] * b2) * f;
    float bb = std::fma(-alpha.v[c], ab, a2 * beta.v[c]) * f;
    a = std::fmin(std::fmax(a, 0.0f), 1.0f);
    bb = std::fmin(std::fmax(bb, 0.0f), 1.0f);
    A[c] = model_snap(a, c);
    B[c] = model_snap(bb, c);
    const float t = std::fma(-B[c], beta.v[c], std::fma(-A[c], alpha.v[c], ab * (A[c] * B[c])));
    e[c] = std::fma(A[c] * A[c], a2, b2 * (B[c] * B[c])) + (t + t);
  }
  model_take(s, A, B, e[2] + (e[0] + e[1]), sp, false);
}

// i = j = k candidate: the weighted means of the two outer clusters.
inline void model_equal(const Model& m, Split sp, SearchState& s) {
  const int n = m.b->n, i = sp.i;
  const Row4 alpha = m.row(0, i, 0), beta = m.row(i, n, 0);
  float A[3], B[3], e[3];
  if (n == 16) {
    const float a2 = float(i), b2 = float(16 - i);
    for (int c = 0; c < 3; ++c) {
      A[c] = model_snap(i == 1 ? alpha.v[c] : std::fmin(alpha.v[c] * (1.0f / a2), 1.0f), c);
      B[c] = model_snap(i == 15 ? beta.v[c] : std::fmin(beta.v[c] * (1.0f / b2), 1.0f), c);
      const float t = std::fma(-B[c], beta.v[c], -(A[c] * alpha.v[c]));
      const float bb = i == 15 ? B[c] * B[c] : b2 * (B[c] * B[c]);
      e[c] = (i == 1 ? std::fma(A[c], A[c], bb) : std::fma(A[c] * A[c], a2, bb)) + (t + t);
    }
    model_take(s, A, B, (e[0] + e[1]) + e[2], sp, false);
    return;
  }
  const float a2 = alpha.v[3], b2 = beta.v[3];
  for (int c = 0; c < 3; ++c) {
    A[c] = model_snap(std::fmin(alpha.v[c] / a2, 1.0f), c);
    B[c] = model_snap(std::fmin(beta.v[c] / b2, 1.0f), c);
    const float t = std::fma(-B[c], beta.v[c], -(A[c] * alpha.v[c]));
    e[c] = std::fma(A[c] * A[c], a2, b2 * (B[c] * B[c])) + (t + t);
  }
  model_take(s, A, B, e[2] + (e[0] + e[1]), sp, true);
}

inline void model_list(const Model& m, int kind, SearchState& s) {
  for (const Split& sp : list_splits(m.b->n, kind)) {
    if (kind == LIST_EQ) {
      model_equal(m, sp, s);
    } else {
      model_general(m, sp, s);
    }
  }
}

// ---- Double brute force over every split. ----
constexpr double kStartWeight[4] = {1.0, 2.0 / 3.0, 1.0 / 3.0, 0.0};

inline int cluster_of(int p, Split sp) { return p < sp.i ? 0 : (p < sp.j ? 1 : (p < sp.k ? 2 : 3)); }

// Sum of w (alpha A + beta B - x)^2 over the points, all channels.
inline double split_error(const Block& b, Split sp, const double* A, const double* B) {
  double e = 0.0;
  for (int p = 0; p < b.n; ++p) {
    const double al = kStartWeight[cluster_of(p, sp)], be = 1.0 - al;
    for (int c = 0; c < 3; ++c) {
      const double d = al * A[c] + be * B[c] - b.x[p][c];
      e += b.w[p] * d * d;
    }
  }
  return e;
}

// Least-squares endpoints of the split, clamped and snapped, and their error. A value that lies
// within rounding noise of a half step may snap either way in single precision: the result is
// the larger error of those choices, what a correct search may be left with for this split.
inline double split_fit_error(const Block& b, Split sp) {
  double a2 = 0, b2 = 0, ab = 0, ax[3] = {}, bx[3] = {};
  for (int p = 0; p < b.n; ++p) {
    const double al = kStartWeight[cluster_of(p, sp)], be = 1.0 - al, w = b.w[p];
    a2 += w * al * al;
    b2 += w * be * be;
    ab += w * al * be;
    for (int c = 0; c < 3; ++c) {
      ax[c] += w * al * b.x[p][c];
      bx[c] += w * be * b.x[p][c];
    }
  }
  const double det = a2 * b2 - ab * ab;
  double lo[6], hi[6];  // A red, green, blue, then B
  for (int c = 0; c < 3; ++c) {
    const double grid = c == 1 ? 63.0 : 31.0;
    const double v[2] = {std::fmin(std::fmax((ax[c] * b2 - bx[c] * ab) / det, 0.0), 1.0),
                         std::fmin(std::fmax((bx[c] * a2 - ax[c] * ab) / det, 0.0), 1.0)};
    for (int e = 0; e < 2; ++e) {
      const double g = v[e] * grid, f = std::floor(g);
      const bool near_half = std::fabs(g - f - 0.5) < 1e-3;
      lo[3 * e + c] = (near_half ? f : std::round(g)) / grid;
      hi[3 * e + c] = (near_half ? f + 1.0 : std::round(g)) / grid;
    }
  }
  double worst = 0.0;
  for (int combo = 0; combo < 64; ++combo) {
    double A[3], B[3];
    bool distinct = true;
    for (int q = 0; q < 6; ++q) {
      const bool up = (combo >> q) & 1;
      if (up && lo[q] == hi[q]) distinct = false;
      (q < 3 ? A[q] : B[q - 3]) = up ? hi[q] : lo[q];
    }
    if (distinct) worst = std::fmax(worst, split_error(b, sp, A, B));
  }
  return worst;
}

inline double weighted_square_sum(const Block& b) {
  double s = 0.0;
  for (int p = 0; p < b.n; ++p)
    for (int c = 0; c < 3; ++c) s += b.w[p] * double(b.x[p][c]) * b.x[p][c];
  return s;
}

// Every split but the four that put all colours in one cluster.
inline std::vector<Split> every_split(int n) {
  std::vector<Split> v;
  for (int i = 0; i <= n; ++i)
    for (int j = i; j <= n; ++j)
      for (int k = j; k <= n; ++k) {
        const bool one_cluster = (j == 0 && (k == 0 || k == n)) || (i == 0 && j == n) || i == n;
        if (!one_cluster) v.push_back({i, j, k});
      }
  return v;
}

}  // namespace cftest
