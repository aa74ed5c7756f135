// Block predicates of the texture analysis.
#include "utils/HAP/dxt_predicates.h"

#include "utils/HAP/dxt_decoders.h"

// Colour 1 is not looked at: with every index 0, each pixel takes colour 0 in either palette.
bool is_dxt1_block_black(const uint8_t* block) {
  return bytes_to_uint16_without_swap(block) == 0 && bytes_to_uint32_without_swap(block + 4) == 0;
}

bool is_alpha_block_black(const uint8_t* alpha_half) {
  uint8_t value = 0;
  return is_dxt5_alpha_bloc_uniform(alpha_half, &value) && value == 0;
}

bool is_alpha_opaque(const uint8_t* alpha_half) {
  const uint8_t a0 = alpha_half[0], a1 = alpha_half[1];
  bool all_zero = true, all_ones = true;
  for (int i = 2; i < 8; ++i) {
    all_zero = all_zero && alpha_half[i] == 0;
    all_ones = all_ones && alpha_half[i] == 0xFF;
  }
  // Index 0 selects a0, whatever a1 is.
  if (a0 == 255 && all_zero) return true;
  // With a0 <= a1 the palette ends in a fixed 255 at index 7, and six bytes of 0xFF make every
  // index 7.
  if (a0 <= a1 && a1 < 255 && all_ones) return true;
  // Here index 1 selects a1 = 255.
  if (a0 < 255 && a1 == 255) {
    uint8_t indices[16];
    uncompress_dxt5_alpha_indices(alpha_half, indices);
    for (uint8_t index : indices)
      if (index != 1) return false;
    return true;
  }
  return false;
}
