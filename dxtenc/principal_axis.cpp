// Principal axis (weighted centroid, weighted covariance, four power-iteration steps from
// (1, 1, 1)), projections on it and the stable sort, in single precision without fused steps.
#include "dxtenc/principal_axis.h"

#include <utility>

#include "dxtenc/kernel_variants.h"

namespace {

// The larger of two as x < y ? y : x: the largest signed value, first one on ties.
DXTENC_ALWAYS_INLINE float max_of(float x, float y) { return x < y ? y : x; }

// Upper triangle of the symmetric 3x3 matrix over red, green and blue; the mirrored entries are
// read from the same fields, so rg serves both the red and the green row of each product below.
struct Covariance {
  float rr, rg, rb, gg, gb, bb;
};

// Every sum runs in index order from 0; products are rounded on their own (no fma).
DXTENC_ALWAYS_INLINE void compute_principle_component_template(float* axis, const float* points, const float* weights,
                                          int32_t n) {
  float cr = 0.0f, cg = 0.0f, cb = 0.0f;
  // With 16 colours every point counts once, so weights is never touched here or in the covariance
  // loop, and the divisor is the constant 16, a power of two.
  if (n == 16) {
    for (int i = 0; i < 16; ++i) {
      cr += points[4 * i];
      cg += points[4 * i + 1];
      cb += points[4 * i + 2];
    }
    cr /= 16.0f;
    cg /= 16.0f;
    cb /= 16.0f;
  } else {
    float total = 0.0f;
    for (int i = 0; i < n; ++i) {
      const float w = weights[i];
      total += w;
      cr += w * points[4 * i];
      cg += w * points[4 * i + 1];
      cb += w * points[4 * i + 2];
    }
    // When the total fails this test the undivided sums stay as the centre, which avoids a
    // division by zero.
    if (total > 1.1920929e-7f) {  // 2^-23; a colour set's weights are at least 1
      cr /= total;
      cg /= total;
      cb /= total;
    }
  }

  Covariance c{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  // A second pass, because the deviations need the finished centroid.
  for (int i = 0; i < n; ++i) {
    const float ar = points[4 * i] - cr, ag = points[4 * i + 1] - cg, ab = points[4 * i + 2] - cb;
    const float w = n == 16 ? 1.0f : weights[i];
    // The weight goes on one factor only, so each product below carries w once and not squared.
    const float br = n == 16 ? ar : w * ar, bg = n == 16 ? ag : w * ag, bb = n == 16 ? ab : w * ab;
    c.rr += ar * br;
    c.rg += ar * bg;
    c.rb += ar * bb;
    c.gg += ag * bg;
    c.gb += ag * bb;
    c.bb += ab * bb;
  }

  // The row sums are the matrix times (1, 1, 1), so the first multiplication is already done here;
  // step 0 only scales, and steps 1 to 3 multiply and then scale.
  float vr = c.rr + c.rg + c.rb, vg = c.rg + c.gg + c.gb, vb = c.rb + c.gb + c.bb;
  for (int step = 0; step < 4; ++step) {
    if (step > 0) {
      // All three rows need the old vector, so the results wait in r, g and b until the last row
      // is computed.
      const float r = c.rr * vr + c.rg * vg + c.rb * vb;
      const float g = c.rg * vr + c.gg * vg + c.gb * vb;
      const float b = c.rb * vr + c.gb * vg + c.bb * vb;
      vr = r;
      vg = g;
      vb = b;
    }
    // The maximum is signed, not by magnitude: (2, -4, 1) gives m = 2 and scales to (1, -2, 0.5).
    const float m = max_of(vr, max_of(vg, vb));
    if (m == 0.0f) {
      // No direction to scale by: a zero axis projects every point to 0, which leaves the
      // first-occurrence order, without dividing by zero.
      vr = vg = vb = 0.0f;
      // The remaining steps multiply the zero vector, find m = 0 again and leave the axis at zero.
      continue;
    }
    // One rounded reciprocal multiplies all three components; dividing each by m instead could
    // change the last bits, and with them the order of close projections.
    const float s = 1.0f / m;
    vr *= s;
    vg *= s;
    vb *= s;
  }
  axis[0] = vr;
  axis[1] = vg;
  axis[2] = vb;
}

template <int N>
DXTENC_ALWAYS_INLINE void project_points(float* projections, const float* points, const float* axis) {
  // Local copies, since the compiler may otherwise have to assume that writes to projections
  // change axis.
  const float ar = axis[0], ag = axis[1], ab = axis[2];
  for (int i = 0; i < N; ++i)
    projections[i] = points[4 * i] * ar + points[4 * i + 1] * ag + points[4 * i + 2] * ab;
}

// Needs v of at least 1; for example 5 gives 4 and 8 gives 8.
constexpr int highest_power_of_two(int v) {
  int p = 1;
  while (p * 2 <= v) p *= 2;
  return p;
}

// Places point P after every point of the ordered prefix order[0 .. P - 1] whose projection is
// not greater than its own (a fixed-step binary search), shifting the later ones up.
template <int P>
DXTENC_ALWAYS_INLINE void insert_point(const float* projections, uint8_t* order) {
  const float v = projections[P];
  int pos = 0;
  // The halving steps add up to at least P, so every position 0 to P can be reached. With P = 5
  // and three entries not greater than v, step 4 fails at order[3], step 2 passes at order[1],
  // step 1 passes at order[2], and pos ends at 3.
  for (int step = highest_power_of_two(P); step > 0; step >>= 1) {
    // The bound is tested first and keeps the probe inside the sorted prefix. An equal projection
    // also advances pos, which puts the new point after its equals and keeps the sort stable.
    if (pos + step <= P && !(v < projections[order[pos + step - 1]])) pos += step;
  }
  // Runs from the top down, so that no entry is overwritten before it has moved.
  for (int t = P; t > pos; --t) order[t] = order[t - 1];
  order[pos] = static_cast<uint8_t>(P);
}

// The comma fold runs left to right, so each insertion finds the prefix already sorted by the ones
// before it. Point 0 alone is sorted, hence P + 1.
template <int... P>
DXTENC_ALWAYS_INLINE void insert_points(const float* projections, uint8_t* order,
                          std::integer_sequence<int, P...>) {
  (insert_point<P + 1>(projections, order), ...);
}

// For N = 4 the sequence 0, 1, 2 inserts points 1, 2 and 3.
template <int N>
DXTENC_ALWAYS_INLINE void sort_projections(const float* projections, uint8_t* order) {
  insert_points(projections, order, std::make_integer_sequence<int, N - 1>{});
}

}  // namespace

// The count reaches the shared bodies as a literal, so after inlining the tests for 16 colours can
// be settled at compile time.
#define DXTENC_CF_AXIS_MEMBERS(n)                                                                  \
  DXTENC_ALWAYS_INLINE void princc_##n##_body(float* axis, const float* points, const float* weights) { \
    compute_principle_component_template(axis, points, weights, n);                               \
  }                                                                                                \
  DXTENC_ALWAYS_INLINE void cf_dot_##n##_body(float* projections, const float* points, float* axis) {  \
    project_points<n>(projections, points, axis);                                                  \
  }                                                                                                \
  DXTENC_ALWAYS_INLINE void s_##n##_body(float* projections, uint8_t* order) {                     \
    sort_projections<n>(projections, order);                                                       \
  }                                                                                                \
  DXTENC_KERNEL_VARIANTS(princc_##n, (float* axis, const float* points, const float* weights),     \
                         (axis, points, weights))                                                  \
  DXTENC_KERNEL_VARIANTS(cf_dot_##n, (float* projections, const float* points, float* axis),       \
                         (projections, points, axis))                                              \
  DXTENC_KERNEL_VARIANTS(s_##n, (float* projections, uint8_t* order), (projections, order))
DXTENC_CF_AXIS_MEMBERS(2)
DXTENC_CF_AXIS_MEMBERS(3)
DXTENC_CF_AXIS_MEMBERS(4)
DXTENC_CF_AXIS_MEMBERS(5)
DXTENC_CF_AXIS_MEMBERS(6)
DXTENC_CF_AXIS_MEMBERS(7)
DXTENC_CF_AXIS_MEMBERS(8)
DXTENC_CF_AXIS_MEMBERS(9)
DXTENC_CF_AXIS_MEMBERS(10)
DXTENC_CF_AXIS_MEMBERS(11)
DXTENC_CF_AXIS_MEMBERS(12)
DXTENC_CF_AXIS_MEMBERS(13)
DXTENC_CF_AXIS_MEMBERS(14)
DXTENC_CF_AXIS_MEMBERS(15)
DXTENC_CF_AXIS_MEMBERS(16)
#undef DXTENC_CF_AXIS_MEMBERS

void install_principal_axis_kernels(DxtEncDsp* dsp) {
  // Entry c serves c + 2 colours. The three tables must keep this same order, because the loop
  // below copies them with one index.
  static constexpr DxtEncPrincipalAxisFn axis[DXTENC_CF_COUNTS] = {
      princc_2, princc_3, princc_4, princc_5, princc_6, princc_7, princc_8, princc_9,
      princc_10, princc_11, princc_12, princc_13, princc_14, princc_15, princc_16};
  static constexpr DxtEncProjectFn project[DXTENC_CF_COUNTS] = {
      cf_dot_2, cf_dot_3, cf_dot_4, cf_dot_5, cf_dot_6, cf_dot_7, cf_dot_8, cf_dot_9,
      cf_dot_10, cf_dot_11, cf_dot_12, cf_dot_13, cf_dot_14, cf_dot_15, cf_dot_16};
  static constexpr DxtEncSortFn sort[DXTENC_CF_COUNTS] = {
      s_2, s_3, s_4, s_5, s_6, s_7, s_8, s_9, s_10, s_11, s_12, s_13, s_14, s_15, s_16};
  for (int c = 0; c < DXTENC_CF_COUNTS; ++c) {
    dsp->principal_axis[c] = axis[c];
    dsp->project_on_axis[c] = project[c];
    dsp->sort_projections[c] = sort[c];
  }
}
