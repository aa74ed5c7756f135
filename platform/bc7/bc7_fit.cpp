// Endpoint and index fit of one subset. Every error is measured on the decoded integers, as the
// decoder interpolates them, so the search compares what will really come out. The per-pixel
// steps are loops over all 16 lanes without branches or table lookups, which the vectoriser
// takes whole; the lanes past the subset's pixels are masked out of every sum.
#include "platform/bc7/bc7_fit.h"

#include <math.h>

#include "platform/bc7/bc7_fit_steps.h"
#include "platform/bc7/bc7_tables.h"

namespace BC7_BUILD {

namespace {

using namespace bc7_fit_steps;

constexpr int kLanes = 16;

// Sums over the 16 lanes, as dot products of 16-bit lanes into 32 bits. Kept as loops (not
// unrolled into scalar steps before the vectoriser sees them).
inline int32_t lane_sum(const int16_t* a) {
  int32_t s = 0;
#pragma GCC unroll 1
  for (int i = 0; i < kLanes; ++i) s += a[i];
  return s;
}
inline int32_t lane_dot(const int16_t* a, const int16_t* b) {
  int32_t s = 0;
#pragma GCC unroll 1
  for (int i = 0; i < kLanes; ++i) s += a[i] * b[i];
  return s;
}

template <int C>
bool same_quantised(const Quantised<C>& a, const Quantised<C>& b) {
  bool same = a.pbits[0] == b.pbits[0] && a.pbits[1] == b.pbits[1];
  for (int k = 0; k < 2; ++k) {
    for (int c = 0; c < C; ++c) same = same && a.stored[k][c] == b.stored[k][c];
  }
  return same;
}

// The error of the palette entry of weight wq (out of 64) for lane i.
template <int C, bool Unit>
inline uint32_t entry_error(const Palette<C>& p, int16_t wq, const Bc7SubsetPixels& px, int i,
                            const uint32_t* w) {
  uint32_t e = 0;
  for (int c = 0; c < C; ++c) e += entry_channel_error<Unit>(p.e0[c], p.e1[c], wq, px.v[c][i], w[c]);
  return e;
}

uint64_t masked_sum(const uint32_t* err, const Bc7SubsetPixels& px) {
  uint64_t total = 0;
  for (int i = 0; i < kLanes; ++i) total += err[i] & (i < px.n ? ~0u : 0u);
  return total;
}

enum class Pick {
  kNeighbours,  // the entry nearest to the projection and the one beyond it
  kNearest,     // the entry nearest to the projection only
  kEvery,       // every entry
};

// Indices of the pixels (all 16 lanes) and their summed error over the subset's pixels.
template <int C, int B, bool Unit, Pick P>
uint64_t assign_indices(const Palette<C>& p, const Bc7SubsetPixels& px, const uint32_t* w,
                        uint8_t* indices) {
  constexpr int kTop = (1 << B) - 1;
  uint32_t err[kLanes];
  if constexpr (P == Pick::kEvery) {
    // Entry by entry over the lanes; a later entry wins only with a strictly smaller error.
    for (int i = 0; i < kLanes; ++i) {
      err[i] = entry_error<C, Unit>(p, 0, px, i, w);
      indices[i] = 0;
    }
    for (int k = 1; k <= kTop; ++k) {
      const int16_t wq = static_cast<int16_t>(bc7_weight_of<B>(k));
      for (int i = 0; i < kLanes; ++i) {
        const uint32_t e = entry_error<C, Unit>(p, wq, px, i, w);
        indices[i] = e < err[i] ? static_cast<uint8_t>(k) : indices[i];
        err[i] = e < err[i] ? e : err[i];
      }
    }
    return masked_sum(err, px);
  }
  for (int i = 0; i < kLanes; ++i) {
    // The entry nearest to the pixel's projection on the endpoint line.
    int32_t t = 0;
    for (int c = 0; c < C; ++c) {
      const int16_t from_e0 = static_cast<int16_t>(px.v[c][i] - p.e0[c]);
      t += Unit ? from_e0 * p.diff[c] : from_e0 * p.d[c];
    }
    const float f = static_cast<float>(t) * p.to_weight;
    const int32_t k = bc7_nearest_index<B>(round_weight(f));
    if constexpr (P == Pick::kNearest) {
      err[i] = entry_error<C, Unit>(p, static_cast<int16_t>(bc7_weight_of<B>(k)), px, i, w);
      indices[i] = static_cast<uint8_t>(k);
    } else {
      // The palette is rounded, so the projection can miss by one: the entry on the other side
      // of the projection is compared too, and wins only with a strictly smaller error.
      const int32_t above = f > static_cast<float>(bc7_weight_of<B>(k)) ? 1 : 0;
      const int32_t below = k - 1 + above, beyond = k + above;
      const int32_t lo = below > 0 ? below : 0;
      const int32_t hi = beyond < kTop ? beyond : kTop;
      const uint32_t e_lo = entry_error<C, Unit>(p, static_cast<int16_t>(bc7_weight_of<B>(lo)), px, i, w);
      const uint32_t e_hi = entry_error<C, Unit>(p, static_cast<int16_t>(bc7_weight_of<B>(hi)), px, i, w);
      indices[i] = static_cast<uint8_t>(e_hi < e_lo ? hi : lo);
      err[i] = e_hi < e_lo ? e_hi : e_lo;
    }
  }
  return masked_sum(err, px);
}

template <int C>
struct Candidate {
  Quantised<C> q;
  uint8_t indices[16];
  uint64_t error;
};

template <int C, int B, bool Unit>
void evaluate_quantised(const Quantised<C>& q, const Bc7SubsetPixels& px, const uint32_t* w,
                        const Bc7FitOptions& o, Candidate<C>* best) {
  // The same endpoints again cannot give a strictly smaller error.
  if (best->error != UINT64_MAX && same_quantised<C>(q, best->q)) return;
  Palette<C> p;
  make_palette<C>(q.expanded, w, &p);
  uint8_t idx[16];
  const uint64_t e = o.exhaustive_indices ? assign_indices<C, B, Unit, Pick::kEvery>(p, px, w, idx)
                     : o.quick            ? assign_indices<C, B, Unit, Pick::kNearest>(p, px, w, idx)
                                          : assign_indices<C, B, Unit, Pick::kNeighbours>(p, px, w, idx);
  if (e < best->error) {
    best->error = e;
    best->q = q;
    for (int i = 0; i < kLanes; ++i) best->indices[i] = idx[i];
  }
}

// Quantises float endpoints with the mode's p-bits and keeps the result when it beats *best.
template <int C, int B, bool Unit>
void evaluate(const Endpoints<C>& e, const Bc7SubsetPixels& px, const Bc7FitSettings& fit_form,
              const uint32_t* w, const Bc7FitOptions& o, Candidate<C>* best) {
  Quantised<C> q;
  if (!o.all_pbit_pairs || fit_form.pbits == BC7_PBIT_NONE || fit_form.pbits == BC7_PBIT_ONE) {
    quantise_nearest<C>(e, fit_form, w, &q);
    evaluate_quantised<C, B, Unit>(q, px, w, o, best);
    return;
  }
  // Every p-bit choice: both endpoints alike with a shared p-bit, all four pairs otherwise.
  PbitChoices<C> ch;
  quantise_both_pbits<C>(e, bc7_tables().quant[fit_form.bits - 4], w, &ch);
  for (int p0 = 0; p0 < 2; ++p0) {
    for (int p1 = 0; p1 < 2; ++p1) {
      if (fit_form.pbits == BC7_PBIT_SHARED && p1 != p0) continue;
      combine_pbits<C>(ch, p0, p1, &q);
      evaluate_quantised<C, B, Unit>(q, px, w, o, best);
    }
  }
}

// Endpoints that fit the indices best in the least-squares sense; false when there is no
// single solution.
template <int C, int B>
bool least_squares(const Bc7SubsetPixels& px, const uint8_t* indices, Endpoints<C>* e) {
  // Each pixel's weights of endpoint 0 and 1; 0 past the pixels.
  int16_t u[kLanes], v[kLanes];
  for (int i = 0; i < kLanes; ++i) {
    const int16_t weight = static_cast<int16_t>(bc7_weight_of<B>(indices[i]));
    v[i] = i < px.n ? weight : int16_t{0};
    u[i] = i < px.n ? static_cast<int16_t>(64 - weight) : int16_t{0};
  }
  int32_t r0[C], r1[C];
  for (int c = 0; c < C; ++c) {
    r0[c] = lane_dot(u, px.v[c]);
    r1[c] = lane_dot(v, px.v[c]);
  }
  return least_squares_endpoints<C>(lane_dot(u, u), lane_dot(u, v), lane_dot(v, v), r0, r1, e);
}

// Smallest and largest value of each channel over the subset's pixels.
template <int C>
void channel_range(const Bc7SubsetPixels& px, int32_t* lo, int32_t* hi) {
  for (int c = 0; c < C; ++c) {
    lo[c] = hi[c] = px.v[c][0];
    for (int i = 1; i < px.n; ++i) {
      lo[c] = px.v[c][i] < lo[c] ? px.v[c][i] : lo[c];
      hi[c] = px.v[c][i] > hi[c] ? px.v[c][i] : hi[c];
    }
  }
}

// Endpoints at the extremes of the pixels' projections on their principal axis, and with
// `indices` each pixel's place between them as the index of the nearest weight.
// The axis is that of the channels scaled by the square roots of their weights, so that the
// direction of the largest weighted spread is followed.
template <int C, int B>
void principal_endpoints(const Bc7SubsetPixels& px, const uint32_t* weights, Endpoints<C>* e,
                         uint8_t* indices = nullptr) {
  const int n = px.n;
  if (C == 1) {
    int32_t lo[C], hi[C];
    channel_range<C>(px, lo, hi);
    e->e[0][0] = static_cast<float>(lo[0]);
    e->e[1][0] = static_cast<float>(hi[0]);
    return;
  }
  int32_t sum[C];
  int32_t prod[C][C];
  for (int c = 0; c < C; ++c) {
    sum[c] = lane_sum(px.v[c]);
    for (int d = c; d < C; ++d) prod[c][d] = lane_dot(px.v[c], px.v[d]);
  }
  float sw[C], scale[C];
  line_scale<C>(weights, sw, scale);
  PrincipalLine<C> line;
  principal_line<C>(n, sum, prod, sw, scale, &line);
  if (!(line.len2 > 1e-12f)) {
    // Every pixel the same: both endpoints on it.
    int32_t lo[C], hi[C];
    channel_range<C>(px, lo, hi);
    for (int c = 0; c < C; ++c) {
      e->e[0][c] = static_cast<float>(lo[c]);
      e->e[1][c] = static_cast<float>(hi[c]);
    }
    return;
  }
  float proj[kLanes];
  for (int i = 0; i < kLanes; ++i) {
    int16_t x[C];
    for (int c = 0; c < C; ++c) x[c] = px.v[c][i];
    proj[i] = line_projection<C>(line.mean, line.along, x);
  }
  // The extremes from 0 over the pixels, halving the lanes each step (projections are never -0
  // or NaN, so any order gives the same). The lanes past the pixels count as 0.
  float lo[kLanes], hi[kLanes];
  for (int i = 0; i < kLanes; ++i) lo[i] = hi[i] = i < n ? proj[i] : 0.0f;
#pragma GCC unroll 4
  for (int half = kLanes / 2; half > 0; half /= 2) {
#pragma GCC unroll 8
    for (int i = 0; i < half; ++i) {
      lo[i] = lo[i + half] < lo[i] ? lo[i + half] : lo[i];
      hi[i] = hi[i + half] > hi[i] ? hi[i + half] : hi[i];
    }
  }
  const float tmin = lo[0] < 0.0f ? lo[0] : 0.0f, tmax = hi[0] > 0.0f ? hi[0] : 0.0f;
  if (indices) {
    const float to_weight = tmax > tmin ? 64.0f / (tmax - tmin) : 0.0f;
    for (int i = 0; i < kLanes; ++i) {
      // The lanes past the pixels are put at the start of the line, whatever they projected to.
      const float t = i < n ? proj[i] : tmin;
      indices[i] = static_cast<uint8_t>(bc7_nearest_index<B>(round_weight((t - tmin) * to_weight)));
    }
  }
  line_endpoints<C>(line, tmin, tmax, e);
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

template <int C, int B, bool Unit>
uint64_t fit(const Bc7SubsetPixels& px, const Bc7FitSettings& fit_form, const uint32_t* weights,
             const Bc7FitOptions& options, Bc7FitResult* result) {
  Candidate<C> best;
  best.error = UINT64_MAX;
  Endpoints<C> e;
  if (options.quick && options.refine_passes > 0 && C > 1) {
    // All 0 unless the projections set them: pixels all alike leave no line to project on, and
    // the refit then finds no solution and keeps the endpoints on them.
    uint8_t indices[16] = {};
    principal_endpoints<C, B>(px, weights, &e, indices);
    Endpoints<C> ls;
    evaluate<C, B, Unit>(least_squares<C, B>(px, indices, &ls) ? ls : e, px, fit_form, weights, options,
                   &best);
    return finish<C>(best, px.n, result);
  }
  principal_endpoints<C, B>(px, weights, &e);
  evaluate<C, B, Unit>(e, px, fit_form, weights, options, &best);
  for (int pass = 0; pass < options.refine_passes && best.error > 0; ++pass) {
    const uint64_t before = best.error;
    if (!least_squares<C, B>(px, best.indices, &e)) break;
    evaluate<C, B, Unit>(e, px, fit_form, weights, options, &best);
    if (best.error >= before) break;
  }
  return finish<C>(best, px.n, result);
}

}  // namespace

template <int C>
uint64_t bc7_fit_subset(const Bc7SubsetPixels& px, const Bc7FitSettings& fit_form,
                        const uint32_t* weights, const Bc7FitOptions& options,
                        Bc7FitResult* result) {
  bool unit = true;
  for (int c = 0; c < C; ++c) unit = unit && weights[c] == 1;
  switch (fit_form.index_bits + (unit ? 8 : 0)) {
    case 2: return fit<C, 2, false>(px, fit_form, weights, options, result);
    case 3: return fit<C, 3, false>(px, fit_form, weights, options, result);
    case 4: return fit<C, 4, false>(px, fit_form, weights, options, result);
    case 10: return fit<C, 2, true>(px, fit_form, weights, options, result);
    case 11: return fit<C, 3, true>(px, fit_form, weights, options, result);
    default: return fit<C, 4, true>(px, fit_form, weights, options, result);
  }
}

template uint64_t bc7_fit_subset<1>(const Bc7SubsetPixels&, const Bc7FitSettings&, const uint32_t*,
                                    const Bc7FitOptions&, Bc7FitResult*);
template uint64_t bc7_fit_subset<3>(const Bc7SubsetPixels&, const Bc7FitSettings&, const uint32_t*,
                                    const Bc7FitOptions&, Bc7FitResult*);
template uint64_t bc7_fit_subset<4>(const Bc7SubsetPixels&, const Bc7FitSettings&, const uint32_t*,
                                    const Bc7FitOptions&, Bc7FitResult*);

}  // namespace BC7_BUILD
