// The planar pre-processing path: a packed ARGB image rearranged into block-planar R, G, B (and A)
// sample planes, the 16 samples of each 4 x 4 block side by side, in parallel row slices.
#pragma once

#include <cstdint>

#include "dxtenc/dxtenc_dsp.h"

// Only slots 170 to 173 of its table are used. It owns no memory.
struct DxtEncSGpuContext {
  DxtEncDsp dsp;
  uint16_t slice_count;
  uint16_t width;
  uint16_t height;
  DxtEncCodec codec;
  DxtEnc_PixFmt pix_fmt;
  DxtEncPaddingMode padding;
  uint16_t slice_start[DXTENC_MAX_SLICES];
  uint16_t slice_rows[DXTENC_MAX_SLICES];
};

// Codec 4 (planes R, G, B) or 5 (R, G, B, A) from argb8, argb16_le or argb15_1_le, with width and
// height multiples of 4 and planes below 4 GiB; returns 0, or 1 for anything else, with the line
// converters cleared so that the context converts nothing. `quality` is not read: the path encodes
// no block. threads 0 means as many as there are processors. Nothing is printed.
int32_t dxtenc_sgpu_init(DxtEncSGpuContext* ctx, uint16_t width, uint16_t height, DxtEncCodec codec,
                         uint8_t quality, DxtEnc_PixFmt pix_fmt, DxtEncPaddingMode padding,
                         uint32_t threads);

// Writes the planes (three or four, each get_pp_sgpu_plane_buffer_size bytes) from the source
// (plane 0 and stride 0 for the packed formats). Does nothing on a refused context.
void dxtenc_sgpu_compress(const DxtEncSGpuContext* ctx, uint8_t* const* output_planes,
                          const uint8_t* const* planes, const int64_t* strides);

// One slice: `rows` image rows from `first_row`, written at `output_offset` into every plane.
void pp_slice(const DxtEncSGpuContext* ctx, uint8_t* const* output_planes, const uint8_t* const* planes,
              const int64_t* strides, uint16_t rows, uint8_t block_bytes, uint32_t first_row,
              uint32_t output_offset);
