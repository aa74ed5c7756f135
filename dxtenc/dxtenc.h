// Public interface of the texture-block encoder library: context set-up, whole-image
// compression, and the buffer, copy and size helpers its callers need around it.
#pragma once

#include <cstdint>

#include "dxtenc/dxtenc_dsp.h"

// Returns 0, or 1 after a printed line when a setting is refused (the context is then unusable:
// dxtenc_compress does nothing on it). ctx->opaque_source must be set before the call.
int32_t dxtenc_init_context(DxtEncodeurContext* ctx, uint16_t width, uint16_t height,
                            DxtEncCodec codec, uint8_t quality, uint8_t reserved,
                            DxtEnc_PixFmt pix_fmt, DxtEncPaddingMode padding, uint32_t threads,
                            uint32_t feature_flags);
void dxtenc_free_context(DxtEncodeurContext* ctx);
void print_cpu_info(uint32_t height);

// Encodes the whole image into output, which holds get_dxt_buffer_size bytes. planes and
// strides are arrays of four; packed formats use entry 0 only.
void dxtenc_compress(const DxtEncodeurContext* ctx, uint8_t* output, const uint8_t* const* planes,
                     const int64_t* strides);

// Copy functions: entry 0 for sources not on a 32-byte boundary, entry 1 for aligned ones.
using DxtEncCopyFn = void (*)(uint8_t* dst, const uint8_t* src, int64_t size);
struct DxtEncFastCopyContext {
  DxtEncCopyFn copy[2];
};
void vcpy_c(uint8_t* dst, const uint8_t* src, int64_t size);
int32_t fast_vcpy_init_context(DxtEncFastCopyContext* ctx, uint32_t features = 0);
void fast_vcpy(const DxtEncFastCopyContext* ctx, uint8_t* dst, const uint8_t* src, int64_t size);

// *buffer is null or a 32-byte-aligned block of new_size rounded up to 32 bytes; it is replaced
// (contents lost) only when new_size > old_size. Returns 0, or 1 after a printed line.
int32_t alloc_aligned_dst(uint8_t** buffer, int64_t old_size, int64_t new_size);
void free_aligned_dst(uint8_t** buffer);

// Byte size of the encoded image (both planes of codec 5); 0, after a printed line, when it
// does not fit 32 bits. The raw-copy and plane sizes below refuse such sizes the same way.
uint32_t get_dxt_buffer_size(uint32_t width, uint32_t height, DxtEncCodec codec,
                             DxtEncPaddingMode padding);
uint32_t get_raw_buffer_line_size(uint32_t width, DxtEnc_PixFmt pix_fmt);
uint32_t get_raw_buffer_size(uint32_t width, uint32_t height, DxtEnc_PixFmt pix_fmt);
uint32_t get_pp_sgpu_plane_buffer_size(uint32_t width, uint32_t height, DxtEnc_PixFmt pix_fmt,
                                       DxtEncPaddingMode padding);
