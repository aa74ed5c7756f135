// Cluster-fit driver: orders the colours along their principal axis, fills the range sums,
// runs the partition lists of the colour count in the order i = j = k, 2z, 1z, 0z, r, and writes
// the best split's endpoints and indices as one DXT1 colour block (cluster_fit_steps.h).
#include "dxtenc/cluster_fit.h"

#include "dxtenc/cluster_fit_steps.h"

void compress_dxt1_cluster_fit_v4(DxtEncDsp dsp, const ColourSet* set, uint8_t* out,
                                  uint64_t count) {
  cf_driver::cluster_fit_block(dsp, set, out, count);
}
