// NEON two-empty-cluster list kernels of 11 to 14 colours: five segments of P three-offset
// candidates, each segment's sums formed from its two present clusters only.
#include "dxtenc/neon/cluster_candidate_10_14_neon.h"
#include "dxtenc/neon/cluster_lists_10_14_neon.h"
#include "dxtenc/partition_rules.h"

using namespace cf_neon;

namespace {

// Candidates per segment; the lists they are given must be laid out so.
template <int N>
constexpr int kSegment = N <= 12 ? 8 : 12;
static_assert(PartitionLayout<11>::lists.two_empty_section == kSegment<11> &&
                  PartitionLayout<12>::lists.two_empty_section == kSegment<12> &&
                  PartitionLayout<13>::lists.two_empty_section == kSegment<13> &&
                  PartitionLayout<14>::lists.two_empty_section == kSegment<14>,
              "two-empty segments of 8 and 12 candidates");

// Offsets: the first present cluster, the second, the scalar of clusters 1 and 2 together. A
// middle cluster is addressed at T (U follows), an end cluster at V.
[[gnu::always_inline]] inline Sums sums_00xx(const uint8_t* s, const int64_t* o) {
  const Middle c2 = load_tu(s, o[0]);
  return {c2.t, vaddq_f32(c2.u, load_v(s, o[1])), load_scalar(s, o[2])};
}
[[gnu::always_inline]] inline Sums sums_0x0x(const uint8_t* s, const int64_t* o) {
  const Middle c1 = load_tu(s, o[0]);
  return {c1.u, vaddq_f32(c1.t, load_v(s, o[1])), load_scalar(s, o[2])};
}
[[gnu::always_inline]] inline Sums sums_0xx0(const uint8_t* s, const int64_t* o) {
  const Middle c1 = load_tu(s, o[0]), c2 = load_tu(s, o[1]);
  return {vaddq_f32(c1.u, c2.t), vaddq_f32(c1.t, c2.u), load_scalar(s, o[2])};
}
[[gnu::always_inline]] inline Sums sums_x0x0(const uint8_t* s, const int64_t* o) {
  const Middle c2 = load_tu(s, o[1]);
  return {vaddq_f32(load_v(s, o[0]), c2.t), c2.u, load_scalar(s, o[2])};
}
[[gnu::always_inline]] inline Sums sums_xx00(const uint8_t* s, const int64_t* o) {
  const Middle c1 = load_tu(s, o[1]);
  return {vaddq_f32(load_v(s, o[0]), c1.u), c1.t, load_scalar(s, o[2])};
}

// The colour count reaches the kernel only through its lists and range sums, so one routine
// serves 11 and 12 colours and one 13 and 14.
template <int P>
void two_empty(float* best, uint8_t* best_split, const uint8_t* sums, const int64_t* offsets,
               const uint8_t* splits) {
  const Constants k = constants();
  constexpr int groups = P / 4;
  run_groups<3, sums_00xx>(best, best_split, sums, offsets, splits, groups, k);
  run_groups<3, sums_0x0x>(best, best_split, sums, offsets, splits, groups, k);
  run_groups<3, sums_0xx0>(best, best_split, sums, offsets, splits, groups, k);
  run_groups<3, sums_x0x0>(best, best_split, sums, offsets, splits, groups, k);
  run_groups<3, sums_xx00>(best, best_split, sums, offsets, splits, groups, k);
}

}  // namespace

void lkcf11_2z_neonr(float* best, uint8_t* best_split, const uint8_t* sums, const int64_t* offsets,
                     const uint8_t* splits) {
  two_empty<kSegment<11>>(best, best_split, sums, offsets, splits);
}
void lkcf12_2z_neonr(float* best, uint8_t* best_split, const uint8_t* sums, const int64_t* offsets,
                     const uint8_t* splits) {
  two_empty<kSegment<12>>(best, best_split, sums, offsets, splits);
}
void lkcf13_2z_neonr(float* best, uint8_t* best_split, const uint8_t* sums, const int64_t* offsets,
                     const uint8_t* splits) {
  two_empty<kSegment<13>>(best, best_split, sums, offsets, splits);
}
void lkcf14_2z_neonr(float* best, uint8_t* best_split, const uint8_t* sums, const int64_t* offsets,
                     const uint8_t* splits) {
  two_empty<kSegment<14>>(best, best_split, sums, offsets, splits);
}
