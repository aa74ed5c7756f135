// Endpoint and index fit of one subset. Every error is measured on the decoded integers, as the
// decoder interpolates them, so the search compares what will really come out.
#include "platform/bc7/bc7_fit.h"

#include <cmath>

#include "platform/bc7/bc7_tables.h"

namespace {

template <int C>
struct Endpoints {
  float e[2][C];
};

template <int C>
struct Quantised {
  uint8_t stored[2][C];
  uint8_t expanded[2][C];
  uint8_t pbits[2];
};

inline int to_target(float v) {
  // Nearest integer, halves up; values are clamped to the 8-bit range first.
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<int>(v + 0.5f);
}

template <int C>
void quantise_endpoint(const float* e, int bits, int pbit, uint8_t* stored, uint8_t* expanded) {
  const Bc7Tables& t = bc7_tables();
  const Bc7Quant* q = t.quant[bits - 4][pbit];
  for (int c = 0; c < C; ++c) {
    const Bc7Quant& v = q[to_target(e[c])];
    stored[c] = v.stored;
    expanded[c] = v.expanded;
  }
}

template <int C>
float endpoint_error(const float* e, const uint8_t* expanded, const uint32_t* w) {
  float sum = 0.0f;
  for (int c = 0; c < C; ++c) {
    const float d = static_cast<float>(expanded[c]) - e[c];
    sum += static_cast<float>(w[c]) * d * d;
  }
  return sum;
}

// Palette of the expanded endpoints: entry k of every channel as the decoder computes it.
template <int C>
struct Palette {
  int entries;
  int32_t value[16][C];
  int32_t e0[C], d[C];
  float to_weight;  // 64 / |d|^2, 0 when both endpoints are equal
};

// The projection that picks each pixel's entry weighs the channels as the error does: d holds
// the endpoint difference times the channel weight.
template <int C>
void make_palette(const uint8_t (*ex)[C], int index_bits, const uint32_t* cw, Palette<C>* p) {
  const uint8_t* w = bc7_weights(index_bits);
  p->entries = 1 << index_bits;
  int32_t dd = 0;
  for (int c = 0; c < C; ++c) {
    const int32_t d = ex[1][c] - ex[0][c];
    p->e0[c] = ex[0][c];
    p->d[c] = d * static_cast<int32_t>(cw[c]);
    dd += p->d[c] * d;
  }
  p->to_weight = dd > 0 ? 64.0f / static_cast<float>(dd) : 0.0f;
  for (int k = 0; k < p->entries; ++k) {
    for (int c = 0; c < C; ++c) {
      p->value[k][c] = ((64 - w[k]) * ex[0][c] + w[k] * ex[1][c] + 32) >> 6;
    }
  }
}

// Per-pixel errors fit 32 bits: at most 4 channels x 255^2 x 1024.
template <int C>
inline uint32_t entry_error(const Palette<C>& p, int k, const uint8_t* x, const uint32_t* w) {
  uint32_t e = 0;
  for (int c = 0; c < C; ++c) {
    const int32_t d = p.value[k][c] - x[c];
    e += w[c] * static_cast<uint32_t>(d * d);
  }
  return e;
}

// Indices of the pixels and their summed error. Stops early (returning a value above `bound`)
// once the sum passes `bound`.
template <int C>
uint64_t assign_indices(const Palette<C>& p, const uint8_t (*values)[4], int n, int index_bits,
                        const uint32_t* w, bool exhaustive, bool single, uint64_t bound,
                        uint8_t* indices) {
  const uint8_t* nearest = bc7_tables().nearest[index_bits - 2];
  const uint8_t* weights = bc7_weights(index_bits);
  uint64_t total = 0;
  for (int i = 0; i < n; ++i) {
    const uint8_t* x = values[i];
    int lo = 0, hi = p.entries - 1;
    if (!exhaustive) {
      // The entry nearest to the pixel's projection on the endpoint line.
      int32_t t = 0;
      for (int c = 0; c < C; ++c) t += (x[c] - p.e0[c]) * p.d[c];
      const float f = static_cast<float>(t) * p.to_weight;
      const int wt = !(f > 0.0f) ? 0 : f >= 64.0f ? 64 : static_cast<int>(f + 0.5f);
      const int k = nearest[wt];
      // The palette is rounded, so the projection can miss by one: the entry on the other side
      // of the projection is compared too.
      const float wk = static_cast<float>(weights[k]);
      if (single) {
        lo = hi = k;
      } else if (f > wk) {
        lo = k;
        hi = k < p.entries - 1 ? k + 1 : k;
      } else {
        lo = k > 0 ? k - 1 : 0;
        hi = k;
      }
    }
    int best = lo;
    uint32_t best_e = entry_error(p, lo, x, w);
    for (int k = lo + 1; k <= hi; ++k) {
      const uint32_t e = entry_error(p, k, x, w);
      if (e < best_e) {
        best_e = e;
        best = k;
      }
    }
    indices[i] = static_cast<uint8_t>(best);
    total += best_e;
    if (total > bound) return total;
  }
  return total;
}

template <int C>
struct Candidate {
  Quantised<C> q;
  uint8_t indices[16];
  uint64_t error;
};

template <int C>
void evaluate_quantised(const Quantised<C>& q, const uint8_t (*values)[4], int n,
                        const Bc7FitSpec& fit_form, const uint32_t* w, const Bc7FitOptions& o,
                        Candidate<C>* best) {
  Palette<C> p;
  make_palette<C>(q.expanded, fit_form.index_bits, w, &p);
  uint8_t idx[16];
  const uint64_t e = assign_indices<C>(p, values, n, fit_form.index_bits, w, o.exhaustive_indices,
                                       o.quick, best->error, idx);
  if (e < best->error) {
    best->error = e;
    best->q = q;
    for (int i = 0; i < n; ++i) best->indices[i] = idx[i];
  }
}

// Quantises float endpoints with the mode's p-bits and keeps the result when it beats *best.
template <int C>
void evaluate(const Endpoints<C>& e, const uint8_t (*values)[4], int n, const Bc7FitSpec& fit_form,
              const uint32_t* w, const Bc7FitOptions& o, Candidate<C>* best) {
  Quantised<C> q;
  if (fit_form.pbits == BC7_PBIT_NONE) {
    for (int k = 0; k < 2; ++k) quantise_endpoint<C>(e.e[k], fit_form.bits, 2, q.stored[k], q.expanded[k]);
    q.pbits[0] = q.pbits[1] = 0;
    evaluate_quantised<C>(q, values, n, fit_form, w, o, best);
    return;
  }
  if (fit_form.pbits == BC7_PBIT_ONE) {
    for (int k = 0; k < 2; ++k) quantise_endpoint<C>(e.e[k], fit_form.bits, 1, q.stored[k], q.expanded[k]);
    q.pbits[0] = q.pbits[1] = 1;
    evaluate_quantised<C>(q, values, n, fit_form, w, o, best);
    return;
  }
  // Both p-bit choices of each endpoint.
  Quantised<C> by_pbit[2][2];  // [endpoint][p]
  float err[2][2];
  for (int k = 0; k < 2; ++k) {
    for (int pb = 0; pb < 2; ++pb) {
      quantise_endpoint<C>(e.e[k], fit_form.bits, pb, by_pbit[k][pb].stored[0], by_pbit[k][pb].expanded[0]);
      err[k][pb] = endpoint_error<C>(e.e[k], by_pbit[k][pb].expanded[0], w);
    }
  }
  auto combine = [&](int p0, int p1) {
    for (int c = 0; c < C; ++c) {
      q.stored[0][c] = by_pbit[0][p0].stored[0][c];
      q.expanded[0][c] = by_pbit[0][p0].expanded[0][c];
      q.stored[1][c] = by_pbit[1][p1].stored[0][c];
      q.expanded[1][c] = by_pbit[1][p1].expanded[0][c];
    }
    q.pbits[0] = static_cast<uint8_t>(p0);
    q.pbits[1] = static_cast<uint8_t>(p1);
  };
  if (fit_form.pbits == BC7_PBIT_SHARED) {
    if (o.all_pbit_pairs) {
      for (int pb = 0; pb < 2; ++pb) {
        combine(pb, pb);
        evaluate_quantised<C>(q, values, n, fit_form, w, o, best);
      }
    } else {
      const int pb = err[0][1] + err[1][1] < err[0][0] + err[1][0] ? 1 : 0;
      combine(pb, pb);
      evaluate_quantised<C>(q, values, n, fit_form, w, o, best);
    }
    return;
  }
  if (o.all_pbit_pairs) {
    for (int p0 = 0; p0 < 2; ++p0) {
      for (int p1 = 0; p1 < 2; ++p1) {
        combine(p0, p1);
        evaluate_quantised<C>(q, values, n, fit_form, w, o, best);
      }
    }
  } else {
    combine(err[0][1] < err[0][0] ? 1 : 0, err[1][1] < err[1][0] ? 1 : 0);
    evaluate_quantised<C>(q, values, n, fit_form, w, o, best);
  }
}

// Endpoints that fit the indices best in the least-squares sense, channel by channel. False
// when every pixel has the same weight (the system has no single solution).
template <int C>
bool least_squares(const uint8_t (*values)[4], int n, const uint8_t* indices, int index_bits,
                   Endpoints<C>* e) {
  const uint8_t* wt = bc7_weights(index_bits);
  int64_t a = 0, b = 0, c2 = 0;
  int64_t r0[C] = {}, r1[C] = {};
  for (int i = 0; i < n; ++i) {
    const int v = wt[indices[i]], u = 64 - v;
    a += u * u;
    b += u * v;
    c2 += v * v;
    for (int c = 0; c < C; ++c) {
      r0[c] += u * values[i][c];
      r1[c] += v * values[i][c];
    }
  }
  const int64_t det = a * c2 - b * b;
  if (det == 0) return false;
  const double inv = 64.0 / static_cast<double>(det);
  for (int c = 0; c < C; ++c) {
    e->e[0][c] = static_cast<float>(static_cast<double>(c2 * r0[c] - b * r1[c]) * inv);
    e->e[1][c] = static_cast<float>(static_cast<double>(a * r1[c] - b * r0[c]) * inv);
  }
  return true;
}

// Endpoints at the extremes of the pixels' projections on their principal axis.
// The axis is that of the channels scaled by the square roots of their weights, so that the
// direction of the largest weighted spread is followed.
template <int C>
void principal_endpoints(const uint8_t (*values)[4], int n, const uint32_t* weights,
                         Endpoints<C>* e, int index_bits = 0, uint8_t* indices = nullptr) {
  int32_t sum[C] = {}, lo[C], hi[C];
  int32_t prod[C][C] = {};
  for (int c = 0; c < C; ++c) lo[c] = hi[c] = values[0][c];
  for (int i = 0; i < n; ++i) {
    for (int c = 0; c < C; ++c) {
      const int32_t v = values[i][c];
      sum[c] += v;
      lo[c] = v < lo[c] ? v : lo[c];
      hi[c] = v > hi[c] ? v : hi[c];
      for (int d = c; d < C; ++d) prod[c][d] += v * values[i][d];
    }
  }
  if (C == 1) {
    e->e[0][0] = static_cast<float>(lo[0]);
    e->e[1][0] = static_cast<float>(hi[0]);
    return;
  }
  const float inv_n = 1.0f / static_cast<float>(n);
  float mean[C];
  for (int c = 0; c < C; ++c) mean[c] = static_cast<float>(sum[c]) * inv_n;
  float sw[C];
  for (int c = 0; c < C; ++c) sw[c] = std::sqrt(static_cast<float>(weights[c]));
  float cov[C][C];
  for (int r = 0; r < C; ++r) {
    for (int c = r; c < C; ++c) {
      cov[r][c] = cov[c][r] =
          (static_cast<float>(prod[r][c]) - static_cast<float>(sum[r]) * mean[c]) * (sw[r] * sw[c]);
    }
  }
  // Power iteration from the row of the largest variance; the axis is kept scaled so that its
  // largest component is 1.
  int start = 0;
  for (int c = 1; c < C; ++c) start = cov[c][c] > cov[start][start] ? c : start;
  float axis[C];
  for (int c = 0; c < C; ++c) axis[c] = cov[start][c];
  for (int it = 0; it < 3; ++it) {
    float m = 0.0f;
    for (int c = 0; c < C; ++c) m = std::fabs(axis[c]) > m ? std::fabs(axis[c]) : m;
    if (m == 0.0f) break;
    const float inv = 1.0f / m;
    float next[C];
    for (int r = 0; r < C; ++r) {
      float s = 0.0f;
      for (int c = 0; c < C; ++c) s += cov[r][c] * (axis[c] * inv);
      next[r] = s;
    }
    for (int c = 0; c < C; ++c) axis[c] = next[c];
  }
  // Back from the weighted space: projections along sw * axis, endpoints along axis / sw.
  bool degenerate = false;
  for (int c = 0; c < C; ++c) {
    if (!(sw[c] > 0.0f)) degenerate = true;
  }
  float along[C];
  for (int c = 0; c < C; ++c) {
    along[c] = degenerate ? axis[c] : axis[c] * sw[c];
    axis[c] = degenerate ? axis[c] : axis[c] / sw[c];
  }
  float len2 = 0.0f;
  for (int c = 0; c < C; ++c) len2 += axis[c] * along[c];
  if (!(len2 > 1e-12f)) {
    // Every pixel the same: both endpoints on it.
    for (int c = 0; c < C; ++c) {
      e->e[0][c] = static_cast<float>(lo[c]);
      e->e[1][c] = static_cast<float>(hi[c]);
    }
    return;
  }
  float tmin = 0.0f, tmax = 0.0f;
  float proj[16];
  for (int i = 0; i < n; ++i) {
    float t = 0.0f;
    for (int c = 0; c < C; ++c) t += (static_cast<float>(values[i][c]) - mean[c]) * along[c];
    proj[i] = t;
    tmin = t < tmin ? t : tmin;
    tmax = t > tmax ? t : tmax;
  }
  if (indices) {
    // Each pixel's place between the extremes, as the index of the nearest weight.
    const uint8_t* nearest = bc7_tables().nearest[index_bits - 2];
    const float to_weight = tmax > tmin ? 64.0f / (tmax - tmin) : 0.0f;
    for (int i = 0; i < n; ++i) {
      const float f = (proj[i] - tmin) * to_weight;
      indices[i] = nearest[f >= 64.0f ? 64 : static_cast<int>(f + 0.5f)];
    }
  }
  const float inv_len2 = 1.0f / len2;
  for (int c = 0; c < C; ++c) {
    e->e[0][c] = mean[c] + axis[c] * (tmin * inv_len2);
    e->e[1][c] = mean[c] + axis[c] * (tmax * inv_len2);
  }
}

template <int C>
uint64_t finish(const Candidate<C>& best, int n, Bc7FitResult* result) {
  for (int k = 0; k < 2; ++k) {
    for (int c = 0; c < 4; ++c) result->endpoints[k][c] = c < C ? best.q.stored[k][c] : 0;
    result->pbits[k] = best.q.pbits[k];
  }
  for (int i = 0; i < n; ++i) result->indices[i] = best.indices[i];
  result->error = best.error;
  return best.error;
}

}  // namespace

template <int C>
uint64_t bc7_fit_subset(const uint8_t (*values)[4], int n, const Bc7FitSpec& fit_form,
                        const uint32_t* weights, const Bc7FitOptions& options,
                        Bc7FitResult* result) {
  Candidate<C> best;
  best.error = UINT64_MAX;
  Endpoints<C> e;
  if (options.quick && options.refine_passes > 0 && C > 1) {
    uint8_t indices[16] = {};
    principal_endpoints<C>(values, n, weights, &e, fit_form.index_bits, indices);
    Endpoints<C> ls;
    evaluate<C>(least_squares<C>(values, n, indices, fit_form.index_bits, &ls) ? ls : e, values, n,
                fit_form, weights, options, &best);
    return finish<C>(best, n, result);
  }
  principal_endpoints<C>(values, n, weights, &e);
  evaluate<C>(e, values, n, fit_form, weights, options, &best);
  for (int pass = 0; pass < options.refine_passes && best.error > 0; ++pass) {
    const uint64_t before = best.error;
    if (!least_squares<C>(values, n, best.indices, fit_form.index_bits, &e)) break;
    evaluate<C>(e, values, n, fit_form, weights, options, &best);
    if (best.error >= before) break;
  }
  return finish<C>(best, n, result);
}

template uint64_t bc7_fit_subset<1>(const uint8_t (*)[4], int, const Bc7FitSpec&, const uint32_t*,
                                    const Bc7FitOptions&, Bc7FitResult*);
template uint64_t bc7_fit_subset<3>(const uint8_t (*)[4], int, const Bc7FitSpec&, const uint32_t*,
                                    const Bc7FitOptions&, Bc7FitResult*);
template uint64_t bc7_fit_subset<4>(const uint8_t (*)[4], int, const Bc7FitSpec&, const uint32_t*,
                                    const Bc7FitOptions&, Bc7FitResult*);
