// Constant tables of the cluster-fit search: per colour count and list kind the candidate records
// (byte offsets into the range sums) and their triples, and the 16-colour factor tables.
#pragma once

#include <array>
#include <cstdint>

#include "dxtenc/range_sums.h"

// Record of a candidate, by list kind (16 colours: one more entry, the byte offset of its factor
// in factor_ab16):
// - 0z and r: row 0 of cluster 0, row 1 of cluster 1, row 1 of cluster 2, row 0 of cluster 3,
//   cross term; an empty cluster names the empty group (offset 0 or 16).
// - 1z (2z): the rows of the three (two) clusters that the record's section marks present, in
//   cluster order (row 0 for clusters 0 and 3, row 1 for 1 and 2), then the cross term. Row 2 is
//   the 16 bytes after row 1.
enum PartitionKind : int {
  CF_LIST_2Z = 0,
  CF_LIST_1Z = 1,
  CF_LIST_0Z = 2,
  CF_LIST_R = 3,
};

struct PartitionTable {
  const int64_t* offsets;  // count records of record_length entries
  const uint8_t* triples;  // count triples i, j, k, packed
  int count;               // 0: the list does not exist for this colour count
  int record_length;
};

// Tables of N = 2 to 16 colours, as the driver hands them to the list kernels.
PartitionTable partition_table(int colours, PartitionKind kind);

// The same tables by name (only the lists that exist).
extern const int64_t* const indices_pc_5_2z;
extern const int64_t* const indices_pc_6_2z;
extern const int64_t* const indices_pc_7_2z;
extern const int64_t* const indices_pc_8_2z;
extern const int64_t* const indices_pc_9_2z;
extern const int64_t* const indices_pc_10_2z;
extern const int64_t* const indices_pc_11_2z;
extern const int64_t* const indices_pc_12_2z;
extern const int64_t* const indices_pc_13_2z;
extern const int64_t* const indices_pc_14_2z;
extern const int64_t* const indices_pc_15_2z;
extern const int64_t* const indices_pc_16_2z;
extern const int64_t* const indices_pc_5_1z;
extern const int64_t* const indices_pc_6_1z;
extern const int64_t* const indices_pc_7_1z;
extern const int64_t* const indices_pc_8_1z;
extern const int64_t* const indices_pc_9_1z;
extern const int64_t* const indices_pc_10_1z;
extern const int64_t* const indices_pc_11_1z;
extern const int64_t* const indices_pc_12_1z;
extern const int64_t* const indices_pc_13_1z;
extern const int64_t* const indices_pc_14_1z;
extern const int64_t* const indices_pc_15_1z;
extern const int64_t* const indices_pc_16_1z;
extern const int64_t* const indices_pc_2_0z;
extern const int64_t* const indices_pc_3_0z;
extern const int64_t* const indices_pc_4_0z;
extern const int64_t* const indices_pc_5_0z;
extern const int64_t* const indices_pc_6_0z;
extern const int64_t* const indices_pc_7_0z;
extern const int64_t* const indices_pc_8_0z;
extern const int64_t* const indices_pc_9_0z;
extern const int64_t* const indices_pc_10_0z;
extern const int64_t* const indices_pc_11_0z;
extern const int64_t* const indices_pc_12_0z;
extern const int64_t* const indices_pc_13_0z;
extern const int64_t* const indices_pc_14_0z;
extern const int64_t* const indices_pc_15_0z;
extern const int64_t* const indices_pc_16_0z;
extern const int64_t* const indices_pc_2_r;
extern const int64_t* const indices_pc_3_r;
extern const int64_t* const indices_pc_7_r;
extern const int64_t* const indices_pc_8_r;
extern const int64_t* const indices_pc_10_r;
extern const int64_t* const indices_pc_11_r;
extern const int64_t* const indices_pc_15_r;
extern const int64_t* const indices_pc_16_r;

extern const uint8_t* const val_it_5_2z;
extern const uint8_t* const val_it_6_2z;
extern const uint8_t* const val_it_7_2z;
extern const uint8_t* const val_it_8_2z;
extern const uint8_t* const val_it_9_2z;
extern const uint8_t* const val_it_10_2z;
extern const uint8_t* const val_it_11_2z;
extern const uint8_t* const val_it_12_2z;
extern const uint8_t* const val_it_13_2z;
extern const uint8_t* const val_it_14_2z;
extern const uint8_t* const val_it_15_2z;
extern const uint8_t* const val_it_16_2z;
extern const uint8_t* const val_it_5_1z;
extern const uint8_t* const val_it_6_1z;
extern const uint8_t* const val_it_7_1z;
extern const uint8_t* const val_it_8_1z;
extern const uint8_t* const val_it_9_1z;
extern const uint8_t* const val_it_10_1z;
extern const uint8_t* const val_it_11_1z;
extern const uint8_t* const val_it_12_1z;
extern const uint8_t* const val_it_13_1z;
extern const uint8_t* const val_it_14_1z;
extern const uint8_t* const val_it_15_1z;
extern const uint8_t* const val_it_16_1z;
extern const uint8_t* const val_it_2_0z;
extern const uint8_t* const val_it_3_0z;
extern const uint8_t* const val_it_4_0z;
extern const uint8_t* const val_it_5_0z;
extern const uint8_t* const val_it_6_0z;
extern const uint8_t* const val_it_7_0z;
extern const uint8_t* const val_it_8_0z;
extern const uint8_t* const val_it_9_0z;
extern const uint8_t* const val_it_10_0z;
extern const uint8_t* const val_it_11_0z;
extern const uint8_t* const val_it_12_0z;
extern const uint8_t* const val_it_13_0z;
extern const uint8_t* const val_it_14_0z;
extern const uint8_t* const val_it_15_0z;
extern const uint8_t* const val_it_16_0z;
extern const uint8_t* const val_it_2_r;
extern const uint8_t* const val_it_3_r;
extern const uint8_t* const val_it_7_r;
extern const uint8_t* const val_it_8_r;
extern const uint8_t* const val_it_10_r;
extern const uint8_t* const val_it_11_r;
extern const uint8_t* const val_it_15_r;
extern const uint8_t* const val_it_16_r;

// 16 colours: f = 1/(a2*b2 - ab^2) of a split with unit weights is 9/D for the integer
// D = 9*s0*s3 + s0*(s1 + 4*s2) + s3*(4*s1 + s2) + s1*s2 of its cluster sizes. One entry per
// distinct D in ascending D, each 9/D rounded once; the last entry is 0.0 and no record names it.
enum : int { CF_FACTOR_AB16_ENTRIES = 113 };
extern const std::array<float, CF_FACTOR_AB16_ENTRIES> factor_ab16;
constexpr int cf_factor_denominator(int i, int j, int k) {
  const int s0 = i, s1 = j - i, s2 = k - j, s3 = 16 - k;
  return 9 * s0 * s3 + s0 * (s1 + 4 * s2) + s3 * (4 * s1 + s2) + s1 * s2;
}

// 16 colours, split (i, i, i) for i = 1 .. 15 at pair i - 1: the floats nearest 1/i and
// 1/(16 - i); the floats i and 16 - i; the byte offsets of row 0 of [0, i) and of [i, 16).
extern const std::array<float, 30> factor_a_b_ijk_equal;
extern const std::array<float, 30> alpha2_beta2_ijk_equal;
extern const std::array<int64_t, 30> indices_part0_3_ijk_equal;

// N = 3 to 15, split (i, i, i) for i = 1 .. N - 1 at record i - 1: row 0 of [0, i), row 0 of [i, N).
constexpr int64_t cf_equal_split_offset(int n, int i, int which) {
  return which == 0 ? cf_row_offset(n, 0, i, 0) : cf_row_offset(n, i, n, 0);
}

// The offset table of the i = j = k kernels of N = 3 to 15, portable and vector alike: record
// i - 1 holds the two offsets above for i = 1 .. N - 1. One object per N in the whole library.
template <int N>
constexpr std::array<int64_t, 2 * (N - 1)> make_equal_split_records() {
  std::array<int64_t, 2 * (N - 1)> t{};
  for (int i = 1; i < N; ++i) {
    t[2 * (i - 1)] = cf_equal_split_offset(N, i, 0);
    t[2 * (i - 1) + 1] = cf_equal_split_offset(N, i, 1);
  }
  return t;
}
template <int N>
inline constexpr std::array<int64_t, 2 * (N - 1)> indices_partalphax_betax_ijk_equal =
    make_equal_split_records<N>();
