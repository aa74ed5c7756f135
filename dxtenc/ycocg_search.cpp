// Kernels of the Co/Cg end search of the Normal and Slow levels: quantised start ends, the
// constant-chroma passes, the two search steps per scale and the codes from the distance rows.
// Every candidate replaces the best only with a strictly smaller error.
#include "dxtenc/ycocg.h"
#include "dxtenc/ycocg_math.h"

namespace {

using ycocg::kHalfRange;

// A quantised end in the record's space: q/31 (Co) or q/63 (Cg), pulled towards h by the scale.
template <int kScale>
YCOCG_INLINE float decode(int32_t q, float step) {
  const float v = static_cast<float>(q) * step;
  if (kScale == 1) return v;
  // Undoes the widening of start_ends; the division by the scale becomes an exact factor of 1/2 or
  // 1/4. At scale 4, Co q = 31 gives v = 1 and an end of 0.502 + 0.498 / 4, about 0.626.
  return std::fma(v - kHalfRange, kScale == 2 ? 0.5f : 0.25f, kHalfRange);
}
template <int kScale>
YCOCG_INLINE float decode_co(int32_t q) { return decode<kScale>(q, ycocg::kInv31); }
template <int kScale>
YCOCG_INLINE float decode_cg(int32_t q) { return decode<kScale>(q, ycocg::kInv63); }

// Squared distance, with no root taken. The Cg product is rounded before the fused Co square is
// added, so exchanging the two could change the last bit and tip a close comparison.
YCOCG_INLINE float distance(float co, float cg, float pco, float pcg) {
  const float dco = co - pco, dcg = cg - pcg;
  return std::fma(dco, dco, dcg * dcg);
}

YCOCG_INLINE int32_t min_i(int32_t a, int32_t b) { return a < b ? a : b; }

// Turns the ends (Co min, Cg min, Co max, Cg max) into 5-bit Co and 6-bit Cg values in the same
// order. Example at scale 1 with Co from 0.2 to 0.8: the inset is 0.6 / 16 - 1/510 = 0.0355, the
// ends become 0.2355 and 0.7645, and times 31 they round to 7 and 24.
template <int kScale>
YCOCG_INLINE void start_ends(const float* ends, int32_t* quantised, bool uniform) {
  float e[4];
  for (int i = 0; i < 4; ++i) {
    // Scale 1 copies the end, because subtracting h and adding it back could round to a different
    // float.
    e[i] = kScale == 1 ? ends[i] : std::fma(static_cast<float>(kScale), ends[i] - kHalfRange, kHalfRange);
  }
  for (int c = 0; c < 2; ++c) {
    // With equal ends the general inset would be exactly -1/510, so both branches then agree; this
    // one just skips the range. The ends move apart by half an 8-bit step each.
    if (uniform) {
      e[c] -= ycocg::kInv510;
      e[2 + c] += ycocg::kInv510;
    } else {
      // Below a range of 8/255 the inset is negative and pushes the ends apart instead of pulling
      // them in.
      const float inset = (e[2 + c] - e[c]) * 0.0625f - ycocg::kInv510;
      e[c] += inset;
      e[2 + c] -= inset;
    }
  }
  // Clamped to [0, 1], times 31 or 63, rounded: the same as rounding the product and clamping
  // the integer (the product is monotonic and keeps 0, 31 and 63), which stays free of branches.
  for (int i = 0; i < 4; ++i) {
    // Even places hold Co and odd places Cg, hence the two tops.
    const int32_t top = i % 2 == 0 ? 31 : 63;
    const int32_t r = ycocg::round_half_away(e[i] * static_cast<float>(top));
    quantised[i] = r < 0 ? 0 : (r > top ? top : r);
  }
}

// Constant chroma: pixel 0 stands for the block. Returns the error of the candidate and its four
// distances to p0 (the max end), p1, p2, p3.
template <int kScale>
YCOCG_INLINE float unif_error(const float* cocg, const int32_t* candidate, float* d) {
  // The max end is palette entry p0 and the min end p1, the same order in which
  // store_chroma_colours writes colour0 and colour1.
  const float c0co = decode_co<kScale>(candidate[2]), c0cg = decode_cg<kScale>(candidate[3]);
  const float c1co = decode_co<kScale>(candidate[0]), c1cg = decode_cg<kScale>(candidate[1]);
  const float dco = c1co - c0co, dcg = c1cg - c0cg;
  // Only the first Co and the first Cg are read, so the result means nothing for a block whose
  // chroma varies.
  const float co = cocg[0], cg = cocg[YCOCG_CG];
  d[0] = distance(co, cg, c0co, c0cg);
  d[1] = distance(co, cg, c1co, c1cg);
  // The differences run from p0 to p1, so p2 lies one third of the way and p3 two thirds.
  d[2] = distance(co, cg, std::fma(dco, ycocg::kOneThird, c0co), std::fma(dcg, ycocg::kOneThird, c0cg));
  d[3] = distance(co, cg, std::fma(dco, ycocg::kTwoThirds, c0co), std::fma(dcg, ycocg::kTwoThirds, c0cg));
  // The nearest palette entry decides the error. It is squared once more as in search_step, but
  // covers one pixel and is not multiplied by 16, so it compares only with other constant-chroma
  // errors.
  const float m = ycocg::min_f(ycocg::min_f(d[0], d[1]), ycocg::min_f(d[2], d[3]));
  return m * m;
}

// Scores one candidate against the best so far. The caller must set *best_error beforehand; when
// the candidate does not win, the ends and distances keep their old values. Only four distances
// are written, one per palette entry, not the 64 of search_step.
template <int kScale>
YCOCG_INLINE void unif_one(float* cocg, float* best_error, const int32_t* candidate, float* distances,
              int32_t* best_ends) {
  float d[4];
  const float error = unif_error<kScale>(cocg, candidate, d);
  if (error < *best_error) {
    *best_error = error;
    for (int i = 0; i < 4; ++i) {
      best_ends[i] = candidate[i];
      distances[i] = d[i];
    }
  }
}

// The six max ends t = 0..5 of a pass: both raised at quality 2, the Cg alone at quality 3.
template <bool kSlow>
YCOCG_INLINE void pass_candidate(const int32_t* candidate, int t, int32_t* out) {
  out[0] = candidate[0];
  out[1] = candidate[1];
  // Past the top the value repeats: Cg 61 gives 61, 62, 63, 63, 63, 63. The repeats cost time but
  // cannot win, as an equal error never replaces the best. The min end stays fixed throughout.
  out[2] = kSlow ? candidate[2] : min_i(candidate[2] + t, 31);
  out[3] = min_i(candidate[3] + t, 63);
}

// Each t is added to the unchanged starting candidate, so the offsets do not build up;
// search_step, by contrast, moves its candidate along.
template <int kScale, bool kSlow>
YCOCG_INLINE void unif_pass(float* cocg, float* best_error, const int32_t* candidate, float* distances,
               int32_t* best_ends) {
  for (int t = 0; t < 6; ++t) {
    int32_t c[4];
    pass_candidate<kSlow>(candidate, t, c);
    unif_one<kScale>(cocg, best_error, c, distances, best_ends);
  }
}

// Scale 1 scores its six candidates in one body: the first of the smallest errors, then one
// comparison with the best.
template <bool kSlow>
YCOCG_INLINE void unif_pass_scale_1(float* cocg, float* best_error, const int32_t* candidate, float* distances,
                       int32_t* best_ends) {
  // Ends and distances of all six are held until the loop is over, since the winner is known only
  // then.
  float d[6][4];
  int32_t c[6][4];
  int kept = 0;
  float kept_error = ycocg::kLargest;
  for (int t = 0; t < 6; ++t) {
    pass_candidate<kSlow>(candidate, t, c[t]);
    const float error = unif_error<1>(cocg, c[t], d[t]);
    // The first candidate may equal the starting limit, later ones must be strictly smaller, so
    // ties keep the lowest t. As kept starts at 0, it is a valid index even if no candidate
    // passes.
    if (t == 0 ? error <= kept_error : error < kept_error) {
      kept = t;
      kept_error = error < ycocg::kLargest ? error : ycocg::kLargest;
    }
  }
  // Leaves the same winner as the one-by-one comparison in unif_pass, because both keep the
  // earliest of equal errors.
  if (kept_error < *best_error) {
    *best_error = kept_error;
    for (int i = 0; i < 4; ++i) {
      best_ends[i] = c[kept][i];
      distances[i] = d[kept][i];
    }
  }
}

// One search step: two max ends A and B against the candidate's min end.
enum class Step { kNormal1, kNormal2, kSlow1, kSlow2 };

// Steps 1 and 2 form a pair over the same block, scale, candidate and scratch: step 1 fills the
// scratch and step 2 only reads it, so step 2 must follow with the min end unchanged. Between them
// they try four max ends. From (10, 20) Normal scores (10, 20), (11, 21), (12, 22) and (13, 23),
// while Slow scores (10, 20) to (10, 23).
template <int kScale, Step kStep>
YCOCG_INLINE void search_step(float* cocg, float* best_error, int32_t* candidate, float* distances,
                 int32_t* best_ends, float* scratch) {
  const float* co = cocg;
  const float* cg = cocg + YCOCG_CG;
  constexpr bool kFirst = kStep == Step::kNormal1 || kStep == Step::kSlow1;
  constexpr bool kSlow = kStep == Step::kSlow1 || kStep == Step::kSlow2;
  // Scratch: distances to the min end (0-15), the decoded min end (16, 17), the decoded Co max (18).
  if (kFirst) {
    // The min end is fixed during the pair, so its distances serve all four candidates and are
    // computed once.
    const float c1co = decode_co<kScale>(candidate[0]), c1cg = decode_cg<kScale>(candidate[1]);
    for (int i = 0; i < 16; ++i) scratch[i] = distance(co[i], cg[i], c1co, c1cg);
    scratch[16] = c1co;
    scratch[17] = c1cg;
  }
  const float c1co = scratch[16], c1cg = scratch[17];
  const int32_t co0 = candidate[2], cg0 = candidate[3];
  int32_t max_ends[2][2];
  switch (kStep) {
    case Step::kNormal1:
      max_ends[0][0] = co0, max_ends[0][1] = cg0;
      // Taking the minimum first stops the sum at 31 or 63: Co 31 becomes 30 + 1 = 31. Near the
      // top A and B may therefore be equal.
      max_ends[1][0] = min_i(co0, 30) + 1, max_ends[1][1] = min_i(cg0, 62) + 1;
      break;
    case Step::kNormal2:
      max_ends[0][0] = min_i(co0, 30) + 1, max_ends[0][1] = min_i(cg0, 62) + 1;
      // Counted from the candidate that step 1 has already raised by one, so B here is three above
      // the original start.
      max_ends[1][0] = min_i(co0, 29) + 2, max_ends[1][1] = min_i(cg0, 61) + 2;
      break;
    case Step::kSlow1:
      // Slow leaves the Co max alone and raises only Cg.
      max_ends[0][0] = co0, max_ends[0][1] = cg0;
      max_ends[1][0] = co0, max_ends[1][1] = min_i(cg0, 62) + 1;
      break;
    case Step::kSlow2:
      max_ends[0][0] = co0, max_ends[0][1] = min_i(cg0, 62) + 1;
      max_ends[1][0] = co0, max_ends[1][1] = min_i(cg0, 61) + 2;
      break;
  }
  // Step 2 takes this value from the scratch too, which holds because Slow never changes the Co
  // max within the pair.
  if (kStep == Step::kSlow1) scratch[18] = decode_co<kScale>(co0);

  // Both candidates' palettes; rows 0, 2 and 3 of their distance tables (row 1 is the scratch)
  // and their error terms for all pixels at once, in one loop the compiler runs on vectors;
  // only the two sums run pixel after pixel, side by side.
  float p0co[2], p0cg[2], p2co[2], p2cg[2], p3co[2], p3cg[2];
  for (int c = 0; c < 2; ++c) {
    p0co[c] = kSlow ? scratch[18] : decode_co<kScale>(max_ends[c][0]);
    p0cg[c] = decode_cg<kScale>(max_ends[c][1]);
    // From p0 towards p1, as in unif_error, so that the rows match the codes of chroma_code.
    const float dco = c1co - p0co[c], dcg = c1cg - p0cg[c];
    p2co[c] = std::fma(dco, ycocg::kOneThird, p0co[c]);
    p2cg[c] = std::fma(dcg, ycocg::kOneThird, p0cg[c]);
    p3co[c] = std::fma(dco, ycocg::kTwoThirds, p0co[c]);
    p3cg[c] = std::fma(dcg, ycocg::kTwoThirds, p0cg[c]);
  }
  alignas(32) float rows[2][3][16];
  alignas(32) float terms[2][16];
  for (int i = 0; i < 16; ++i) {
    for (int c = 0; c < 2; ++c) {
      const float d0 = distance(co[i], cg[i], p0co[c], p0cg[c]);
      const float d2 = distance(co[i], cg[i], p2co[c], p2cg[c]);
      const float d3 = distance(co[i], cg[i], p3co[c], p3cg[c]);
      rows[c][0][i] = d0;
      rows[c][1][i] = d2;
      rows[c][2][i] = d3;
      // scratch[i] is the distance to p1, shared by both candidates.
      const float m = ycocg::min_f(ycocg::min_f(d0, scratch[i]), ycocg::min_f(d2, d3));
      terms[c][i] = m * m;  // a fourth power of the distance, rounded before it is added
    }
  }
  // Float addition depends on its order, so summing in another order could change the last bits
  // and thus which candidate wins.
  float errors[2] = {0.0f, 0.0f};
  for (int i = 0; i < 16; ++i) {
    errors[0] += terms[0][i];
    errors[1] += terms[1][i];
  }
  const int pick = errors[1] < errors[0] ? 1 : 0;  // A on equal errors
  if (errors[pick] < *best_error) {
    *best_error = errors[pick];
    // The min end is copied as it came; only the max end was varied here.
    best_ends[0] = candidate[0];
    best_ends[1] = candidate[1];
    best_ends[2] = max_ends[pick][0];
    best_ends[3] = max_ends[pick][1];
    // Stored as rows p0, p1, p2, p3 of 16 floats each, the layout emit_indices_impl reads. The
    // scratch supplies row 1.
    std::memcpy(distances, rows[pick][0], 16 * sizeof(float));
    std::memcpy(distances + 16, scratch, 16 * sizeof(float));
    std::memcpy(distances + 32, rows[pick][1], 16 * sizeof(float));
    std::memcpy(distances + 48, rows[pick][2], 16 * sizeof(float));
  }
  // The candidate advances to B whether or not anything won, since step 2 counts its offsets from
  // here. The best ends are kept apart in best_ends.
  candidate[2] = max_ends[1][0];
  candidate[3] = max_ends[1][1];
}

// The wrappers give each template instance a plain name and bind its fixed arguments; a template
// list with a comma would be split if passed straight to YCOCG_FMA_KERNEL.
#define YCOCG_START(name, scale, uniform)                                        \
  YCOCG_INLINE void name##_impl(const float* ends, int32_t* q) { start_ends<scale>(ends, q, uniform); }
YCOCG_START(start_1, 1, false)
YCOCG_START(start_2, 2, false)
YCOCG_START(start_4, 4, false)
YCOCG_START(unif_start_1, 1, true)
YCOCG_START(unif_start_2, 2, true)
YCOCG_START(unif_start_4, 4, true)
#undef YCOCG_START

#define YCOCG_UNIF(name, ...)                                                                 \
  YCOCG_INLINE void name##_impl(float* cocg, float* best_error, const int32_t* candidate,     \
                                float* distances, int32_t* best_ends) {                       \
    __VA_ARGS__(cocg, best_error, candidate, distances, best_ends);                           \
  }
YCOCG_UNIF(unif_one_2, unif_one<2>)
YCOCG_UNIF(unif_one_4, unif_one<4>)
YCOCG_UNIF(normal_unif_1, unif_pass_scale_1<false>)
YCOCG_UNIF(normal_unif_2, unif_pass<2, false>)
YCOCG_UNIF(normal_unif_4, unif_pass<4, false>)
YCOCG_UNIF(slow_unif_1, unif_pass_scale_1<true>)
YCOCG_UNIF(slow_unif_2, unif_pass<2, true>)
YCOCG_UNIF(slow_unif_4, unif_pass<4, true>)
#undef YCOCG_UNIF

#define YCOCG_STEP(name, ...)                                                                  \
  YCOCG_INLINE void name##_impl(float* cocg, float* best_error, int32_t* candidate,            \
                                float* distances, int32_t* best_ends, float* scratch) {        \
    search_step<__VA_ARGS__>(cocg, best_error, candidate, distances, best_ends, scratch);       \
  }
YCOCG_STEP(normal_it1_1, 1, Step::kNormal1)
YCOCG_STEP(normal_it1_2, 2, Step::kNormal1)
YCOCG_STEP(normal_it1_4, 4, Step::kNormal1)
YCOCG_STEP(normal_it2_1, 1, Step::kNormal2)
YCOCG_STEP(normal_it2_2, 2, Step::kNormal2)
YCOCG_STEP(normal_it2_4, 4, Step::kNormal2)
YCOCG_STEP(slow_it1_1, 1, Step::kSlow1)
YCOCG_STEP(slow_it1_2, 2, Step::kSlow1)
YCOCG_STEP(slow_it1_4, 4, Step::kSlow1)
YCOCG_STEP(slow_it2_1, 1, Step::kSlow2)
YCOCG_STEP(slow_it2_2, 2, Step::kSlow2)
YCOCG_STEP(slow_it2_4, 4, Step::kSlow2)
#undef YCOCG_STEP

}  // namespace

// The parentheses make each list a single macro argument despite its commas. The argument list
// must name the parameters in their declared order.
#define START_PARAMS (const float* ends, int32_t* quantised)
#define START_ARGS (ends, quantised)
YCOCG_FMA_KERNEL(calc_base_min_co_cg_offset_scale_1_c, start_1_impl, START_PARAMS, START_ARGS)
YCOCG_FMA_KERNEL(calc_base_min_co_cg_offset_scale_2_c, start_2_impl, START_PARAMS, START_ARGS)
YCOCG_FMA_KERNEL(calc_base_min_co_cg_offset_scale_4_c, start_4_impl, START_PARAMS, START_ARGS)
YCOCG_FMA_KERNEL(calc_unif_base_min_co_cg_offset_scale_1_c, unif_start_1_impl, START_PARAMS, START_ARGS)
YCOCG_FMA_KERNEL(calc_unif_base_min_co_cg_offset_scale_2_c, unif_start_2_impl, START_PARAMS, START_ARGS)
YCOCG_FMA_KERNEL(calc_unif_base_min_co_cg_offset_scale_4_c, unif_start_4_impl, START_PARAMS, START_ARGS)
#undef START_PARAMS
#undef START_ARGS

#define UNIF_PARAMS \
  (float* cocg, float* best_error, const int32_t* candidate, float* distances, int32_t* best_ends)
#define UNIF_ARGS (cocg, best_error, candidate, distances, best_ends)
YCOCG_FMA_KERNEL(reconst_and_mse_co_cg_unif_scale_2_c, unif_one_2_impl, UNIF_PARAMS, UNIF_ARGS)
YCOCG_FMA_KERNEL(reconst_and_mse_co_cg_unif_scale_4_c, unif_one_4_impl, UNIF_PARAMS, UNIF_ARGS)
YCOCG_FMA_KERNEL(reconst_and_mse_co_cg_unif_normal_scale_1_loop_c_optim, normal_unif_1_impl, UNIF_PARAMS,
                 UNIF_ARGS)
YCOCG_FMA_KERNEL(reconst_and_mse_co_cg_unif_normal_scale_2_c_loop, normal_unif_2_impl, UNIF_PARAMS, UNIF_ARGS)
YCOCG_FMA_KERNEL(reconst_and_mse_co_cg_unif_normal_scale_4_c_loop, normal_unif_4_impl, UNIF_PARAMS, UNIF_ARGS)
YCOCG_FMA_KERNEL(reconst_and_mse_co_cg_unif_slow_scale_1_loop_c_optim, slow_unif_1_impl, UNIF_PARAMS,
                 UNIF_ARGS)
YCOCG_FMA_KERNEL(reconst_and_mse_co_cg_unif_slow_scale_2_c_loop, slow_unif_2_impl, UNIF_PARAMS, UNIF_ARGS)
YCOCG_FMA_KERNEL(reconst_and_mse_co_cg_unif_slow_scale_4_c_loop, slow_unif_4_impl, UNIF_PARAMS, UNIF_ARGS)
#undef UNIF_PARAMS
#undef UNIF_ARGS

#define STEP_PARAMS \
  (float* cocg, float* best_error, int32_t* candidate, float* distances, int32_t* best_ends, float* scratch)
#define STEP_ARGS (cocg, best_error, candidate, distances, best_ends, scratch)
YCOCG_FMA_KERNEL(normal_cocg_it1_scale_1_c, normal_it1_1_impl, STEP_PARAMS, STEP_ARGS)
YCOCG_FMA_KERNEL(normal_cocg_it1_scale_2_c, normal_it1_2_impl, STEP_PARAMS, STEP_ARGS)
YCOCG_FMA_KERNEL(normal_cocg_it1_scale_4_c, normal_it1_4_impl, STEP_PARAMS, STEP_ARGS)
YCOCG_FMA_KERNEL(normal_cocg_it2_scale_1_c, normal_it2_1_impl, STEP_PARAMS, STEP_ARGS)
YCOCG_FMA_KERNEL(normal_cocg_it2_scale_2_c, normal_it2_2_impl, STEP_PARAMS, STEP_ARGS)
YCOCG_FMA_KERNEL(normal_cocg_it2_scale_4_c, normal_it2_4_impl, STEP_PARAMS, STEP_ARGS)
YCOCG_FMA_KERNEL(slow_cocg_it1_scale_1_c, slow_it1_1_impl, STEP_PARAMS, STEP_ARGS)
YCOCG_FMA_KERNEL(slow_cocg_it1_scale_2_c, slow_it1_2_impl, STEP_PARAMS, STEP_ARGS)
YCOCG_FMA_KERNEL(slow_cocg_it1_scale_4_c, slow_it1_4_impl, STEP_PARAMS, STEP_ARGS)
YCOCG_FMA_KERNEL(slow_cocg_it2_scale_1_c, slow_it2_1_impl, STEP_PARAMS, STEP_ARGS)
YCOCG_FMA_KERNEL(slow_cocg_it2_scale_2_c, slow_it2_2_impl, STEP_PARAMS, STEP_ARGS)
YCOCG_FMA_KERNEL(slow_cocg_it2_scale_4_c, slow_it2_4_impl, STEP_PARAMS, STEP_ARGS)
#undef STEP_PARAMS
#undef STEP_ARGS

namespace {

// Needs all 64 distances that search_step stores. A pixel lying on p2 with unit spacing has
// distances 1, 4, 0, 1 and gets code 2; as pixel 5 it adds 2 << 10 = 0x800. The upper 32 bits of
// the result are zero.
YCOCG_INLINE void emit_indices_impl(const float* distances, uint64_t* indices) {
  uint32_t word = 0;
  for (int i = 0; i < 16; ++i) {
    word |= ycocg::chroma_code(distances[i], distances[16 + i], distances[32 + i], distances[48 + i])
            << (2 * i);
  }
  *indices = word;
}

}  // namespace

// One kernel serves all scales, because the distances already contain the scale's effect.
YCOCG_FMA_KERNEL(emit_indices_co_cg_from_dist_c, emit_indices_impl, (const float* distances, uint64_t* indices),
                 (distances, indices))

