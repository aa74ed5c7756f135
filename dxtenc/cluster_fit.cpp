// Cluster-fit driver: orders the colours along their principal axis, fills the range sums,
// runs the partition lists of the colour count in the order i = j = k, 2z, 1z, 0z, r, and writes
// the best split's endpoints and indices as one DXT1 colour block.
#include "dxtenc/cluster_fit.h"

#include <cstdio>

#include "dxtenc/partition_tables.h"

namespace {

// Lists of 2 to 15 colours that exist (the others' slots stay empty and are never called).
constexpr bool has_list_eq(int n) { return n >= 3; }
constexpr bool has_lists_2z_1z(int n) { return n >= 5; }
constexpr bool has_list_r(int n) {
  return n == 2 || n == 3 || n == 7 || n == 8 || n == 10 || n == 11 || n == 15;
}

void search_partitions(const DxtEncDsp& dsp, int n, const uint8_t* sums, ClusterFitBest* best) {
  float* state = best->start;
  uint8_t* ijk = best->ijk;
  const PartitionTable z2 = partition_table(n, CF_LIST_2Z), z1 = partition_table(n, CF_LIST_1Z);
  const PartitionTable z0 = partition_table(n, CF_LIST_0Z), r = partition_table(n, CF_LIST_R);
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

}  // namespace

void compress_dxt1_cluster_fit_v4(DxtEncDsp dsp, const ColourSet* set, uint8_t* out,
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
