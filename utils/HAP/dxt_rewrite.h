// Rewriting block-compressed textures without decoding them: cutting out a rectangle of blocks,
// converting between DXT5 and DXT1 or RGTC1, and putting uniform blocks in one canonical form.
#pragma once
#include <cstdint>

#include "utils/HAP/dxt_frame.h"

// Copies `columns` x `rows` blocks from block (first_column, first_row) of `source` into
// `destination`, whose width and height must give exactly that many blocks. Throws
// std::runtime_error when they do not, when the rectangle leaves the source, or when either
// texture's length does not hold its blocks.
void crop_dxt(const DXT_Frame* source, DXT_Frame* destination, uint16_t first_column, uint16_t first_row,
              uint16_t columns, uint16_t rows);

// DXT5 -> DXT1 (colour halves), DXT5 -> RGTC1 (alpha halves), DXT1 -> DXT5 (an opaque alpha half
// added). Both textures must have the same width and height and lengths that hold their blocks;
// another pair of codecs is refused. Throws std::runtime_error.
void convert_dxt_frame(const DXT_Frame* source, DXT_Frame* destination);

// Rewrites every uniform block of the texture in place into its canonical form; no decoded pixel
// changes. BC7 textures are left as they are.
void optimize_blocs(DXT_Frame* frame);
// An alpha half whose 16 values all equal v becomes v, 0, 0, 0, 0, 0, 0, 0.
void optimize_rgtc1_indices(uint8_t* alpha_half);
// A colour block whose 16 indices are all equal gets its canonical form. `four_colour_only` marks
// the colour half of a DXT5 block, where the three-colour palette never applies.
void optimize_dxt1_indices(uint8_t* block, bool four_colour_only = false);
