// The steps of the cluster-fit driver as one inline function, so that the block encoders of
// Normal and Slow carry it in each of their builds and hand it their kernel table without a copy
// (the driver only reads the table).
#pragma once

#include <array>
#include <cstdio>

#include "dxtenc/cluster_fit.h"
#include "dxtenc/kernel_variants.h"
#include "dxtenc/partition_tables.h"

namespace cf_driver {

// Lists of 2 to 15 colours that exist (the others' slots stay empty and are never called).
constexpr bool has_list_eq(int n) { return n >= 3; }
constexpr bool has_lists_2z_1z(int n) { return n >= 5; }
constexpr bool has_list_r(int n) {
  return n == 2 || n == 3 || n == 7 || n == 8 || n == 10 || n == 11 || n == 15;
}

// The list tables of every colour count, looked up once.
inline const std::array<PartitionTable, 4>& tables_of(int n) {
  static const std::array<std::array<PartitionTable, 4>, 17> tables = [] {
    std::array<std::array<PartitionTable, 4>, 17> t{};
    for (int c = 2; c <= 16; ++c)
      for (int kind = CF_LIST_2Z; kind <= CF_LIST_R; ++kind)
        t[size_t(c)][size_t(kind)] = partition_table(c, static_cast<PartitionKind>(kind));
    return t;
  }();
  return tables[size_t(n)];
}

DXTENC_ALWAYS_INLINE void search_partitions(const DxtEncDsp& dsp, int n, const uint8_t* sums,
                                            ClusterFitBest* best) {
  float* state = best->start;
  uint8_t* ijk = best->ijk;
  const std::array<PartitionTable, 4>& t = tables_of(n);
  const PartitionTable &z2 = t[CF_LIST_2Z], &z1 = t[CF_LIST_1Z], &z0 = t[CF_LIST_0Z], &r = t[CF_LIST_R];
  if (n == 16) {
    const uint8_t* factors = reinterpret_cast<const uint8_t*>(factor_ab16.data());
    dsp.partition_list_eq_16(state, ijk, sums);
    dsp.partition_list_2z_16(state, ijk, sums, factors, z2.offsets, z2.triples);
    dsp.partition_list_1z_16(state, ijk, sums, factors, z1.offsets, z1.triples);
    dsp.partition_list_0z_16(state, ijk, sums, factors, z0.offsets, z0.triples);
    dsp.partition_list_r_16(state, ijk, sums, factors, r.offsets, r.triples);
    return;
  }
  const int c = cf_index(n);
  if (has_list_eq(n)) dsp.partition_list_eq[c](state, ijk, sums);
  if (has_lists_2z_1z(n)) {
    dsp.partition_list_2z[c](state, ijk, sums, z2.offsets, z2.triples);
    dsp.partition_list_1z[c](state, ijk, sums, z1.offsets, z1.triples);
  }
  dsp.partition_list_0z[c](state, ijk, sums, z0.offsets, z0.triples);
  if (has_list_r(n)) dsp.partition_list_r[c](state, ijk, sums, r.offsets, r.triples);
}

// compress_dxt1_cluster_fit_v4 with the caller's table.
DXTENC_ALWAYS_INLINE void cluster_fit_block(const DxtEncDsp& dsp, const ColourSet* set, uint8_t* out,
                                            uint64_t count) {
  // The largest finite float: the first candidate always replaces it.
  ClusterFitBest best = {{0.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 0.0f}, 3.4028235e38f,
                         {0, 0, 1, 0}};
  uint8_t pixel_indices[16] = {};
  if (count < DXTENC_CF_MIN_COLOURS || count > DXTENC_CF_MAX_COLOURS) {
    std::printf("ERROR : non code pour count : %llu\n", static_cast<unsigned long long>(count));
    dsp.write_colour_block(best.start, pixel_indices, out);  // equal zero endpoints: all zero
    return;
  }
  const int n = static_cast<int>(count);
  const int c = cf_index(n);
  const float* points = &set->points[0][0];

  uint8_t order[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  alignas(16) float axis[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  alignas(32) float projections[16] = {};
  dsp.principal_axis[c](axis, points, set->weights);
  dsp.project_on_axis[c](projections, points, axis);
  dsp.sort_projections[c](projections, order);

  // Ordered weighted points (r w, g w, b w, w); sixteen colours cover one pixel each, weight 1.
  alignas(32) float weighted[16][4] = {};
  for (int p = 0; p < n; ++p) {
    const float* q = set->points[order[p]];
    const float w = n == 16 ? 1.0f : set->weights[order[p]];  // x * 1 is x: the same bits
    weighted[p][0] = q[0] * w;
    weighted[p][1] = q[1] * w;
    weighted[p][2] = q[2] * w;
    weighted[p][3] = w;
  }
  ClusterFitRangeSums sums;
  dsp.range_sums[c](&weighted[0][0], sums.values);
  search_partitions(dsp, n, reinterpret_cast<const uint8_t*>(sums.values), &best);

  // Clusters [0, i), [i, j), [j, k), [k, n) take palette indices 0, 2, 3, 1.
  const int i = best.ijk[0], j = best.ijk[1], k = best.ijk[2];
  uint8_t point_index[16] = {};
  for (int p = 0; p < n; ++p)
    point_index[order[p] & 15] = static_cast<uint8_t>(p < i ? 0 : (p < j ? 2 : (p < k ? 3 : 1)));
  for (int t = 0; t < 16; ++t) pixel_indices[t] = point_index[set->remap[t] & 15];
  dsp.write_colour_block(best.start, pixel_indices, out);
}

}  // namespace cf_driver
