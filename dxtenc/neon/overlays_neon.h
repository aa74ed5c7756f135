// Installers of the NEON kernel families: each overwrites, for the context's codec, quality and
// pixel format, only the slots of its own family that the portable installation filled.
#pragma once

#include "dxtenc/dxtenc_dsp.h"

void install_colour_gather_neon(DxtEncodeurContext* ctx);
void install_alpha_neon(DxtEncodeurContext* ctx);
void install_range_fit_neon(DxtEncodeurContext* ctx);
// The colour set, principal axis and projections of the cluster fit (slots 31, 34 to 63).
void install_cluster_axis_neon(DxtEncodeurContext* ctx);
// The cluster fit's search: the 76 slots that init_dsp_ck2_c fills (79 to 93, the present lists
// of 97 to 163, 164 to 168), each with the vector twin of its kernel; no other slot is written.
void init_dsp_ck4_neonr(DxtEncodeurContext* ctx);

// The Hap Q kernels: converters, Y and Co/Cg fits, the Normal and Slow Co/Cg searches.
void install_ycocg_neon(DxtEncodeurContext* ctx);
