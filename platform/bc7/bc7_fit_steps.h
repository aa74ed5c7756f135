// The steps of a subset fit that the fit of one subset (bc7_fit.cpp) and the quick fits of many
// patterns at once (bc7_probe.cpp) share, so that both reach the same bits: roundings, the
// principal line from the pixel sums, the least-squares endpoints from the index sums, the
// quantised endpoints and the palette entries. Written without branches where a vector loop
// runs them once per lane.
#pragma once

#include <math.h>
#include <cstdint>

#include "platform/bc7/bc7_fit.h"
#include "platform/bc7/bc7_build.h"
#include "platform/bc7/bc7_tables.h"

namespace BC7_BUILD {
namespace bc7_fit_steps {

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
  // Nearest integer, halves up, of v clamped to the 8-bit range (NaN to 0). The half is added
  // before the clamps so that no float step sits behind a branch in the per-lane loops.
  const float up = v + 0.5f;
  const float above_0 = v > 0.0f ? up : 0.0f;
  return static_cast<int>(above_0 < 255.5f ? above_0 : 255.5f);
}

// The weight nearest to f clamped to [0, 64], halves up. Converted first and clamped as an
// integer, so that no float step sits behind a branch (which would keep the loops around it
// scalar): callers keep |f| within 64 x 255, as a pixel's projection on an endpoint line is.
inline int32_t round_weight(float f) {
  const int32_t w = static_cast<int32_t>(f + 0.5f);
  const int32_t above_0 = w > 0 ? w : 0;
  return above_0 < 64 ? above_0 : 64;
}

template <int C>
void quantise_endpoint(const Bc7Quant* q, const float* e, uint8_t* stored, uint8_t* expanded) {
#pragma GCC unroll 16
  for (int c = 0; c < C; ++c) {
    const Bc7Quant& v = q[to_target(e[c])];
    stored[c] = v.stored;
    expanded[c] = v.expanded;
  }
}

template <int C>
float endpoint_error(const float* e, const uint8_t* expanded, const uint32_t* w) {
  float sum = 0.0f;
#pragma GCC unroll 16
  for (int c = 0; c < C; ++c) {
    const float d = static_cast<float>(expanded[c]) - e[c];
    sum += static_cast<float>(w[c]) * d * d;
  }
  return sum;
}

// Both quantisations of each endpoint, with p-bit 0 and 1 (modes with p-bits).
template <int C>
struct PbitChoices {
  Quantised<C> by_pbit[2][2];  // [endpoint][p], endpoint k in row 0
  float err[2][2];
};

template <int C>
void quantise_both_pbits(const Endpoints<C>& e, const Bc7Quant (*quant)[256], const uint32_t* w,
                         PbitChoices<C>* out) {
#pragma GCC unroll 16
  for (int k = 0; k < 2; ++k) {
    int target[C];
#pragma GCC unroll 16
    for (int c = 0; c < C; ++c) target[c] = to_target(e.e[k][c]);
#pragma GCC unroll 16
    for (int pb = 0; pb < 2; ++pb) {
      Quantised<C>& q = out->by_pbit[k][pb];
#pragma GCC unroll 16
      for (int c = 0; c < C; ++c) {
        q.stored[0][c] = quant[pb][target[c]].stored;
        q.expanded[0][c] = quant[pb][target[c]].expanded;
      }
      out->err[k][pb] = endpoint_error<C>(e.e[k], q.expanded[0], w);
    }
  }
}

template <int C>
void combine_pbits(const PbitChoices<C>& ch, int p0, int p1, Quantised<C>* q) {
#pragma GCC unroll 16
  for (int c = 0; c < C; ++c) {
    q->stored[0][c] = ch.by_pbit[0][p0].stored[0][c];
    q->expanded[0][c] = ch.by_pbit[0][p0].expanded[0][c];
    q->stored[1][c] = ch.by_pbit[1][p1].stored[0][c];
    q->expanded[1][c] = ch.by_pbit[1][p1].expanded[0][c];
  }
  q->pbits[0] = static_cast<uint8_t>(p0);
  q->pbits[1] = static_cast<uint8_t>(p1);
}

// The endpoints quantised with the mode's p-bits, and without a choice to try: fixed p-bits, or
// those nearest to the float endpoints (a shared p-bit by both endpoints' errors together).
template <int C>
void quantise_nearest(const Endpoints<C>& e, const Bc7FitSettings& fit_form, const uint32_t* w,
                      Quantised<C>* q) {
  const Bc7Quant(*quant)[256] = bc7_tables().quant[fit_form.bits - 4];
  if (fit_form.pbits == BC7_PBIT_NONE || fit_form.pbits == BC7_PBIT_ONE) {
    const int pb = fit_form.pbits == BC7_PBIT_ONE ? 1 : 0;
#pragma GCC unroll 16
    for (int k = 0; k < 2; ++k) quantise_endpoint<C>(quant[pb == 1 ? 1 : 2], e.e[k], q->stored[k], q->expanded[k]);
    q->pbits[0] = q->pbits[1] = static_cast<uint8_t>(pb);
    return;
  }
  PbitChoices<C> ch;
  quantise_both_pbits<C>(e, quant, w, &ch);
  if (fit_form.pbits == BC7_PBIT_SHARED) {
    const int pb = ch.err[0][1] + ch.err[1][1] < ch.err[0][0] + ch.err[1][0] ? 1 : 0;
    combine_pbits<C>(ch, pb, pb, q);
  } else {
    combine_pbits<C>(ch, ch.err[0][1] < ch.err[0][0] ? 1 : 0, ch.err[1][1] < ch.err[1][0] ? 1 : 0, q);
  }
}

// The expanded endpoints, and the line each pixel is projected on to pick its entry. The
// projection weighs the channels as the error does: d holds the endpoint difference times the
// channel weight.
template <int C>
struct Palette {
  int16_t e0[C], e1[C], diff[C];
  int32_t d[C];
  float to_weight;  // 64 / |d|^2, 0 when both endpoints are equal
};

template <int C>
void make_palette(const uint8_t (*ex)[C], const uint32_t* cw, Palette<C>* p) {
  int32_t dd = 0;
#pragma GCC unroll 16
  for (int c = 0; c < C; ++c) {
    const int32_t d = ex[1][c] - ex[0][c];
    p->e0[c] = ex[0][c];
    p->e1[c] = ex[1][c];
    p->diff[c] = static_cast<int16_t>(d);
    p->d[c] = d * static_cast<int32_t>(cw[c]);
    dd += p->d[c] * d;
  }
  p->to_weight = dd > 0 ? 64.0f / static_cast<float>(dd) : 0.0f;
}

// The palette entry of weight wq (out of 64) in one channel, as the decoder interpolates it, and
// its error against x. The steps are written in the 16 bits they fit (an entry at most 64 x 255
// before its shift, a square at most 255^2 unsigned), so that a vector register holds many
// lanes; per-pixel errors fit 32 bits: at most 4 x 255^2 x 1024. Unit: the weight is 1.
template <bool Unit>
inline uint32_t entry_channel_error(int16_t e0, int16_t e1, int16_t wq, int16_t x, uint32_t w) {
  const int16_t a = static_cast<int16_t>(static_cast<int16_t>(64 - wq) * e0);
  const int16_t b = static_cast<int16_t>(wq * e1);
  const int16_t entry = static_cast<int16_t>(static_cast<int16_t>(a + b + 32) >> 6);
  const int16_t d = static_cast<int16_t>(entry - x);
  const uint16_t square = static_cast<uint16_t>(d * d);
  return Unit ? uint32_t{square} : w * uint32_t{square};
}

// The line through the pixels' mean along their principal axis, from the pixel count, sums and
// sums of products (upper triangle). The axis is that of the channels scaled by the square
// roots of their weights sw, so that the direction of the largest weighted spread is followed:
// projections go along `along` (scale * axis), endpoints along `axis` (axis / scale) from the
// mean, scale being sw, or 1 in every channel when a weight is 0 (line_scale). len2 not above
// 1e-12 means the pixels are all alike and there is no line.
template <int C>
struct PrincipalLine {
  float mean[C], along[C], axis[C];
  float len2;
};

template <int C>
inline void line_scale(const uint32_t* weights, float* sw, float* scale) {
  bool degenerate = false;
  for (int c = 0; c < C; ++c) {
    sw[c] = sqrtf(static_cast<float>(weights[c]));
    degenerate = degenerate || !(sw[c] > 0.0f);
  }
  for (int c = 0; c < C; ++c) scale[c] = degenerate ? 1.0f : sw[c];
}

// The row of the covariance with the largest variance (the first on a tie), where power steps
// start.
template <int C>
inline void largest_variance_row(const float (*cov)[C], float* row) {
  float start_var = cov[0][0];
#pragma GCC unroll 16
  for (int c = 0; c < C; ++c) row[c] = cov[0][c];
#pragma GCC unroll 16
  for (int r = 1; r < C; ++r) {
    const bool larger = cov[r][r] > start_var;
    start_var = larger ? cov[r][r] : start_var;
#pragma GCC unroll 16
    for (int c = 0; c < C; ++c) row[c] = larger ? cov[r][c] : row[c];
  }
}

template <int C>
inline void principal_line(int32_t n, const int32_t* sum, const int32_t (*prod)[C], const float* sw,
                           const float* scale, PrincipalLine<C>* line) {
  const float inv_n = 1.0f / static_cast<float>(n);
#pragma GCC unroll 16
  for (int c = 0; c < C; ++c) line->mean[c] = static_cast<float>(sum[c]) * inv_n;
  float cov[C][C];
#pragma GCC unroll 16
  for (int r = 0; r < C; ++r) {
#pragma GCC unroll 16
    for (int c = r; c < C; ++c) {
      cov[r][c] = cov[c][r] =
          (static_cast<float>(prod[r][c]) - static_cast<float>(sum[r]) * line->mean[c]) * (sw[r] * sw[c]);
    }
  }
  // Power iteration from the row of the largest variance; the axis is scaled so that its
  // largest component is 1. An axis of 0 (pixels all alike, or as good as) turns into NaN, and
  // len2 with it, which reads as no line, as a stop at 0 would.
  float axis[C];
  largest_variance_row<C>(cov, axis);
#pragma GCC unroll 16
  for (int it = 0; it < 3; ++it) {
    float m = 0.0f;
#pragma GCC unroll 16
    for (int c = 0; c < C; ++c) m = fabsf(axis[c]) > m ? fabsf(axis[c]) : m;
    const float inv = 1.0f / m;
    float next[C];
#pragma GCC unroll 16
    for (int r = 0; r < C; ++r) {
      float s = 0.0f;
#pragma GCC unroll 16
      for (int c = 0; c < C; ++c) s += cov[r][c] * (axis[c] * inv);
      next[r] = s;
    }
#pragma GCC unroll 16
    for (int c = 0; c < C; ++c) axis[c] = next[c];
  }
#pragma GCC unroll 16
  for (int c = 0; c < C; ++c) {
    line->along[c] = axis[c] * scale[c];
    line->axis[c] = axis[c] / scale[c];
  }
  float len2 = 0.0f;
#pragma GCC unroll 16
  for (int c = 0; c < C; ++c) len2 += line->axis[c] * line->along[c];
  line->len2 = len2;
}

// A pixel's place on the line, from the mean.
template <int C>
inline float line_projection(const float* mean, const float* along, const int16_t* x) {
  float t = 0.0f;
#pragma GCC unroll 16
  for (int c = 0; c < C; ++c) t += (static_cast<float>(x[c]) - mean[c]) * along[c];
  return t;
}

// The endpoints at projections tmin and tmax.
template <int C>
inline void line_endpoints(const PrincipalLine<C>& line, float tmin, float tmax, Endpoints<C>* e) {
  const float inv_len2 = 1.0f / line.len2;
#pragma GCC unroll 16
  for (int c = 0; c < C; ++c) {
    e->e[0][c] = line.mean[c] + line.axis[c] * (tmin * inv_len2);
    e->e[1][c] = line.mean[c] + line.axis[c] * (tmax * inv_len2);
  }
}

// Endpoints that fit the indices best in the least-squares sense, channel by channel, from the
// sums of the pixels' endpoint weights u = 64 - w, v = w: a = sum u^2, b = sum u v, c2 = sum v^2,
// r0 = sum u x, r1 = sum v x. False when every pixel has the same weight (no single solution).
template <int C>
inline bool least_squares_endpoints(int32_t a, int32_t b, int32_t c2, const int32_t* r0,
                                    const int32_t* r1, Endpoints<C>* e) {
  const int64_t det = int64_t{a} * c2 - int64_t{b} * b;
  if (det == 0) return false;
  const double inv = 64.0 / static_cast<double>(det);
#pragma GCC unroll 16
  for (int c = 0; c < C; ++c) {
    e->e[0][c] = static_cast<float>(static_cast<double>(int64_t{c2} * r0[c] - int64_t{b} * r1[c]) * inv);
    e->e[1][c] = static_cast<float>(static_cast<double>(int64_t{a} * r1[c] - int64_t{b} * r0[c]) * inv);
  }
  return true;
}

}  // namespace bc7_fit_steps
}  // namespace BC7_BUILD
