// Block-compressed textures: the texture record, the block formats, and the block and byte
// counts that every texture user sizes itself with.
#pragma once
#include <cstdint>

#include "utils/buffers_utils.h"

enum DXT_Codec : uint32_t {
  DXT1 = 0,
  DXT5 = 1,
  RGTC1 = 2,
  BC7 = 3,
};

struct DXT_Frame {
  uint32_t width;
  uint32_t height;
  uint8_t* data;
  uint64_t length;
  DXT_Codec codec;
};

uint32_t get_dxt_block_count_for_dim(uint32_t v);
uint32_t round_dxt_dim_up(uint32_t v);
uint64_t get_dxt_block_count(uint32_t width, uint32_t height);
// Bytes per 4 × 4 block; throws std::runtime_error "Unknown dxt codec" for another value.
uint32_t get_length_one_bloc_dxt(DXT_Codec codec);
// Saturates at UINT64_MAX for the one size whose byte count does not fit 64 bits.
uint64_t get_dxt_data_length(uint32_t width, uint32_t height, DXT_Codec codec);
// Block counts as 16-bit values for the block-walking utilities; a dimension whose count does
// not fit 16 bits throws std::runtime_error.
uint16_t get_dxt_horizontal_block_count(uint32_t width);
uint16_t get_dxt_vertical_block_count(uint32_t height);

void set_dxt_frame_initial_state(DXT_Frame* frame);
// The set-up functions throw std::runtime_error for a texture of length 0 or above UINT32_MAX.
void init_dxt_frame(DXT_Frame* frame, uint32_t width, uint32_t height, DXT_Codec codec);
void init_dxt_frame_from_buffer_obj(DXT_Frame* frame, Buffer* buffer, uint32_t width, uint32_t height,
                                    DXT_Codec codec);
// Checks first and assigns after: a refused call leaves the record as it was.
void set_dxt_frame_from_buffer(DXT_Frame* frame, Buffer* buffer, uint32_t width, uint32_t height,
                               DXT_Codec codec);
void set_dxt_frame_from_memory(DXT_Frame* frame, uint8_t* memory, uint32_t width, uint32_t height,
                               DXT_Codec codec);
void delete_dxt_frame(DXT_Frame* frame);
// Throws std::runtime_error `message` when the texture's length is shorter than the blocks of its
// width and height: the texture utilities that walk every block call it first.
void check_texture_length(const DXT_Frame* frame, const char* message);
void print_dxt_frame(const DXT_Frame* frame);
