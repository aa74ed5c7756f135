// Stand-in until the partition tables join the library: no list has a table yet, and the
// context refuses the encoders that would need them.
#include "dxtenc/cluster_fit_tables.h"

const ClusterFitCountTables& cluster_fit_tables(int) {
  static const ClusterFitCountTables none{};
  return none;
}

const uint8_t* cluster_fit_factor_ab16() { return nullptr; }
