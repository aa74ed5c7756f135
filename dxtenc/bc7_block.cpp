// The BC7 front: gather through slot 169, write a block of one colour directly, hand any other
// block to the kit.
#include "dxtenc/bc7_block.h"

#include <cstring>

#include "platform/bc7/bc7enc.h"

void write_bc7_single_colour_block(const uint8_t rgba[4], uint8_t out[16]) {
  // A 7-bit endpoint e expands to (e << 1) | (e >> 6): v is exact when its lowest bit equals its
  // highest. Other values sit between two expansions, and index 1 (weight 21 of 64) between
  // (v - 1) / 2 and (v + 1) / 2 lands on v; 128 needs the wider pair 63, 66.
  uint32_t e0[3], e1[3];
  bool all_exact = true;
  for (int c = 0; c < 3; ++c) {
    const uint32_t v = rgba[c];
    if ((v & 1) == (v >> 7)) {
      e0[c] = e1[c] = v / 2;
    } else if (v == 128) {
      e0[c] = 63;
      e1[c] = 66;
      all_exact = false;
    } else {
      e0[c] = (v - 1) / 2;
      e1[c] = (v + 1) / 2;
      all_exact = false;
    }
  }
  if (all_exact) {
    for (int c = 0; c < 3; ++c) e1[c] = 0;
  }
  uint64_t lo = 1u << 5;  // mode 5, rotation 0
  for (int c = 0; c < 3; ++c) {
    lo |= static_cast<uint64_t>(e0[c]) << (8 + 14 * c);
    lo |= static_cast<uint64_t>(e1[c]) << (15 + 14 * c);
  }
  lo |= static_cast<uint64_t>(rgba[3]) << 50;  // alpha endpoint 0; endpoint 1 stays 0
  uint64_t hi = 0;
  if (!all_exact) {
    // Colour indices from bit 66: pixel 0 has one bit, pixels 1 to 15 two; all set to 1.
    // Bits 66 to 96 as 1, 01, 01 ... : bytes 8 to 15 are AC AA AA AA 00 00 00 00.
    hi = 0xAAAAAAACull;
  }
  for (int i = 0; i < 8; ++i) {
    out[i] = static_cast<uint8_t>(lo >> (8 * i));
    out[8 + i] = static_cast<uint8_t>(hi >> (8 * i));
  }
}

void compress_bc7_template(const DxtEncDsp& dsp, uint8_t* out, const uint8_t* const* planes,
                           const int64_t* strides, uint32_t effort_level, uint32_t partitions) {
  uint8_t pixels[64];
  dsp.gather_rgba(pixels, planes[0], planes[1], planes[2], planes[3], strides[0], strides[1],
                  strides[2], strides[3]);
  // Minimum equal to maximum in all four channels: all 16 pixels equal to the first, compared
  // as whole 32-bit words.
  uint32_t first, diff = 0;
  std::memcpy(&first, pixels, 4);
  for (int i = 1; i < 16; ++i) {
    uint32_t v;
    std::memcpy(&v, pixels + 4 * i, 4);
    diff |= v ^ first;
  }
  if (diff == 0) {
    write_bc7_single_colour_block(pixels, out);
    return;
  }
  bc7enc_compress_block_params params;
  params.max_partitions = partitions;
  params.weights[0] = params.weights[1] = params.weights[2] = params.weights[3] = 1;
  params.effort_level = effort_level;
  params.perceptual = false;
  params.least_squares = true;
  params.partition_filter = true;
  params.alpha_mode5 = true;
  params.alpha_mode7 = true;
  bc7enc_compress_block(out, pixels, &params);
}

void compress_bc7_low(const DxtEncDsp& dsp, uint8_t* out, const uint8_t* const* planes,
                      const int64_t* strides) {
  compress_bc7_template(dsp, out, planes, strides, 0, 4);
}

void compress_bc7_medium(const DxtEncDsp& dsp, uint8_t* out, const uint8_t* const* planes,
                         const int64_t* strides) {
  compress_bc7_template(dsp, out, planes, strides, 1, 16);
}

void compress_bc7_high(const DxtEncDsp& dsp, uint8_t* out, const uint8_t* const* planes,
                       const int64_t* strides) {
  compress_bc7_template(dsp, out, planes, strides, 4, 64);
}
