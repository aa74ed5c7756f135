// Partial-block padding: completes a right or bottom edge block of fewer than 4 x 4 valid
// pixels into a whole scratch block (rows of four pixels) by the context's padding rule.
#pragma once

#include <cstdint>

#include "dxtenc/dxtenc_dsp.h"

#define DXTENC_PAD_KERNEL(name)                                                            \
  void name(uint8_t* scratch, const uint8_t* const* planes, const int64_t* strides,         \
            uint16_t columns, uint16_t rows)
DXTENC_PAD_KERNEL(pad_partial_block_argb8_repeat);
DXTENC_PAD_KERNEL(pad_partial_block_argb8_black_opaque);
DXTENC_PAD_KERNEL(pad_partial_block_argb8_black_full);
DXTENC_PAD_KERNEL(pad_partial_block_argb15_1_le_repeat);
DXTENC_PAD_KERNEL(pad_partial_block_argb15_1_le_black_opaque);
DXTENC_PAD_KERNEL(pad_partial_block_argb15_1_le_black_full);
DXTENC_PAD_KERNEL(pad_partial_block_rgb8_p_repeat);
DXTENC_PAD_KERNEL(pad_partial_block_rgb8_p_black_opaque);
DXTENC_PAD_KERNEL(pad_partial_block_rgb8_p_black_full);
DXTENC_PAD_KERNEL(pad_partial_block_rgb16_le_p_repeat);
DXTENC_PAD_KERNEL(pad_partial_block_rgb16_le_p_black_opaque);
DXTENC_PAD_KERNEL(pad_partial_block_rgb16_le_p_black_full);
#undef DXTENC_PAD_KERNEL

// The zero fill of the planar RGB formats (rgb8_p or rgb16_le_p, mode 1 or 2).
void pad_partial_block_template(uint8_t* scratch, const uint8_t* const* planes,
                                const int64_t* strides, uint16_t columns, uint16_t rows,
                                DxtEnc_PixFmt pix_fmt, DxtEncPaddingMode padding);

// The kernel that dxtenc_init_context installs for argb8 / argb15_1_le, or null for another
// format.
DxtEncPadFn select_padding_kernel(DxtEnc_PixFmt pix_fmt, DxtEncPaddingMode padding);
