// Thread count and row-slice plan of an encoder context.
#pragma once

#include <cstdint>

#include "dxtenc/dxtenc_dsp.h"

// threads as given, or for 0 the available processors, else all processors, else 1; then at
// most 64.
uint32_t resolve_thread_count(uint32_t threads);

// Sets slice_count and, with two slices or more, slice_start and slice_rows for ctx->height.
void plan_slices(DxtEncodeurContext* ctx, uint32_t threads);
