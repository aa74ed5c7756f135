// Loading encoded Hap frames from files and memory, and recognising their variant from the
// texture count and formats their sections give.
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "utils/HAP/hap_frame_read.h"
#include "utils/file_utils.h"

namespace {

void throw_on_error(HapResult result) {
  if (result != HapResult_No_Error) throw std::runtime_error(hap_error_to_string(result));
}

void release_owned(HAP_Frame* frame) {
  if (frame->owns_data) delete_hap_frame(frame);
}

void set_loaded(HAP_Frame* frame, uint32_t width, uint32_t height, uint8_t* data, uint32_t size, bool owned) {
  frame->width = width;
  frame->height = height;
  frame->data = data;
  frame->data_size = size;
  frame->length_used = size;
  frame->owns_data = owned ? 1 : 0;
}

// The largest frame any variant can pack a texture of this size into: two textures (scaled YCoCg
// DXT5 and RGTC1, 24 bytes per block together) in one chunk per block, each chunk at Snappy's
// worst case. Sizes from a file are trusted no further than that.
uint64_t largest_frame_size(uint32_t width, uint32_t height) {
  const uint64_t blocks = get_dxt_block_count(width, height);
  if (blocks == 0) return 0;
  const uint64_t lengths[2] = {get_dxt_data_length(width, height, DXT5), get_dxt_data_length(width, height, RGTC1)};
  const uint32_t formats[2] = {HapTextureFormat_YCoCg_DXT5, HapTextureFormat_A_RGTC1};
  const uint32_t chunks = blocks > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(blocks);
  const uint32_t chunk_counts[2] = {chunks, chunks};
  return HapMaxEncodedLength(2, lengths, formats, chunk_counts);
}

}  // namespace

void load_hap_frame_from_file_obj(HAP_Frame* frame, uint32_t width, uint32_t height, FILE* file, uint64_t offset,
                                  uint32_t size) {
  const uint64_t largest = largest_frame_size(width, height);
  if (size == 0 || size > largest) {
    std::stringstream ss;
    ss << "Taille hap frame invalide : " << size << " ; maximum pour " << width << " x " << height << " : "
       << largest;
    throw std::runtime_error(ss.str());
  }
  release_owned(frame);
  set_loaded(frame, width, height, new uint8_t[size], size, true);
  try {
    read_buffer_from_file_obj(file, frame->data, offset, size);
  } catch (...) {
    delete_hap_frame(frame);
    frame->data_size = 0;
    frame->length_used = 0;
    throw;
  }
  set_codec_for_hap_frame(frame);
}

void load_hap_frame_from_buffer(HAP_Frame* frame, uint32_t width, uint32_t height, uint8_t* bytes, uint32_t size) {
  release_owned(frame);
  set_loaded(frame, width, height, bytes, size, false);
  set_codec_for_hap_frame(frame);
}

void load_hap_frame_from_buffer_obj(HAP_Frame* frame, uint32_t width, uint32_t height, const Buffer* buffer) {
  if (buffer == nullptr) throw std::runtime_error("buf obj est null");
  if (buffer->length > buffer->allocated)
    throw std::runtime_error("load_hap_frame_from_buffer_obj, la longueur du buffer depasse sa taille allouee");
  load_hap_frame_from_buffer(frame, width, height, buffer->data, buffer->length);
}

void set_codec_for_hap_frame(HAP_Frame* frame) {
  const uint8_t* data = frame->data;
  const uint32_t size = static_cast<uint32_t>(frame->data_size);
  uint32_t count = 0;
  throw_on_error(HapGetFrameTextureCount(data, size, &count));
  uint32_t chunks = 0;
  throw_on_error(HapGetFrameTextureChunkCount(data, size, 0, &chunks));
  frame->chunk_counts[0] = chunks;
  // The count is judged whole below; a count that does not fit the byte is not stored as 257 mod 256.
  frame->texture_count = static_cast<uint8_t>(count > UINT8_MAX ? 0 : count);

  uint32_t format = 0;
  if (count == 1) {
    throw_on_error(HapGetFrameTextureFormat(data, size, 0, &format));
    switch (format) {
      case HapTextureFormat_RGB_DXT1: frame->codec = HAP; break;
      case HapTextureFormat_RGBA_DXT5: frame->codec = HAPA; break;
      case HapTextureFormat_YCoCg_DXT5: frame->codec = HAPQ; break;
      case HapTextureFormat_A_RGTC1: frame->codec = HAPAlphaOnly; break;
      case HapTextureFormat_RGBA_BPTC_UNORM: frame->codec = HAPBC7; break;
      default: throw std::runtime_error("Hap Frame format unknown");
    }
  } else if (count == 2) {
    throw_on_error(HapGetFrameTextureFormat(data, size, 0, &format));
    if (format != HapTextureFormat_YCoCg_DXT5) throw std::runtime_error("First tex (of two) not YcoCg DXT5");
    throw_on_error(HapGetFrameTextureFormat(data, size, 1, &format));
    if (format != HapTextureFormat_A_RGTC1) throw std::runtime_error("Second tex (of two) not RGTC1");
    throw_on_error(HapGetFrameTextureChunkCount(data, size, 1, &chunks));
    frame->chunk_counts[1] = chunks;
    frame->codec = HAPQA;
  } else {
    throw std::runtime_error("Invalid texture count");
  }
}
