// The quick fits that compare the partition patterns of a block, many patterns at once: one
// pattern per lane, each lane's arithmetic that of the quick fit of one subset.
#pragma once

#include <cstdint>

#include "platform/bc7/bc7_fit.h"

#include "platform/bc7/bc7_build.h"

namespace BC7_BUILD {

// The quick fit (Bc7FitOptions::quick with one least-squares refit) of every subset of each of
// the patterns[0 .. count) (count 1 to 64) of the two- or three-subset table (subsets 2 or 3)
// over channels [0, C) of the 16 pixels of block (C 3 or 4): errors[i] is the sum over the
// subsets of pattern patterns[i] of the error bc7_fit_subset<C> returns for that subset.
template <int C>
void bc7_probe_patterns(const Bc7SubsetPixels& block, int subsets, const Bc7FitSettings& fit_form,
                        const uint32_t* weights, const uint8_t* patterns, int count,
                        uint64_t* errors);

}  // namespace BC7_BUILD
