// The exhaustive cluster fit of a colour set of 2 to 16 distinct colours: its search state and
// the driver that writes the DXT1 block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dxtenc/colour_set.h"
#include "dxtenc/dxtenc_dsp.h"
#include "dxtenc/range_sums.h"

// Search state of one block. The list kernels receive &start[0] (the nine floats start, end,
// error) and ijk, and replace all of it together on a strictly smaller error.
struct ClusterFitBest {
  float start[4];  // red, green, blue of endpoint 0 (palette index 0); the fourth lane stays 0
  float end[4];    // the same for endpoint 1 (palette index 1)
  float error;
  uint8_t ijk[4];  // split i <= j <= k of the ordered colours; the fourth byte stays 0
};
static_assert(offsetof(ClusterFitBest, end) == 4 * sizeof(float), "end after start");
static_assert(offsetof(ClusterFitBest, error) == 8 * sizeof(float), "error after end");
static_assert(sizeof(ClusterFitBest) == 40, "nine floats and four bytes");

// Writes the 8-byte DXT1 colour block of a set of `count` colours (its weights filled). A count
// outside 2 to 16 prints a line and writes eight zero bytes.
void compress_dxt1_cluster_fit_v4(DxtEncDsp dsp, const ColourSet* set, uint8_t* out,
                                  uint64_t count);
