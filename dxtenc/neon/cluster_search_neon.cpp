// The vector overlay of the cluster fit's search slots: range sums and partition lists of 2 to
// 16 colours, each written over the slot of its portable twin.
#include "dxtenc/neon/cluster_lists_10_14_neon.h"
#include "dxtenc/neon/cluster_lists_neon.h"
#include "dxtenc/neon/overlays_neon.h"
#include "dxtenc/neon/partition_15_16_neon.h"

// Only the lists that exist for N are written: the empty slots (94 to 96, 108 to 110, 138 to
// 140, 143, 146 to 148, 150) stay as they are.
void init_dsp_ck4_neonr(DxtEncodeurContext* ctx) {
  // The reference makes every assignment below land in ctx->dsp itself. A later portable fill of
  // the same slots would undo them, so the overlay has to come after it.
  DxtEncDsp& d = ctx->dsp;
  static constexpr DxtEncRangeSumsFn kSums[] = {
      pc_cf_2_neonr,  pc_cf_3_neonr,  pc_cf_4_neonr,  pc_cf_5_neonr,  pc_cf_6_neonr,
      pc_cf_7_neonr,  pc_cf_8_neonr,  pc_cf_9_neonr,  pc_cf_10_neonr, pc_cf_11_neonr,
      pc_cf_12_neonr, pc_cf_13_neonr, pc_cf_14_neonr, pc_cf_15_neonr, pc_cf_16_neonr};
  // The table starts at 2 colours, hence n - 2: n = 16 reads entry 14, the last one. List kernels
  // address the sums through offsets, so the layout written for n must be the one its lists
  // expect.
  for (int n = 2; n <= 16; ++n) d.range_sums[cf_index(n)] = kSums[n - 2];

  static constexpr DxtEncPartitionListFn k2z[] = {
      lkcf5_2z_neonr,  lkcf6_2z_neonr,  lkcf7_2z_neonr,  lkcf8_2z_neonr,
      lkcf9_2z_neonr,  lkcf10_2z_neonr, lkcf11_2z_neonr, lkcf12_2z_neonr,
      lkcf13_2z_neonr, lkcf14_2z_neonr, lkcf15_2z_neonr};
  static constexpr DxtEncPartitionListFn k1z[] = {
      lkcf5_1z_neonr,  lkcf6_1z_neonr,  lkcf7_1z_neonr,  lkcf8_1z_neonr,
      lkcf9_1z_neonr,  lkcf10_1z_neonr, lkcf11_1z_neonr, lkcf12_1z_neonr,
      lkcf13_1z_neonr, lkcf14_1z_neonr, lkcf15_1z_neonr};
  // Both tables run from 5 to 15 colours, so n = 10 picks entry 5, lkcf10_2z_neonr and
  // lkcf10_1z_neonr. Table lengths come from the initialisers, so loop bounds and entries must
  // change together.
  for (int n = 5; n <= 15; ++n) {
    d.partition_list_2z[cf_index(n)] = k2z[n - 5];
    d.partition_list_1z[cf_index(n)] = k1z[n - 5];
  }

  static constexpr DxtEncPartitionListFn k0z[] = {
      lkcf2_0z_neonr,  lkcf3_0z_neonr,  lkcf4_0z_neonr,  lkcf5_0z_neonr,  lkcf6_0z_neonr,
      lkcf7_0z_neonr,  lkcf8_0z_neonr,  lkcf9_0z_neonr,  lkcf10_0z_neonr, lkcf11_0z_neonr,
      lkcf12_0z_neonr, lkcf13_0z_neonr, lkcf14_0z_neonr, lkcf15_0z_neonr};
  for (int n = 2; n <= 15; ++n) d.partition_list_0z[cf_index(n)] = k0z[n - 2];

  // The counts with a remainder kernel have gaps between them, so each slot is set by name instead
  // of from a dense table.
  DxtEncPartitionListFn* r = d.partition_list_r;
  r[cf_index(2)] = lkcf2_r_neonr;
  r[cf_index(3)] = lkcf3_r_neonr;
  r[cf_index(7)] = lkcf7_r_neonr;
  r[cf_index(8)] = lkcf8_r_neonr;
  r[cf_index(10)] = lkcf10_r_neonr;
  r[cf_index(11)] = lkcf11_r_neonr;
  r[cf_index(15)] = lkcf15_r_neonr;

  static constexpr DxtEncPartitionEqFn kEq[] = {
      lkcfeq_3_neonr,  lkcfeq_4_neonr,  lkcfeq_5_neonr,  lkcfeq_6_neonr,  lkcfeq_7_neonr,
      lkcfeq_8_neonr,  lkcfeq_9_neonr,  lkcfeq_10_neonr, lkcfeq_11_neonr, lkcfeq_12_neonr,
      lkcfeq_13_neonr, lkcfeq_14_neonr, lkcfeq_15_neonr};
  for (int n = 3; n <= 15; ++n) d.partition_list_eq[cf_index(n)] = kEq[n - 3];

  // The 16-colour list kernels have fields of their own, which is why the list loops stop at 15;
  // only the range sums of 16 go through the per-count array.
  d.partition_list_eq_16 = lkcf16_eq_neonr;
  d.partition_list_2z_16 = lkcf16_2z_neonr;
  d.partition_list_1z_16 = lkcf16_1z_neonr;
  d.partition_list_0z_16 = lkcf16_0z_neonr;
  d.partition_list_r_16 = lkcf16_r_neonr;
}
