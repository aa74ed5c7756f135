// Installers of the NEON kernel families: each overwrites, for the context's codec, quality and
// pixel format, only the slots of its own family that the portable installation filled.
#pragma once

#include "dxtenc/dxtenc_dsp.h"

void install_colour_gather_neon(DxtEncodeurContext* ctx);
void install_alpha_neon(DxtEncodeurContext* ctx);
void install_range_fit_neon(DxtEncodeurContext* ctx);
// The colour set, principal axis and projections of the cluster fit (slots 31, 34 to 63).
void install_cluster_axis_neon(DxtEncodeurContext* ctx);

// The Hap Q kernels: converters, Y and Co/Cg fits, the Normal and Slow Co/Cg searches.
void install_ycocg_neon(DxtEncodeurContext* ctx);
