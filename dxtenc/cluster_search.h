// The search half of the cluster fit: range sums, the partition-list kernels of 2 to 16 colours
// with their tables, and init_dsp_ck2_c, which puts the portable kernels in their 76 slots.
#pragma once

#include <cstdint>

#include "dxtenc/dxtenc_dsp.h"
#include "dxtenc/partition_tables.h"
#include "dxtenc/range_sums.h"

// How the driver searches N ordered weighted points q (N = 2 to 15):
//   ClusterFitRangeSums sums;                     // 32-byte aligned, CF_RANGE_SUMS_BYTES
//   dsp.range_sums[cf_index(N)](q, sums.values);
//   const uint8_t* s = reinterpret_cast<const uint8_t*>(sums.values);
//   then, for the lists that exist, in this order (a table with count 0 has no list):
//   dsp.partition_list_eq[cf_index(N)](best, ijk, s);                          // N >= 3
//   dsp.partition_list_2z[cf_index(N)](best, ijk, s, table.offsets, table.triples);  // and
//   1z, 0z, r with partition_table(N, CF_LIST_1Z / CF_LIST_0Z / CF_LIST_R).
// N = 16: partition_list_eq_16, then partition_list_2z_16 .. partition_list_r_16, each with
// reinterpret_cast<const uint8_t*>(factor_ab16.data()) ahead of its two tables.
// best is the nine floats of the search state (start, end, error), ijk its split: each list
// replaces all of them together, only for a strictly smaller error, so among equal errors the
// first candidate met (list order eq, 2z, 1z, 0z, r, then table order) stays.

// Slots 79 to 168 with the portable kernels; no other slot is touched.
void init_dsp_ck2_c(DxtEncodeurContext* ctx);

// One N's whole search (range sums into a buffer of its own, then the lists in the driver's
// order through dsp), updating best and best_ijk.
void gcf_2(DxtEncDsp dsp, float* points, float* best, uint8_t* best_ijk);
void gcf_3(DxtEncDsp dsp, float* points, float* best, uint8_t* best_ijk);
void gcf_4(DxtEncDsp dsp, float* points, float* best, uint8_t* best_ijk);
void gcf_5(DxtEncDsp dsp, float* points, float* best, uint8_t* best_ijk);
void gcf_6(DxtEncDsp dsp, float* points, float* best, uint8_t* best_ijk);
void gcf_7(DxtEncDsp dsp, float* points, float* best, uint8_t* best_ijk);
void gcf_8(DxtEncDsp dsp, float* points, float* best, uint8_t* best_ijk);
void gcf_9(DxtEncDsp dsp, float* points, float* best, uint8_t* best_ijk);
void gcf_10(DxtEncDsp dsp, float* points, float* best, uint8_t* best_ijk);
void gcf_11(DxtEncDsp dsp, float* points, float* best, uint8_t* best_ijk);
void gcf_12(DxtEncDsp dsp, float* points, float* best, uint8_t* best_ijk);
void gcf_13(DxtEncDsp dsp, float* points, float* best, uint8_t* best_ijk);
void gcf_14(DxtEncDsp dsp, float* points, float* best, uint8_t* best_ijk);
void gcf_15(DxtEncDsp dsp, float* points, float* best, uint8_t* best_ijk);
void gcf_16(DxtEncDsp dsp, float* points, float* best, uint8_t* best_ijk);

// List kernels of 2 to 15 colours (slots 97 to 163).
using CfListKernel = void(float* best, uint8_t* best_ijk, const uint8_t* sums,
                          const int64_t* offsets, const uint8_t* triples);
using CfEqualKernel = void(float* best, uint8_t* best_ijk, const uint8_t* sums);
CfListKernel lkcf5_2z, lkcf6_2z, lkcf7_2z, lkcf8_2z, lkcf9_2z, lkcf10_2z, lkcf11_2z, lkcf12_2z,
    lkcf13_2z, lkcf14_2z, lkcf15_2z;
CfListKernel lkcf5_1z, lkcf6_1z, lkcf7_1z, lkcf8_1z, lkcf9_1z, lkcf10_1z, lkcf11_1z, lkcf12_1z,
    lkcf13_1z, lkcf14_1z, lkcf15_1z;
CfListKernel lkcf2_0z, lkcf3_0z, lkcf4_0z, lkcf5_0z, lkcf6_0z, lkcf7_0z, lkcf8_0z, lkcf9_0z,
    lkcf10_0z, lkcf11_0z, lkcf12_0z, lkcf13_0z, lkcf14_0z, lkcf15_0z;
CfListKernel lkcf2_r, lkcf3_r, lkcf7_r, lkcf8_r, lkcf10_r, lkcf11_r, lkcf15_r;
CfEqualKernel lkcfeq_3, lkcfeq_4, lkcfeq_5, lkcfeq_6, lkcfeq_7, lkcfeq_8, lkcfeq_9, lkcfeq_10,
    lkcfeq_11, lkcfeq_12, lkcfeq_13, lkcfeq_14, lkcfeq_15;

// List kernels of 16 colours (slots 164 to 168).
using CfList16Kernel = void(float* best, uint8_t* best_ijk, const uint8_t* sums,
                            const uint8_t* factors, const int64_t* records, const uint8_t* triples);
CfEqualKernel lkcf16_eq;
CfList16Kernel lkcf16_2z, lkcf16_1z, lkcf16_0z, lkcf16_r;

// Evaluators of 2 to 15 colours. A five-offset record is row 0 of cluster 0, row 1 of clusters
// 1 and 2, row 0 of cluster 3, cross term. Each evaluates its candidates one after the other,
// the next against the state the previous may just have replaced.
void process_1it(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t* record,
                 const uint8_t* triple);
void process_2it(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t* records,
                 const uint8_t* triples);
void process_3it(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t* records,
                 const uint8_t* triples);
void process_4it(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t* records,
                 const uint8_t* triples);
// groups of four five-offset records.
void template_lkcf_gen_4it(float* best, uint8_t* best_ijk, const uint8_t* sums,
                           const int64_t* records, const uint8_t* triples, uint64_t groups);
// Two records of stride entries; cN says whether cluster N is present and field_cN where its row
// is in a record (read only when present; a present cluster 0 is entry 0). Clusters 1 and 2 both
// absent are refused with a printed line, the state untouched.
void intern_process_2it_general(float* best, uint8_t* best_ijk, const uint8_t* sums,
                                const int64_t* records, const uint8_t* triples, bool c0, bool c1,
                                bool c2, bool c3, uint64_t stride, uint64_t field_c0,
                                uint64_t field_c1, uint64_t field_c2, uint64_t field_c3,
                                uint64_t field_ab);
// (i, i, i) for i = 1 .. n - 1 with table record i - 1 (row 0 of [0, i), row 0 of [i, N)).
void template_ijk_equal(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t* table,
                        uint64_t n);

// Evaluators of 16 colours: as above with the factor read from factors at the record's last
// entry (six-offset records for 0z and r).
void process_2it16(float* best, uint8_t* best_ijk, const uint8_t* sums, const uint8_t* factors,
                   const int64_t* records, const uint8_t* triples);
void process_4it_16(float* best, uint8_t* best_ijk, const uint8_t* sums, const uint8_t* factors,
                    const int64_t* records, const uint8_t* triples);
void template_lkcf_gen_4it_16(float* best, uint8_t* best_ijk, const uint8_t* sums,
                              const uint8_t* factors, const int64_t* records,
                              const uint8_t* triples, uint64_t groups);
void intern_process_2it16(float* best, uint8_t* best_ijk, const uint8_t* sums,
                          const uint8_t* factors, const int64_t* records, const uint8_t* triples,
                          bool c0, bool c1, bool c2, bool c3, uint64_t stride, uint64_t field_c1,
                          uint64_t field_c2, uint64_t field_c3, uint64_t field_ab,
                          uint64_t field_factor, uint64_t unused);
// One (i, i, i) candidate: endpoints are the cluster means through the reciprocals inv_a, inv_b;
// the first (i = 1) and last (i = 15) take the single colour of their side as it is.
void process_1it16_ijke(float* best, uint8_t* best_ijk, const uint8_t* sums, float inv_a,
                        float inv_b, float a2, float b2, int64_t offset_a, int64_t offset_b,
                        uint8_t i);
void process_1it16_ijke_first(float* best, uint8_t* best_ijk, const uint8_t* sums, float inv_b,
                              float b2, int64_t offset_a, int64_t offset_b);
void process_1it16_ijke_last(float* best, uint8_t* best_ijk, const uint8_t* sums, float inv_a,
                             float a2, int64_t offset_a, int64_t offset_b);
// out = (a + b) + c over the selected vectors, or a copy of the only one; none selected prints
// a line and leaves out unchanged.
void add_3_vec4x(float* out, const float* a, const float* b, const float* c, bool use_a,
                 bool use_b, bool use_c);
