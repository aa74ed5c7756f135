// Block predicates of the texture analysis: black colour blocks, black and opaque alpha halves,
// each read straight from the encoded bytes.
#pragma once
#include <cstdint>

// A DXT1 block (or DXT5 colour half) whose colour 0 word and index word are both 0; any other
// encoding of black does not count.
bool is_dxt1_block_black(const uint8_t* block);
// An alpha half (DXT5 bytes 0-7, or an RGTC1 block) whose 16 decoded values are all 0.
bool is_alpha_block_black(const uint8_t* alpha_half);
// An alpha half in one of the three encodings of "opaque everywhere": a0 = 255 with every index 0;
// a0 <= a1 < 255 with every index 7; a0 < 255, a1 = 255 with every index 1. Another encoding that
// happens to decode to 255 everywhere does not count.
bool is_alpha_opaque(const uint8_t* alpha_half);
