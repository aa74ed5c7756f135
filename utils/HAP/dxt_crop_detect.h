// Border detection on block-compressed textures (black or transparent rows and columns of blocks
// around the picture) and the test of whether a texture needs its alpha at all.
#pragma once
#include <cstdint>

#include "utils/HAP/dxt_frame.h"

// Transparent borders of a DXT5 or RGTC1 texture, in blocks; throws std::runtime_error for another
// codec. When every block is transparent: top = block rows and the others 0.
void detect_dxt_alpha_crop(const DXT_Frame* frame, uint16_t* top, uint16_t* bottom, uint16_t* left,
                           uint16_t* right);
// Black borders, in blocks: DXT1 by the black colour predicate, DXT5 by the black alpha predicate
// (transparent counts as black). Other codecs are not examined: all four outputs are 0.
void detect_dxt_black_crop(const DXT_Frame* frame, uint16_t* top, uint16_t* bottom, uint16_t* left,
                           uint16_t* right);
// True when some block's alpha half is not opaque; DXT5 or RGTC1 only (std::runtime_error else).
bool detect_need_alpha_dxt_text(const DXT_Frame* frame);
