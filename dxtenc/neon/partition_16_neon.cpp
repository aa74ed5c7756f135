// NEON partition search of sixteen colours: unit weights let every split take its least-squares
// factor from factor_ab16 and the equal splits their means from stored reciprocals, so nothing
// is divided.
#include "dxtenc/neon/partition_15_16_neon.h"

#include "dxtenc/neon/partition_pair_neon.h"
#include "dxtenc/partition_rules.h"
#include "dxtenc/partition_tables.h"

using namespace cf_neon;

namespace {

// Finds the lowest-error cut of sixteen ordered colours into four consecutive clusters.
// lkcf16_eq_neonr covers the cuts with two empty middle clusters, and the other kernels hand runs
// of rows, grouped by which clusters are empty, to walk_pairs, which reads each candidate's factor
// through the last offset of its row. Every kernel compares with and updates the same best and
// best_ijk, so best[8] needs a starting error before the first call, and the order of calls
// decides which of several equal candidates remains.
constexpr const PartitionLists& kLists = PartitionLayout<16>::lists;
static_assert(kLists.two_empty_section == 12, "five patterns of twelve");
static_assert(kLists.one_empty_section[0] == 104 && kLists.one_empty_section[1] == 104 &&
                  kLists.one_empty_section[2] == 104 && kLists.one_empty_section[3] == 100,
              "runs of 104, 104, 104 and 100");
// These counts fix the loops below: 476 rows are 238 pairs, 104 are 52, 100 are 50 and 2 are one.
static_assert(kLists.no_empty.n == 476 && kLists.rest.n == 2, "476 general rows and two more");

// i = 1 and i = 15, whose single colour on one side is taken as it is.
constexpr int64_t kFirstA = 48, kFirstB = 1440, kLastA = 720, kLastB = 6480;
constexpr float kInverse15 = 1.0f / 15.0f, kWeight15 = 15.0f;

// The error of an equal split once t1 holds its b*b*b2 and a*a*a2 terms.
inline float equal_error(float32x4_t t1, float32x4_t ax, float32x4_t a, float32x4_t bx,
                         float32x4_t b, const Grid& g) {
  // t2 collects -(a*ax + b*bx), which is doubled and added to the squared terms. The sum of the
  // squared colours is missing because it is the same for every split, so an error may be
  // negative.
  float32x4_t t2 = vfmsq_f32(g.zero, ax, a);
  t2 = vfmsq_f32(t2, bx, b);
  // Snapped colours have a zero in lane 3, so the weight lane adds nothing to the sum.
  return lane_sum(vfmaq_n_f32(t1, t2, 2.0f));
}

inline void settle_equal(float* best, uint8_t* best_ijk, float32x4_t a, float32x4_t b, float e,
                         int i) {
  const uint8_t triple[3] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i),
                             static_cast<uint8_t>(i)};
  settle_one(best, best_ijk, {a, b, e}, triple);
}

}  // namespace

// The order 1, 15, 2 to 14 matters for ties: a later split must be strictly better, so i = 15 wins
// over an equal i = 2.
void lkcf16_eq_neonr(float* best, uint8_t* best_ijk, const uint8_t* sums) {
  const Grid g = load_grid();
  {  // i = 1: the start is the first colour, unclamped; a*a is not rounded on its own.
    const float32x4_t ax = load_vec(sums, kFirstA), bx = load_vec(sums, kFirstB);
    // With one colour of weight 1 the sum is already the mean, so it goes to the grid directly.
    const float32x4_t a = snap(ax, g);
    const float32x4_t b = snap(vminq_f32(vmulq_n_f32(bx, kInverse15), g.one), g);
    float32x4_t t1 = vmulq_n_f32(vmulq_f32(b, b), kWeight15);
    t1 = vfmaq_f32(t1, a, a);
    settle_equal(best, best_ijk, a, b, equal_error(t1, ax, a, bx, b, g), 1);
  }
  {  // i = 15: the end is the last colour, unclamped, with the weight 1.
    const float32x4_t ax = load_vec(sums, kLastA), bx = load_vec(sums, kLastB);
    const float32x4_t a = snap(vminq_f32(vmulq_n_f32(ax, kInverse15), g.one), g);
    const float32x4_t b = snap(bx, g);
    // The end's weight is 1, so its square needs no multiplication by b2, while the start's square
    // takes the weight 15.
    float32x4_t t1 = vmulq_f32(b, b);
    t1 = vfmaq_n_f32(t1, vmulq_f32(a, a), kWeight15);
    settle_equal(best, best_ijk, a, b, equal_error(t1, ax, a, bx, b, g), 15);
  }
  for (int i = 2; i <= 14; ++i) {
    // Both values of a split sit side by side: i = 2 reads entries 2 and 3, i = 14 reads 26 and
    // 27. Entries 0 and 1 belong to i = 1, which is handled above with its own constants.
    const int row = 2 * (i - 1);
    const float32x4_t ax = load_vec(sums, indices_part0_3_ijk_equal[row]);
    const float32x4_t bx = load_vec(sums, indices_part0_3_ijk_equal[row + 1]);
    // The weights come from the table here, not from lane 3 as in the fifteen-colour kernel.
    const float a2 = alpha2_beta2_ijk_equal[row], b2 = alpha2_beta2_ijk_equal[row + 1];
    const float32x4_t a = snap(vminq_f32(vmulq_n_f32(ax, factor_a_b_ijk_equal[row]), g.one), g);
    const float32x4_t b =
        snap(vminq_f32(vmulq_n_f32(bx, factor_a_b_ijk_equal[row + 1]), g.one), g);
    // The end term is rounded first and the start term is then added fused. Swapping them can
    // change the last bits of the error and with them the outcome of a close comparison.
    float32x4_t t1 = vmulq_n_f32(vmulq_f32(b, b), b2);
    t1 = vfmaq_n_f32(t1, vmulq_f32(a, a), a2);
    settle_equal(best, best_ijk, a, b, equal_error(t1, ax, a, bx, b, g), i);
  }
}

void lkcf16_2z_neonr(float* best, uint8_t* best_ijk, const uint8_t* sums, const uint8_t* factors,
                     const int64_t* rows, const uint8_t* triples) {
  const Grid g = load_grid();
  // Rows are one entry longer than with fifteen colours because the factor's offset follows the
  // cross term. The second run thus starts at entry 12 * 4 = 48 of rows and byte 36 of triples.
  constexpr int kPairs = 6, kRows = 2 * kPairs, kStride = 4;
  walk_pairs<Empty00xx, true>(best, best_ijk, sums, factors, rows, triples, kPairs, g);
  walk_pairs<Empty0x0x, true>(best, best_ijk, sums, factors, rows + kRows * kStride,
                              triples + 3 * kRows, kPairs, g);
  walk_pairs<Empty0xx0, true>(best, best_ijk, sums, factors, rows + 2 * kRows * kStride,
                              triples + 6 * kRows, kPairs, g);
  walk_pairs<Emptyx0x0, true>(best, best_ijk, sums, factors, rows + 3 * kRows * kStride,
                              triples + 9 * kRows, kPairs, g);
  walk_pairs<Emptyxx00, true>(best, best_ijk, sums, factors, rows + 4 * kRows * kStride,
                              triples + 12 * kRows, kPairs, g);
}

void lkcf16_1z_neonr(float* best, uint8_t* best_ijk, const uint8_t* sums, const uint8_t* factors,
                     const int64_t* rows, const uint8_t* triples) {
  const Grid g = load_grid();
  constexpr int kStride = 5, kRun = 104;  // the last run holds 100 rows
  walk_pairs<Emptyx0xx, true>(best, best_ijk, sums, factors, rows, triples, kRun / 2, g);
  walk_pairs<Emptyxx0x, true>(best, best_ijk, sums, factors, rows + kRun * kStride,
                              triples + 3 * kRun, kRun / 2, g);
  walk_pairs<Empty0xxx, true>(best, best_ijk, sums, factors, rows + 2 * kRun * kStride,
                              triples + 6 * kRun, kRun / 2, g);
  // The run starts after 312 rows, at entry 1560 and byte 936 of triples. Its count is written out
  // because kRun / 2 would read four rows beyond its 100.
  walk_pairs<Emptyxxx0, true>(best, best_ijk, sums, factors, rows + 3 * kRun * kStride,
                              triples + 9 * kRun, 50, g);
}

void lkcf16_0z_neonr(float* best, uint8_t* best_ijk, const uint8_t* sums, const uint8_t* factors,
                     const int64_t* rows, const uint8_t* triples) {
  // General rows hold six entries: four range offsets, the cross term and the factor.
  walk_pairs<General, true>(best, best_ijk, sums, factors, rows, triples, 238, load_grid());
}

void lkcf16_r_neonr(float* best, uint8_t* best_ijk, const uint8_t* sums, const uint8_t* factors,
                    const int64_t* rows, const uint8_t* triples) {
  // One pair is settled: the better of the two rows meets the record, and on equal errors that is
  // the second.
  walk_pairs<General, true>(best, best_ijk, sums, factors, rows, triples, 1, load_grid());
}
