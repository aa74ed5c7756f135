// Installation of the portable cluster-fit search kernels, and one colour count's whole search
// through the kernel table in the driver's order.
#include "dxtenc/cluster_search.h"

#include "dxtenc/partition_rules.h"

// Fills the search slots of a context's kernel table with the portable kernels, and runs one
// colour count's whole search through a table passed in. The two halves meet in that table:
// whole_search and gcf_16 call whatever kernel stands in a slot, so one replaced after
// init_dsp_ck2_c is picked up without a change here. Range sums come first because the lists read
// them. The lists then share best and best_ijk, each carrying on from the state the previous one
// left, so the caller must set the starting error beforehand.
void init_dsp_ck2_c(DxtEncodeurContext* ctx) {
  DxtEncDsp& d = ctx->dsp;
  DxtEncRangeSumsFn* sums = d.range_sums;
  sums[cf_index(2)] = pc_cfv2;
  sums[cf_index(3)] = pc_cfv3;
  sums[cf_index(4)] = pc_cfv4;
  sums[cf_index(5)] = pc_cfv5;
  sums[cf_index(6)] = pc_cfv6;
  sums[cf_index(7)] = pc_cfv7;
  sums[cf_index(8)] = pc_cfv8;
  sums[cf_index(9)] = pc_cfv9;
  sums[cf_index(10)] = pc_cfv10;
  sums[cf_index(11)] = pc_cfv11;
  sums[cf_index(12)] = pc_cfv12;
  sums[cf_index(13)] = pc_cfv13;
  sums[cf_index(14)] = pc_cfv14;
  sums[cf_index(15)] = pc_cfv15;
  sums[cf_index(16)] = pc_cfv16;

  // The driver calls these slots without a null test, relying on has_lists_2z_1z (n >= 5). A slot
  // dropped here, or a lower bound there, would make it call an unset pointer.
  DxtEncPartitionListFn* z2 = d.partition_list_2z;
  z2[cf_index(5)] = lkcf5_2z;
  z2[cf_index(6)] = lkcf6_2z;
  z2[cf_index(7)] = lkcf7_2z;
  z2[cf_index(8)] = lkcf8_2z;
  z2[cf_index(9)] = lkcf9_2z;
  z2[cf_index(10)] = lkcf10_2z;
  z2[cf_index(11)] = lkcf11_2z;
  z2[cf_index(12)] = lkcf12_2z;
  z2[cf_index(13)] = lkcf13_2z;
  z2[cf_index(14)] = lkcf14_2z;
  z2[cf_index(15)] = lkcf15_2z;

  DxtEncPartitionListFn* z1 = d.partition_list_1z;
  z1[cf_index(5)] = lkcf5_1z;
  z1[cf_index(6)] = lkcf6_1z;
  z1[cf_index(7)] = lkcf7_1z;
  z1[cf_index(8)] = lkcf8_1z;
  z1[cf_index(9)] = lkcf9_1z;
  z1[cf_index(10)] = lkcf10_1z;
  z1[cf_index(11)] = lkcf11_1z;
  z1[cf_index(12)] = lkcf12_1z;
  z1[cf_index(13)] = lkcf13_1z;
  z1[cf_index(14)] = lkcf14_1z;
  z1[cf_index(15)] = lkcf15_1z;

  // Two colours already have a 0z list, so every count from 2 to 15 gets a slot here, unlike the
  // other list families.
  DxtEncPartitionListFn* z0 = d.partition_list_0z;
  z0[cf_index(2)] = lkcf2_0z;
  z0[cf_index(3)] = lkcf3_0z;
  z0[cf_index(4)] = lkcf4_0z;
  z0[cf_index(5)] = lkcf5_0z;
  z0[cf_index(6)] = lkcf6_0z;
  z0[cf_index(7)] = lkcf7_0z;
  z0[cf_index(8)] = lkcf8_0z;
  z0[cf_index(9)] = lkcf9_0z;
  z0[cf_index(10)] = lkcf10_0z;
  z0[cf_index(11)] = lkcf11_0z;
  z0[cf_index(12)] = lkcf12_0z;
  z0[cf_index(13)] = lkcf13_0z;
  z0[cf_index(14)] = lkcf14_0z;
  z0[cf_index(15)] = lkcf15_0z;

  // The gaps are intended: 2, 3, 7, 8, 10, 11 and 15 are the counts for which has_list_r is true
  // in the driver. Keep both in step.
  DxtEncPartitionListFn* r = d.partition_list_r;
  r[cf_index(2)] = lkcf2_r;
  r[cf_index(3)] = lkcf3_r;
  r[cf_index(7)] = lkcf7_r;
  r[cf_index(8)] = lkcf8_r;
  r[cf_index(10)] = lkcf10_r;
  r[cf_index(11)] = lkcf11_r;
  r[cf_index(15)] = lkcf15_r;

  // These kernels take no offset or triple table, hence their own function type. They start at 3
  // colours, as has_list_eq does.
  DxtEncPartitionEqFn* eq = d.partition_list_eq;
  eq[cf_index(3)] = lkcfeq_3;
  eq[cf_index(4)] = lkcfeq_4;
  eq[cf_index(5)] = lkcfeq_5;
  eq[cf_index(6)] = lkcfeq_6;
  eq[cf_index(7)] = lkcfeq_7;
  eq[cf_index(8)] = lkcfeq_8;
  eq[cf_index(9)] = lkcfeq_9;
  eq[cf_index(10)] = lkcfeq_10;
  eq[cf_index(11)] = lkcfeq_11;
  eq[cf_index(12)] = lkcfeq_12;
  eq[cf_index(13)] = lkcfeq_13;
  eq[cf_index(14)] = lkcfeq_14;
  eq[cf_index(15)] = lkcfeq_15;

  // Sixteen colours use separate fields because the 2z to r kernels take an extra factors pointer
  // and do not fit the slot type of the smaller counts.
  d.partition_list_eq_16 = lkcf16_eq;
  d.partition_list_2z_16 = lkcf16_2z;
  d.partition_list_1z_16 = lkcf16_1z;
  d.partition_list_0z_16 = lkcf16_0z;
  d.partition_list_r_16 = lkcf16_r;
}

namespace {

// Only the lists that exist for N are called; their slots are the only ones set.
template <int N>
void whole_search(const DxtEncDsp& dsp, float* points, float* best, uint8_t* best_ijk) {
  ClusterFitRangeSums sums;
  dsp.range_sums[cf_index(N)](points, sums.values);
  // Table offsets count bytes, not floats, so the sums are handed over as a byte pointer.
  const uint8_t* s = reinterpret_cast<const uint8_t*>(sums.values);
  constexpr const PartitionLists& lists = PartitionLayout<N>::lists;
  if (lists.eq.n > 0) dsp.partition_list_eq[cf_index(N)](best, best_ijk, s);
  // The order must follow PartitionKind, since kind is the index below. Slots of lists that do not
  // exist are copied too, but the count test keeps them from being called.
  const DxtEncPartitionListFn kernels[4] = {dsp.partition_list_2z[cf_index(N)],
                                            dsp.partition_list_1z[cf_index(N)],
                                            dsp.partition_list_0z[cf_index(N)],
                                            dsp.partition_list_r[cf_index(N)]};
  // Swapping kinds could change the result: a later list needs a strictly smaller error, so on a
  // tie the earlier list's split stays.
  for (int kind = CF_LIST_2Z; kind <= CF_LIST_R; ++kind) {
    const PartitionTable t = partition_table(N, static_cast<PartitionKind>(kind));
    if (t.count > 0) kernels[kind](best, best_ijk, s, t.offsets, t.triples);
  }
}

}  // namespace

void gcf_2(DxtEncDsp dsp, float* points, float* best, uint8_t* best_ijk) { whole_search<2>(dsp, points, best, best_ijk); }
void gcf_3(DxtEncDsp dsp, float* points, float* best, uint8_t* best_ijk) { whole_search<3>(dsp, points, best, best_ijk); }
void gcf_4(DxtEncDsp dsp, float* points, float* best, uint8_t* best_ijk) { whole_search<4>(dsp, points, best, best_ijk); }
void gcf_5(DxtEncDsp dsp, float* points, float* best, uint8_t* best_ijk) { whole_search<5>(dsp, points, best, best_ijk); }
void gcf_6(DxtEncDsp dsp, float* points, float* best, uint8_t* best_ijk) { whole_search<6>(dsp, points, best, best_ijk); }
void gcf_7(DxtEncDsp dsp, float* points, float* best, uint8_t* best_ijk) { whole_search<7>(dsp, points, best, best_ijk); }
void gcf_8(DxtEncDsp dsp, float* points, float* best, uint8_t* best_ijk) { whole_search<8>(dsp, points, best, best_ijk); }
void gcf_9(DxtEncDsp dsp, float* points, float* best, uint8_t* best_ijk) { whole_search<9>(dsp, points, best, best_ijk); }
void gcf_10(DxtEncDsp dsp, float* points, float* best, uint8_t* best_ijk) { whole_search<10>(dsp, points, best, best_ijk); }
void gcf_11(DxtEncDsp dsp, float* points, float* best, uint8_t* best_ijk) { whole_search<11>(dsp, points, best, best_ijk); }
void gcf_12(DxtEncDsp dsp, float* points, float* best, uint8_t* best_ijk) { whole_search<12>(dsp, points, best, best_ijk); }
void gcf_13(DxtEncDsp dsp, float* points, float* best, uint8_t* best_ijk) { whole_search<13>(dsp, points, best, best_ijk); }
void gcf_14(DxtEncDsp dsp, float* points, float* best, uint8_t* best_ijk) { whole_search<14>(dsp, points, best, best_ijk); }
void gcf_15(DxtEncDsp dsp, float* points, float* best, uint8_t* best_ijk) { whole_search<15>(dsp, points, best, best_ijk); }

// No existence tests are needed, as all five lists exist for 16 colours. The tables are named
// directly instead of being fetched through partition_table.
void gcf_16(DxtEncDsp dsp, float* points, float* best, uint8_t* best_ijk) {
  ClusterFitRangeSums sums;
  dsp.range_sums[cf_index(16)](points, sums.values);
  const uint8_t* s = reinterpret_cast<const uint8_t*>(sums.values);
  // Viewed as bytes because the records address the factors by byte offset.
  const uint8_t* factors = reinterpret_cast<const uint8_t*>(factor_ab16.data());
  dsp.partition_list_eq_16(best, best_ijk, s);
  dsp.partition_list_2z_16(best, best_ijk, s, factors, indices_pc_16_2z, val_it_16_2z);
  dsp.partition_list_1z_16(best, best_ijk, s, factors, indices_pc_16_1z, val_it_16_1z);
  dsp.partition_list_0z_16(best, best_ijk, s, factors, indices_pc_16_0z, val_it_16_0z);
  dsp.partition_list_r_16(best, best_ijk, s, factors, indices_pc_16_r, val_it_16_r);
}
