// NEON one-empty-cluster list kernels of 10 to 14 colours: four segments of four-offset
// candidates (x0xx, xx0x, 0xxx, xxx0), each segment's sums formed without its empty cluster.
#include "dxtenc/neon/cluster_candidate_10_14_neon.h"
#include "dxtenc/neon/cluster_lists_10_14_neon.h"
#include "dxtenc/partition_rules.h"

using namespace cf_neon;

namespace {

// Candidates per segment, x0xx / xx0x / 0xxx / xxx0; the lists they are given must be laid out
// so. The leftovers with a second empty cluster that stand among them read the zero group there.
template <int N>
struct Segments;
template <> struct Segments<10> { static constexpr int n[4] = {36, 36, 36, 36}; };
template <> struct Segments<11> { static constexpr int n[4] = {44, 44, 44, 44}; };
template <> struct Segments<12> { static constexpr int n[4] = {52, 52, 52, 52}; };
template <> struct Segments<13> { static constexpr int n[4] = {64, 64, 64, 64}; };
template <> struct Segments<14> { static constexpr int n[4] = {80, 80, 76, 76}; };

template <int N>
constexpr bool segments_match_list() {
  for (int s = 0; s < 4; ++s)
    if (Segments<N>::n[s] != PartitionLayout<N>::lists.one_empty_section[s] ||
        Segments<N>::n[s] % 4 != 0)
      return false;
  return true;
}
static_assert(segments_match_list<10>() && segments_match_list<11>() &&
                  segments_match_list<12>() && segments_match_list<13>() &&
                  segments_match_list<14>(),
              "one-empty segments in whole groups of four, as the lists hold them");

// Offsets: the three present clusters in cluster order (V of an end cluster, T of a middle one
// with U after it), then the scalar of clusters 1 and 2 together. Three-term sums add the two
// middle clusters first.
[[gnu::always_inline]] inline Sums sums_x0xx(const uint8_t* s, const int64_t* o) {
  const Middle c2 = load_tu(s, o[1]);
  return {vaddq_f32(load_v(s, o[0]), c2.t), vaddq_f32(c2.u, load_v(s, o[2])),
          load_scalar(s, o[3])};
}
[[gnu::always_inline]] inline Sums sums_xx0x(const uint8_t* s, const int64_t* o) {
  const Middle c1 = load_tu(s, o[1]);
  return {vaddq_f32(load_v(s, o[0]), c1.u), vaddq_f32(c1.t, load_v(s, o[2])),
          load_scalar(s, o[3])};
}
[[gnu::always_inline]] inline Sums sums_0xxx(const uint8_t* s, const int64_t* o) {
  const Middle c1 = load_tu(s, o[0]), c2 = load_tu(s, o[1]);
  return {vaddq_f32(c1.u, c2.t), vaddq_f32(vaddq_f32(c1.t, c2.u), load_v(s, o[2])),
          load_scalar(s, o[3])};
}
[[gnu::always_inline]] inline Sums sums_xxx0(const uint8_t* s, const int64_t* o) {
  const Middle c1 = load_tu(s, o[1]), c2 = load_tu(s, o[2]);
  return {vaddq_f32(load_v(s, o[0]), vaddq_f32(c1.u, c2.t)), vaddq_f32(c1.t, c2.u),
          load_scalar(s, o[3])};
}

template <int N>
void one_empty(float* best, uint8_t* best_split, const uint8_t* sums, const int64_t* offsets,
               const uint8_t* splits) {
  const Constants k = constants();
  constexpr const int* n = Segments<N>::n;
  run_groups<4, sums_x0xx>(best, best_split, sums, offsets, splits, n[0] / 4, k);
  run_groups<4, sums_xx0x>(best, best_split, sums, offsets, splits, n[1] / 4, k);
  run_groups<4, sums_0xxx>(best, best_split, sums, offsets, splits, n[2] / 4, k);
  run_groups<4, sums_xxx0>(best, best_split, sums, offsets, splits, n[3] / 4, k);
}

}  // namespace

void lkcf10_1z_neonr(float* best, uint8_t* best_split, const uint8_t* sums, const int64_t* offsets,
                     const uint8_t* splits) {
  one_empty<10>(best, best_split, sums, offsets, splits);
}
void lkcf11_1z_neonr(float* best, uint8_t* best_split, const uint8_t* sums, const int64_t* offsets,
                     const uint8_t* splits) {
  one_empty<11>(best, best_split, sums, offsets, splits);
}
void lkcf12_1z_neonr(float* best, uint8_t* best_split, const uint8_t* sums, const int64_t* offsets,
                     const uint8_t* splits) {
  one_empty<12>(best, best_split, sums, offsets, splits);
}
void lkcf13_1z_neonr(float* best, uint8_t* best_split, const uint8_t* sums, const int64_t* offsets,
                     const uint8_t* splits) {
  one_empty<13>(best, best_split, sums, offsets, splits);
}
void lkcf14_1z_neonr(float* best, uint8_t* best_split, const uint8_t* sums, const int64_t* offsets,
                     const uint8_t* splits) {
  one_empty<14>(best, best_split, sums, offsets, splits);
}
