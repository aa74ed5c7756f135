// Where the cluster-fit driver finds the constant tables it hands to the partition lists: per
// colour count the offset and triple tables of the 2z, 1z, 0z and r lists, and factor_ab16.
#pragma once

#include <cstdint>

struct ClusterFitListTables {
  const int64_t* offsets;  // records of byte offsets into ClusterFitRangeSums
  const uint8_t* triples;  // i, j, k of each record, packed
};

struct ClusterFitCountTables {
  ClusterFitListTables list_2z, list_1z, list_0z, list_r;  // null where the list does not exist
};

// colours 2 to 16.
const ClusterFitCountTables& cluster_fit_tables(int colours);
// The 16-colour least-squares factors, addressed by the byte offsets of the 16-colour records.
const uint8_t* cluster_fit_factor_ab16();
