// Software decoders for single 4 x 4 blocks of DXT1, DXT5, RGTC1 and scaled YCoCg DXT5 textures,
// with the alpha and index helpers that texture analysis builds on, and a first-block dump.
#pragma once

#include <cstdint>

#include "utils/HAP/dxt_frame.h"

// Values in the machine's own byte order (little-endian) from any byte address.
uint16_t bytes_to_uint16_without_swap(const uint8_t* bytes);
uint32_t bytes_to_uint32_without_swap(const uint8_t* bytes);

// Block-level decoders. Outputs are row-major: 48 bytes R, G, B (DXT1, scaled YCoCg) or
// 64 bytes A, R, G, B (DXT5) per block.
void decode_dxt1_block(const uint8_t* block, uint8_t* rgb);
void decode_dxt5_block(const uint8_t* block, uint8_t* argb);
void decode_dxt5_ycocg_scaled_block(const uint8_t* block, uint8_t* rgb);

// The eight alpha values an index of an 8-byte alpha half (DXT5 or RGTC1) can select.
void get_dxt5_alpha_lut(const uint8_t* alpha_half, uint8_t* lut);
void uncompress_dxt5_alpha_indices(const uint8_t* alpha_half, uint8_t* indices);
void uncompress_dxt5_alpha_bloc(const uint8_t* alpha_half, uint8_t* alpha);
// True when all 16 decoded values are equal; *value gets that value, or 0 when they differ.
bool is_dxt5_alpha_bloc_uniform(const uint8_t* alpha_half, uint8_t* value);
// The 16 two-bit indices of an 8-byte DXT1 colour block; returns its index word.
uint32_t get_dxt1_indices(const uint8_t* block, uint8_t* indices);

// Binary digits, most significant first, no separator, no line end.
void print_uint32_as_bits(uint32_t value);
void printf_uin8_as_bits(uint8_t value);

void print_dxt1_first_block(const uint8_t* block);
void print_dxt5_first_block(const uint8_t* block);
void print_rgtc1_first_block(const uint8_t* block);
void print_bc7_first_block();
void print_unknown_first_block();

// Texture-record forms: `offset` is the byte offset of the block in the texture. Nothing is
// checked: the codec, offset and output size are the caller's business.
void uncompress_dxt1_bloc(const DXT_Frame* frame, uint32_t offset, uint8_t* rgb);
void uncompress_dxt5_bloc(const DXT_Frame* frame, uint32_t offset, uint8_t* argb);
void uncompress_dxt5_bloc_yCoCgScale(const DXT_Frame* frame, uint32_t offset, uint8_t* rgb);
void print_first_dxt_bloc(const DXT_Frame* frame);
