// NEON remainder kernels of 10 and 11 colours (general shape) and equal-split kernels of 11 to
// 14 colours (the weighted means of [0, i) and [i, N) from the shared offset tables).
#include "dxtenc/neon/cluster_candidate_10_14_neon.h"
#include "dxtenc/neon/cluster_lists_10_14_neon.h"
#include "dxtenc/partition_rules.h"
#include "dxtenc/partition_tables.h"

using namespace cf_neon;

static_assert(PartitionLayout<10>::lists.rest.n == 1 && PartitionLayout<11>::lists.rest.n == 2,
              "the remainder kernels evaluate one and two candidates");

void lkcf10_r_neonr(float* best, uint8_t* best_split, const uint8_t* sums, const int64_t* offsets,
                    const uint8_t* splits) {
  const Constants k = constants();
  keep_single(best, best_split, fit(general_sums(sums, offsets), k), splits);
}

void lkcf11_r_neonr(float* best, uint8_t* best_split, const uint8_t* sums, const int64_t* offsets,
                    const uint8_t* splits) {
  const Constants k = constants();
  const Fit first = fit(general_sums(sums, offsets), k);
  const Fit second = fit(general_sums(sums, offsets + 5), k);
  keep_pair(best, best_split, first, second, splits);
}

namespace {

// Split (i, i, i): A = V of [0, i), B = V of [i, N), ab = 0. a = min(A / A.w, 1), b likewise,
// by a true division per lane and without a lower clamp; e = (b b) B.w + (a a) A.w (fused),
// t = -(A a), t = t - B b (fused), e = e + 2 t (fused). One candidate at a time, i ascending,
// each against the best error as the previous one left it.
template <int N>
void equal_splits(float* best, uint8_t* best_split, const uint8_t* sums) {
  const Constants k = constants();
  const int64_t* row = indices_partalphax_betax_ijk_equal<N>.data();
  for (int i = 1; i < N; ++i, row += 2) {
    const float32x4_t A = load_v(sums, row[0]), B = load_v(sums, row[1]);
    const float32x4_t aw = vdupq_laneq_f32(A, 3), bw = vdupq_laneq_f32(B, 3);
    float32x4_t a = vminq_f32(vdivq_f32(A, aw), k.one);
    float32x4_t b = vminq_f32(vdivq_f32(B, bw), k.one);
    a = vmulq_f32(vrndaq_f32(vmulq_f32(a, k.grid)), k.step);
    b = vmulq_f32(vrndaq_f32(vmulq_f32(b, k.grid)), k.step);
    float32x4_t e = vfmaq_f32(vmulq_f32(vmulq_f32(b, b), bw), vmulq_f32(a, a), aw);
    const float32x4_t t = vfmsq_f32(vnegq_f32(vmulq_f32(A, a)), B, b);
    e = vfmaq_f32(e, k.two, t);
    const float32x4_t halves = vpaddq_f32(e, e);
    const float error = vpadds_f32(vget_low_f32(halves));
    if (error < best[8]) {
      vst1q_f32(best, a);
      vst1q_f32(best + 4, b);
      best[8] = error;
      best_split[0] = best_split[1] = best_split[2] = static_cast<uint8_t>(i);
    }
  }
}

}  // namespace

void lkcfeq_11_neonr(float* best, uint8_t* best_split, const uint8_t* sums) {
  equal_splits<11>(best, best_split, sums);
}
void lkcfeq_12_neonr(float* best, uint8_t* best_split, const uint8_t* sums) {
  equal_splits<12>(best, best_split, sums);
}
void lkcfeq_13_neonr(float* best, uint8_t* best_split, const uint8_t* sums) {
  equal_splits<13>(best, best_split, sums);
}
void lkcfeq_14_neonr(float* best, uint8_t* best_split, const uint8_t* sums) {
  equal_splits<14>(best, best_split, sums);
}
