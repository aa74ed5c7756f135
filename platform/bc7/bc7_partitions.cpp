// Partition ranking from per-subset sums: what one endpoint line per subset cannot remove
// cheaply is the subset's spread about its mean, or about its principal axis.
#include "platform/bc7/bc7_partitions.h"

#include <algorithm>
#include <cmath>

#include "platform/bc7/bc7_tables.h"

namespace {

struct Moments {
  int32_t n = 0;
  int32_t s[4] = {};     // sums of each channel
  int32_t q[4][4] = {};  // sums of products (upper triangle), with the line estimate only
};

template <bool Products>
void add_pixel(Moments* m, const uint8_t* p, int channels) {
  ++m->n;
  for (int c = 0; c < channels; ++c) m->s[c] += p[c];
  if (Products) {
    for (int r = 0; r < channels; ++r) {
      for (int c = r; c < channels; ++c) m->q[r][c] += p[r] * p[c];
    }
  }
}

// Without the products the spread about the mean is scored as -sum(w s^2 / n): the sums of
// squares it leaves out are the same for every pattern.
float mean_score(const Moments& m, int channels, const float* w) {
  if (m.n == 0) return 0.0f;
  float v = 0.0f;
  for (int c = 0; c < channels; ++c) {
    const float s = static_cast<float>(m.s[c]);
    v += w[c] * s * s;
  }
  return -v / static_cast<float>(m.n);
}

// Weighted spread about the principal axis: the covariance's trace less its largest eigenvalue
// (a few power steps, the Rayleigh quotient of the last vector).
float line_score(const Moments& m, int channels, const float* sw) {
  if (m.n < 2) return 0.0f;
  const float inv_n = 1.0f / static_cast<float>(m.n);
  float cov[4][4];
  for (int r = 0; r < channels; ++r) {
    for (int c = r; c < channels; ++c) {
      const float v = static_cast<float>(m.q[r][c]) -
                      static_cast<float>(m.s[r]) * static_cast<float>(m.s[c]) * inv_n;
      cov[r][c] = cov[c][r] = v * sw[r] * sw[c];
    }
  }
  float trace = 0.0f;
  int start = 0;
  for (int c = 0; c < channels; ++c) {
    trace += cov[c][c];
    start = cov[c][c] > cov[start][start] ? c : start;
  }
  if (!(trace > 0.0f)) return 0.0f;
  float v[4];
  for (int c = 0; c < channels; ++c) v[c] = cov[start][c];
  float lambda = 0.0f;
  for (int it = 0; it < 3; ++it) {
    float next[4] = {};
    float vv = 0.0f, vn = 0.0f;
    for (int r = 0; r < channels; ++r) {
      for (int c = 0; c < channels; ++c) next[r] += cov[r][c] * v[c];
      vv += v[r] * v[r];
      vn += v[r] * next[r];
    }
    if (!(vv > 0.0f)) break;
    lambda = vn / vv;
    float mx = 0.0f;
    for (int c = 0; c < channels; ++c) mx = std::max(mx, std::fabs(next[c]));
    if (!(mx > 0.0f)) break;
    for (int c = 0; c < channels; ++c) v[c] = next[c] / mx;
  }
  const float rest = trace - lambda;
  return rest > 0.0f ? rest : 0.0f;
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
    for (int c = 0; c < channels; ++c) mx = std::max(mx, std::fabs(axis[c]));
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
  std::pair<float, int> score[64];
  if (estimate == BC7_ESTIMATE_SPLIT && subsets == 2) {
    const uint32_t mask = principal_split(pixels, channels);
    for (int p = 0; p < patterns; ++p) {
      const int d = popcount16(mask ^ t.mask2[p]);
      score[p] = {static_cast<float>(std::min(d, 16 - d)), p};
    }
  } else {
    const bool line = estimate == BC7_ESTIMATE_LINE;
    float w[4], sw[4];
    for (int c = 0; c < 4; ++c) {
      w[c] = static_cast<float>(weights[c]);
      sw[c] = std::sqrt(w[c]);
    }
    Moments all;
    for (int i = 0; i < 16; ++i) {
      if (line) {
        add_pixel<true>(&all, pixels[i], channels);
      } else {
        add_pixel<false>(&all, pixels[i], channels);
      }
    }
    for (int p = 0; p < patterns; ++p) {
      const uint8_t* order = subsets == 2 ? t.order2[p] : t.order3[p];
      const uint8_t* count = subsets == 2 ? t.count2[p] : t.count3[p];
      Moments rest = all;
      float total = 0.0f;
      int pos = count[0];
      for (int s = 1; s < subsets; ++s) {
        Moments m;
        for (int k = 0; k < count[s]; ++k) {
          if (line) {
            add_pixel<true>(&m, pixels[order[pos + k]], channels);
          } else {
            add_pixel<false>(&m, pixels[order[pos + k]], channels);
          }
        }
        pos += count[s];
        rest.n -= m.n;
        for (int c = 0; c < channels; ++c) rest.s[c] -= m.s[c];
        for (int r = 0; line && r < channels; ++r) {
          for (int c = r; c < channels; ++c) rest.q[r][c] -= m.q[r][c];
        }
        total += line ? line_score(m, channels, sw) : mean_score(m, channels, w);
      }
      total += line ? line_score(rest, channels, sw) : mean_score(rest, channels, w);
      score[p] = {total, p};
    }
  }
  // (score, pattern) orders every pattern strictly, so the choice is the same everywhere.
  const int n = std::min(want, patterns);
  std::partial_sort(score, score + n, score + patterns);
  for (int i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(score[i].second);
}
