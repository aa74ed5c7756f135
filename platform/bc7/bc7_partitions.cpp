// Partition ranking from per-subset sums: what one endpoint line per subset cannot remove
// cheaply is the subset's spread about its mean, or about its principal axis. Every pattern is
// a lane: the sums of all patterns grow pixel by pixel, then each score is worked out lane by
// lane, without branches, so that the vectoriser takes both loops whole.
#include "platform/bc7/bc7_partitions.h"

#include <math.h>

#include "platform/bc7/bc7_fit_steps.h"
#include "platform/bc7/bc7_tables.h"

namespace BC7_BUILD {

namespace {

constexpr int kPatterns = 64;

// The sums of one subset of every pattern: pixel count, channel sums and, for the line
// estimate, the sums of products (upper triangle, row by row). All are integers below 2^24, so
// that float sums hold them exactly in any order.
template <int C>
struct Moments {
  static constexpr int kProducts = C * (C + 1) / 2;
  float n[kPatterns];
  float s[C][kPatterns];
  float q[kProducts][kPatterns];
};

// The terms a pixel adds to the sums: 1, its channels, their products.
template <int C, bool Products>
constexpr int kTerms = 1 + C + (Products ? C * (C + 1) / 2 : 0);

template <int C, bool Products>
void pixel_terms(const uint8_t* p, float* terms) {
  terms[0] = 1.0f;
  for (int c = 0; c < C; ++c) terms[1 + c] = static_cast<float>(p[c]);
  if (Products) {
    int k = 1 + C;
    for (int r = 0; r < C; ++r) {
      for (int c = r; c < C; ++c) terms[k++] = static_cast<float>(p[r] * p[c]);
    }
  }
}

// Adds the pixels whose bit is set in each pattern's mask to that pattern's sums.
template <int C, bool Products>
void add_masked(const float (*terms)[kTerms<C, Products>], const uint16_t* mask, int patterns,
                Moments<C>* m) {
  constexpr int kT = kTerms<C, Products>;
  for (int p = 0; p < patterns; ++p) {
    m->n[p] = 0.0f;
#pragma GCC unroll 16
    for (int c = 0; c < C; ++c) m->s[c][p] = 0.0f;
#pragma GCC unroll 16
    for (int k = 0; Products && k < Moments<C>::kProducts; ++k) m->q[k][p] = 0.0f;
  }
  for (int i = 0; i < 16; ++i) {
    float t[kT];
#pragma GCC unroll 16
    for (int k = 0; k < kT; ++k) t[k] = terms[i][k];
    for (int p = 0; p < patterns; ++p) {
      // 1 for the pixels of the subset, 0 for the others: exact products.
      const float in = static_cast<float>((mask[p] >> i) & 1);
      m->n[p] += t[0] * in;
#pragma GCC unroll 16
      for (int c = 0; c < C; ++c) m->s[c][p] += t[1 + c] * in;
      if (Products) {
  #pragma GCC unroll 16
        for (int k = 0; k < kT - 1 - C; ++k) m->q[k][p] += t[1 + C + k] * in;
      }
    }
  }
}

// Without the products the spread about the mean is scored as -sum(w s^2 / n): the sums of
// squares it leaves out are the same for every pattern. An empty subset scores 0.
template <int C>
void mean_scores(const Moments<C>& m, int patterns, const float* w, float* out) {
  for (int p = 0; p < patterns; ++p) {
    float v = 0.0f;
#pragma GCC unroll 16
    for (int c = 0; c < C; ++c) v += w[c] * m.s[c][p] * m.s[c][p];
    out[p] = -v / m.n[p];
  }
  for (int p = 0; p < patterns; ++p) out[p] = m.n[p] == 0.0f ? 0.0f : out[p];
}

// Weighted spread about the principal axis: the covariance's trace less its largest eigenvalue
// (a few power steps, the Rayleigh quotient of the last vector); 0 for fewer than two pixels or
// no spread. A step whose vector has vanished stops the steps and keeps the eigenvalue found
// before it (Stops); without Stops every step runs, *stopped tells whether one should not have
// and *none whether the score is 0 by the first rule, so that the lanes can run without
// branches and the rare stopped lane is redone.
template <int C, bool Stops>
inline float line_score(const Moments<C>& m, int p, const float* sw, int32_t* stopped,
                        int32_t* none) {
  if (Stops && m.n[p] < 2.0f) return 0.0f;
  const float inv_n = 1.0f / m.n[p];
  float cov[C][C];
#pragma GCC unroll 16
  for (int r = 0; r < C; ++r) {
#pragma GCC unroll 16
    for (int c = r; c < C; ++c) {
      const float v = m.q[r * C - r * (r - 1) / 2 + c - r][p] - m.s[r][p] * m.s[c][p] * inv_n;
      cov[r][c] = cov[c][r] = v * sw[r] * sw[c];
    }
  }
  float trace = 0.0f;
#pragma GCC unroll 16
  for (int c = 0; c < C; ++c) trace += cov[c][c];
  float v[C];
  bc7_fit_steps::largest_variance_row<C>(cov, v);
  if (Stops && !(trace > 0.0f)) return 0.0f;
  float lambda = 0.0f;
  int32_t vanished = 0;
#pragma GCC unroll 16
  for (int it = 0; it < 3; ++it) {
    float next[C] = {};
    float vv = 0.0f, vn = 0.0f;
#pragma GCC unroll 16
    for (int r = 0; r < C; ++r) {
#pragma GCC unroll 16
      for (int c = 0; c < C; ++c) next[r] += cov[r][c] * v[c];
      vv += v[r] * v[r];
      vn += v[r] * next[r];
    }
    if (Stops && !(vv > 0.0f)) break;
    lambda = vn / vv;
    float mx = 0.0f;
#pragma GCC unroll 16
    for (int c = 0; c < C; ++c) {
      const float a = fabsf(next[c]);
      mx = mx < a ? a : mx;
    }
    if (Stops && !(mx > 0.0f)) break;
    vanished |= static_cast<int32_t>(!(vv > 0.0f)) | static_cast<int32_t>(!(mx > 0.0f));
#pragma GCC unroll 16
    for (int c = 0; c < C; ++c) v[c] = next[c] / mx;
  }
  if (!Stops) {
    *stopped = vanished;
    *none = static_cast<int32_t>(m.n[p] < 2.0f) | static_cast<int32_t>(!(trace > 0.0f));
  }
  const float rest = trace - lambda;
  return rest > 0.0f ? rest : 0.0f;
}

template <int C>
void line_scores(const Moments<C>& m, int patterns, const float* sw, float* out) {
  int32_t stopped[kPatterns], none[kPatterns];
  for (int p = 0; p < patterns; ++p) out[p] = line_score<C, false>(m, p, sw, &stopped[p], &none[p]);
  for (int p = 0; p < patterns; ++p) out[p] = none[p] ? 0.0f : out[p];
  for (int p = 0; p < patterns; ++p) {
    if (stopped[p] && !none[p]) out[p] = line_score<C, true>(m, p, sw, nullptr, nullptr);
  }
}

// The rest of the block once the other subsets are taken out.
template <int C, bool Products>
void subtract(const Moments<C>& a, int patterns, Moments<C>* rest) {
  for (int p = 0; p < patterns; ++p) {
    rest->n[p] -= a.n[p];
#pragma GCC unroll 16
    for (int c = 0; c < C; ++c) rest->s[c][p] -= a.s[c][p];
#pragma GCC unroll 16
    for (int k = 0; Products && k < Moments<C>::kProducts; ++k) rest->q[k][p] -= a.q[k][p];
  }
}

template <int C, int Subsets, bool Line>
void score_patterns(const uint8_t (*pixels)[4], const uint32_t* weights, int patterns,
                    float* score) {
  const Bc7Tables& t = bc7_tables();
  float w[C], sw[C];
#pragma GCC unroll 16
  for (int c = 0; c < C; ++c) {
    w[c] = static_cast<float>(weights[c]);
    sw[c] = sqrtf(w[c]);
  }
  constexpr int kT = kTerms<C, Line>;
  float terms[16][kT];
  float all[kT] = {};
  for (int i = 0; i < 16; ++i) {
    pixel_terms<C, Line>(pixels[i], terms[i]);
#pragma GCC unroll 16
    for (int k = 0; k < kT; ++k) all[k] += terms[i][k];
  }
  Moments<C> sub[Subsets - 1], rest{};  // rest zeroed in full: lanes past `patterns` are passed on, never read
  for (int p = 0; p < patterns; ++p) {
    rest.n[p] = all[0];
#pragma GCC unroll 16
    for (int c = 0; c < C; ++c) rest.s[c][p] = all[1 + c];
#pragma GCC unroll 16
    for (int k = 0; Line && k < Moments<C>::kProducts; ++k) rest.q[k][p] = all[1 + C + k];
  }
#pragma GCC unroll 16
  for (int s = 1; s < Subsets; ++s) {
    add_masked<C, Line>(terms, Subsets == 2 ? t.mask2 : t.mask3[s - 1], patterns, &sub[s - 1]);
    subtract<C, Line>(sub[s - 1], patterns, &rest);
  }
  // The subsets' scores added in subset order, the one of subset 0 last.
  float part[Subsets][kPatterns];
  auto score_subset = [&](const Moments<C>& m, float* out) {
    if (Line) {
      line_scores<C>(m, patterns, sw, out);
    } else {
      mean_scores<C>(m, patterns, w, out);
    }
  };
  for (int s = 0; s + 1 < Subsets; ++s) score_subset(sub[s], part[s]);
  score_subset(rest, part[Subsets - 1]);
  for (int p = 0; p < patterns; ++p) {
    float total = 0.0f;
    for (int s = 0; s < Subsets; ++s) total += part[s][p];
    score[p] = total;
  }
}

// Pixels above the mean of their projections on the block's principal axis, as a mask.
uint32_t principal_split(const uint8_t (*px)[4], int channels) {
  float mean[4] = {};
  for (int i = 0; i < 16; ++i) {
    for (int c = 0; c < channels; ++c) mean[c] += static_cast<float>(px[i][c]);
  }
  for (int c = 0; c < channels; ++c) mean[c] *= 1.0f / 16.0f;
  float cov[4][4] = {};
  for (int i = 0; i < 16; ++i) {
    float d[4];
    for (int c = 0; c < channels; ++c) d[c] = static_cast<float>(px[i][c]) - mean[c];
    for (int r = 0; r < channels; ++r) {
      for (int c = r; c < channels; ++c) cov[r][c] += d[r] * d[c];
    }
  }
  int start = 0;
  for (int c = 1; c < channels; ++c) start = cov[c][c] > cov[start][start] ? c : start;
  float axis[4];
  for (int c = 0; c < channels; ++c) axis[c] = start <= c ? cov[start][c] : cov[c][start];
  for (int it = 0; it < 2; ++it) {
    float mx = 0.0f;
    for (int c = 0; c < channels; ++c) mx = mx < fabsf(axis[c]) ? fabsf(axis[c]) : mx;
    if (!(mx > 0.0f)) break;
    float next[4] = {};
    for (int r = 0; r < channels; ++r) {
      for (int c = 0; c < channels; ++c) {
        next[r] += (r <= c ? cov[r][c] : cov[c][r]) * (axis[c] / mx);
      }
    }
    for (int c = 0; c < channels; ++c) axis[c] = next[c];
  }
  uint32_t mask = 0;
  for (int i = 0; i < 16; ++i) {
    float t = 0.0f;
    for (int c = 0; c < channels; ++c) t += (static_cast<float>(px[i][c]) - mean[c]) * axis[c];
    if (t > 0.0f) mask |= 1u << i;
  }
  return mask;
}

struct Ranked {
  float score;
  int pattern;
  bool operator<(const Ranked& o) const {
    return score < o.score || (!(o.score < score) && pattern < o.pattern);
  }
};

int popcount16(uint32_t v) {
  int n = 0;
  for (; v; v &= v - 1) ++n;
  return n;
}

}  // namespace

void bc7_rank_partitions(const uint8_t (*pixels)[4], int channels, const uint32_t* weights,
                         int subsets, int patterns, Bc7PartitionEstimate estimate, int want,
                         uint8_t* out) {
  const Bc7Tables& t = bc7_tables();
  float score[kPatterns];
  if (estimate == BC7_ESTIMATE_SPLIT && subsets == 2) {
    const uint32_t mask = principal_split(pixels, channels);
    for (int p = 0; p < patterns; ++p) {
      const int d = popcount16(mask ^ t.mask2[p]);
      score[p] = static_cast<float>(d < 16 - d ? d : 16 - d);
    }
  } else {
    const bool line = estimate == BC7_ESTIMATE_LINE;
    const int form = (channels == 3 ? 0 : 1) + (subsets == 2 ? 0 : 2) + (line ? 4 : 0);
    switch (form) {
      case 0: score_patterns<3, 2, false>(pixels, weights, patterns, score); break;
      case 1: score_patterns<4, 2, false>(pixels, weights, patterns, score); break;
      case 2: score_patterns<3, 3, false>(pixels, weights, patterns, score); break;
      case 3: score_patterns<4, 3, false>(pixels, weights, patterns, score); break;
      case 4: score_patterns<3, 2, true>(pixels, weights, patterns, score); break;
      case 5: score_patterns<4, 2, true>(pixels, weights, patterns, score); break;
      case 6: score_patterns<3, 3, true>(pixels, weights, patterns, score); break;
      default: score_patterns<4, 3, true>(pixels, weights, patterns, score); break;
    }
  }
  // (score, pattern) orders every pattern strictly, so the choice is the same everywhere.
  Ranked ranked[kPatterns], best[kPatterns];
  for (int p = 0; p < patterns; ++p) ranked[p] = {score[p], p};
  const int n = bc7_smallest_first(ranked, patterns, want, best);
  for (int i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(best[i].pattern);
}

}  // namespace BC7_BUILD
