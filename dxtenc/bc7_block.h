// Block encoders of BC7 (Hap R): constant blocks written directly as mode 5, every other block
// handed to the BC7 kit with the effort and partition count of the quality level.
#pragma once

#include <cstdint>

#include "dxtenc/dxtenc_dsp.h"

void compress_bc7_low(const DxtEncDsp& dsp, uint8_t* out, const uint8_t* const* planes,
                      const int64_t* strides);
void compress_bc7_medium(const DxtEncDsp& dsp, uint8_t* out, const uint8_t* const* planes,
                         const int64_t* strides);
void compress_bc7_high(const DxtEncDsp& dsp, uint8_t* out, const uint8_t* const* planes,
                       const int64_t* strides);
void compress_bc7_template(const DxtEncDsp& dsp, uint8_t* out, const uint8_t* const* planes,
                           const int64_t* strides, uint32_t effort_level, uint32_t partitions);

// The mode-5 block that decodes to 16 pixels of one colour exactly.
void write_bc7_single_colour_block(const uint8_t rgba[4], uint8_t out[16]);
