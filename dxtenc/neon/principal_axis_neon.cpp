// NEON principal axis (slots 34 to 48) and projections (slots 49 to 63): points de-interleaved
// four entries at a time, lane j of every sum collecting entries j, j + 4, j + 8, j + 12, and
// the lanes added pairwise at the end. Straight-line code per width.
#include <arm_neon.h>

#include "dxtenc/neon/cluster_axis_neon.h"

namespace {

// Groups of four entries: red, green, blue of entries 4g to 4g + 3 (the fourth floats unused).
template <int G>
struct Entries {
  float32x4_t r[G], g[G], b[G];
};
template <int G>
inline Entries<G> load_entries(const float* points) {
  Entries<G> e;
  for (int k = 0; k < G; ++k) {
    const float32x4x4_t v = vld4q_f32(points + 16 * k);
    e.r[k] = v.val[0];
    e.g[k] = v.val[1];
    e.b[k] = v.val[2];
  }
  return e;
}

// (lane 0 + lane 1) + (lane 2 + lane 3).
inline float lane_sum(float32x4_t v) {
  const float32x4_t p = vpaddq_f32(v, v);
  return vpadds_f32(vget_low_f32(p));
}

// Lane j: x(j) * y(j) rounded, then x(j + 4k) * y(j + 4k) fused in for k = 1, 2, ...
template <int G>
inline float32x4_t products(const float32x4_t* x, const float32x4_t* y) {
  float32x4_t acc = vmulq_f32(x[0], y[0]);
  for (int k = 1; k < G; ++k) acc = vfmaq_f32(acc, x[k], y[k]);
  return acc;
}

struct Covariance {
  float xx, xy, xz, yy, yz, zz;
};

// Four products with the matrix, from (1, 1, 1), each followed by the scaling by the reciprocal of
// the largest signed component (no test: a largest component of 0 makes the axis NaN).
inline void power_iteration(float* axis, const Covariance& c) {
  const float row1_v[4] = {c.xx, c.xy, c.xz, 0.0f};
  const float row2_v[4] = {c.xy, c.yy, c.yz, 0.0f};
  const float row3_v[4] = {c.xz, c.yz, c.zz, 0.0f};
  const float32x4_t row1 = vld1q_f32(row1_v), row2 = vld1q_f32(row2_v), row3 = vld1q_f32(row3_v);
  float32x4_t v = vaddq_f32(vaddq_f32(row1, row2), row3);
  for (int step = 0; step < 4; ++step) {
    if (step > 0) {
      v = vfmaq_laneq_f32(vfmaq_laneq_f32(vmulq_laneq_f32(row1, v, 0), row2, v, 1), row3, v, 2);
    }
    const float x = vgetq_lane_f32(v, 0), y = vgetq_lane_f32(v, 1), z = vgetq_lane_f32(v, 2);
    float m = y < z ? z : y;
    m = x < m ? m : x;
    v = vmulq_n_f32(v, 1.0f / m);
  }
  vst1q_f32(axis, v);
}

// Weighted members: G groups of four entries; the weight sum per lane is formed by the caller.
template <int G>
inline void weighted_axis(float* axis, const float* points, const float* weights,
                          float32x4_t weight_lanes) {
  const Entries<G> e = load_entries<G>(points);
  float32x4_t w[G];
  for (int k = 0; k < G; ++k) w[k] = vld1q_f32(weights + 4 * k);
  const float total = lane_sum(weight_lanes);
  const float cx = lane_sum(products<G>(e.r, w)) / total;
  const float cy = lane_sum(products<G>(e.g, w)) / total;
  const float cz = lane_sum(products<G>(e.b, w)) / total;
  float32x4_t dx[G], dy[G], dz[G], ux[G], uy[G], uz[G];
  for (int k = 0; k < G; ++k) {
    dx[k] = vsubq_f32(e.r[k], vdupq_n_f32(cx));
    dy[k] = vsubq_f32(e.g[k], vdupq_n_f32(cy));
    dz[k] = vsubq_f32(e.b[k], vdupq_n_f32(cz));
    ux[k] = vmulq_f32(w[k], dx[k]);
    uy[k] = vmulq_f32(w[k], dy[k]);
    uz[k] = vmulq_f32(w[k], dz[k]);
  }
  const Covariance c{lane_sum(products<G>(dx, ux)), lane_sum(products<G>(dx, uy)),
                     lane_sum(products<G>(dx, uz)), lane_sum(products<G>(dy, uy)),
                     lane_sum(products<G>(dy, uz)), lane_sum(products<G>(dz, uz))};
  power_iteration(axis, c);
}

// Projections of 4G entries: (red * x), plus green * y fused, plus blue * z fused.
template <int G>
inline void project(float* projections, const float* points, const float* axis) {
  const float32x4x4_t a = vld4q_dup_f32(axis);
  for (int k = 0; k < G; ++k) {
    const float32x4x4_t p = vld4q_f32(points + 16 * k);
    const float32x4_t d = vfmaq_f32(vfmaq_f32(vmulq_f32(p.val[0], a.val[0]), p.val[1], a.val[1]),
                                    p.val[2], a.val[2]);
    vst1q_f32(projections + 4 * k, d);
  }
}

}  // namespace

void princc_2_neonr(float* axis, const float* points, const float* weights) {
  // Two lanes, one entry each: every product is rounded and the lanes are added once.
  const float32x2x4_t p = vld4_f32(points);
  const float32x2_t w = vld1_f32(weights);
  const float total = vpadds_f32(w);
  const float cx = vpadds_f32(vmul_f32(p.val[0], w)) / total;
  const float cy = vpadds_f32(vmul_f32(p.val[1], w)) / total;
  const float cz = vpadds_f32(vmul_f32(p.val[2], w)) / total;
  const float32x2_t dx = vsub_f32(p.val[0], vdup_n_f32(cx)), dy = vsub_f32(p.val[1], vdup_n_f32(cy));
  const float32x2_t dz = vsub_f32(p.val[2], vdup_n_f32(cz));
  const float32x2_t ux = vmul_f32(w, dx), uy = vmul_f32(w, dy), uz = vmul_f32(w, dz);
  const Covariance c{vpadds_f32(vmul_f32(dx, ux)), vpadds_f32(vmul_f32(dx, uy)),
                     vpadds_f32(vmul_f32(dx, uz)), vpadds_f32(vmul_f32(dy, uy)),
                     vpadds_f32(vmul_f32(dy, uz)), vpadds_f32(vmul_f32(dz, uz))};
  power_iteration(axis, c);
}

void princc_4_neonr(float* axis, const float* points, const float* weights) {
  weighted_axis<1>(axis, points, weights, vld1q_f32(weights));
}

void princc_8_neonr(float* axis, const float* points, const float* weights) {
  weighted_axis<2>(axis, points, weights, vaddq_f32(vld1q_f32(weights), vld1q_f32(weights + 4)));
}

void princc_12_neonr(float* axis, const float* points, const float* weights) {
  const float32x4_t w0 = vld1q_f32(weights), w1 = vld1q_f32(weights + 4), w2 = vld1q_f32(weights + 8);
  weighted_axis<3>(axis, points, weights, vaddq_f32(w2, vaddq_f32(w0, w1)));
}

void princc_15_neonr(float* axis, const float* points, const float* weights) {
  const float32x4_t w0 = vld1q_f32(weights), w1 = vld1q_f32(weights + 4);
  const float32x4_t w2 = vld1q_f32(weights + 8), w3 = vld1q_f32(weights + 12);
  weighted_axis<4>(axis, points, weights, vaddq_f32(vaddq_f32(w0, w1), vaddq_f32(w2, w3)));
}

void princc_16_neonr(float* axis, const float* points, const float*) {
  // Sixteen colours of one pixel each: unit weights, the centroid a multiplication by 1/16
  // (exact, as a division by 16 would be).
  const Entries<4> e = load_entries<4>(points);
  auto quad_sum = [](const float32x4_t* v) {
    return lane_sum(vaddq_f32(vaddq_f32(v[0], v[1]), vaddq_f32(v[2], v[3])));
  };
  const float cx = quad_sum(e.r) * 0.0625f, cy = quad_sum(e.g) * 0.0625f, cz = quad_sum(e.b) * 0.0625f;
  float32x4_t dx[4], dy[4], dz[4];
  for (int k = 0; k < 4; ++k) {
    dx[k] = vsubq_f32(e.r[k], vdupq_n_f32(cx));
    dy[k] = vsubq_f32(e.g[k], vdupq_n_f32(cy));
    dz[k] = vsubq_f32(e.b[k], vdupq_n_f32(cz));
  }
  const Covariance c{lane_sum(products<4>(dx, dx)), lane_sum(products<4>(dx, dy)),
                     lane_sum(products<4>(dx, dz)), lane_sum(products<4>(dy, dy)),
                     lane_sum(products<4>(dy, dz)), lane_sum(products<4>(dz, dz))};
  power_iteration(axis, c);
}

void cf_dot_2_neonr(float* projections, const float* points, float* axis) {
  const float32x2x4_t a = vld4_dup_f32(axis);
  const float32x2x4_t p = vld4_f32(points);
  vst1_f32(projections, vfma_f32(vfma_f32(vmul_f32(p.val[0], a.val[0]), p.val[1], a.val[1]),
                                 p.val[2], a.val[2]));
}
void cf_dot_4_neonr(float* projections, const float* points, float* axis) { project<1>(projections, points, axis); }
void cf_dot_8_neonr(float* projections, const float* points, float* axis) { project<2>(projections, points, axis); }
void cf_dot_12_neonr(float* projections, const float* points, float* axis) { project<3>(projections, points, axis); }
void cf_dot_16_neonr(float* projections, const float* points, float* axis) { project<4>(projections, points, axis); }
