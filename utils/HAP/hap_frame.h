// Encoded Hap frames: the frame record with its worst-case sizing, and the packing of one or two
// block-compressed textures into it (Snappy chunks when asked).
#pragma once
#include <cstdint>
#include <string>

#include "platform/hap/hap.h"
#include "utils/HAP/dxt_frame.h"
#include "utils/buffers_utils.h"

enum HAPCodec : uint32_t {
  HAP = 0,
  HAPA = 1,
  HAPQ = 2,
  HAPQA = 3,
  HAPAlphaOnly = 4,
  HAPBC7 = 5,
};

struct HAP_Frame {
  uint32_t width;
  uint32_t height;
  uint8_t* data;
  uint64_t data_size;
  uint64_t length_used;
  uint8_t texture_count;
  uint32_t chunk_counts[2];
  HAPCodec codec;
  // 1 when data is an array of the record's own (init_hap_frame, loading from a file), 0 when it
  // is borrowed (a Buffer, caller memory): delete_hap_frame frees only what the record owns.
  uint8_t owns_data;
};

// Worst case for this size, codec and chunk count; throws "Unknown codec" or
// "Data size hap frame > UINT32_MAX".
uint32_t get_max_hap_frame_length(uint32_t width, uint32_t height, HAPCodec codec, uint32_t chunk_count);
void init_hap_frame(HAP_Frame* frame, uint32_t width, uint32_t height, HAPCodec codec, uint32_t chunk_count);
// Borrows the buffer's array; its length field is the capacity, so a buffer whose length exceeds
// its allocated size is refused.
void set_hap_frame_from_buffer(HAP_Frame* frame, Buffer* buffer, uint32_t width, uint32_t height,
                               HAPCodec codec, uint32_t chunk_count);
void clear_hap_frame(HAP_Frame* frame);
// Frees an owned array; a borrowed one is only let go. Either way data becomes null.
void delete_hap_frame(HAP_Frame* frame);

// Packs texture1 (and texture2 for HAPQA) into the frame; throws std::runtime_error on failure,
// with length_used left at 0. A texture length above UINT32_MAX is refused.
void encode_hap_frame_mono_thread(HAP_Frame* frame, const DXT_Frame* texture1, const DXT_Frame* texture2,
                                  uint32_t chunk_count, HapCompressor compressor);
void encode_hap_frame_mono_thread_from_raw_buf(HAP_Frame* frame, const uint8_t* bytes1, const uint8_t* bytes2,
                                               uint32_t length1, uint32_t length2, uint32_t chunk_count,
                                               HapCompressor compressor);

std::string hap_error_to_string(uint32_t result);
std::string hap_codec_to_string(HAPCodec codec);
// Block format of texture 1 in `first`, and for HAPQA RGTC1 in `second`.
void get_dxt_codec_from_hap_codec(HAPCodec codec, DXT_Codec* first, DXT_Codec* second);
void print_hap_frame_data(const HAP_Frame* frame);
