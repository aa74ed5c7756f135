/*
 * Sizes block-compressed textures and fills in their records. A dimension is turned into a block
 * count rounded up, the two counts are multiplied in 64 bits, and the codec's block size gives the
 * byte length. Each set-up function passes that length through one shared check before the pixels
 * are used, then allocates them, takes them from a Buffer or points at the caller's memory. The
 * record does not note which of these happened, so the caller must remember whether
 * delete_dxt_frame may release the data.
 */
#include "utils/HAP/dxt_frame.h"

#include <iostream>
#include <sstream>
#include <stdexcept>

namespace {

const char* dxt_codec_label(DXT_Codec codec) {
  switch (codec) {
    case DXT1: return "DXT1";
    case DXT5: return "DXT5";
    case RGTC1: return "RGTC1";
    case BC7: return "BC7";
    default: return "Codec invalide";
  }
}

// The length a set-up function may use, or a throw: records never hold an empty texture, and
// lengths are 32-bit wherever textures are packed.
uint64_t checked_dxt_length(uint32_t width, uint32_t height, DXT_Codec codec) {
  // An oversized texture arrives here as UINT64_MAX and is caught by the upper limit.
  const uint64_t length = get_dxt_data_length(width, height, codec);
  if (length > UINT32_MAX) throw std::runtime_error("Taille dxt frame > UINT32_MAX");
  if (length == 0) throw std::runtime_error("Taille dxt frame nulle");
  return length;
}

// The largest dimension accepted is 65535 * 4 = 262140; 262141 needs 65536 blocks and throws.
// `what` only names the dimension in the message.
uint16_t block_count_16(uint32_t v, const char* what) {
  const uint32_t count = get_dxt_block_count_for_dim(v);
  if (count > UINT16_MAX) {
    std::stringstream ss;
    ss << "Nombre de blocs dxt > 65535 (" << what << " : " << v << ")";
    throw std::runtime_error(ss.str());
  }
  return static_cast<uint16_t>(count);
}

}  // namespace

// Rounds up without the usual v + 3, which would wrap near the top of the range: 4294967295 gives
// 1073741823 + 1. A dimension of 5 needs 2 blocks, and 0 needs none.
uint32_t get_dxt_block_count_for_dim(uint32_t v) { return v / 4 + (v % 4 != 0 ? 1 : 0); }

// Gives the size in pixels that the blocks really cover: 5 becomes 8, while 8 and 0 stay as they
// are.
uint32_t round_dxt_dim_up(uint32_t v) { return v % 4 == 0 ? v : (v - v % 4) + 4; }

uint64_t get_dxt_block_count(uint32_t width, uint32_t height) {
  return static_cast<uint64_t>(get_dxt_block_count_for_dim(width)) * get_dxt_block_count_for_dim(height);
}

uint32_t get_length_one_bloc_dxt(DXT_Codec codec) {
  switch (codec) {
    case DXT1: return 8;
    case DXT5: return 16;
    case RGTC1: return 8;
    case BC7: return 16;
    default: throw std::runtime_error("Unknown dxt codec");
  }
}

uint64_t get_dxt_data_length(uint32_t width, uint32_t height, DXT_Codec codec) {
  const uint64_t block_bytes = get_length_one_bloc_dxt(codec);
  const uint64_t blocks = get_dxt_block_count(width, height);
  // 2^30 × 2^30 blocks of 16 bytes is exactly 2^64, which would wrap to 0: saturate instead, so
  // that an oversized texture is never taken for an empty one.
  if (blocks > UINT64_MAX / block_bytes) return UINT64_MAX;
  // For example, 1920 x 1080 in DXT1 is 480 * 270 blocks of 8 bytes, or 1036800 bytes.
  return block_bytes * blocks;
}

uint16_t get_dxt_horizontal_block_count(uint32_t width) { return block_count_16(width, "largeur"); }

uint16_t get_dxt_vertical_block_count(uint32_t height) { return block_count_16(height, "hauteur"); }

// Only a shortfall is refused; extra bytes after the last block are accepted.
void check_texture_length(const DXT_Frame* frame, const char* message) {
  if (frame->length < get_dxt_data_length(frame->width, frame->height, frame->codec)) {
    throw std::runtime_error(message);
  }
}

// The null data pointer makes delete_dxt_frame a no-op on a record that was never set up.
void set_dxt_frame_initial_state(DXT_Frame* frame) {
  frame->width = 0;
  frame->height = 0;
  frame->codec = DXT1;
  frame->length = 0;
  frame->data = nullptr;
}

void init_dxt_frame(DXT_Frame* frame, uint32_t width, uint32_t height, DXT_Codec codec) {
  frame->width = width;
  frame->height = height;
  frame->codec = codec;
  frame->length = checked_dxt_length(width, height, codec);
  // The record owns this array, and delete_dxt_frame is its matching delete[]. An earlier data
  // pointer is overwritten without being freed, so release it before setting up the record again.
  frame->data = new uint8_t[frame->length];
}

void init_dxt_frame_from_buffer_obj(DXT_Frame* frame, Buffer* buffer, uint32_t width, uint32_t height,
                                    DXT_Codec codec) {
  frame->width = width;
  frame->height = height;
  frame->codec = codec;
  frame->length = checked_dxt_length(width, height, codec);
  // The buffer must be sized before its data pointer is copied into the record. The narrowing cast
  // loses nothing because the length was checked against UINT32_MAX.
  alloc_buffer_for_size(buffer, static_cast<uint32_t>(frame->length));
  frame->data = buffer->data;
  buffer->length = static_cast<uint32_t>(frame->length);
}

void set_dxt_frame_from_buffer(DXT_Frame* frame, Buffer* buffer, uint32_t width, uint32_t height,
                               DXT_Codec codec) {
  const uint64_t length = checked_dxt_length(width, height, codec);
  // The capacity counts here, not the buffer's current length, which is replaced below by the
  // texture's own size.
  if (buffer == nullptr || buffer->data == nullptr || buffer->allocated < length)
    throw std::runtime_error("set_dxt_frame_from_buffer, le buffer n'est pas assez grand pour la frame dxt");
  frame->width = width;
  frame->height = height;
  frame->codec = codec;
  frame->data = buffer->data;
  frame->length = length;
  buffer->length = static_cast<uint32_t>(length);
}

// No capacity is passed in, so the caller must make sure that `memory` holds the computed length
// and outlives the record's use of it.
void set_dxt_frame_from_memory(DXT_Frame* frame, uint8_t* memory, uint32_t width, uint32_t height,
                               DXT_Codec codec) {
  frame->width = width;
  frame->height = height;
  frame->codec = codec;
  frame->data = memory;
  frame->length = checked_dxt_length(width, height, codec);
}

void delete_dxt_frame(DXT_Frame* frame) {
  if (frame == nullptr || frame->data == nullptr) return;
  delete[] frame->data;
  // Clearing the pointer makes a second call harmless. The record itself is not freed, and its
  // size fields keep their values.
  frame->data = nullptr;
}

void print_dxt_frame(const DXT_Frame* frame) {
  std::cout << "Dxt Frame. Resolution : " << frame->width << " x " << frame->height
            << " ; Codec : " << dxt_codec_label(frame->codec) << " ; Data length : " << frame->length
            << std::endl;
}
