// Canonical forms of uniform blocks, so that equal-looking blocks get equal bytes (which the
// black predicate and Snappy both profit from). No rewrite changes a decoded pixel.
#include <cstring>

#include "utils/HAP/dxt_decoders.h"
#include "utils/HAP/dxt_rewrite.h"

void optimize_rgtc1_indices(uint8_t* alpha_half) {
  uint8_t value = 0;
  if (!is_dxt5_alpha_bloc_uniform(alpha_half, &value)) return;
  // a0 = v, a1 = 0, index 0 everywhere: v > 0 selects the eight-value palette and 0 the six-value
  // one, and index 0 is a0 in both.
  std::memset(alpha_half, 0, 8);
  alpha_half[0] = value;
}

void optimize_dxt1_indices(uint8_t* block, bool four_colour_only) {
  uint8_t indices[16];
  get_dxt1_indices(block, indices);
  for (uint8_t index : indices)
    if (index != indices[0]) return;
  const uint16_t c0 = bytes_to_uint16_without_swap(block), c1 = bytes_to_uint16_without_swap(block + 2);
  switch (indices[0]) {
    case 0:  // colour 0 everywhere; with colour 1 = 0 index 0 still selects colour 0 in either mode
      std::memset(block + 2, 0, 6);
      break;
    case 1:
      std::memcpy(block, block + 2, 2);
      std::memset(block + 2, 0, 6);
      break;
    case 3:
      // Index 3 is black only in the three-colour palette, which a DXT5 colour half never uses.
      if (!four_colour_only && c0 <= c1) std::memset(block, 0, 8);
      break;
    default: break;
  }
}

void optimize_blocs(DXT_Frame* frame) {
  if (frame->codec == BC7) return;
  const uint64_t block_bytes = get_length_one_bloc_dxt(frame->codec);
  const uint64_t blocks = get_dxt_block_count(frame->width, frame->height);
  check_texture_length(frame, "optimize blocs : la texture est plus courte que ses blocs");
  uint8_t* block = frame->data;
  for (uint64_t i = 0; i < blocks; ++i, block += block_bytes) {
    switch (frame->codec) {
      case RGTC1: optimize_rgtc1_indices(block); break;
      case DXT1: optimize_dxt1_indices(block); break;
      case DXT5:
        optimize_rgtc1_indices(block);
        optimize_dxt1_indices(block + 8, true);
        break;
      default: break;
    }
  }
}
