// NEON partition search of fifteen colours: the equal splits with their own offset table, and
// the lists 2z, 1z, 0z and r walked pair by pair, one division per candidate.
#include "dxtenc/neon/partition_15_16_neon.h"

#include "dxtenc/neon/partition_pair_neon.h"
#include "dxtenc/partition_rules.h"
#include "dxtenc/range_sums.h"

using namespace cf_neon;

namespace {

// Tries the ways of cutting fifteen ordered colours into four consecutive clusters and keeps the
// one with the lowest error. The list kernels step through rows of byte offsets into sums, one
// emptiness pattern after another, and walk_pairs fits and settles the candidates; lkcfeq_15_neonr
// handles the splits whose two middle clusters are empty. All share the record in best and
// best_ijk, so best[8] must hold an error to beat before the first call, and each later call
// continues from what it finds.
constexpr const PartitionLists& kLists = PartitionLayout<15>::lists;
// The kernels fix their counts; the lists they are handed come from the same rules.
static_assert(kLists.two_empty_section == 12, "five patterns of twelve");
static_assert(kLists.one_empty_section[0] == 88 && kLists.one_empty_section[1] == 88 &&
                  kLists.one_empty_section[2] == 88 && kLists.one_empty_section[3] == 88,
              "four patterns of 88");
// The pair counts below are half of these: 6 for 12, 44 for 88, 192 for 384 and 1 for 2. A changed
// rule stops the build here instead of misreading the lists.
static_assert(kLists.no_empty.n == 384 && kLists.rest.n == 2, "384 general rows and two more");

constexpr std::array<int64_t, 28> make_equal_offsets() {
  std::array<int64_t, 28> t{};
  for (int i = 1; i <= 14; ++i) {
    // Split i fills entries 2(i - 1) and 2(i - 1) + 1, so i = 1 writes 0 and 1, and i = 14 writes
    // 26 and 27, the last of the 28.
    t[2 * (i - 1)] = cf_row_offset(15, 0, i, 0);
    t[2 * (i - 1) + 1] = cf_row_offset(15, i, 15, 0);
  }
  return t;
}

}  // namespace

// The extern declaration in the header must be seen first: a constexpr at namespace scope would
// otherwise have internal linkage.
constexpr std::array<int64_t, 28> indices_partalphax_betax_ijk_equal_15 = make_equal_offsets();

void lkcfeq_15_neonr(float* best, uint8_t* best_ijk, const uint8_t* sums) {
  const Grid g = load_grid();
  const int64_t* offsets = indices_partalphax_betax_ijk_equal_15.data();
  for (int i = 1; i <= 14; ++i) {
    const float32x4_t ax = load_vec(sums, offsets[2 * (i - 1)]);
    const float32x4_t bx = load_vec(sums, offsets[2 * (i - 1) + 1]);
    // The plain means, each vector divided by its own weight lane; nothing is below zero.
    const float32x4_t a = snap(vminq_f32(vdivq_f32(ax, vdupq_laneq_f32(ax, 3)), g.one), g);
    const float32x4_t b = snap(vminq_f32(vdivq_f32(bx, vdupq_laneq_f32(bx, 3)), g.one), g);
    // The error is a*a*a2 + b*b*b2 - 2(a*ax + b*bx). The colours' own squared sum is the same for
    // every split and is left out, so values may be negative and serve for comparison only.
    float32x4_t t1 = vmulq_laneq_f32(vmulq_f32(b, b), bx, 3);
    t1 = vfmaq_laneq_f32(t1, vmulq_f32(a, a), ax, 3);
    float32x4_t t2 = vfmsq_f32(g.zero, ax, a);
    t2 = vfmsq_f32(t2, bx, b);
    t1 = vfmaq_n_f32(t1, t2, 2.0f);
    const uint8_t triple[3] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i),
                               static_cast<uint8_t>(i)};
    // Replacement needs a strictly lower error, so among equal splits the smallest i stays.
    settle_one(best, best_ijk, {a, b, lane_sum(t1)}, triple);
  }
}

void lkcf15_2z_neonr(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t* rows,
                     const uint8_t* triples) {
  const Grid g = load_grid();
  // A row is two range offsets and the cross term's offset. The third run, for example, starts at
  // entry 2 * 12 * 3 = 72 of rows and byte 6 * 12 = 72 of triples.
  constexpr int kPairs = 6, kRows = 2 * kPairs, kStride = 3;
  walk_pairs<Empty00xx, false>(best, best_ijk, sums, nullptr, rows, triples, kPairs, g);
  walk_pairs<Empty0x0x, false>(best, best_ijk, sums, nullptr, rows + kRows * kStride,
                               triples + 3 * kRows, kPairs, g);
  walk_pairs<Empty0xx0, false>(best, best_ijk, sums, nullptr, rows + 2 * kRows * kStride,
                               triples + 6 * kRows, kPairs, g);
  walk_pairs<Emptyx0x0, false>(best, best_ijk, sums, nullptr, rows + 3 * kRows * kStride,
                               triples + 9 * kRows, kPairs, g);
  walk_pairs<Emptyxx00, false>(best, best_ijk, sums, nullptr, rows + 4 * kRows * kStride,
                               triples + 12 * kRows, kPairs, g);
}

void lkcf15_1z_neonr(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t* rows,
                     const uint8_t* triples) {
  const Grid g = load_grid();
  // Three range offsets and the cross term make four entries, so the last run starts at entry 3 *
  // 88 * 4 = 1056 and at byte 792 of triples.
  constexpr int kPairs = 44, kRows = 2 * kPairs, kStride = 4;
  walk_pairs<Emptyx0xx, false>(best, best_ijk, sums, nullptr, rows, triples, kPairs, g);
  walk_pairs<Emptyxx0x, false>(best, best_ijk, sums, nullptr, rows + kRows * kStride,
                               triples + 3 * kRows, kPairs, g);
  walk_pairs<Empty0xxx, false>(best, best_ijk, sums, nullptr, rows + 2 * kRows * kStride,
                               triples + 6 * kRows, kPairs, g);
  walk_pairs<Emptyxxx0, false>(best, best_ijk, sums, nullptr, rows + 3 * kRows * kStride,
                               triples + 9 * kRows, kPairs, g);
}

void lkcf15_0z_neonr(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t* rows,
                     const uint8_t* triples) {
  walk_pairs<General, false>(best, best_ijk, sums, nullptr, rows, triples, 192, load_grid());
}

void lkcf15_r_neonr(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t* rows,
                    const uint8_t* triples) {
  // The two remaining rows form one pair, so at most one of them reaches the record.
  walk_pairs<General, false>(best, best_ijk, sums, nullptr, rows, triples, 1, load_grid());
}
