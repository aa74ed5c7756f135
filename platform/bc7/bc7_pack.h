// One BC7 block as fields (mode, partition, rotation, endpoints, p-bits, indices) and its
// writing into the 128-bit layout of the format.
#pragma once

#include <cstdint>

#include "platform/bc7/bc7_build.h"

namespace BC7_BUILD {

struct Bc7Block {
  uint8_t mode = 0;
  uint8_t partition = 0;
  uint8_t rotation = 0;
  uint8_t index_selection = 0;
  // Stored endpoint values (without p-bits): [subset][endpoint][R, G, B, A].
  uint8_t endpoints[3][2][4] = {};
  // p-bit of each endpoint; with a shared p-bit both endpoints of a subset hold it.
  uint8_t pbits[3][2] = {};
  // Index of each pixel into its subset's palette. Modes 4 and 5 keep the colour indices here
  // and the alpha indices in alpha_indices, whichever index set stores them.
  uint8_t indices[16] = {};
  uint8_t alpha_indices[16] = {};
};

// Writes the block. Where an anchor pixel's index has its top bit set, the subset's endpoints
// (and p-bits) are swapped and its indices mirrored first, which decodes to the same pixels.
void bc7_pack_block(Bc7Block block, uint8_t out[16]);

}  // namespace BC7_BUILD
