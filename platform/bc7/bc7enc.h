// Stand-in for the BC7 texture-compression kit: the two calls and the parameter record that the
// BC7 block-encoder front of the encoder library uses. Re-entrant once the tables are built.
#pragma once

#include <cstdint>

// Settings of one block encode, in the kit's order.
struct bc7enc_compress_block_params {
  // Two-subset modes (1, 3, 7): how many partition patterns are tried (1 to 64); each is
  // compared by a quick fit, and above effort 0 the best of them go through the full fit.
  uint32_t max_partitions;
  // Squared-error weight of R, G, B, A.
  uint32_t weights[4];
  // 0 is the fastest; higher levels try more modes, p-bit and index choices and refinements.
  uint32_t effort_level;
  // Weigh the channels by how much they add to luma (R 3, G 6, B 1, times the weights above;
  // alpha 10, so that an alpha step weighs as much as the same grey step).
  bool perceptual;
  // Refit the endpoints by least squares on the chosen indices.
  bool least_squares;
  // Rank all patterns by an estimate and fit the best ones; without it the first patterns of the
  // table are fitted.
  bool partition_filter;
  // Modes 5 and 7 may serve blocks with alpha (modes 4 and 6 always may).
  bool alpha_mode5;
  bool alpha_mode7;
};

// Builds the process-wide tables. Safe to call from several threads and any number of times;
// bc7enc_compress_block calls it too.
void bc7enc_compress_block_init();

// Encodes 16 RGBA pixels (64 bytes, row by row) into one standard BC7 block. Returns true when
// the block had alpha below 255 and went through the alpha modes.
bool bc7enc_compress_block(void* out, const void* rgba_pixels,
                           const bc7enc_compress_block_params* params);
