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
  int32_t dd[S][kMaxLanes];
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

// Runs step(i, p, x, in) for every pixel i (its channels x) and lane p (in: its memberships),
// pixel after pixel, the lanes innermost.
template <int C, int S, typename Step>
inline void each_pixel_and_lane(const Bc7SubsetPixels& block, int count, const Lanes<C, S>& l,
                                Step step) {
  for (int i = 0; i < 16; ++i) {
    int16_t x[C];
#pragma GCC unroll 16
    for (int c = 0; c < C; ++c) x[c] = block.v[c][i];
    for (int p = 0; p < count; ++p) {
      int32_t in[S];
      memberships<C, S>(l, i, p, in);
      step(i, p, x, in);
    }
  }
}

// 1 when pixel i of lane p is in subset s (not known when compiling), else 0.
template <int C, int S>
inline int32_t member(const Lanes<C, S>& l, int s, int i, int p) {
  int32_t others = 0;
#pragma GCC unroll 16
  for (int k = 1; k < S; ++k) others |= (l.mask[k][p] >> i) & 1;
  const int32_t own = (l.mask[s][p] >> i) & 1;
  return s == 0 ? 1 - others : own;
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
  each_pixel_and_lane<C, S>(block, count, *l, [&](int i, int p, const int16_t* x, const int32_t* in) {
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
  });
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
  each_pixel_and_lane<C, S>(block, count, *l, [&](int i, int p, const int16_t* x, const int32_t* in) {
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
  });
}

// The endpoints of every subset: on its line, on its pixels when they are all alike, or their
// least-squares refit when it has a solution.
template <int C, int S>
void lane_endpoints(const Bc7SubsetPixels& block, int count, int s, const Lanes<C, S>& l,
                    float (*e)[C][kMaxLanes]) {
  // Smallest and largest value of each channel over the subset's pixels, for subsets without a
  // line (rare: worked out only when there is one).
  int32_t lo[C][kMaxLanes], hi[C][kMaxLanes];
  int32_t any_flat = 0;
  for (int p = 0; p < count; ++p) any_flat |= !(l.len2[s][p] > 1e-12f);
  for (int p = 0; p < count; ++p) {
#pragma GCC unroll 16
    for (int c = 0; c < C; ++c) {
      lo[c][p] = 255;
      hi[c][p] = 0;
    }
  }
  for (int i = 0; any_flat && i < 16; ++i) {
    int32_t x[C];
#pragma GCC unroll 16
    for (int c = 0; c < C; ++c) x[c] = block.v[c][i];
    for (int p = 0; p < count; ++p) {
      const int32_t in = member<C, S>(l, s, i, p);
#pragma GCC unroll 16
      for (int c = 0; c < C; ++c) {
        const int32_t low = x[c] < lo[c][p] ? x[c] : lo[c][p];
        const int32_t high = x[c] > hi[c][p] ? x[c] : hi[c][p];
        lo[c][p] = in ? low : lo[c][p];
        hi[c][p] = in ? high : hi[c][p];
      }
    }
  }
  // In doubles every product and difference of the sums below is exact, as in 64-bit integers.
  double inv[kMaxLanes];
  for (int p = 0; p < count; ++p) {
    const double sv = l.sv[s][p], svv = l.svv[s][p];
    const double a = 4096.0 * l.n[s][p] - 128.0 * sv + svv, b = 64.0 * sv - svv, c2 = svv;
    inv[p] = 64.0 / (a * c2 - b * b);
  }
  // Every candidate first, then the choice, in loops of their own so that no candidate is
  // worked out behind a branch.
  float ls[2][C][kMaxLanes], line[2][C][kMaxLanes], flat[2][C][kMaxLanes];
  for (int p = 0; p < count; ++p) {
    const double sv = l.sv[s][p], svv = l.svv[s][p];
    const double a = 4096.0 * l.n[s][p] - 128.0 * sv + svv, b = 64.0 * sv - svv, c2 = svv;
    const float inv_len2 = 1.0f / l.len2[s][p];
#pragma GCC unroll 16
    for (int c = 0; c < C; ++c) {
      const double r1 = l.svx[c][s][p], r0 = 64.0 * l.sum[c][s][p] - r1;
      ls[0][c][p] = static_cast<float>((c2 * r0 - b * r1) * inv[p]);
      ls[1][c][p] = static_cast<float>((a * r1 - b * r0) * inv[p]);
      line[0][c][p] = l.mean[c][s][p] + l.axis[c][s][p] * (l.tmin[s][p] * inv_len2);
      line[1][c][p] = l.mean[c][s][p] + l.axis[c][s][p] * (l.tmax[s][p] * inv_len2);
      flat[0][c][p] = static_cast<float>(lo[c][p]);
      flat[1][c][p] = static_cast<float>(hi[c][p]);
    }
  }
  for (int p = 0; p < count; ++p) {
    const double sv = l.sv[s][p], svv = l.svv[s][p];
    const double a = 4096.0 * l.n[s][p] - 128.0 * sv + svv, b = 64.0 * sv - svv, c2 = svv;
    const bool refit = a * c2 - b * b != 0.0;
    const bool on_line = l.len2[s][p] > 1e-12f;
#pragma GCC unroll 16
    for (int c = 0; c < C; ++c) {
      const float first0 = on_line ? line[0][c][p] : flat[0][c][p];
      const float first1 = on_line ? line[1][c][p] : flat[1][c][p];
      e[0][c][p] = refit ? ls[0][c][p] : first0;
      e[1][c][p] = refit ? ls[1][c][p] : first1;
    }
  }
}

// The endpoints quantised with the mode's p-bits (quantise_nearest, lane by lane) and their
// palettes.
template <int C, int S>
void lane_palettes(int count, int s, const Bc7FitSettings& fit_form, const uint32_t* w,
                   const float (*e)[C][kMaxLanes], Lanes<C, S>* l) {
  const int bits = fit_form.bits;
  const bool choose = fit_form.pbits == BC7_PBIT_SHARED || fit_form.pbits == BC7_PBIT_ENDPOINT;
  const int fixed_pbit = fit_form.pbits == BC7_PBIT_ONE ? 1 : 2;
  // The targets (to_target), each step in a loop of its own: a choice followed by arithmetic in
  // the same loop becomes a branch around the arithmetic, which keeps the loop scalar.
  float clamped[2][C][kMaxLanes];
  int32_t targets[2][C][kMaxLanes];
  for (int p = 0; p < count; ++p) {
#pragma GCC unroll 16
    for (int k = 0; k < 2; ++k) {
#pragma GCC unroll 16
      for (int c = 0; c < C; ++c) clamped[k][c][p] = e[k][c][p] > 0.0f ? e[k][c][p] : 0.0f;
    }
  }
  for (int p = 0; p < count; ++p) {
#pragma GCC unroll 16
    for (int k = 0; k < 2; ++k) {
#pragma GCC unroll 16
      for (int c = 0; c < C; ++c) clamped[k][c][p] = clamped[k][c][p] < 255.0f ? clamped[k][c][p] : 255.0f;
    }
  }
  for (int p = 0; p < count; ++p) {
#pragma GCC unroll 16
    for (int k = 0; k < 2; ++k) {
#pragma GCC unroll 16
      for (int c = 0; c < C; ++c) targets[k][c][p] = static_cast<int32_t>(clamped[k][c][p] + 0.5f);
    }
  }
  // Both p-bit choices of every endpoint (the same value twice without a choice to make), and
  // the error of each against the float endpoint.
  int32_t expanded[2][2][C][kMaxLanes];
  float err[2][2][kMaxLanes];
  // Without a choice to make, the one quantisation serves as both.
  const int choices = choose ? 2 : 1;
#pragma GCC unroll 16
  for (int k = 0; k < 2; ++k) {
    for (int pb = 0; pb < choices; ++pb) {
      const int pbit = choose ? pb : fixed_pbit;
      for (int p = 0; p < count; ++p) {
        float sum = 0.0f;
#pragma GCC unroll 16
        for (int c = 0; c < C; ++c) {
          int32_t stored;
          bc7_quantise(targets[k][c][p], bits, pbit, &stored, &expanded[k][pb][c][p]);
          const float d = static_cast<float>(expanded[k][pb][c][p]) - e[k][c][p];
          sum += static_cast<float>(w[c]) * d * d;
        }
        err[k][pb][p] = sum;
      }
    }
    for (int p = 0; choices == 1 && p < count; ++p) {
      err[k][1][p] = err[k][0][p];
#pragma GCC unroll 16
      for (int c = 0; c < C; ++c) expanded[k][1][c][p] = expanded[k][0][c][p];
    }
  }
  // The p-bit of each endpoint: fixed, shared by both endpoints' errors together, or each its
  // own; 0 without p-bits. Then the palette.
  // As masks, so that neither choice is worked out behind a branch.
  const int32_t is_shared = fit_form.pbits == BC7_PBIT_SHARED ? -1 : 0;
  const int32_t is_own = fit_form.pbits == BC7_PBIT_ENDPOINT ? -1 : 0;
  for (int p = 0; p < count; ++p) {
    const int32_t shared = static_cast<int32_t>(err[0][1][p] + err[1][1][p] < err[0][0][p] + err[1][0][p]);
    int32_t pbit[2];
#pragma GCC unroll 16
    for (int k = 0; k < 2; ++k) {
      const int32_t own = static_cast<int32_t>(err[k][1][p] < err[k][0][p]);
      pbit[k] = (shared & is_shared) | (own & is_own);
    }
    int32_t dd = 0;
#pragma GCC unroll 16
    for (int c = 0; c < C; ++c) {
      const int32_t x0 = (expanded[0][1][c][p] & -pbit[0]) | (expanded[0][0][c][p] & (pbit[0] - 1));
      const int32_t x1 = (expanded[1][1][c][p] & -pbit[1]) | (expanded[1][0][c][p] & (pbit[1] - 1));
      const int32_t diff = x1 - x0;
      l->e0[c][s][p] = static_cast<int16_t>(x0);
      l->e1[c][s][p] = static_cast<int16_t>(x1);
      l->diff[c][s][p] = static_cast<int16_t>(diff);
      l->d[c][s][p] = diff * static_cast<int32_t>(w[c]);
      dd += l->d[c][s][p] * diff;
    }
    l->dd[s][p] = dd;
  }
  for (int p = 0; p < count; ++p) l->palette_to_weight[s][p] = 64.0f / static_cast<float>(l->dd[s][p]);
  for (int p = 0; p < count; ++p) {
    l->palette_to_weight[s][p] = l->dd[s][p] > 0 ? l->palette_to_weight[s][p] : 0.0f;
  }
}

template <int C, int S>
void fit_palettes(const Bc7SubsetPixels& block, int count, const Bc7FitSettings& fit_form,
                  const uint32_t* w, Lanes<C, S>* l) {
#pragma GCC unroll 1
  for (int s = 0; s < S; ++s) {
    float e[2][C][kMaxLanes];
    lane_endpoints<C, S>(block, count, s, *l, e);
    lane_palettes<C, S>(count, s, fit_form, w, e, l);
  }
}

// The error of each pixel at the palette entry nearest to its projection, summed by lane.
template <int C, int B, int S, bool Unit>
void palette_errors(const Bc7SubsetPixels& block, int count, const uint32_t* w,
                    const Lanes<C, S>& l, uint64_t* errors) {
  for (int p = 0; p < count; ++p) errors[p] = 0;
  each_pixel_and_lane<C, S>(block, count, l, [&](int, int p, const int16_t* x, const int32_t* in) {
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
  });
}

template <int C, int B, int S, bool Unit>
void probe(const Bc7SubsetPixels& block, const Bc7FitSettings& fit_form, const uint32_t* w,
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
void bc7_probe_patterns(const Bc7SubsetPixels& block, int subsets, const Bc7FitSettings& fit_form,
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

template void bc7_probe_patterns<3>(const Bc7SubsetPixels&, int, const Bc7FitSettings&, const uint32_t*,
                                    const uint8_t*, int, uint64_t*);
template void bc7_probe_patterns<4>(const Bc7SubsetPixels&, int, const Bc7FitSettings&, const uint32_t*,
                                    const uint8_t*, int, uint64_t*);

}  // namespace BC7_BUILD
