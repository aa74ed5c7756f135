// The per-frame encoder: turns one rendered picture into one Hap frame, block-compressing it
// into its own texture buffer and packing the texture(s) into its own frame buffer.
#pragma once
#include <cstdint>

#include "dxtenc/dxtenc.h"
#include "utils/HAP/hap_frame.h"

struct hap_enc_cpu {
  uint32_t width;
  uint32_t height;
  bool zero_copy;
  HAPCodec codec;
  HapCompressor compressor;
  uint32_t chunk_count;
  uint8_t quality;
  uint8_t* texture_buffer;
  DXT_Frame texture1;
  DXT_Frame texture2;
  HAP_Frame frame;
  DxtEncodeurContext contexts[3];
  bool frame_mode;
  uint32_t feature_flags;
  uint8_t* planes[4];
  uint64_t plane_sizes[4];  // stride × height: 16-bit pictures of the largest sizes pass 32 bits
  int64_t plane_strides[4];
  DxtEncFastCopyContext copy_context;
  uint8_t context_index;
};

// Null for a zero dimension ("ERR : dim invalide" printed) or when the record cannot be
// allocated; the frame set-up's exceptions pass through with nothing left allocated.
hap_enc_cpu* hap_enc_cpu_create(uint16_t width, uint16_t height, uint16_t chunks, HAPCodec codec, uint8_t quality,
                                bool frame_mode, int32_t feature_flags, bool zero_copy);
void hap_enc_cpu_delete(hap_enc_cpu* enc);
void hap_enc_cpu_init_main_enc(hap_enc_cpu* enc, DxtEnc_PixFmt pixfmt, uint16_t depth, DxtEncPaddingMode padding,
                               uint32_t threads);
void hap_enc_cpu_init_supp_enc(hap_enc_cpu* enc, DxtEnc_PixFmt pixfmt, uint16_t depth, DxtEncPaddingMode padding,
                               uint32_t threads, uint8_t index);
// Hands over one packed picture of `height` rows of `stride` bytes. Throws std::runtime_error for
// a context never set up, a negative stride, a stride shorter than one row of pixels or one
// beyond 32 bits, before anything is copied or encoded.
void hap_enc_cpu_add_packed_buffer(hap_enc_cpu* enc, const uint8_t* data, int64_t stride, uint8_t index);
void hap_enc_cpu_add_planar_buffer_zc(hap_enc_cpu* enc, const uint8_t** planes, const int64_t* strides,
                                      uint8_t index);
// The worker body: lets no exception out; a frame that could not be made has 0 bytes used.
void hap_enc_cpu_process(hap_enc_cpu* enc);
void hap_enc_cpu_get_hap_frame(hap_enc_cpu* enc, uint8_t** data, uint32_t* size);

// Texture codec of a Hap variant and the opaque-source flag for a host depth in bits.
void get_dxt_codec_and_opaque_mode(HAPCodec codec, uint16_t depth, DxtEncCodec* texture_codec, uint8_t* opaque);
