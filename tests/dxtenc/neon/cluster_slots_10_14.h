// The 10- to 14-colour vector cluster-fit kernels put into a kernel table by the tests alone,
// slot by slot as their definitions name them (the library's own overlay installs them elsewhere).
#pragma once

#include "dxtenc/dxtenc_dsp.h"
#include "dxtenc/neon/cluster_lists_10_14_neon.h"

inline void put_cluster_kernels_10_14(DxtEncDsp& d) {
  d.partition_list_r[cf_index(10)] = lkcf10_r_neonr;  // 144
  d.partition_list_r[cf_index(11)] = lkcf11_r_neonr;  // 145
  d.partition_list_eq[cf_index(11)] = lkcfeq_11_neonr;  // 159
  d.partition_list_eq[cf_index(12)] = lkcfeq_12_neonr;
  d.partition_list_eq[cf_index(13)] = lkcfeq_13_neonr;
  d.partition_list_eq[cf_index(14)] = lkcfeq_14_neonr;  // 162
  d.partition_list_2z[cf_index(11)] = lkcf11_2z_neonr;  // 103
  d.partition_list_2z[cf_index(12)] = lkcf12_2z_neonr;
  d.partition_list_2z[cf_index(13)] = lkcf13_2z_neonr;
  d.partition_list_2z[cf_index(14)] = lkcf14_2z_neonr;  // 106
  d.partition_list_1z[cf_index(10)] = lkcf10_1z_neonr;  // 116
  d.partition_list_1z[cf_index(11)] = lkcf11_1z_neonr;
  d.partition_list_1z[cf_index(12)] = lkcf12_1z_neonr;
  d.partition_list_1z[cf_index(13)] = lkcf13_1z_neonr;
  d.partition_list_1z[cf_index(14)] = lkcf14_1z_neonr;  // 120
  d.partition_list_0z[cf_index(10)] = lkcf10_0z_neonr;  // 130
  d.partition_list_0z[cf_index(11)] = lkcf11_0z_neonr;
  d.partition_list_0z[cf_index(12)] = lkcf12_0z_neonr;
  d.partition_list_0z[cf_index(13)] = lkcf13_0z_neonr;
  d.partition_list_0z[cf_index(14)] = lkcf14_0z_neonr;  // 134
}
