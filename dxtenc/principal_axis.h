// Steps 2 to 4 of the cluster fit: the principal axis of the weighted colour points, their
// projections on it and their stable ascending order along it; one member per colour count.
#pragma once

#include <cstdint>

#include "dxtenc/dxtenc_dsp.h"

// Axis kernels (slots 34 to 48): three floats, scaled so that the largest component is 1; zero
// when a scaling step finds a largest component of 0. princc_16 reads no weights.
#define DXTENC_CF_AXIS_MEMBERS(n)                                                    \
  void princc_##n(float* axis, const float* points, const float* weights);           \
  void cf_dot_##n(float* projections, const float* points, float* axis);             \
  void s_##n(float* projections, uint8_t* order);
DXTENC_CF_AXIS_MEMBERS(2)
DXTENC_CF_AXIS_MEMBERS(3)
DXTENC_CF_AXIS_MEMBERS(4)
DXTENC_CF_AXIS_MEMBERS(5)
DXTENC_CF_AXIS_MEMBERS(6)
DXTENC_CF_AXIS_MEMBERS(7)
DXTENC_CF_AXIS_MEMBERS(8)
DXTENC_CF_AXIS_MEMBERS(9)
DXTENC_CF_AXIS_MEMBERS(10)
DXTENC_CF_AXIS_MEMBERS(11)
DXTENC_CF_AXIS_MEMBERS(12)
DXTENC_CF_AXIS_MEMBERS(13)
DXTENC_CF_AXIS_MEMBERS(14)
DXTENC_CF_AXIS_MEMBERS(15)
DXTENC_CF_AXIS_MEMBERS(16)
#undef DXTENC_CF_AXIS_MEMBERS
// The projection kernels write N floats; the sort kernels rearrange order[0 .. N - 1], which
// must hold 0 .. N - 1 on entry, so that equal projections keep the lower point first.

// Fills slots 34 to 78 with the members above, N = 2 to 16.
void install_principal_axis_kernels(DxtEncDsp* dsp);
