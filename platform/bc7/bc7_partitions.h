// Partition estimation: ranks the partition patterns of a block by a cheap estimate of the
// error each would leave, so that only the most promising ones go through the full fit.
#pragma once

#include <cstdint>

#include "platform/bc7/bc7_build.h"

namespace BC7_BUILD {

enum Bc7PartitionEstimate {
  // How far a pattern is from the split of the pixels at their mean along the block's principal
  // axis (pixels on the wrong side); two subsets only, the others fall back to BC7_ESTIMATE_MEAN.
  BC7_ESTIMATE_SPLIT,
  // The weighted spread of each subset about its mean.
  BC7_ESTIMATE_MEAN,
  // The weighted spread of each subset about its principal axis.
  BC7_ESTIMATE_LINE,
};

// Writes the `keep` smallest of items[0 .. n) to out, smallest first, and returns how many (n if
// fewer): for keys that never tie, what std::partial_sort leaves in front (which the builds
// must not share, bc7_build.h).
template <typename T>
int bc7_smallest_first(const T* items, int n, int keep, T* out) {
  int m = 0;
  for (int i = 0; i < n; ++i) {
    if (m == keep && !(items[i] < out[m - 1])) continue;
    int j = m < keep ? m++ : m - 1;
    for (; j > 0 && items[i] < out[j - 1]; --j) out[j] = out[j - 1];
    out[j] = items[i];
  }
  return m;
}

// Writes the `want` best of the first `patterns` patterns of the two- or three-subset table
// (subsets 2 or 3) to out, best first; ties go to the lower pattern number. pixels: 16 pixels of
// which channels [0, channels) count (3 or 4).
void bc7_rank_partitions(const uint8_t (*pixels)[4], int channels, const uint32_t* weights,
                         int subsets, int patterns, Bc7PartitionEstimate estimate, int want,
                         uint8_t* out);

}  // namespace BC7_BUILD
