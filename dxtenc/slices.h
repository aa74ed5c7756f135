// Thread count and row-slice plan of an encoder context.
#pragma once

#include <cstdint>

#include "dxtenc/dxtenc_dsp.h"

// threads as given, or for 0 the available processors, else all processors, else 1; then at
// most 64.
uint32_t resolve_thread_count(uint32_t threads);

// Sets slice_count and, with two slices or more, slice_start and slice_rows for ctx->height.
void plan_slices(DxtEncodeurContext* ctx, uint32_t threads);

// The plan itself, for any context: at most one slice per `rows_per_slice` rows; starts and rows
// (arrays of 64) are written only with two slices or more.
void plan_row_slices(uint16_t height, uint32_t threads, uint32_t rows_per_slice, uint16_t* count,
                     uint16_t* starts, uint16_t* rows);
