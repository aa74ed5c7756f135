/*
 * Turns one picture at a time into a Hap frame, in two steps: the picture is handed over, then
 * hap_enc_cpu_process packs the result. In slice mode the hand-over compresses the blocks itself
 * and processing only packs; in frame mode the hand-over just keeps the picture, and processing
 * both compresses and packs, so it can run on a worker thread. The order is create, main set-up,
 * any supplementary set-up, then hand-over, process and fetch for each picture. All contexts write
 * to the same texture buffer, so a new picture must wait until the previous one is processed.
 */
#include "utils/HAP_ENCODER/HAP_Cpu_Encoder.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <new>
#include <sstream>
#include <stdexcept>

namespace {

bool is_opaque_depth(uint16_t depth) { return depth == 24 || depth == 48; }

uint32_t bytes_per_pixel(DxtEnc_PixFmt pixfmt) {
  switch (pixfmt) {
    case DXTENC_PIXFMT_ARGB8: return 4;
    case DXTENC_PIXFMT_ARGB15_1_LE: return 8;
    default: return 0;
  }
}

// A pixel format of DXTENC_PIXFMT_NONE marks a context that was not set up. The index is tested
// first, so contexts is not read past its three entries.
DxtEncodeurContext* ready_context(hap_enc_cpu* enc, uint8_t index) {
  if (index > 2 || enc->contexts[index].pix_fmt == DXTENC_PIXFMT_NONE) {
    std::stringstream ss;
    ss << "Encoder context not set up : " << static_cast<unsigned>(index);
    throw std::runtime_error(ss.str());
  }
  return &enc->contexts[index];
}

void init_context(hap_enc_cpu* enc, uint8_t index, DxtEnc_PixFmt pixfmt, uint16_t depth,
                  DxtEncPaddingMode padding, uint32_t threads, const char* error) {
  DxtEncCodec texture_codec;
  uint8_t opaque;
  get_dxt_codec_and_opaque_mode(enc->codec, depth, &texture_codec, &opaque);
  // The requested thread count matters only in slice mode; in frame mode each picture is
  // compressed with one thread.
  const uint32_t slice_threads = enc->frame_mode ? 1 : threads;
  DxtEncodeurContext* ctx = &enc->contexts[index];
  ctx->opaque_source = opaque;
  // The dimensions came in as 16-bit values in hap_enc_cpu_create, so these casts lose nothing.
  if (dxtenc_init_context(ctx, static_cast<uint16_t>(enc->width), static_cast<uint16_t>(enc->height), texture_codec,
                          enc->quality, 0, pixfmt, padding, slice_threads, enc->feature_flags) != 0) {
    // Marks the context as unset again, whatever the failed call wrote there, so ready_context
    // refuses it.
    ctx->pix_fmt = DXTENC_PIXFMT_NONE;  // never used for a picture
    throw std::runtime_error(error);
  }
}

}  // namespace

void get_dxt_codec_and_opaque_mode(HAPCodec codec, uint16_t depth, DxtEncCodec* texture_codec, uint8_t* opaque) {
  switch (codec) {
    case HAP: *texture_codec = DXTENC_CODEC_DXT1; break;
    case HAPA: *texture_codec = DXTENC_CODEC_DXT5; break;
    case HAPQ: *texture_codec = DXTENC_CODEC_YCOCG_DXT5; break;
    case HAPQA: *texture_codec = DXTENC_CODEC_YCOCG_DXT5_ALPHA; break;
    // A source without alpha has its luma stored instead: depth 24 gives the luma codec, depth 32
    // the alpha one.
    case HAPAlphaOnly:
      *texture_codec = is_opaque_depth(depth) ? DXTENC_CODEC_RGTC1_LUMA : DXTENC_CODEC_RGTC1_ALPHA;
      break;
    case HAPBC7: *texture_codec = DXTENC_CODEC_BC7; break;
    default: throw std::runtime_error("Unsupported HAP Codec");
  }
  *opaque = is_opaque_depth(depth) ? 1 : 0;
}

hap_enc_cpu* hap_enc_cpu_create(uint16_t width, uint16_t height, uint16_t chunks, HAPCodec codec, uint8_t quality,
                                bool frame_mode, int32_t feature_flags, bool zero_copy) {
  if (width == 0 || height == 0) {
    std::printf("ERR : dim invalide\n");
    return nullptr;
  }
  // Zeroed, so that a record is never read before being set.
  hap_enc_cpu* enc = static_cast<hap_enc_cpu*>(std::calloc(1, sizeof(hap_enc_cpu)));
  if (enc == nullptr) return nullptr;
  enc->width = width;
  enc->height = height;
  enc->zero_copy = zero_copy;
  enc->codec = codec;
  enc->quality = quality;
  enc->compressor = HapCompressorSnappy;
  enc->chunk_count = chunks;
  // 0 asks for no compression and still needs one chunk, 8 stays 8 with Snappy, and 100 is cut to
  // 64.
  if (chunks == 0) {
    enc->compressor = HapCompressorNone;
    enc->chunk_count = 1;
  } else if (chunks > 64) {
    enc->chunk_count = 64;
  }
  enc->feature_flags = static_cast<uint32_t>(feature_flags);
  enc->frame_mode = frame_mode;
  enc->context_index = 0;
  // The unset mark is written explicitly, so it does not depend on that constant being zero.
  for (DxtEncodeurContext& ctx : enc->contexts) ctx.pix_fmt = DXTENC_PIXFMT_NONE;
  if (!zero_copy) fast_vcpy_init_context(&enc->copy_context, 168);
  try {
    init_hap_frame(&enc->frame, width, height, codec, enc->chunk_count);
  } catch (...) {
    // The texture buffer and picture copies come later, so the record is all there is to release.
    std::free(enc);
    throw;
  }
  return enc;
}

// The worker using this encoder must have finished, since its buffers go away here.
void hap_enc_cpu_delete(hap_enc_cpu* enc) {
  if (enc == nullptr) return;
  delete_hap_frame(&enc->frame);
  free_aligned_dst(&enc->texture_buffer);
  // With zero copy the planes point to the caller's memory and must not be freed.
  if (!enc->zero_copy)
    for (uint8_t*& plane : enc->planes) free_aligned_dst(&plane);
  std::free(enc);
}

void hap_enc_cpu_init_main_enc(hap_enc_cpu* enc, DxtEnc_PixFmt pixfmt, uint16_t depth, DxtEncPaddingMode padding,
                               uint32_t threads) {
  if (enc == nullptr) return;
  DxtEncCodec texture_codec;
  uint8_t opaque;
  get_dxt_codec_and_opaque_mode(enc->codec, depth, &texture_codec, &opaque);
  // For HAPQA this codec covers both textures, so total is the size of the two together.
  const uint32_t total = get_dxt_buffer_size(enc->width, enc->height, texture_codec, padding);
  // 0: no whole block to encode (padding mode 3 on a small picture) or a size beyond 32 bits.
  if (total == 0) throw std::runtime_error("Error opening encoder : empty texture");
  enc->texture1.length = total;
  enc->texture2.length = 0;
  enc->texture2.data = nullptr;
  // HAPQA splits the buffer in two. For 129,600 blocks at 16 and 8 bytes, the first texture takes
  // 2,073,600 bytes and the second 1,036,800.
  if (texture_codec == DXTENC_CODEC_YCOCG_DXT5_ALPHA) {
    enc->texture1.length = get_dxt_buffer_size(enc->width, enc->height, DXTENC_CODEC_YCOCG_DXT5, padding);
    enc->texture2.length = get_dxt_buffer_size(enc->width, enc->height, DXTENC_CODEC_RGTC1_ALPHA, padding);
  }
  // Set-up may be repeated, for example with another padding mode; the earlier buffer is released
  // first.
  if (enc->texture_buffer != nullptr) free_aligned_dst(&enc->texture_buffer);
  if (alloc_aligned_dst(&enc->texture_buffer, 0, total) != 0) throw std::bad_alloc();
  enc->texture1.data = enc->texture_buffer;
  // The second texture starts right where the first ends, so one compression call fills both.
  if (texture_codec == DXTENC_CODEC_YCOCG_DXT5_ALPHA) enc->texture2.data = enc->texture_buffer + enc->texture1.length;
  init_context(enc, 0, pixfmt, depth, padding, threads, "Error opening encoder");
}

// Sets up another context for the same output, for instance for a second pixel format. It
// allocates no texture buffer: the main set-up has to supply one, and its padding mode decided the
// size, so this one must not need more room.
void hap_enc_cpu_init_supp_enc(hap_enc_cpu* enc, DxtEnc_PixFmt pixfmt, uint16_t depth, DxtEncPaddingMode padding,
                               uint32_t threads, uint8_t index) {
  if (enc == nullptr) return;
  DxtEncCodec texture_codec;
  uint8_t opaque;
  get_dxt_codec_and_opaque_mode(enc->codec, depth, &texture_codec, &opaque);
  // Index 0 belongs to the main set-up.
  if (index != 1 && index != 2) throw std::runtime_error("Invalid encoder");
  init_context(enc, index, pixfmt, depth, padding, threads, "Error opening encoder 2");
}

void hap_enc_cpu_add_packed_buffer(hap_enc_cpu* enc, const uint8_t* data, int64_t stride, uint8_t index) {
  if (enc == nullptr) return;
  const DxtEncodeurContext* ctx = ready_context(enc, index);
  if (enc->texture_buffer == nullptr) throw std::runtime_error("Encoder context not set up : no texture buffer");
  if (data == nullptr) throw std::runtime_error("Invalid picture : null data");
  // The host's stride and size come from outside: check them before any byte is read.
  const uint64_t row_bytes = static_cast<uint64_t>(enc->width) * bytes_per_pixel(ctx->pix_fmt);
  // A stride above 32 bits is refused: the host's row bytes never pass them. The picture's size,
  // stride × height, is counted in 64 bits and never wraps.
  const bool stride_fits = stride >= 0 && static_cast<uint64_t>(stride) <= UINT32_MAX;
  const uint64_t size = stride_fits ? static_cast<uint64_t>(stride) * enc->height : 0;
  // A 1920-pixel row at 4 bytes per pixel needs 7,680 bytes: a stride of 7,679 is refused, while
  // 7,808 passes with its padding.
  if (!stride_fits || static_cast<uint64_t>(stride) < row_bytes) {
    std::stringstream ss;
    ss << "Invalid picture stride : " << stride << " (row : " << row_bytes << " bytes, rows : " << enc->height << ")";
    throw std::runtime_error(ss.str());
  }
  // Recorded only after the checks, so a refused picture does not change which context
  // hap_enc_cpu_process uses.
  enc->context_index = index;
  if (!enc->frame_mode) {
    const uint8_t* planes[4] = {data, nullptr, nullptr, nullptr};
    const int64_t strides[4] = {stride, 0, 0, 0};
    dxtenc_compress(ctx, enc->texture_buffer, planes, strides);
    return;
  }
  // Only the pointer is kept, so the caller's picture must stay valid and unchanged until
  // processing ends.
  if (enc->zero_copy) {
    enc->planes[0] = const_cast<uint8_t*>(data);
  } else {
    // The call gets the old size as well as the new one, so plane_sizes[0] must describe the
    // existing copy until this has succeeded.
    if (alloc_aligned_dst(&enc->planes[0], static_cast<int64_t>(enc->plane_sizes[0]), static_cast<int64_t>(size)) != 0)
      throw std::bad_alloc();
    // Copies whole rows, padding included, so the last row must also be a full stride long.
    fast_vcpy(&enc->copy_context, enc->planes[0], data, static_cast<int64_t>(size));
  }
  enc->plane_sizes[0] = size;
  enc->plane_strides[0] = stride;
}

void hap_enc_cpu_add_planar_buffer_zc(hap_enc_cpu* enc, const uint8_t** planes, const int64_t* strides,
                                      uint8_t index) {
  if (enc == nullptr) return;
  enc->context_index = index;
  if (!enc->frame_mode) {
    std::printf("not imp st p\n");
    return;
  }
  if (!enc->zero_copy) {
    std::printf("Not imp no zc p\n");
    return;
  }
  // Four entries are read from both arrays, even for a format with fewer planes. The pointers are
  // kept without a copy, so the planes must outlive processing.
  for (int i = 0; i < 4; ++i) {
    enc->planes[i] = const_cast<uint8_t*>(planes[i]);
    enc->plane_strides[i] = strides[i];
    enc->plane_sizes[i] = static_cast<uint64_t>(strides[i]) * enc->height;
  }
}

// Run as a thread body, where an escaping exception would end the program. Failures are therefore
// printed and show up only as a length of 0, which the caller must check.
void hap_enc_cpu_process(hap_enc_cpu* enc) {
  if (enc == nullptr) return;
  // A failed packing must never leave the previous frame's bytes to be written again.
  enc->frame.length_used = 0;
  try {
    if (enc->frame_mode) {
      const DxtEncodeurContext* ctx = ready_context(enc, enc->context_index);
      const uint8_t* planes[4] = {enc->planes[0], enc->planes[1], enc->planes[2], enc->planes[3]};
      // No picture has been handed over yet.
      if (planes[0] == nullptr) throw std::runtime_error("No picture to encode");
      dxtenc_compress(ctx, enc->texture_buffer, planes, enc->plane_strides);
    } else {
      // The blocks are already compressed; this call is made only for its exception when the
      // context was not set up.
      ready_context(enc, enc->context_index);
    }
    encode_hap_frame_mono_thread(&enc->frame, &enc->texture1, enc->codec == HAPQA ? &enc->texture2 : nullptr,
                                 enc->chunk_count, enc->compressor);
  } catch (const std::exception& e) {
    // Reset once more because the packing stores the length it was given before it throws.
    enc->frame.length_used = 0;
    std::cout << "Hap frame encoding failed : " << e.what() << std::endl;
  } catch (...) {
    enc->frame.length_used = 0;
    std::cout << "Hap frame encoding failed" << std::endl;
  }
}

void hap_enc_cpu_get_hap_frame(hap_enc_cpu* enc, uint8_t** data, uint32_t* size) {
  // Only size is set here, so the caller must look at it before using data. Otherwise data points
  // into the encoder's own frame, which the next processing overwrites and deletion frees.
  if (enc == nullptr) {
    *size = 0;
    return;
  }
  *data = enc->frame.data;
  *size = static_cast<uint32_t>(enc->frame.length_used);
}
