// The partition lists cut into their sections: one function per section of a list, each
// evaluating exactly the stretch of the list's table that the list kernel walks at that point.
// Nothing in the encoder calls them (the list kernels make the same evaluations in one go).
#pragma once

#include <cstdint>

#include "dxtenc/cluster_search.h"
#include "dxtenc/partition_rules.h"
#include "dxtenc/partition_tables.h"

// Sections in list order. A pattern names a cluster-by-cluster emptiness (0 empty, x not); a
// trailing 2 marks the pairs of a one-empty section, a trailing 1 its single-group.
enum CfSection : int {
  // The five sections of the two-empty list.
  CF_SECTION_00XX,
  // A record's clusters run from 0 to i, i to j, j to k and k to the colour count. Here clusters 0
  // and 2 are empty, so i = 0 and j = k.
  CF_SECTION_0X0X,
  CF_SECTION_0XX0,
  CF_SECTION_X0X0,
  // Clusters 2 and 3 are empty, so j and k both equal the colour count. This must stay the last
  // two-empty value, because cf_section_stretch tells the lists apart by comparing against it.
  CF_SECTION_XX00,
  // Of each one-empty section: the runs of four, then the pairs, then the single-group.
  CF_SECTION_X0XX,
  // Cluster 2 is the empty one, j = k. The four patterns must keep the order of
  // cf_one_empty_sections, which is indexed by the position within each group of four.
  CF_SECTION_XX0X,
  CF_SECTION_0XXX,
  CF_SECTION_XXX0,
  // The pairs repeat the four patterns in the same order, four values after the runs. The table is
  // ordered the other way round, with the runs, pairs and single-group of one pattern together, so
  // these values do not follow record order.
  CF_SECTION_X0XX2,
  CF_SECTION_XX0X2,
  CF_SECTION_0XXX2,
  CF_SECTION_XXX02,
  // Third group of four, part 2 in cf_section_stretch. Adding or moving a value inside the twelve
  // would break the division and remainder by 4 there.
  CF_SECTION_X0XX1,
  CF_SECTION_XX0X1,
  CF_SECTION_0XXX1,
  CF_SECTION_XXX01,
  // The no-empty list: its opening (the leftovers of the lists with empty clusters; for 3, 7,
  // 11 and 15 colours its last group, one single of each one-empty section, apart as sp1),
  // runs along k, runs along i, row pairs and singles.
  CF_SECTION_SP2,
  CF_SECTION_SP1,
  CF_SECTION_XXXX401,
  CF_SECTION_XXXX42,
  CF_SECTION_XXXX201,
  // For 6 colours this stops four records short of the end of its part, since CF_SECTION_REST
  // takes from that last group.
  CF_SECTION_XXXX1,
  // What is left after the groups of four: the r list, or for 6 colours the three distinct
  // splits of the no-empty list's last group (whose fourth repeats the third).
  CF_SECTION_REST,
};

// Where a section sits: its list, its first record and its number of candidates, and the
// clusters its records name.
struct CfStretch {
  PartitionKind kind;
  // Counted in records, not array entries: a caller steps first times the record length into the
  // offsets and 3 * first into the triples. Record 10 of a one-empty list below 16 colours starts
  // at offset entry 40 and triple byte 30.
  int first;
  // Zero where a colour count lacks the section; run_section refuses such a stretch at compile
  // time.
  int count;
  // Bits CF_C0 to CF_C3. It becomes a template argument of the walk and has to match the mask the
  // table was built with, because a record stores rows only for the clusters it names.
  unsigned mask;
};

// Starts and lengths are derived from the list lengths in PartitionLayout, so a changed length
// moves the sections after it. The section's value selects one of three cases by range, which
// makes the numeric order of CfSection part of the logic.
template <int N>
constexpr CfStretch cf_section_stretch(CfSection section) {
  // A constexpr reference can only bind to an object with static storage, so lists has to remain a
  // static constant of the layout.
  constexpr const PartitionLists& l = PartitionLayout<N>::lists;
  // Records of the no-empty and r lists store all four rows, even where a split in them leaves a
  // cluster empty.
  constexpr unsigned all = CF_C0 | CF_C1 | CF_C2 | CF_C3;
  if (section <= CF_SECTION_XX00) {
    const int s = section - CF_SECTION_00XX;
    // The five sections have the same length, so the start is a plain product: CF_SECTION_0XX0 has
    // s = 2 and begins after two full sections.
    return {CF_LIST_2Z, s * l.two_empty_section, l.two_empty_section, cf_two_empty_sections[s]};
  }
  if (section <= CF_SECTION_XXX01) {
    // The twelve values split into part (0 runs of four, 1 pairs, 2 single-group) and pattern.
    // CF_SECTION_0XXX2 is 6 past CF_SECTION_X0XX, giving part 1 and s = 2.
    const int part = (section - CF_SECTION_X0XX) / 4, s = (section - CF_SECTION_X0XX) % 4;
    int first = 0;
    // One-empty sections have their own lengths, so the whole sections before this one are added
    // up.
    for (int t = 0; t < s; ++t) first += l.one_empty_section[t];
    // Then the earlier parts of the same section are skipped. For CF_SECTION_0XXX2 the start is
    // one_empty_section[0] + one_empty_section[1] + one_empty_part[2][0].
    for (int p = 0; p < part; ++p) first += l.one_empty_part[s][p];
    return {CF_LIST_1Z, first, l.one_empty_part[s][part], cf_one_empty_sections[s]};
  }
  // Five consecutive lengths: opening, runs along k, runs along i, row pairs, singles. The starts
  // in the cases below are sums of the lengths before them.
  const int* part = l.no_empty_part;
  // Four records are cut off the end of the opening when the colour count leaves remainder 3
  // modulo 4. For N = 7, 6 % 4 = 2 gives 4; for N = 8, 7 % 4 = 3 gives 0 and CF_SECTION_SP1 is
  // empty.
  const int sp1 = (N - 1) % 4 == 2 ? 4 : 0;
  // Only 6 colours hand the final group of the singles to CF_SECTION_REST; for other counts
  // CF_SECTION_XXXX1 runs to the end of its part.
  const int last_group = N == 6 ? 4 : 0;
  switch (section) {
    case CF_SECTION_SP2: return {CF_LIST_0Z, 0, part[0] - sp1, all};
    // Begins exactly where CF_SECTION_SP2 stops, so the two together cover part[0] once.
    case CF_SECTION_SP1: return {CF_LIST_0Z, part[0] - sp1, sp1, all};
    case CF_SECTION_XXXX401: return {CF_LIST_0Z, part[0], part[1], all};
    case CF_SECTION_XXXX42: return {CF_LIST_0Z, part[0] + part[1], part[2], all};
    case CF_SECTION_XXXX201: return {CF_LIST_0Z, part[0] + part[1] + part[2], part[3], all};
    case CF_SECTION_XXXX1:
      return {CF_LIST_0Z, part[0] + part[1] + part[2] + part[3], part[4] - last_group, all};
    // Taken by CF_SECTION_REST, the one enumerator without a case of its own.
    default:
      // Starts at the final group of four and takes three of it. The start is counted back from n,
      // so it meets the end of CF_SECTION_XXXX1 only while the five parts add up to n.
      if (N == 6) return {CF_LIST_0Z, l.no_empty.n - 4, 3, all};
      // The whole r list is one section with a table of its own, hence the start at 0. For a
      // colour count whose r list is empty the count is 0.
      return {CF_LIST_R, 0, l.rest.n, all};
  }
}

// Every section function of 2 to 15 colours, as X(name, colours, section), in list order per
// colour count; each has the arguments of its list kernel (CfListKernel), pointed at the
// section's first record and triple.
#define CF_SECTION_KERNELS(X) \
  X(lkcf_2_sp2, 2, CF_SECTION_SP2) X(kcf_2_xxxx1, 2, CF_SECTION_REST) \
  X(lkcf_3_sp2, 3, CF_SECTION_SP2) X(lkcf_3_sp1, 3, CF_SECTION_SP1) \
  X(kcf_3_xxxx1, 3, CF_SECTION_REST) \
  X(lkcf_4_sp2, 4, CF_SECTION_SP2) X(lkcf_4_xxxx1, 4, CF_SECTION_XXXX1) \
  X(lkcf_5_00xx, 5, CF_SECTION_00XX) X(lkcf_5_0x0x, 5, CF_SECTION_0X0X) \
  X(lkcf_5_0xx0, 5, CF_SECTION_0XX0) X(lkcf_5_x0x0, 5, CF_SECTION_X0X0) \
  X(lkcf_5_xx00, 5, CF_SECTION_XX00) X(lkcf_5_x0xx2, 5, CF_SECTION_X0XX2) \
  X(lkcf_5_xx0x2, 5, CF_SECTION_XX0X2) X(lkcf_5_0xxx2, 5, CF_SECTION_0XXX2) \
  X(lkcf_5_xxx02, 5, CF_SECTION_XXX02) X(lkcf_5_sp2, 5, CF_SECTION_SP2) \
  X(lkcf_5_xxxx1, 5, CF_SECTION_XXXX1) \
  X(lkcf_6_00xx, 6, CF_SECTION_00XX) X(lkcf_6_0x0x, 6, CF_SECTION_0X0X) \
  X(lkcf_6_0xx0, 6, CF_SECTION_0XX0) X(lkcf_6_x0x0, 6, CF_SECTION_X0X0) \
  X(lkcf_6_xx00, 6, CF_SECTION_XX00) X(lkcf_6_x0xx, 6, CF_SECTION_X0XX) \
  X(lkcf_6_x0xx2, 6, CF_SECTION_X0XX2) X(lkcf_6_x0xx1, 6, CF_SECTION_X0XX1) \
  X(lkcf_6_xx0x, 6, CF_SECTION_XX0X) X(lkcf_6_xx0x2, 6, CF_SECTION_XX0X2) \
  X(lkcf_6_xx0x1, 6, CF_SECTION_XX0X1) X(lkcf_6_0xxx, 6, CF_SECTION_0XXX) \
  X(lkcf_6_0xxx2, 6, CF_SECTION_0XXX2) X(lkcf_6_xxx0, 6, CF_SECTION_XXX0) \
  X(lkcf_6_xxx02, 6, CF_SECTION_XXX02) X(lkcf_6_sp2, 6, CF_SECTION_SP2) \
  X(lkcf_6_xxxx42, 6, CF_SECTION_XXXX42) X(lkcf_6_xxxx201, 6, CF_SECTION_XXXX201) \
  X(kcf_6_xxxx1, 6, CF_SECTION_REST) \
  X(lkcf_7_00xx, 7, CF_SECTION_00XX) X(lkcf_7_0x0x, 7, CF_SECTION_0X0X) \
  X(lkcf_7_0xx0, 7, CF_SECTION_0XX0) X(lkcf_7_x0x0, 7, CF_SECTION_X0X0) \
  X(lkcf_7_xx00, 7, CF_SECTION_XX00) X(lkcf_7_x0xx, 7, CF_SECTION_X0XX) \
  X(lkcf_7_x0xx2, 7, CF_SECTION_X0XX2) X(lkcf_7_xx0x, 7, CF_SECTION_XX0X) \
  X(lkcf_7_xx0x2, 7, CF_SECTION_XX0X2) X(lkcf_7_0xxx, 7, CF_SECTION_0XXX) \
  X(lkcf_7_0xxx2, 7, CF_SECTION_0XXX2) X(lkcf_7_xxx0, 7, CF_SECTION_XXX0) \
  X(lkcf_7_xxx02, 7, CF_SECTION_XXX02) X(lkcf_7_sp2, 7, CF_SECTION_SP2) \
  X(lkcf_7_sp1, 7, CF_SECTION_SP1) X(lkcf_7_xxxx401, 7, CF_SECTION_XXXX401) \
  X(lkcf_7_xxxx42, 7, CF_SECTION_XXXX42) X(lkcf_7_xxxx201, 7, CF_SECTION_XXXX201) \
  X(lkcf_7_xxxx1, 7, CF_SECTION_XXXX1) X(kcf_7_xxxx1, 7, CF_SECTION_REST) \
  X(lkcf_8_00xx, 8, CF_SECTION_00XX) X(lkcf_8_0x0x, 8, CF_SECTION_0X0X) \
  X(lkcf_8_0xx0, 8, CF_SECTION_0XX0) X(lkcf_8_x0x0, 8, CF_SECTION_X0X0) \
  X(lkcf_8_xx00, 8, CF_SECTION_XX00) X(lkcf_8_x0xx, 8, CF_SECTION_X0XX) \
  X(lkcf_8_x0xx2, 8, CF_SECTION_X0XX2) X(lkcf_8_x0xx1, 8, CF_SECTION_X0XX1) \
  X(lkcf_8_xx0x, 8, CF_SECTION_XX0X) X(lkcf_8_xx0x2, 8, CF_SECTION_XX0X2) \
  X(lkcf_8_xx0x1, 8, CF_SECTION_XX0X1) X(lkcf_8_0xxx, 8, CF_SECTION_0XXX) \
  X(lkcf_8_0xxx2, 8, CF_SECTION_0XXX2) X(lkcf_8_0xxx1, 8, CF_SECTION_0XXX1) \
  X(lkcf_8_xxx0, 8, CF_SECTION_XXX0) X(lkcf_8_xxx02, 8, CF_SECTION_XXX02) \
  X(lkcf_8_sp2, 8, CF_SECTION_SP2) X(lkcf_8_xxxx401, 8, CF_SECTION_XXXX401) \
  X(lkcf_8_xxxx42, 8, CF_SECTION_XXXX42) X(lkcf_8_xxxx201, 8, CF_SECTION_XXXX201) \
  X(lkcf_8_xxxx1, 8, CF_SECTION_XXXX1) X(kcf_8_xxxx1, 8, CF_SECTION_REST) \
  X(lkcf_9_00xx, 9, CF_SECTION_00XX) X(lkcf_9_0x0x, 9, CF_SECTION_0X0X) \
  X(lkcf_9_0xx0, 9, CF_SECTION_0XX0) X(lkcf_9_x0x0, 9, CF_SECTION_X0X0) \
  X(lkcf_9_xx00, 9, CF_SECTION_XX00) X(lkcf_9_x0xx, 9, CF_SECTION_X0XX) \
  X(lkcf_9_x0xx2, 9, CF_SECTION_X0XX2) X(lkcf_9_x0xx1, 9, CF_SECTION_X0XX1) \
  X(lkcf_9_xx0x, 9, CF_SECTION_XX0X) X(lkcf_9_xx0x2, 9, CF_SECTION_XX0X2) \
  X(lkcf_9_xx0x1, 9, CF_SECTION_XX0X1) X(lkcf_9_0xxx, 9, CF_SECTION_0XXX) \
  X(lkcf_9_0xxx2, 9, CF_SECTION_0XXX2) X(lkcf_9_0xxx1, 9, CF_SECTION_0XXX1) \
  X(lkcf_9_xxx0, 9, CF_SECTION_XXX0) X(lkcf_9_xxx02, 9, CF_SECTION_XXX02) \
  X(lkcf_9_xxx01, 9, CF_SECTION_XXX01) X(lkcf_9_xxxx401, 9, CF_SECTION_XXXX401) \
  X(lkcf_9_xxxx42, 9, CF_SECTION_XXXX42) X(lkcf_9_xxxx201, 9, CF_SECTION_XXXX201) \
  X(lkcf_9_xxxx1, 9, CF_SECTION_XXXX1) \
  X(lkcf_10_00xx, 10, CF_SECTION_00XX) X(lkcf_10_0x0x, 10, CF_SECTION_0X0X) \
  X(lkcf_10_0xx0, 10, CF_SECTION_0XX0) X(lkcf_10_x0x0, 10, CF_SECTION_X0X0) \
  X(lkcf_10_xx00, 10, CF_SECTION_XX00) X(lkcf_10_x0xx, 10, CF_SECTION_X0XX) \
  X(lkcf_10_x0xx2, 10, CF_SECTION_X0XX2) X(lkcf_10_x0xx1, 10, CF_SECTION_X0XX1) \
  X(lkcf_10_xx0x, 10, CF_SECTION_XX0X) X(lkcf_10_xx0x2, 10, CF_SECTION_XX0X2) \
  X(lkcf_10_xx0x1, 10, CF_SECTION_XX0X1) X(lkcf_10_0xxx, 10, CF_SECTION_0XXX) \
  X(lkcf_10_0xxx2, 10, CF_SECTION_0XXX2) X(lkcf_10_0xxx1, 10, CF_SECTION_0XXX1) \
  X(lkcf_10_xxx0, 10, CF_SECTION_XXX0) X(lkcf_10_xxx02, 10, CF_SECTION_XXX02) \
  X(lkcf_10_xxx01, 10, CF_SECTION_XXX01) X(lkcf_10_sp2, 10, CF_SECTION_SP2) \
  X(lkcf_10_xxxx401, 10, CF_SECTION_XXXX401) X(lkcf_10_xxxx42, 10, CF_SECTION_XXXX42) \
  X(lkcf_10_xxxx201, 10, CF_SECTION_XXXX201) X(lkcf_10_xxxx1, 10, CF_SECTION_XXXX1) \
  X(kcf_10_xxxx1, 10, CF_SECTION_REST) \
  X(lkcf_11_00xx, 11, CF_SECTION_00XX) X(lkcf_11_0x0x, 11, CF_SECTION_0X0X) \
  X(lkcf_11_0xx0, 11, CF_SECTION_0XX0) X(lkcf_11_x0x0, 11, CF_SECTION_X0X0) \
  X(lkcf_11_xx00, 11, CF_SECTION_XX00) X(lkcf_11_x0xx, 11, CF_SECTION_X0XX) \
  X(lkcf_11_x0xx2, 11, CF_SECTION_X0XX2) X(lkcf_11_x0xx1, 11, CF_SECTION_X0XX1) \
  X(lkcf_11_xx0x, 11, CF_SECTION_XX0X) X(lkcf_11_xx0x2, 11, CF_SECTION_XX0X2) \
  X(lkcf_11_xx0x1, 11, CF_SECTION_XX0X1) X(lkcf_11_0xxx, 11, CF_SECTION_0XXX) \
  X(lkcf_11_0xxx2, 11, CF_SECTION_0XXX2) X(lkcf_11_0xxx1, 11, CF_SECTION_0XXX1) \
  X(lkcf_11_xxx0, 11, CF_SECTION_XXX0) X(lkcf_11_xxx02, 11, CF_SECTION_XXX02) \
  X(lkcf_11_xxx01, 11, CF_SECTION_XXX01) X(lkcf_11_sp2, 11, CF_SECTION_SP2) \
  X(lkcf_11_sp1, 11, CF_SECTION_SP1) X(lkcf_11_xxxx401, 11, CF_SECTION_XXXX401) \
  X(lkcf_11_xxxx42, 11, CF_SECTION_XXXX42) X(lkcf_11_xxxx201, 11, CF_SECTION_XXXX201) \
  X(lkcf_11_xxxx1, 11, CF_SECTION_XXXX1) X(kcf_11_xxxx1, 11, CF_SECTION_REST) \
  X(lkcf_12_00xx, 12, CF_SECTION_00XX) X(lkcf_12_0x0x, 12, CF_SECTION_0X0X) \
  X(lkcf_12_0xx0, 12, CF_SECTION_0XX0) X(lkcf_12_x0x0, 12, CF_SECTION_X0X0) \
  X(lkcf_12_xx00, 12, CF_SECTION_XX00) X(lkcf_12_x0xx, 12, CF_SECTION_X0XX) \
  X(lkcf_12_x0xx2, 12, CF_SECTION_X0XX2) X(lkcf_12_x0xx1, 12, CF_SECTION_X0XX1) \
  X(lkcf_12_xx0x, 12, CF_SECTION_XX0X) X(lkcf_12_xx0x2, 12, CF_SECTION_XX0X2) \
  X(lkcf_12_xx0x1, 12, CF_SECTION_XX0X1) X(lkcf_12_0xxx, 12, CF_SECTION_0XXX) \
  X(lkcf_12_0xxx2, 12, CF_SECTION_0XXX2) X(lkcf_12_0xxx1, 12, CF_SECTION_0XXX1) \
  X(lkcf_12_xxx0, 12, CF_SECTION_XXX0) X(lkcf_12_xxx02, 12, CF_SECTION_XXX02) \
  X(lkcf_12_xxx01, 12, CF_SECTION_XXX01) X(lkcf_12_sp2, 12, CF_SECTION_SP2) \
  X(lkcf_12_xxxx401, 12, CF_SECTION_XXXX401) X(lkcf_12_xxxx42, 12, CF_SECTION_XXXX42) \
  X(lkcf_12_xxxx201, 12, CF_SECTION_XXXX201) X(lkcf_12_xxxx1, 12, CF_SECTION_XXXX1) \
  X(lkcf_13_00xx, 13, CF_SECTION_00XX) X(lkcf_13_0x0x, 13, CF_SECTION_0X0X) \
  X(lkcf_13_0xx0, 13, CF_SECTION_0XX0) X(lkcf_13_x0x0, 13, CF_SECTION_X0X0) \
  X(lkcf_13_xx00, 13, CF_SECTION_XX00) X(lkcf_13_x0xx, 13, CF_SECTION_X0XX) \
  X(lkcf_13_x0xx2, 13, CF_SECTION_X0XX2) X(lkcf_13_x0xx1, 13, CF_SECTION_X0XX1) \
  X(lkcf_13_xx0x, 13, CF_SECTION_XX0X) X(lkcf_13_xx0x2, 13, CF_SECTION_XX0X2) \
  X(lkcf_13_xx0x1, 13, CF_SECTION_XX0X1) X(lkcf_13_0xxx, 13, CF_SECTION_0XXX) \
  X(lkcf_13_0xxx2, 13, CF_SECTION_0XXX2) X(lkcf_13_0xxx1, 13, CF_SECTION_0XXX1) \
  X(lkcf_13_xxx0, 13, CF_SECTION_XXX0) X(lkcf_13_xxx02, 13, CF_SECTION_XXX02) \
  X(lkcf_13_xxx01, 13, CF_SECTION_XXX01) X(lkcf_13_sp2, 13, CF_SECTION_SP2) \
  X(lkcf_13_xxxx401, 13, CF_SECTION_XXXX401) X(lkcf_13_xxxx42, 13, CF_SECTION_XXXX42) \
  X(lkcf_13_xxxx201, 13, CF_SECTION_XXXX201) X(lkcf_13_xxxx1, 13, CF_SECTION_XXXX1) \
  X(lkcf_14_00xx, 14, CF_SECTION_00XX) X(lkcf_14_0x0x, 14, CF_SECTION_0X0X) \
  X(lkcf_14_0xx0, 14, CF_SECTION_0XX0) X(lkcf_14_x0x0, 14, CF_SECTION_X0X0) \
  X(lkcf_14_xx00, 14, CF_SECTION_XX00) X(lkcf_14_x0xx, 14, CF_SECTION_X0XX) \
  X(lkcf_14_x0xx2, 14, CF_SECTION_X0XX2) X(lkcf_14_x0xx1, 14, CF_SECTION_X0XX1) \
  X(lkcf_14_xx0x, 14, CF_SECTION_XX0X) X(lkcf_14_xx0x2, 14, CF_SECTION_XX0X2) \
  X(lkcf_14_xx0x1, 14, CF_SECTION_XX0X1) X(lkcf_14_0xxx, 14, CF_SECTION_0XXX) \
  X(lkcf_14_0xxx2, 14, CF_SECTION_0XXX2) X(lkcf_14_0xxx1, 14, CF_SECTION_0XXX1) \
  X(lkcf_14_xxx0, 14, CF_SECTION_XXX0) X(lkcf_14_xxx02, 14, CF_SECTION_XXX02) \
  X(lkcf_14_xxx01, 14, CF_SECTION_XXX01) X(lkcf_14_sp2, 14, CF_SECTION_SP2) \
  X(lkcf_14_xxxx401, 14, CF_SECTION_XXXX401) X(lkcf_14_xxxx42, 14, CF_SECTION_XXXX42) \
  X(lkcf_14_xxxx201, 14, CF_SECTION_XXXX201) X(lkcf_14_xxxx1, 14, CF_SECTION_XXXX1) \
  X(lkcf_15_00xx, 15, CF_SECTION_00XX) X(lkcf_15_0x0x, 15, CF_SECTION_0X0X) \
  X(lkcf_15_0xx0, 15, CF_SECTION_0XX0) X(lkcf_15_x0x0, 15, CF_SECTION_X0X0) \
  X(lkcf_15_xx00, 15, CF_SECTION_XX00) X(lkcf_15_x0xx, 15, CF_SECTION_X0XX) \
  X(lkcf_15_x0xx2, 15, CF_SECTION_X0XX2) X(lkcf_15_x0xx1, 15, CF_SECTION_X0XX1) \
  X(lkcf_15_xx0x, 15, CF_SECTION_XX0X) X(lkcf_15_xx0x2, 15, CF_SECTION_XX0X2) \
  X(lkcf_15_xx0x1, 15, CF_SECTION_XX0X1) X(lkcf_15_0xxx, 15, CF_SECTION_0XXX) \
  X(lkcf_15_0xxx2, 15, CF_SECTION_0XXX2) X(lkcf_15_0xxx1, 15, CF_SECTION_0XXX1) \
  X(lkcf_15_xxx0, 15, CF_SECTION_XXX0) X(lkcf_15_xxx02, 15, CF_SECTION_XXX02) \
  X(lkcf_15_xxx01, 15, CF_SECTION_XXX01) X(lkcf_15_sp2, 15, CF_SECTION_SP2) \
  X(lkcf_15_sp1, 15, CF_SECTION_SP1) X(lkcf_15_xxxx401, 15, CF_SECTION_XXXX401) \
  X(lkcf_15_xxxx42, 15, CF_SECTION_XXXX42) X(lkcf_15_xxxx201, 15, CF_SECTION_XXXX201) \
  X(lkcf_15_xxxx1, 15, CF_SECTION_XXXX1) X(kcf_15_xxxx1, 15, CF_SECTION_REST)

// The sections of 16 colours, as X(name, section); each has the arguments of its list kernel
// (CfList16Kernel).
#define CF_SECTION_KERNELS_16(X)                                                             \
  X(lkcf16_00xx, CF_SECTION_00XX) X(lkcf16_0x0x, CF_SECTION_0X0X)                            \
  X(lkcf16_0xx0, CF_SECTION_0XX0) X(lkcf16_x0x0, CF_SECTION_X0X0)                            \
  X(lkcf16_xx00, CF_SECTION_XX00) X(lkcf16_x0xx, CF_SECTION_X0XX)                            \
  X(lkcf16_x0xx2, CF_SECTION_X0XX2) X(lkcf16_x0xx1, CF_SECTION_X0XX1)                        \
  X(lkcf16_xx0x, CF_SECTION_XX0X) X(lkcf16_xx0x2, CF_SECTION_XX0X2)                          \
  X(lkcf16_xx0x1, CF_SECTION_XX0X1) X(lkcf16_0xxx, CF_SECTION_0XXX)                          \
  X(lkcf16_0xxx2, CF_SECTION_0XXX2) X(lkcf16_0xxx1, CF_SECTION_0XXX1)                        \
  X(lkcf16_xxx0, CF_SECTION_XXX0) X(lkcf16_xxx02, CF_SECTION_XXX02)                          \
  X(lkcf16_xxx01, CF_SECTION_XXX01) X(lkcf16_sp2, CF_SECTION_SP2)                            \
  X(lkcf16_xxxx401, CF_SECTION_XXXX401) X(lkcf16_xxxx42, CF_SECTION_XXXX42)                  \
  X(lkcf16_xxxx201, CF_SECTION_XXXX201) X(lkcf16_xxxx1, CF_SECTION_XXXX1)                    \
  X(kcf216_xxxx1, CF_SECTION_REST)

// CfListKernel is a function type, so this declares a function, not a pointer. The definitions in
// partition_sections.cpp spell the parameters out and must agree with it; a differing parameter
// list would define an overload and leave the declared name undefined.
#define CF_DECLARE_SECTION(name, colours, section) CfListKernel name;
// The 16-colour functions take one more argument, the factors pointer after the sums.
#define CF_DECLARE_SECTION_16(name, section) CfList16Kernel name;
// Declarations and definitions expand the same lists, so an entry added to CF_SECTION_KERNELS gets
// both. An entry whose section is empty for its colour count stops the build in run_section.
CF_SECTION_KERNELS(CF_DECLARE_SECTION)
CF_SECTION_KERNELS_16(CF_DECLARE_SECTION_16)
#undef CF_DECLARE_SECTION
#undef CF_DECLARE_SECTION_16
