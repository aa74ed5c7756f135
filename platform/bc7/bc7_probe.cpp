// Quick fits of many patterns at once. Every step of the quick fit of one subset (bc7_fit.cpp)
// runs here for all patterns together, a pattern per lane and pixel after pixel, each pixel's
// subset picked by the pattern's masks: the sums, the principal line, the projections and their
// extremes, the first indices and their least-squares endpoints, the quantisation and the error
// of the nearest palette entries. Integer sums are exact in any order and every float step is
// the one-subset step itself (bc7_fit_steps.h), so each lane gives the bits of the fit of one.
#include "platform/bc7/bc7_probe.h"

#include <math.h>
#include <cstring>

#include "platform/bc7/bc7_fit_steps.h"
#include "platform/bc7/bc7_tables.h"

namespace BC7_BUILD {

namespace {

using namespace bc7_fit_steps;

constexpr int kMaxLanes = 64;

template <int C>
constexpr int kProducts = C * (C + 1) / 2;

// What each subset of each lane's pattern carries from step to step: values of one subset in
// [s][lane], of one channel and subset in [c][s][lane].
template <int C, int S>
struct Lanes {
  uint16_t mask[S][kMaxLanes];  // the pixels of subsets 1 to S - 1; subset 0 has the rest
  int32_t n[S][kMaxLanes];
  int32_t sum[C][S][kMaxLanes];
  float mean[C][S][kMaxLanes], along[C][S][kMaxLanes], axis[C][S][kMaxLanes];
  float len2[S][kMaxLanes];
  float tmin[S][kMaxLanes], tmax[S][kMaxLanes], to_weight[S][kMaxLanes];
  // Sums of the first indices' weights v, of v^2 and of v x, from which the least-squares
  // sums of u = 64 - v follow.
  int32_t sv[S][kMaxLanes], svv[S][kMaxLanes], svx[C][S][kMaxLanes];
  // The quantised endpoints' palettes.
  int16_t e0[C][S][kMaxLanes], e1[C][S][kMaxLanes], diff[C][S][kMaxLanes];
  int32_t d[C][S][kMaxLanes];
  float palette_to_weight[S][kMaxLanes];
};

// in[s]: 1 when pixel i of lane p is in subset s, else 0.
template <int C, int S>
inline void memberships(const Lanes<C, S>& l, int i, int p, int32_t* in) {
  int32_t others = 0;
#pragma GCC unroll 16
  for (int s = 1; s < S; ++s) {
    in[s] = (l.mask[s][p] >> i) & 1;
    others |= in[s];
  }
  in[0] = 1 - others;
}

// The value v[s][p] of the subset the pixel is in: every subset's value read, then the one kept
// by masking the bits of the others away (a select by bits, which no pass turns into branches,
// as chains of selects over three subsets otherwise become).
template <typename T>
struct SameSize;
template <>
struct SameSize<float> {
  using type = uint32_t;
};
template <>
struct SameSize<int32_t> {
  using type = uint32_t;
};
template <>
struct SameSize<int16_t> {
  using type = uint16_t;
};

template <int S, typename T>
inline T of_subset(const int32_t* in, const T (*v)[kMaxLanes], int p) {
  using U = typename SameSize<T>::type;
  U bits = 0;
#pragma GCC unroll 16
  for (int s = 0; s < S; ++s) {
    U each;
    std::memcpy(&each, &v[s][p], sizeof each);
    bits |= each & static_cast<U>(-static_cast<U>(in[s]));
  }
  T x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

// Pixel counts, sums and products of every subset, then its principal line. Subsets 1 on are
// summed by their masks, subset 0 is the block less them.
template <int C, int S>
void find_lines(const Bc7SubsetPixels& block, int count, const uint32_t* weights, Lanes<C, S>* l) {
  int32_t prod[kProducts<C>][S][kMaxLanes];
  int32_t x[16][C], xx[16][kProducts<C>], all_sum[C] = {}, all_prod[kProducts<C>] = {};
  for (int i = 0; i < 16; ++i) {
#pragma GCC unroll 16
    for (int c = 0, k = 0; c < C; ++c) {
      x[i][c] = block.v[c][i];
      all_sum[c] += x[i][c];
#pragma GCC unroll 16
      for (int d = c; d < C; ++d, ++k) {
        xx[i][k] = block.v[c][i] * block.v[d][i];
        all_prod[k] += xx[i][k];
      }
    }
  }
#pragma GCC unroll 16
  for (int s = 1; s < S; ++s) {
    for (int p = 0; p < count; ++p) {
      l->n[s][p] = 0;
#pragma GCC unroll 16
      for (int c = 0; c < C; ++c) l->sum[c][s][p] = 0;
#pragma GCC unroll 16
      for (int k = 0; k < kProducts<C>; ++k) prod[k][s][p] = 0;
    }
  }
  for (int i = 0; i < 16; ++i) {
#pragma GCC unroll 16
    for (int s = 1; s < S; ++s) {
      for (int p = 0; p < count; ++p) {
        const int32_t in = (l->mask[s][p] >> i) & 1, mask = -in;
        l->n[s][p] += in;
#pragma GCC unroll 16
        for (int c = 0; c < C; ++c) l->sum[c][s][p] += x[i][c] & mask;
#pragma GCC unroll 16
        for (int k = 0; k < kProducts<C>; ++k) prod[k][s][p] += xx[i][k] & mask;
      }
    }
  }
  for (int p = 0; p < count; ++p) {
    l->n[0][p] = 16;
#pragma GCC unroll 16
    for (int c = 0; c < C; ++c) l->sum[c][0][p] = all_sum[c];
#pragma GCC unroll 16
    for (int k = 0; k < kProducts<C>; ++k) prod[k][0][p] = all_prod[k];
#pragma GCC unroll 16
    for (int s = 1; s < S; ++s) {
      l->n[0][p] -= l->n[s][p];
#pragma GCC unroll 16
      for (int c = 0; c < C; ++c) l->sum[c][0][p] -= l->sum[c][s][p];
#pragma GCC unroll 16
      for (int k = 0; k < kProducts<C>; ++k) prod[k][0][p] -= prod[k][s][p];
    }
  }
  float sw[C], scale[C];
  line_scale<C>(weights, sw, scale);
#pragma GCC unroll 16
  for (int s = 0; s < S; ++s) {
    for (int p = 0; p < count; ++p) {
      int32_t lane_sum[C], lane_prod[C][C];
#pragma GCC unroll 16
      for (int c = 0, k = 0; c < C; ++c) {
        lane_sum[c] = l->sum[c][s][p];
#pragma GCC unroll 16
        for (int d = c; d < C; ++d, ++k) lane_prod[c][d] = prod[k][s][p];
      }
      PrincipalLine<C> line;
      principal_line<C>(l->n[s][p], lane_sum, lane_prod, sw, scale, &line);
#pragma GCC unroll 16
      for (int c = 0; c < C; ++c) {
        l->mean[c][s][p] = line.mean[c];
        l->along[c][s][p] = line.along[c];
        l->axis[c][s][p] = line.axis[c];
      }
      l->len2[s][p] = line.len2;
    }
  }
}

// Each pixel's projection on its subset's line, and the extremes of every subset.
template <int C, int S>
void project(const Bc7SubsetPixels& block, int count, Lanes<C, S>* l, float (*proj)[kMaxLanes]) {
#pragma GCC unroll 16
  for (int s = 0; s < S; ++s) {
    for (int p = 0; p < count; ++p) l->tmin[s][p] = l->tmax[s][p] = 0.0f;
  }
  for (int i = 0; i < 16; ++i) {
    int16_t x[C];
#pragma GCC unroll 16
    for (int c = 0; c < C; ++c) x[c] = block.v[c][i];
    for (int p = 0; p < count; ++p) {
      int32_t in[S];
      memberships<C, S>(*l, i, p, in);
      float mean[C], along[C];
#pragma GCC unroll 16
      for (int c = 0; c < C; ++c) {
        mean[c] = of_subset<S>(in, l->mean[c], p);
        along[c] = of_subset<S>(in, l->along[c], p);
      }
      const float t = line_projection<C>(mean, along, x);
      proj[i][p] = t;
#pragma GCC unroll 16
      for (int s = 0; s < S; ++s) {
        const float lo = t < l->tmin[s][p] ? t : l->tmin[s][p];
        const float hi = t > l->tmax[s][p] ? t : l->tmax[s][p];
        l->tmin[s][p] = in[s] ? lo : l->tmin[s][p];
        l->tmax[s][p] = in[s] ? hi : l->tmax[s][p];
      }
    }
  }
  // The quotient first, then the choice, each a loop of its own so that neither is a branch.
#pragma GCC unroll 16
  for (int s = 0; s < S; ++s) {
    for (int p = 0; p < count; ++p) l->to_weight[s][p] = 64.0f / (l->tmax[s][p] - l->tmin[s][p]);
    for (int p = 0; p < count; ++p) {
      l->to_weight[s][p] = l->tmax[s][p] > l->tmin[s][p] ? l->to_weight[s][p] : 0.0f;
    }
  }
}

// The first indices (all 0 in a subset without a line) and the sums of their weights.
template <int C, int B, int S>
void first_indices(const Bc7SubsetPixels& block, int count, const float (*proj)[kMaxLanes],
                   Lanes<C, S>* l) {
#pragma GCC unroll 16
  for (int s = 0; s < S; ++s) {
    for (int p = 0; p < count; ++p) {
      l->sv[s][p] = l->svv[s][p] = 0;
#pragma GCC unroll 16
      for (int c = 0; c < C; ++c) l->svx[c][s][p] = 0;
    }
  }
  for (int i = 0; i < 16; ++i) {
    int16_t x[C];
#pragma GCC unroll 16
    for (int c = 0; c < C; ++c) x[c] = block.v[c][i];
    for (int p = 0; p < count; ++p) {
      int32_t in[S];
      memberships<C, S>(*l, i, p, in);
      const float tmin = of_subset<S>(in, l->tmin, p);
      const float to_weight = of_subset<S>(in, l->to_weight, p);
      const float len2 = of_subset<S>(in, l->len2, p);
      const int32_t k = bc7_nearest_index<B>(round_weight((proj[i][p] - tmin) * to_weight));
      // Masked rather than chosen, so that k is not worked out behind a branch.
      const int16_t v = static_cast<int16_t>(bc7_weight_of<B>(k) & -static_cast<int32_t>(len2 > 1e-12f));
      // Products of at most 64 x 255, in 16 bits.
      const int16_t vv = static_cast<int16_t>(v * v);
      int16_t vx[C];
#pragma GCC unroll 16
      for (int c = 0; c < C; ++c) vx[c] = static_cast<int16_t>(v * x[c]);
#pragma GCC unroll 16
      for (int s = 0; s < S; ++s) {
        const int32_t mask = -in[s];
        l->sv[s][p] += v & mask;
        l->svv[s][p] += vv & mask;
#pragma GCC unroll 16
        for (int c = 0; c < C; ++c) l->svx[c][s][p] += vx[c] & mask;
      }
    }
  }
}

// The endpoints of each subset (on the line, or refitted), quantised, and their palette.
template <int C, int S>
void fit_palettes(const Bc7SubsetPixels& block, int count, const Bc7FitSpec& fit_form,
                  const uint32_t* w, Lanes<C, S>* l) {
#pragma GCC unroll 16
  for (int s = 0; s < S; ++s) {
    for (int p = 0; p < count; ++p) {
      Endpoints<C> e;
      if (l->len2[s][p] > 1e-12f) {
        PrincipalLine<C> line;
#pragma GCC unroll 16
        for (int c = 0; c < C; ++c) {
          line.mean[c] = l->mean[c][s][p];
          line.axis[c] = l->axis[c][s][p];
        }
        line.len2 = l->len2[s][p];
        line_endpoints<C>(line, l->tmin[s][p], l->tmax[s][p], &e);
      } else {
        // Every pixel of the subset the same: both endpoints on it.
#pragma GCC unroll 16
        for (int c = 0; c < C; ++c) {
          int32_t lo = 255, hi = 0;
          for (int i = 0; i < 16; ++i) {
            int32_t in[S];
            memberships<C, S>(*l, i, p, in);
            lo = in[s] && block.v[c][i] < lo ? block.v[c][i] : lo;
            hi = in[s] && block.v[c][i] > hi ? block.v[c][i] : hi;
          }
          e.e[0][c] = static_cast<float>(lo);
          e.e[1][c] = static_cast<float>(hi);
        }
      }
      // With u = 64 - v: sum u^2 = 4096 n - 128 sum v + sum v^2, sum u v = 64 sum v - sum v^2,
      // sum u x = 64 sum x - sum v x.
      const int32_t sv = l->sv[s][p], svv = l->svv[s][p];
      int32_t r0[C], r1[C];
#pragma GCC unroll 16
      for (int c = 0; c < C; ++c) {
        r0[c] = 64 * l->sum[c][s][p] - l->svx[c][s][p];
        r1[c] = l->svx[c][s][p];
      }
      Endpoints<C> ls;
      if (least_squares_endpoints<C>(4096 * l->n[s][p] - 128 * sv + svv, 64 * sv - svv, svv, r0, r1, &ls)) e = ls;
      Quantised<C> q;
      quantise_nearest<C>(e, fit_form, w, &q);
      Palette<C> one;
      make_palette<C>(q.expanded, w, &one);
#pragma GCC unroll 16
      for (int c = 0; c < C; ++c) {
        l->e0[c][s][p] = one.e0[c];
        l->e1[c][s][p] = one.e1[c];
        l->diff[c][s][p] = one.diff[c];
        l->d[c][s][p] = one.d[c];
      }
      l->palette_to_weight[s][p] = one.to_weight;
    }
  }
}

// The error of each pixel at the palette entry nearest to its projection, summed by lane.
template <int C, int B, int S, bool Unit>
void palette_errors(const Bc7SubsetPixels& block, int count, const uint32_t* w,
                    const Lanes<C, S>& l, uint64_t* errors) {
  for (int p = 0; p < count; ++p) errors[p] = 0;
  for (int i = 0; i < 16; ++i) {
    int16_t x[C];
#pragma GCC unroll 16
    for (int c = 0; c < C; ++c) x[c] = block.v[c][i];
    for (int p = 0; p < count; ++p) {
      int32_t in[S];
      memberships<C, S>(l, i, p, in);
      int16_t e0[C], e1[C];
      int32_t t = 0;
#pragma GCC unroll 16
      for (int c = 0; c < C; ++c) {
        e0[c] = of_subset<S>(in, l.e0[c], p);
        e1[c] = of_subset<S>(in, l.e1[c], p);
        const int16_t from_e0 = static_cast<int16_t>(x[c] - e0[c]);
        t += Unit ? from_e0 * of_subset<S>(in, l.diff[c], p) : from_e0 * of_subset<S>(in, l.d[c], p);
      }
      const float f = static_cast<float>(t) * of_subset<S>(in, l.palette_to_weight, p);
      const int16_t wq = static_cast<int16_t>(bc7_weight_of<B>(bc7_nearest_index<B>(round_weight(f))));
      uint32_t e = 0;
#pragma GCC unroll 16
      for (int c = 0; c < C; ++c) e += entry_channel_error<Unit>(e0[c], e1[c], wq, x[c], w[c]);
      errors[p] += e;
    }
  }
}

template <int C, int B, int S, bool Unit>
void probe(const Bc7SubsetPixels& block, const Bc7FitSpec& fit_form, const uint32_t* w,
           const uint8_t* patterns, int count, uint64_t* errors) {
  const Bc7Tables& t = bc7_tables();
  Lanes<C, S> l;
  for (int p = 0; p < count; ++p) {
    l.mask[0][p] = 0;
#pragma GCC unroll 16
    for (int s = 1; s < S; ++s) l.mask[s][p] = S == 2 ? t.mask2[patterns[p]] : t.mask3[s - 1][patterns[p]];
  }
  find_lines<C, S>(block, count, w, &l);
  float proj[16][kMaxLanes];
  project<C, S>(block, count, &l, proj);
  first_indices<C, B, S>(block, count, proj, &l);
  fit_palettes<C, S>(block, count, fit_form, w, &l);
  palette_errors<C, B, S, Unit>(block, count, w, l, errors);
}

}  // namespace

template <int C>
void bc7_probe_patterns(const Bc7SubsetPixels& block, int subsets, const Bc7FitSpec& fit_form,
                        const uint32_t* weights, const uint8_t* patterns, int count,
                        uint64_t* errors) {
  bool unit = true;
#pragma GCC unroll 16
  for (int c = 0; c < C; ++c) unit = unit && weights[c] == 1;
  const int form = (fit_form.index_bits == 2 ? 0 : 1) + (subsets == 2 ? 0 : 2) + (unit ? 4 : 0);
  switch (form) {
    case 0: return probe<C, 2, 2, false>(block, fit_form, weights, patterns, count, errors);
    case 1: return probe<C, 3, 2, false>(block, fit_form, weights, patterns, count, errors);
    case 2: return probe<C, 2, 3, false>(block, fit_form, weights, patterns, count, errors);
    case 3: return probe<C, 3, 3, false>(block, fit_form, weights, patterns, count, errors);
    case 4: return probe<C, 2, 2, true>(block, fit_form, weights, patterns, count, errors);
    case 5: return probe<C, 3, 2, true>(block, fit_form, weights, patterns, count, errors);
    case 6: return probe<C, 2, 3, true>(block, fit_form, weights, patterns, count, errors);
    default: return probe<C, 3, 3, true>(block, fit_form, weights, patterns, count, errors);
  }
}

template void bc7_probe_patterns<3>(const Bc7SubsetPixels&, int, const Bc7FitSpec&, const uint32_t*,
                                    const uint8_t*, int, uint64_t*);
template void bc7_probe_patterns<4>(const Bc7SubsetPixels&, int, const Bc7FitSpec&, const uint32_t*,
                                    const uint8_t*, int, uint64_t*);

}  // namespace BC7_BUILD
