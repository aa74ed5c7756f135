// DXT1 colour halves of the fast encoders: the flat-block answer from the match tables and the
// one-round range fit (principal-axis endpoints, index match, least-squares refit).
#pragma once

#include <cstdint>
#include <cstring>

#include "dxtenc/dxtenc_dsp.h"

// Both return the 8-byte colour block as colour0 | colour1 << 16 | index word << 32.
// The solid path reads pixel 0 only; callers take it for a block of one colour.
uint64_t dxt1_solid_block(const uint8_t* planar_rgb);
// Reaches slots 28 to 30 through dsp.
uint64_t dxt1_range_fit_block(const DxtEncDsp& dsp, const uint8_t* planar_rgb);

// The linear alpha quantiser of the fast DXT5 encoder: eight steps from min to max,
// for a block whose min and max differ.
uint64_t dxt5_low_alpha_block(const uint8_t* values, uint32_t min, uint32_t max);

inline void store_block_le64(uint8_t* out, uint64_t block) {
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(block >> (8 * i));
  std::memcpy(out, bytes, 8);
}
