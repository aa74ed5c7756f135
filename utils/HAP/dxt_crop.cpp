// Cutting a rectangle of blocks out of a texture, row of blocks after row of blocks.
#include <cstring>
#include <stdexcept>

#include "utils/HAP/dxt_rewrite.h"

// The destination's size is compared with the requested rectangle before the source is looked at,
// and nothing is written until every check has passed, so a refused crop leaves the destination's
// pixels untouched.
void crop_dxt(const DXT_Frame* source, DXT_Frame* destination, uint16_t first_column, uint16_t first_row,
              uint16_t columns, uint16_t rows) {
  if (get_dxt_horizontal_block_count(destination->width) != columns)
    throw std::runtime_error("crop dxt : l'image cible n'a pas le bon nombre de bloc DXT en largeur");
  if (get_dxt_vertical_block_count(destination->height) != rows)
    throw std::runtime_error("crop dxt : l'image cible n'a pas le bon nombre de bloc DXT en hauteur");
  const uint32_t source_columns = get_dxt_horizontal_block_count(source->width);
  const uint32_t source_rows = get_dxt_vertical_block_count(source->height);
  // Both operands are widened so the sum is held in 32 bits: first_column 65535 plus 1 column
  // gives 65536, which exceeds any 16-bit block count and is refused.
  if (static_cast<uint32_t>(first_column) + columns > source_columns ||
      static_cast<uint32_t>(first_row) + rows > source_rows)
    throw std::runtime_error("crop dxt : le rectangle depasse l'image source");
  const uint64_t block_bytes = get_length_one_bloc_dxt(source->codec);
  if (source->length < static_cast<uint64_t>(source_columns) * source_rows * block_bytes)
    throw std::runtime_error("crop dxt : l'image source est plus courte que ses blocs");
  if (destination->length < static_cast<uint64_t>(columns) * rows * block_bytes)
    throw std::runtime_error("crop dxt : l'image cible est trop petite");

  const uint64_t row_bytes = columns * block_bytes;
  uint8_t* out = destination->data;
  for (uint32_t y = first_row; y < static_cast<uint32_t>(first_row) + rows; ++y) {
    // Blocks are stored row after row, so with 10 source columns, 8-byte blocks, y = 3 and
    // first_column = 2 the copy starts at (3 * 10 + 2) * 8 = 256.
    const uint8_t* in = source->data + (static_cast<uint64_t>(y) * source_columns + first_column) * block_bytes;
    std::memcpy(out, in, row_bytes);
    out += row_bytes;
  }
}
