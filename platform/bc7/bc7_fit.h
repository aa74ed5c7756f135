// Fitting one subset of a BC7 block: endpoints along the principal axis, quantised with the
// mode's precision and p-bits, indices into the interpolated palette, least-squares refits.
#pragma once

#include <cstdint>

#include "platform/bc7/bc7_build.h"

namespace BC7_BUILD {

// BC7_PBIT_ONE: per-endpoint p-bits both held at 1 (mode 6 keeping an alpha of 255 exact).
enum Bc7PbitKind : uint8_t {
  BC7_PBIT_NONE = 0,
  BC7_PBIT_ENDPOINT = 1,
  BC7_PBIT_SHARED = 2,
  BC7_PBIT_ONE = 3,
};

struct Bc7FitSettings {
  uint8_t bits;        // stored bits of each endpoint channel
  Bc7PbitKind pbits;
  uint8_t index_bits;  // 2, 3 or 4
};

struct Bc7FitOptions {
  int refine_passes;        // least-squares refits after the first fit (0: none)
  bool all_pbit_pairs;      // evaluate every p-bit choice in full, not only the nearest ones
  bool exhaustive_indices;  // compare every palette entry, not the two around the projection
  // One evaluation only: the first indices come from the projections on the principal axis, the
  // endpoints from their least-squares fit (with refine_passes >= 1), and each pixel takes the
  // palette entry nearest to its projection without comparing its neighbour.
  bool quick;
};

// The pixels of one subset channel by channel, so that every per-pixel step is a loop over 16
// lanes: v[c][i] is channel c of pixel i for i < n; the lanes from n on hold 0 and count for
// nothing.
struct Bc7SubsetPixels {
  int n;  // 1 to 16
  int16_t v[4][16];
};

struct Bc7FitResult {
  uint8_t endpoints[2][4];  // stored values, channels 0 to C - 1
  uint8_t pbits[2];
  uint8_t indices[16];      // one per pixel of the subset, in the subset's order
  uint64_t error;           // weighted squared error of the decoded pixels
};

// Fits the pixels of C channels (1, 3 or 4), channels [0, C) of px; weights[c] the error weight
// of each channel (at most 1024). Returns the result's error.
template <int C>
uint64_t bc7_fit_subset(const Bc7SubsetPixels& px, const Bc7FitSettings& fit_form,
                        const uint32_t* weights, const Bc7FitOptions& options,
                        Bc7FitResult* result);

}  // namespace BC7_BUILD
