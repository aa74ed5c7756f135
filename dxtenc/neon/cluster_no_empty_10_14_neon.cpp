// NEON no-empty-cluster list kernels of 10 to 14 colours: every entry, leftovers included, in
// the general shape of five offsets, in pairs, over the fixed stretches of each list.
#include "dxtenc/neon/cluster_candidate_10_14_neon.h"
#include "dxtenc/neon/cluster_lists_10_14_neon.h"
#include "dxtenc/partition_rules.h"

using namespace cf_neon;

namespace {

// Groups of four entries per stretch, one stretch per run of the list: leftovers, groups of four
// along k, the lines, the pairs, the rest (11 colours: its leftovers in two stretches). The
// stretches only cut the loop; a single pass over all pairs gives the same result.
template <int N>
struct Stretches;
template <> struct Stretches<10> { static constexpr int groups[] = {1, 10, 3, 7, 1}; };
template <> struct Stretches<11> { static constexpr int groups[] = {2, 1, 16, 4, 9, 1}; };
template <> struct Stretches<12> { static constexpr int groups[] = {6, 24, 4, 11, 3}; };
template <> struct Stretches<13> { static constexpr int groups[] = {2, 34, 6, 13, 2}; };
template <> struct Stretches<14> { static constexpr int groups[] = {1, 46, 7, 16, 3}; };

// Entries of each list: 88, 132, 192, 228 and 292, and nothing after them is read. The last two
// entries of the list of 14 are one split, evaluated twice.
template <int N>
constexpr int entries() {
  int sum = 0;
  for (int g : Stretches<N>::groups) sum += 4 * g;
  return sum;
}
static_assert(entries<10>() == 88 && entries<11>() == 132 && entries<12>() == 192 &&
                  entries<13>() == 228 && entries<14>() == 292,
              "the stretches cover the built-in counts");
static_assert(entries<10>() == PartitionLayout<10>::lists.no_empty.n &&
                  entries<11>() == PartitionLayout<11>::lists.no_empty.n &&
                  entries<12>() == PartitionLayout<12>::lists.no_empty.n &&
                  entries<13>() == PartitionLayout<13>::lists.no_empty.n &&
                  entries<14>() == PartitionLayout<14>::lists.no_empty.n,
              "the counts are those of the lists the driver passes");

template <int N>
void no_empty(float* best, uint8_t* best_split, const uint8_t* sums, const int64_t* offsets,
              const uint8_t* splits) {
  const Constants k = constants();
  for (int groups : Stretches<N>::groups)
    run_groups<5, general_sums>(best, best_split, sums, offsets, splits, groups, k);
}

}  // namespace

void lkcf10_0z_neonr(float* best, uint8_t* best_split, const uint8_t* sums, const int64_t* offsets,
                     const uint8_t* splits) {
  no_empty<10>(best, best_split, sums, offsets, splits);
}
void lkcf11_0z_neonr(float* best, uint8_t* best_split, const uint8_t* sums, const int64_t* offsets,
                     const uint8_t* splits) {
  no_empty<11>(best, best_split, sums, offsets, splits);
}
void lkcf12_0z_neonr(float* best, uint8_t* best_split, const uint8_t* sums, const int64_t* offsets,
                     const uint8_t* splits) {
  no_empty<12>(best, best_split, sums, offsets, splits);
}
void lkcf13_0z_neonr(float* best, uint8_t* best_split, const uint8_t* sums, const int64_t* offsets,
                     const uint8_t* splits) {
  no_empty<13>(best, best_split, sums, offsets, splits);
}
void lkcf14_0z_neonr(float* best, uint8_t* best_split, const uint8_t* sums, const int64_t* offsets,
                     const uint8_t* splits) {
  no_empty<14>(best, best_split, sums, offsets, splits);
}
