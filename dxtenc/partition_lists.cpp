// Partition search of 2 to 15 colours: the list kernels walk their records in table order, a
// batch of candidates at a time, and keep a candidate only when its error is strictly smaller.
#include <cstdio>
#include <cstring>

#include "dxtenc/cluster_search.h"
#include "dxtenc/kernel_variants.h"
#include "dxtenc/partition_batch.h"
#include "dxtenc/partition_eval.h"

using namespace cf_eval;

namespace {

// Runs the fixed candidate lists for 2 to 15 colours and leaves the best endpoints, error and
// split in best and best_ijk. A generated kernel picks a build and calls a list function, which
// cuts its list into sections of one cluster mask. walk_section then hands whole batches and a
// shorter remainder to that build's Walks, which call the batch evaluator. The splits with i = j =
// k take a separate path with a simpler fit and no triples input. All of them share best, which
// the caller must set up first; since only a smaller error replaces it, the order of calls and
// records decides ties.
constexpr unsigned kAllClusters = CF_C0 | CF_C1 | CF_C2 | CF_C3;

// The walks of the list kernels, out of line, one copy per build: the whole steps of a cluster
// mask's section (kLanes candidates each) for every colour count, and the last, shorter step per
// cluster mask and length. Inlined into each of the 56 list kernels of each build, the same walks
// made this file take a minute and a half to compile. The last step keeps its length a constant,
// as it was inlined: with the length known at run time its lanes would be tested one by one.
template <class Build>
struct Walks;

// A section of `Count` records under the cluster mask, from records and triples, which it moves
// past the section.
template <class Build, unsigned Mask, int Count>
DXTENC_ALWAYS_INLINE void walk_section(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t*& records,
                                       const uint8_t*& triples) {
  // Offsets per record: one for each cluster in the mask plus the cross term, so 3 with two
  // clusters empty, 4 with one empty and 5 with none.
  constexpr uint64_t stride = section_fields(Mask).stride;
  // Both are compile-time constants. With 8 lanes, for instance, a section of 12 would be one
  // whole step and a rest of 4.
  constexpr int steps = Count / cf_batch::kLanes, rest = Count % cf_batch::kLanes;
  if constexpr (steps > 0) Walks<Build>::template whole<Mask>(best, best_ijk, sums, records, triples, steps);
  if constexpr (rest > 0) {
    // The remainder starts after the whole steps, at record Count - rest (8 in a section of 12
    // with 8 lanes). With no whole step this is the section's start.
    Walks<Build>::template last<Mask, rest>(best, best_ijk, sums, records + stride * (Count - rest),
                                            triples + 3 * (Count - rest));
  }
  // whole and last receive the pointers by value, so the move past the section happens here. The
  // caller's next walk_section relies on it, even when the next section has another stride.
  records += stride * static_cast<uint64_t>(Count);
  triples += 3 * Count;
}

// Walks the five sections with two empty clusters, which all have the same length. offsets and
// triples are local copies that each call moves on, so the calls must stay in the order of
// cf_two_empty_sections, the order in which the table is laid out.
template <class Build, int N>
DXTENC_ALWAYS_INLINE void list_2z(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t* offsets,
                                  const uint8_t* triples) {
  // This is 4 * ((N - 1) / 4). For N = 11 it is 8, so each section spans 24 offsets and 24 triple
  // bytes, and the list holds 40 candidates.
  constexpr int count = PartitionLayout<N>::lists.two_empty_section;
  walk_section<Build, cf_two_empty_sections[0], count>(best, best_ijk, sums, offsets, triples);
  walk_section<Build, cf_two_empty_sections[1], count>(best, best_ijk, sums, offsets, triples);
  walk_section<Build, cf_two_empty_sections[2], count>(best, best_ijk, sums, offsets, triples);
  walk_section<Build, cf_two_empty_sections[3], count>(best, best_ijk, sums, offsets, triples);
  walk_section<Build, cf_two_empty_sections[4], count>(best, best_ijk, sums, offsets, triples);
}

// Walks the four sections with one empty cluster, in table order as in list_2z, but with a length
// for each section, because some are topped up with two-empty splits to fill a group of four.
template <class Build, int N>
DXTENC_ALWAYS_INLINE void list_1z(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t* offsets,
                                  const uint8_t* triples) {
  constexpr const PartitionLists& l = PartitionLayout<N>::lists;
  // For N = 6 the four lengths are 12, 12, 8 and 8: the first two sections each gain two splits at
  // t = 5, which complete a last group of four. Such a split is still read with the section's mask
  // and stride, although one more of its clusters is empty.
  walk_section<Build, cf_one_empty_sections[0], l.one_empty_section[0]>(best, best_ijk, sums, offsets, triples);
  walk_section<Build, cf_one_empty_sections[1], l.one_empty_section[1]>(best, best_ijk, sums, offsets, triples);
  walk_section<Build, cf_one_empty_sections[2], l.one_empty_section[2]>(best, best_ijk, sums, offsets, triples);
  walk_section<Build, cf_one_empty_sections[3], l.one_empty_section[3]>(best, best_ijk, sums, offsets, triples);
}

// Walks the main list as a single section with the full mask. Its head can hold splits with empty
// clusters, such as 0 0 1 for N = 2, and these too take five offsets per record.
template <class Build, int N>
DXTENC_ALWAYS_INLINE void list_0z(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t* offsets,
                                  const uint8_t* triples) {
  constexpr int count = PartitionLayout<N>::lists.no_empty.n;
  static_assert(count % 4 == 0, "the 0z lists hold whole groups of four");
  walk_section<Build, kAllClusters, count>(best, best_ijk, sums, offsets, triples);
}

// Walks what did not fill a group of four in the 0z list, in the same five-offset form. For N = 2
// these are 0 1 2 and 1 1 1; the latter is scored here by the general fit, since the i = j = k
// lists start at 3 colours.
template <class Build, int N>
DXTENC_ALWAYS_INLINE void list_r(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t* offsets,
                                 const uint8_t* triples) {
  constexpr int count = PartitionLayout<N>::lists.rest.n;
  // An empty r list, as for N = 4, fails here too, so such a colour count must not be given an r
  // kernel.
  static_assert(count == 1 || count == 2, "the r lists hold one or two candidates");
  walk_section<Build, kAllClusters, count>(best, best_ijk, sums, offsets, triples);
}

// Splits (i, i, i) for i = first .. first + count - 1 (count 1 to kLanes), record i - 1 of the
// table. Clusters 1 and 2 are empty, so the endpoints are the plain weighted means of the two
// outer clusters (one division per channel, not the general formula with ab = 0, whose result
// can differ in the last bit). Lanes from count on divide zeros and are never scanned.
template <int C>
DXTENC_ALWAYS_INLINE cf_batch::Lanes equal_channel(const cf_batch::Columns& t, cf_batch::Fitted& r) {
  using cf_batch::Lanes;
  // Element 3 of a row is the weight sum; elements 0 to 2 are the channel sums.
  const Lanes a2 = t.alpha[3], b2 = t.beta[3], one = cf_batch::splat(1.0f);
  const Lanes ax = t.alpha[C], bx = t.beta[C];
  // The mean of each outer cluster. A channel sum of 3 over a weight of 4 gives 0.75, which on the
  // 5-bit grid is 23.25 and snaps to 23/31.
  const Lanes qa = ax / a2, qb = bx / b2;
  // Only the upper end is clamped. Unlike clamp_unit there is no floor at 0, so the channel sums
  // are expected not to be negative.
  const Lanes A = cf_batch::lanes_snap(qa < one ? qa : one, C);  // a NaN becomes 1
  const Lanes B = cf_batch::lanes_snap(qb < one ? qb : one, C);
  // Minus the products of endpoints and channel sums; doubled below, it is the linear part of the
  // squared error.
  const Lanes u = cf_batch::lanes_fma(-B, bx, -(A * ax));
  r.start[C] = A;
  r.end[C] = B;
  // The squared error without the sum of squared colours, which is the same for every split. The
  // result can therefore be negative: weights 1 and 1, sums 1 and 0 and endpoints 1 and 0 give 1 -
  // 2 = -1.
  return cf_batch::lanes_fma(A * A, a2, b2 * (B * B)) + (u + u);
}

// Loads the two outer rows of each split into lanes, fits the three channels separately, then
// scans the first count lanes for a better error. The triples are made here, since i alone defines
// the split.
DXTENC_ALWAYS_INLINE void equal_splits(float* best, uint8_t* best_ijk, const uint8_t* sums,
                                       const int64_t* table, int first, int count) {
  using cf_batch::kLanes;
  using cf_batch::Quad;
  cf_batch::ColumnStore store;
  uint8_t triples[3 * kLanes];
  for (int g = 0; g < kLanes; g += 4) {
    Quad a[4], b[4];
    for (int l = 0; l < 4; ++l) {
      const int k = g + l, i = first + k;
      // The table is read only for real lanes, so a short last step does not run past its end.
      if (k < count) {
        // Two offsets per split, cluster 0 then cluster 3, and no cross term: i = 3 reads entries
        // 4 and 5.
        const int64_t* record = table + 2 * (i - 1);
        a[l] = cf_batch::quad_row(sums, record[0]);
        b[l] = cf_batch::quad_row(sums, record[1]);
      } else {
        a[l] = b[l] = Quad{0.0f, 0.0f, 0.0f, 0.0f};
      }
      triples[3 * k] = triples[3 * k + 1] = triples[3 * k + 2] = static_cast<uint8_t>(i);
    }
    // Turns four rows into columns, so that one channel or the weight of all lanes can be used as
    // a single vector.
    store.put_alpha(g, a[0], a[1], a[2], a[3]);
    store.put_beta(g, b[0], b[1], b[2], b[3]);
  }
  const cf_batch::Columns t = store.lanes();
  cf_batch::Fitted r;
  const cf_batch::Lanes e0 = equal_channel<0>(t, r), e1 = equal_channel<1>(t, r), e2 = equal_channel<2>(t, r);
  // The same order of addition as in fit_and_score. Another order could round differently and
  // change which split wins.
  r.error = e2 + (e0 + e1);
  cf_batch::scan(r, best, best_ijk, triples, count, true);
}

// Steps through i = 1 .. n - 1 with the colour count known only at run time. An n of 0 or 1
// evaluates nothing.
DXTENC_ALWAYS_INLINE void walk_equal_splits(float* best, uint8_t* best_ijk, const uint8_t* sums,
                                            const int64_t* table, uint64_t n) {
  constexpr uint64_t B = cf_batch::kLanes;
  // With n = 11 and 8 lanes, the steps would be i = 1 with 8 splits and i = 9 with 2.
  for (uint64_t i = 1; i < n; i += B)
    equal_splits(best, best_ijk, sums, table, static_cast<int>(i), static_cast<int>(n - i < B ? n - i : B));
}

// One build's walks: its sections and its i = j = k splits, each compiled once for that build.
#define CF_WALKS(Build, attributes)                                                                   \
  template <>                                                                                         \
  struct Walks<Build> {                                                                               \
    template <unsigned Mask>                                                                          \
    attributes static void whole(float* best, uint8_t* best_ijk, const uint8_t* sums,                 \
                                 const int64_t* records, const uint8_t* triples, int steps) {         \
      constexpr cf_eval::SectionFields s = cf_eval::section_fields(Mask);                             \
      for (int k = 0; k < steps; ++k, records += cf_batch::kLanes * s.stride, triples += 3 * cf_batch::kLanes) \
        cf_batch::evaluate_general<false>(best, best_ijk, sums, nullptr, records, triples, s.stride,  \
                                          cf_batch::kLanes, Mask, s.field, s.ab, s.factor);           \
    }                                                                                                 \
    template <unsigned Mask, int Count>                                                               \
    attributes static void last(float* best, uint8_t* best_ijk, const uint8_t* sums,                  \
                                const int64_t* records, const uint8_t* triples) {                     \
      constexpr cf_eval::SectionFields s = cf_eval::section_fields(Mask);                             \
      cf_batch::evaluate_general<false>(best, best_ijk, sums, nullptr, records, triples, s.stride,    \
                                        Count, Mask, s.field, s.ab, s.factor);                        \
    }                                                                                                 \
    attributes static void equal_whole(float* best, uint8_t* best_ijk, const uint8_t* sums,           \
                                       const int64_t* table, int steps) {                             \
      for (int k = 0; k < steps; ++k)                                                                 \
        equal_splits(best, best_ijk, sums, table, 1 + k * cf_batch::kLanes, cf_batch::kLanes);        \
    }                                                                                                 \
    template <int Count>                                                                              \
    attributes static void equal_last(float* best, uint8_t* best_ijk, const uint8_t* sums,            \
                                      const int64_t* table, int first) {                              \
      equal_splits(best, best_ijk, sums, table, first, Count);                                        \
    }                                                                                                 \
  };
// Walks is only declared above, so a build without a specialization here does not compile. The
// baseline is always present, the x86-64-v3 one only where variants are enabled.
CF_WALKS(DxtencBaselineBuild, __attribute__((noinline)))
#if DXTENC_X86_VARIANTS
CF_WALKS(DxtencX86_64_v3Build, __attribute__((noinline, target("arch=x86-64-v3"))))
#endif
#undef CF_WALKS

// The splits (i, i, i) of N colours, i = 1 .. N - 1, in steps of kLanes as walk_equal_splits.
template <class Build, int N>
DXTENC_ALWAYS_INLINE void list_eq(float* best, uint8_t* best_ijk, const uint8_t* sums) {
  constexpr int steps = (N - 1) / cf_batch::kLanes, rest = (N - 1) % cf_batch::kLanes;
  const int64_t* table = indices_partalphax_betax_ijk_equal<N>.data();
  if constexpr (steps > 0) Walks<Build>::equal_whole(best, best_ijk, sums, table, steps);
  // Splits count from 1, hence the added 1. For N = 14 with 8 lanes, the 13 splits would be one
  // whole step and 5 more from i = 9.
  if constexpr (rest > 0) Walks<Build>::template equal_last<rest>(best, best_ijk, sums, table, 1 + steps * cf_batch::kLanes);
}

}  // namespace

// Scores a single record of five offsets: the four clusters, then the cross term. No factor table
// is passed, as these colour counts divide the determinant out.
void process_1it(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t* record,
                 const uint8_t* triple) {
  cf_batch::walk_section<kAllClusters, false>(best, best_ijk, sums, nullptr, record, triple, 1);
}

void process_2it(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t* records,
                 const uint8_t* triples) {
  cf_batch::walk_section<kAllClusters, false>(best, best_ijk, sums, nullptr, records, triples, 2);
}

void process_3it(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t* records,
                 const uint8_t* triples) {
  cf_batch::walk_section<kAllClusters, false>(best, best_ijk, sums, nullptr, records, triples, 3);
}

void process_4it(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t* records,
                 const uint8_t* triples) {
  cf_batch::walk_section<kAllClusters, false>(best, best_ijk, sums, nullptr, records, triples, 4);
}

// Scores groups of four records one after another against the same best, so an earlier group keeps
// a tie. A group spans 4 * 5 = 20 offsets and 4 * 3 = 12 triple bytes; zero groups leave best as
// it is.
void template_lkcf_gen_4it(float* best, uint8_t* best_ijk, const uint8_t* sums,
                           const int64_t* records, const uint8_t* triples, uint64_t groups) {
  for (uint64_t g = 0; g < groups; ++g) process_4it(best, best_ijk, sums, records + 20 * g, triples + 12 * g);
}

// Scores two records whose layout the caller describes at run time: which clusters are present,
// where each offset sits in a record, and the distance between records.
void intern_process_2it_general(float* best, uint8_t* best_ijk, const uint8_t* sums,
                                const int64_t* records, const uint8_t* triples, bool c0, bool c1,
                                bool c2, bool c3, uint64_t stride, uint64_t field_c0,
                                uint64_t field_c1, uint64_t field_c2, uint64_t field_c3,
                                uint64_t field_ab) {
  // The general fit needs cluster 1 or 2, and either one is enough. With neither, it prints the
  // message and returns with best unchanged; splits of that kind belong to template_ijk_equal.
  if (!c1 && !c2) {
    std::printf("ERREUR : ALPHAX need part 1 et 2\n");
    return;
  }
  // With c0, c2 and c3 set, the mask is 1 + 4 + 8 = 13, the x0xx section. In the packed layout of
  // section_fields, the fields would then be 0, 1 and 2, the cross term 3 and the stride 4.
  const unsigned mask = (c0 ? CF_C0 : 0u) | (c1 ? CF_C1 : 0u) | (c2 ? CF_C2 : 0u) | (c3 ? CF_C3 : 0u);
  const uint64_t field[4] = {field_c0, field_c1, field_c2, field_c3};
  cf_batch::evaluate_general<false>(best, best_ijk, sums, nullptr, records, triples, stride, 2,
                                    mask, field, field_ab, 0);
}

// The i = j = k search for a caller that supplies its own table and colour count; the lkcfeq
// kernels have both fixed by N.
void template_ijk_equal(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t* table,
                        uint64_t n) {
  walk_equal_splits(best, best_ijk, sums, table, n);
}

// Every list kernel in the builds of kernel_variants.h.
#define CF_LIST_KERNEL(name, walker, N)                                                       \
  template <class Build>                                                                      \
  DXTENC_ALWAYS_INLINE void name##_body(float* best, uint8_t* best_ijk, const uint8_t* sums,  \
                                        const int64_t* offsets, const uint8_t* triples) {     \
    walker<Build, N>(best, best_ijk, sums, offsets, triples);                                 \
  }                                                                                           \
  DXTENC_KERNEL_BUILDS(name,                                                                  \
                       (float* best, uint8_t* best_ijk, const uint8_t* sums,                  \
                        const int64_t* offsets, const uint8_t* triples),                      \
                       (best, best_ijk, sums, offsets, triples))
// These kernels take neither offsets nor triples: list_eq finds the table from N, and equal_splits
// makes the triples.
#define CF_EQ_KERNEL(N)                                                                         \
  template <class Build>                                                                        \
  DXTENC_ALWAYS_INLINE void lkcfeq_##N##_body(float* best, uint8_t* best_ijk, const uint8_t* sums) { \
    list_eq<Build, N>(best, best_ijk, sums);                                                    \
  }                                                                                             \
  DXTENC_KERNEL_BUILDS(lkcfeq_##N, (float* best, uint8_t* best_ijk, const uint8_t* sums),       \
                       (best, best_ijk, sums))

// The 2z and 1z kernels start at 5 colours, because below that their sections are empty and the 0z
// and r lists, with the i = j = k splits from 3 colours on, hold the candidates.
CF_LIST_KERNEL(lkcf5_2z, list_2z, 5)
CF_LIST_KERNEL(lkcf6_2z, list_2z, 6)
CF_LIST_KERNEL(lkcf7_2z, list_2z, 7)
CF_LIST_KERNEL(lkcf8_2z, list_2z, 8)
CF_LIST_KERNEL(lkcf9_2z, list_2z, 9)
CF_LIST_KERNEL(lkcf10_2z, list_2z, 10)
CF_LIST_KERNEL(lkcf11_2z, list_2z, 11)
CF_LIST_KERNEL(lkcf12_2z, list_2z, 12)
CF_LIST_KERNEL(lkcf13_2z, list_2z, 13)
CF_LIST_KERNEL(lkcf14_2z, list_2z, 14)
CF_LIST_KERNEL(lkcf15_2z, list_2z, 15)
CF_LIST_KERNEL(lkcf5_1z, list_1z, 5)
CF_LIST_KERNEL(lkcf6_1z, list_1z, 6)
CF_LIST_KERNEL(lkcf7_1z, list_1z, 7)
CF_LIST_KERNEL(lkcf8_1z, list_1z, 8)
CF_LIST_KERNEL(lkcf9_1z, list_1z, 9)
CF_LIST_KERNEL(lkcf10_1z, list_1z, 10)
CF_LIST_KERNEL(lkcf11_1z, list_1z, 11)
CF_LIST_KERNEL(lkcf12_1z, list_1z, 12)
CF_LIST_KERNEL(lkcf13_1z, list_1z, 13)
CF_LIST_KERNEL(lkcf14_1z, list_1z, 14)
CF_LIST_KERNEL(lkcf15_1z, list_1z, 15)
CF_LIST_KERNEL(lkcf2_0z, list_0z, 2)
CF_LIST_KERNEL(lkcf3_0z, list_0z, 3)
CF_LIST_KERNEL(lkcf4_0z, list_0z, 4)
CF_LIST_KERNEL(lkcf5_0z, list_0z, 5)
CF_LIST_KERNEL(lkcf6_0z, list_0z, 6)
CF_LIST_KERNEL(lkcf7_0z, list_0z, 7)
CF_LIST_KERNEL(lkcf8_0z, list_0z, 8)
CF_LIST_KERNEL(lkcf9_0z, list_0z, 9)
CF_LIST_KERNEL(lkcf10_0z, list_0z, 10)
CF_LIST_KERNEL(lkcf11_0z, list_0z, 11)
CF_LIST_KERNEL(lkcf12_0z, list_0z, 12)
CF_LIST_KERNEL(lkcf13_0z, list_0z, 13)
CF_LIST_KERNEL(lkcf14_0z, list_0z, 14)
CF_LIST_KERNEL(lkcf15_0z, list_0z, 15)
CF_LIST_KERNEL(lkcf2_r, list_r, 2)
CF_LIST_KERNEL(lkcf3_r, list_r, 3)
CF_LIST_KERNEL(lkcf7_r, list_r, 7)
CF_LIST_KERNEL(lkcf8_r, list_r, 8)
CF_LIST_KERNEL(lkcf10_r, list_r, 10)
CF_LIST_KERNEL(lkcf11_r, list_r, 11)
CF_LIST_KERNEL(lkcf15_r, list_r, 15)
CF_EQ_KERNEL(3)
CF_EQ_KERNEL(4)
CF_EQ_KERNEL(5)
CF_EQ_KERNEL(6)
CF_EQ_KERNEL(7)
CF_EQ_KERNEL(8)
CF_EQ_KERNEL(9)
CF_EQ_KERNEL(10)
CF_EQ_KERNEL(11)
CF_EQ_KERNEL(12)
CF_EQ_KERNEL(13)
CF_EQ_KERNEL(14)
CF_EQ_KERNEL(15)
#undef CF_LIST_KERNEL
#undef CF_EQ_KERNEL
