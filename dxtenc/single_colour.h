// The DXT1 answer for a block of one colour: per channel the table entry that reaches the
// value with palette index 0 or with index 2, whichever gives the smaller summed error.
#pragma once

#include <cstdint>

#include "dxtenc/dxtenc_dsp.h"

// Writes the 8-byte colour block through slot 33 (write_colour_block_quantised).
void fit_single_colour(const DxtEncDsp& dsp, uint8_t r, uint8_t g, uint8_t b, uint8_t* out);
