// NEON Co/Cg end search of the Normal and Slow levels: the search steps of slots 20 to 25 and
// the constant-chroma errors of slots 16 to 18. Ends are dequantised four lanes at a time as
// (Co, Cg, Co, Cg); squared distances round both squares and their sum.
#include <cstring>

#include "dxtenc/neon/ycocg_neon.h"
#include "dxtenc/ycocg_math.h"

#include <arm_neon.h>

namespace {

using ycocg::kHalfRange;

// q / 31 (Co lanes) or q / 63 (Cg lanes); at scales 2 and 4 pulled towards 128/255 by 1/s,
// with q × K − 128/255 and the pull each one fused multiply-add.
template <int S>
inline float32x4_t dequantise(int32x4_t q) {
  // Co is quantised to 5 bits and Cg to 6, hence the alternating steps; a vector in any other lane
  // order would be scaled wrongly.
  static const float kStep[4] = {ycocg::kInv31, ycocg::kInv63, ycocg::kInv31, ycocg::kInv63};
  const float32x4_t v = vcvtq_f32_s32(q), step = vld1q_f32(kStep);
  if constexpr (S == 1) {
    return vmulq_f32(v, step);
  } else {
    // t is the signed distance from the chroma midpoint, and only that part shrinks. With S = 2
    // and a Co of 31, t = 1 - 0.502 = 0.498 and the result is 0.502 + 0.249 = 0.751.
    const float32x4_t t = vfmaq_f32(vdupq_n_f32(-kHalfRange), v, step);
    return vfmaq_f32(vdupq_n_f32(kHalfRange), t, vdupq_n_f32(S == 2 ? 0.5f : 0.25f));
  }
}

// Compares four pixels with one (Co, Cg) point and returns squared distances without a root, which
// is enough to rank palette entries.
inline float32x4_t distance(float32x4_t co, float32x4_t cg, float pco, float pcg) {
  const float32x4_t x = vsubq_f32(co, vdupq_n_f32(pco)), y = vsubq_f32(cg, vdupq_n_f32(pcg));
  return vaddq_f32(vmulq_f32(x, x), vmulq_f32(y, y));
}

inline float32x4_t min4(float32x4_t a, float32x4_t b, float32x4_t c, float32x4_t d) {
  return vminq_f32(vminq_f32(a, b), vminq_f32(c, d));
}

// The values index the rows of kOffsets in search_step, so the order here and the order there must
// change together.
enum class Step { Normal1, Normal2, Slow1, Slow2 };

template <int S, Step F>
inline void search_step(float* cocg, float* best_error, int32_t* candidate, float* distances,
                        int32_t* best_ends, float* scratch) {
  // First steps include the unchanged maximum end among their candidates and fill the scratch;
  // second steps go on from the advanced end and read the scratch back.
  constexpr bool kFirst = F == Step::Normal1 || F == Step::Slow1;
  // Lane increments of (Co first, Cg first, Co second, Cg second).
  static const int32_t kOffsets[4][4] = {{0, 0, 1, 1}, {1, 1, 2, 2}, {0, 0, 0, 1}, {0, 1, 0, 2}};
  // Clamping to the field limits keeps a raised end encodable. From a Co of 30, Normal2 asks for
  // 31 and 32 and gets 31 twice.
  static const int32_t kTop[4] = {31, 63, 31, 63};
  const float32x4x4_t co = vld1q_f32_x4(cocg), cg = vld1q_f32_x4(cocg + 16);

  const int32x4_t ends = vld1q_s32(candidate);
  // The record is (Co1, Cg1, Co0, Cg0); doubling its upper half gives both candidates the same
  // starting maximum end. From (20, 40), Normal1 tries (20, 40) and (21, 41), then Normal2 tries
  // (22, 42) and (23, 43). Slow1 and Slow2 raise Cg alone, up to (20, 43).
  const int32x4_t max_end = vcombine_s32(vget_high_s32(ends), vget_high_s32(ends));
  const int32x4_t pair = vminq_s32(vaddq_s32(max_end, vld1q_s32(kOffsets[static_cast<int>(F)])),
                                   vld1q_s32(kTop));

  // Row 1 (distances to the minimum end c1) and c1 itself: computed by a first step, carried
  // to the second steps in the scratch.
  float32x4_t row1[4];
  float c1co, c1cg;
  if constexpr (kFirst) {
    const float32x4_t whole = dequantise<S>(ends);  // (Co1, Cg1, Co0, Cg0)
    // The scratch holds 16 distances and then these four floats, 20 in all, of which a second step
    // reads back only the first two of the four.
    vst1q_f32(scratch + 16, whole);
    c1co = vgetq_lane_f32(whole, 0);
    c1cg = vgetq_lane_f32(whole, 1);
    for (int q = 0; q < 4; ++q) row1[q] = distance(co.val[q], cg.val[q], c1co, c1cg);
    const float32x4x4_t r = {{row1[0], row1[1], row1[2], row1[3]}};
    vst1q_f32_x4(scratch, r);
  } else {
    // Valid only if a first step with the same scale, block and minimum end filled this scratch. A
    // changed candidate[0] or candidate[1] would not be noticed here, yet would still be copied to
    // best_ends.
    c1co = scratch[16];
    c1cg = scratch[17];
    const float32x4x4_t r = vld1q_f32_x4(scratch);
    for (int q = 0; q < 4; ++q) row1[q] = r.val[q];
  }

  // Both candidates' c0, p2 and p3 in one vector each.
  const float32x4_t c0 = dequantise<S>(pair);
  const float c1v[4] = {c1co, c1cg, c1co, c1cg};
  const float32x4_t diff = vsubq_f32(vld1q_f32(c1v), c0);
  // p2 lies one third and p3 two thirds of the way from c0 to c1: with c0 = 0.9 and c1 = 0.3 they
  // are 0.7 and 0.5.
  const float32x4_t p2 = vfmaq_f32(c0, diff, vdupq_n_f32(ycocg::kOneThird));
  const float32x4_t p3 = vfmaq_f32(c0, diff, vdupq_n_f32(ycocg::kTwoThirds));
  float c0s[4], p2s[4], p3s[4];
  vst1q_f32(c0s, c0);
  vst1q_f32(p2s, p2);
  vst1q_f32(p3s, p3);

  // Indexed by candidate, by palette entry (c0, p2, p3) and by four-pixel group. Entry c1 is left
  // out since both candidates share row1.
  float32x4_t rows[2][3][4];
  float error[2];
  for (int c = 0; c < 2; ++c) {
    float32x4_t e[4];
    for (int q = 0; q < 4; ++q) {
      const float32x4_t d0 = distance(co.val[q], cg.val[q], c0s[2 * c], c0s[2 * c + 1]);
      const float32x4_t d2 = distance(co.val[q], cg.val[q], p2s[2 * c], p2s[2 * c + 1]);
      const float32x4_t d3 = distance(co.val[q], cg.val[q], p3s[2 * c], p3s[2 * c + 1]);
      rows[c][0][q] = d0;
      rows[c][1][q] = d2;
      rows[c][2][q] = d3;
      // Each pixel takes its nearest palette entry, and squaring that squared distance punishes
      // outliers: one pixel at 0.04 costs 0.0016, while four pixels at 0.01 cost 0.0004 together.
      const float32x4_t m = min4(d0, row1[q], d2, d3);
      e[q] = vmulq_f32(m, m);
    }
    // (lane l: (e_l + e_l+4) + (e_l+8 + e_l+12)), then (l0 + l1) + (l2 + l3).
    const float32x4_t t = vaddq_f32(vaddq_f32(e[0], e[1]), vaddq_f32(e[2], e[3]));
    error[c] = vpadds_f32(vpadd_f32(vget_low_f32(t), vget_high_f32(t)));
  }

  int32_t pairs[4];
  vst1q_s32(pairs, pair);
  const int kept = error[1] < error[0] ? 1 : 0;  // the first candidate on equal errors
  // best_error is both input and output, so the caller must set it before the first step. On a tie
  // the earlier result stays.
  if (error[kept] < *best_error) {
    *best_error = error[kept];
    best_ends[0] = candidate[0];
    best_ends[1] = candidate[1];
    best_ends[2] = pairs[2 * kept];
    best_ends[3] = pairs[2 * kept + 1];
    const float32x4_t(&kept_rows)[3][4] = rows[kept];
    const float32x4x4_t d0 = {{kept_rows[0][0], kept_rows[0][1], kept_rows[0][2], kept_rows[0][3]}};
    const float32x4x4_t d1 = {{row1[0], row1[1], row1[2], row1[3]}};
    const float32x4x4_t d2 = {{kept_rows[1][0], kept_rows[1][1], kept_rows[1][2], kept_rows[1][3]}};
    const float32x4x4_t d3 = {{kept_rows[2][0], kept_rows[2][1], kept_rows[2][2], kept_rows[2][3]}};
    // Distances are grouped by palette index, 16 floats each for c0, c1, p2 and p3. They are
    // written only along with best_ends, so the two always describe the same ends.
    vst1q_f32_x4(distances, d0);
    vst1q_f32_x4(distances + 16, d1);
    vst1q_f32_x4(distances + 32, d2);
    vst1q_f32_x4(distances + 48, d3);
  }
  // The clamped second pair is stored even when the first one won or neither did; the winner is
  // found in best_ends, not in candidate.
  candidate[2] = pairs[2];
  candidate[3] = pairs[3];
}

// Six maximum ends k = 0 to 5 in eight lanes (k = 4, 5, 5, 5 in the second vector); the lane
// indices are the increments and the tie-break keys at once.
template <int S>
inline float32x4_t dequantise_one(int32x4_t q, float step) {
  const float32x4_t v = vcvtq_f32_s32(q);
  if constexpr (S == 1) {
    return vmulq_f32(v, vdupq_n_f32(step));
  } else {
    // The operations and their order match dequantise, but one step serves all lanes because they
    // hold one channel of several candidates.
    const float32x4_t t = vfmaq_f32(vdupq_n_f32(-kHalfRange), v, vdupq_n_f32(step));
    return vfmaq_f32(vdupq_n_f32(kHalfRange), t, vdupq_n_f32(S == 2 ? 0.5f : 0.25f));
  }
}

template <int S>
inline void unif_errors(float* cocg, float* best_error, const int32_t* candidate, float* distances,
                        int32_t* best_ends) {
  // The last two lanes repeat candidate 5 to fill the vector. They cannot change the result, as
  // they carry the same index and the same error.
  static const int32_t kLanes[2][4] = {{0, 1, 2, 3}, {4, 5, 5, 5}};
  const float32x4_t a = dequantise<S>(vld1q_s32(candidate));
  const float a_co = vgetq_lane_f32(a, 0), a_cg = vgetq_lane_f32(a, 1);
  // Only pixel 0 is read and it stands for the whole block, so the result holds only where all 16
  // pixels share one chroma.
  const float32x4_t co = vdupq_n_f32(cocg[0]), cg = vdupq_n_f32(cocg[16]);
  const float32x4_t d_a = distance(co, cg, a_co, a_cg);

  int32x4_t up_co[2], up_cg[2];
  float32x4_t d_b[2], d_2[2], d_3[2], err[2];
  for (int g = 0; g < 2; ++g) {
    const int32x4_t lanes = vld1q_s32(kLanes[g]);
    // Co and Cg rise together but stop at their own limits: a Co of 29 gives 29, 30, 31, 31, 31,
    // 31 while Cg may still climb.
    up_co[g] = vminq_s32(vaddq_s32(vdupq_n_s32(candidate[2]), lanes), vdupq_n_s32(31));
    up_cg[g] = vminq_s32(vaddq_s32(vdupq_n_s32(candidate[3]), lanes), vdupq_n_s32(63));
    const float32x4_t b_co = dequantise_one<S>(up_co[g], ycocg::kInv31);
    const float32x4_t b_cg = dequantise_one<S>(up_cg[g], ycocg::kInv63);
    const float32x4_t dco = vsubq_f32(vdupq_n_f32(a_co), b_co), dcg = vsubq_f32(vdupq_n_f32(a_cg), b_cg);
    const float32x4_t p2co = vfmaq_f32(b_co, dco, vdupq_n_f32(ycocg::kOneThird));
    const float32x4_t p2cg = vfmaq_f32(b_cg, dcg, vdupq_n_f32(ycocg::kOneThird));
    const float32x4_t p3co = vfmaq_f32(b_co, dco, vdupq_n_f32(ycocg::kTwoThirds));
    const float32x4_t p3cg = vfmaq_f32(b_cg, dcg, vdupq_n_f32(ycocg::kTwoThirds));
    auto dist = [&](float32x4_t pco, float32x4_t pcg) {
      const float32x4_t x = vsubq_f32(co, pco), y = vsubq_f32(cg, pcg);
      return vaddq_f32(vmulq_f32(x, x), vmulq_f32(y, y));
    };
    d_b[g] = dist(b_co, b_cg);
    d_2[g] = dist(p2co, p2cg);
    d_3[g] = dist(p3co, p3cg);
    const float32x4_t m = vminq_f32(vminq_f32(d_b[g], d_a), vminq_f32(d_2[g], d_3[g]));
    // This is the error of a single pixel, not the sum of 16 that search_step forms, so the two
    // kinds of best_error are on different scales.
    err[g] = vmulq_f32(m, m);
  }
  const float e = vminvq_f32(vminq_f32(err[0], err[1]));
  // Without a strict gain nothing is written, and the caller's earlier ends and distances stand.
  if (!(e < *best_error)) return;
  *best_error = e;
  // The smallest lane index among the lanes of error e.
  const uint32x4_t none = vdupq_n_u32(8);
  // Lanes equal to the minimum keep their index and the others get 8, above any real index. Exact
  // comparison works because e was copied from one of these lanes. A tie between k = 2 and k = 5
  // yields 2, the smaller raise.
  const uint32x4_t k0 = vbslq_u32(vceqq_f32(err[0], vdupq_n_f32(e)), vreinterpretq_u32_s32(vld1q_s32(kLanes[0])), none);
  const uint32x4_t k1 = vbslq_u32(vceqq_f32(err[1], vdupq_n_f32(e)), vreinterpretq_u32_s32(vld1q_s32(kLanes[1])), none);
  const uint32_t k = vminvq_u32(vminq_u32(k0, k1));
  // k = 4 becomes lane 0 of the second vector and k = 5 lane 1; the repeated lanes are never
  // chosen.
  const int g = k < 4 ? 0 : 1, lane = k < 4 ? static_cast<int>(k) : static_cast<int>(k) - 4;
  int32_t uco[4], ucg[4];
  float db[4], d2[4], d3[4];
  vst1q_s32(uco, up_co[g]);
  vst1q_s32(ucg, up_cg[g]);
  vst1q_f32(db, d_b[g]);
  vst1q_f32(d2, d_2[g]);
  vst1q_f32(d3, d_3[g]);
  best_ends[0] = candidate[0];
  best_ends[1] = candidate[1];
  best_ends[2] = uco[lane];
  best_ends[3] = ucg[lane];
  // One distance per palette index is stored, four floats in place of the 64 that search_step
  // writes.
  distances[0] = db[lane];
  distances[1] = vgetq_lane_f32(d_a, 0);
  distances[2] = d2[lane];
  distances[3] = d3[lane];
}

}  // namespace

// The scale and step are fixed at compile time, so each exported name gets its own specialised
// loop with no branches on them.
#define DXTENC_NEON_STEP(name, scale, step)                                                      \
  void name(float* cocg, float* best_error, int32_t* candidate, float* distances,                \
            int32_t* best_ends, float* scratch) {                                                \
    search_step<scale, step>(cocg, best_error, candidate, distances, best_ends, scratch);        \
  }
DXTENC_NEON_STEP(normal_cocg_it1_s1_neon, 1, Step::Normal1)
DXTENC_NEON_STEP(normal_cocg_it1_s2_neon, 2, Step::Normal1)
DXTENC_NEON_STEP(normal_cocg_it1_s4_neon, 4, Step::Normal1)
DXTENC_NEON_STEP(normal_cocg_it2_s1_neon, 1, Step::Normal2)
DXTENC_NEON_STEP(normal_cocg_it2_s2_neon, 2, Step::Normal2)
DXTENC_NEON_STEP(normal_cocg_it2_s4_neon, 4, Step::Normal2)
DXTENC_NEON_STEP(slow_cocg_it1_s1_neon, 1, Step::Slow1)
DXTENC_NEON_STEP(slow_cocg_it1_s2_neon, 2, Step::Slow1)
DXTENC_NEON_STEP(slow_cocg_it1_s4_neon, 4, Step::Slow1)
DXTENC_NEON_STEP(slow_cocg_it2_s1_neon, 1, Step::Slow2)
DXTENC_NEON_STEP(slow_cocg_it2_s2_neon, 2, Step::Slow2)
DXTENC_NEON_STEP(slow_cocg_it2_s4_neon, 4, Step::Slow2)
#undef DXTENC_NEON_STEP

#define DXTENC_NEON_UNIF(name, scale)                                                          \
  void name(float* cocg, float* best_error, const int32_t* candidate, float* distances,        \
            int32_t* best_ends) {                                                              \
    unif_errors<scale>(cocg, best_error, candidate, distances, best_ends);                     \
  }
DXTENC_NEON_UNIF(reconst_and_co_cg_unif_normal_s1_neon, 1)
DXTENC_NEON_UNIF(reconst_and_co_cg_unif_normal_s2_neon, 2)
DXTENC_NEON_UNIF(reconst_and_co_cg_unif_normal_s4_neon, 4)
#undef DXTENC_NEON_UNIF
