/*
 * Packs one or two block-compressed textures into a Hap frame, and sizes, names and prints such
 * frames. A fixed table gives each codec its texture count, Hap formats and block formats; sizing,
 * packing, naming and block-format lookup all read from it. A frame first gets storage, either its
 * own worst-case array or a borrowed buffer, then the encode calls write into it and record in
 * length_used how many bytes they filled. An owned array has to be released through
 * delete_hap_frame.
 */
#include "utils/HAP/hap_frame.h"

#include <iostream>
#include <stdexcept>

namespace {

// One table row. Only the first texture_count entries of formats count; a row with one texture
// repeats its block format in the second place.
struct CodecLayout {
  uint8_t texture_count;
  uint32_t formats[2];
  DXT_Codec blocks[2];
  const char* label;
};

// Texture formats and block formats of each variant, in packing order.
const CodecLayout* codec_layout(HAPCodec codec) {
  // The codec value is the index, so the rows must stay in the order of HAPCodec: HAPQA is 3 and
  // takes the fourth row.
  static const CodecLayout layouts[] = {
      {1, {HapTextureFormat_RGB_DXT1, 0}, {DXT1, DXT1}, "HAP"},
      {1, {HapTextureFormat_RGBA_DXT5, 0}, {DXT5, DXT5}, "HAPA"},
      {1, {HapTextureFormat_YCoCg_DXT5, 0}, {DXT5, DXT5}, "HAPQ"},
      {2, {HapTextureFormat_YCoCg_DXT5, HapTextureFormat_A_RGTC1}, {DXT5, RGTC1}, "HAPQA"},
      {1, {HapTextureFormat_A_RGTC1, 0}, {RGTC1, RGTC1}, "HAPAlphaOnly"},
      {1, {HapTextureFormat_RGBA_BPTC_UNORM, 0}, {BC7, BC7}, "HAPBC7"},
  };
  // The enum is unsigned, so one upper bound is enough. A value such as 6 gives null, and each
  // caller decides whether that is an error or just an unknown name.
  return codec <= HAPBC7 ? &layouts[codec] : nullptr;
}

}  // namespace

uint32_t get_max_hap_frame_length(uint32_t width, uint32_t height, HAPCodec codec, uint32_t chunk_count) {
  const CodecLayout* layout = codec_layout(codec);
  if (layout == nullptr) throw std::runtime_error("Unknown codec");
  // The second entry stays 0 for a codec with one texture.
  uint64_t lengths[2] = {0, 0};
  const uint32_t chunks[2] = {chunk_count, chunk_count};
  for (int i = 0; i < layout->texture_count; ++i) {
    // At 1920 x 1080 there are 480 x 270 = 129,600 blocks, so a DXT1 texture of 8 bytes per block
    // takes 1,036,800 bytes before any Hap overhead.
    lengths[i] = get_dxt_data_length(width, height, layout->blocks[i]);
    // A frame holds at least its texture bytes; settling this here also keeps the worst-case sum
    // of the largest textures from wrapping.
    if (chunk_count != 0 && lengths[i] > UINT32_MAX) throw std::runtime_error("Data size hap frame > UINT32_MAX");
  }
  const uint64_t worst = HapMaxEncodedLength(layout->texture_count, lengths, layout->formats, chunks);
  // The chunk overhead can push the total past 32 bits even when each texture fits, so the sum is
  // tested again before it is narrowed.
  if (worst > UINT32_MAX) throw std::runtime_error("Data size hap frame > UINT32_MAX");
  return static_cast<uint32_t>(worst);
}

// Fills what both kinds of storage have in common; data, data_size and owns_data are left to the
// caller.
static void set_hap_frame_settings(HAP_Frame* frame, uint32_t width, uint32_t height, HAPCodec codec,
                                   uint32_t chunk_count) {
  frame->width = width;
  frame->height = height;
  frame->codec = codec;
  frame->texture_count = codec == HAPQA ? 2 : 1;
  // Nothing is packed yet, whatever the storage already contains.
  frame->length_used = 0;
  frame->chunk_counts[0] = chunk_count;
  frame->chunk_counts[1] = chunk_count;
}

// The old data pointer is overwritten without being freed, so a frame that owns an array must go
// through delete_hap_frame first.
void init_hap_frame(HAP_Frame* frame, uint32_t width, uint32_t height, HAPCodec codec, uint32_t chunk_count) {
  // Sized before the frame is touched: an unknown codec or an oversized picture throws and leaves
  // the record as it was.
  const uint32_t size = get_max_hap_frame_length(width, height, codec, chunk_count);
  set_hap_frame_settings(frame, width, height, codec, chunk_count);
  frame->data_size = size;
  frame->data = new uint8_t[size];
  frame->owns_data = 1;
}

void set_hap_frame_from_buffer(HAP_Frame* frame, Buffer* buffer, uint32_t width, uint32_t height,
                               HAPCodec codec, uint32_t chunk_count) {
  if (buffer == nullptr || buffer->length > buffer->allocated)
    throw std::runtime_error("set_hap_frame_from_buffer, la longueur du buffer depasse sa taille allouee");
  set_hap_frame_settings(frame, width, height, codec, chunk_count);
  frame->data = buffer->data;
  // This is the limit given to HapEncode: a buffer with 100 bytes allocated but a length of 60
  // offers 60.
  frame->data_size = buffer->length;
  frame->owns_data = 0;
}

// Resets the record without freeing anything, which suits a record whose fields were never set. On
// a frame that owns an array it would lose the only pointer to it.
void clear_hap_frame(HAP_Frame* frame) {
  frame->width = 0;
  frame->height = 0;
  frame->data = nullptr;
  frame->data_size = 0;
  frame->length_used = 0;
  frame->texture_count = 0;
  frame->chunk_counts[0] = 0;
  frame->chunk_counts[1] = 0;
  frame->codec = HAP;
  frame->owns_data = 0;
}

void delete_hap_frame(HAP_Frame* frame) {
  // Since data becomes null below, a second call stops here instead of freeing twice.
  if (frame == nullptr || frame->data == nullptr) return;
  if (frame->owns_data) delete[] frame->data;
  frame->data = nullptr;
  frame->owns_data = 0;
}

void encode_hap_frame_mono_thread(HAP_Frame* frame, const DXT_Frame* texture1, const DXT_Frame* texture2,
                                  uint32_t chunk_count, HapCompressor compressor) {
  // Only a HAPQA frame has a second texture; any other frame never looks at it.
  const DXT_Frame* second = frame->codec == HAPQA ? texture2 : nullptr;
  // A missing second texture counts as length 0 here; for HAPQA the raw-buffer call then refuses
  // the null pointer.
  const uint64_t length2 = second != nullptr ? second->length : 0;
  // Tested before the casts below, which would turn a length of 4,294,967,296 into 0.
  if (texture1->length > UINT32_MAX || length2 > UINT32_MAX) {
    // Keeps the length of an earlier frame from passing for this one's.
    frame->length_used = 0;
    throw std::runtime_error("Taille dxt frame > UINT32_MAX");
  }
  encode_hap_frame_mono_thread_from_raw_buf(frame, texture1->data, second != nullptr ? second->data : nullptr,
                                            static_cast<uint32_t>(texture1->length),
                                            static_cast<uint32_t>(length2), chunk_count, compressor);
}

void encode_hap_frame_mono_thread_from_raw_buf(HAP_Frame* frame, const uint8_t* bytes1, const uint8_t* bytes2,
                                               uint32_t length1, uint32_t length2, uint32_t chunk_count,
                                               HapCompressor compressor) {
  const CodecLayout* layout = codec_layout(frame->codec);
  if (layout == nullptr) throw std::runtime_error("Unknown codec");
  if (frame->codec == HAPQA && bytes2 == nullptr) throw std::runtime_error("HAPQA : Dxt Buffer 2 == NULL");

  // HapEncode is told the frame's texture count, so for one texture the second entry of these
  // arrays is only a filler and bytes2 may be null.
  const void* buffers[2] = {bytes1, bytes2};
  const uint64_t lengths[2] = {length1, length2};
  const uint32_t compressors[2] = {compressor, compressor};
  const uint32_t chunks[2] = {chunk_count, chunk_count};
  uint64_t used = 0;
  const HapResult result = HapEncode(frame->texture_count, buffers, lengths, layout->formats, compressors, chunks,
                                     frame->data, frame->data_size, &used);
  // Stored before the result is checked, so that the length of the previous frame does not outlive
  // a failed call.
  frame->length_used = used;
  if (result != HapResult_No_Error) {
    const std::string text = hap_error_to_string(result);
    std::cout << "ERROR : " << text << std::endl;
    throw std::runtime_error(text);
  }
}

std::string hap_error_to_string(uint32_t result) {
  switch (result) {
    case HapResult_No_Error: return "HapResult_No_Error";
    case HapResult_Bad_Arguments: return "HapResult_Bad_Arguments";
    case HapResult_Buffer_Too_Small: return "HapResult_Buffer_Too_Small";
    case HapResult_Bad_Frame: return "HapResult_Bad_Frame";
    case HapResult_Internal_Error: return "HapResult_Internal_Error";
    default: return "HapResult : Error unknown";
  }
}

std::string hap_codec_to_string(HAPCodec codec) {
  // This name has a space that the table label lacks; print_hap_frame_data uses the table and
  // prints HAPAlphaOnly.
  if (codec == HAPAlphaOnly) return "HAPAlpha Only";
  const CodecLayout* layout = codec_layout(codec);
  return layout != nullptr ? layout->label : "Unknown";
}

void get_dxt_codec_from_hap_codec(HAPCodec codec, DXT_Codec* first, DXT_Codec* second) {
  const CodecLayout* layout = codec_layout(codec);
  if (layout == nullptr) throw std::runtime_error("Invalid codec");
  *first = layout->blocks[0];
  // For the other codecs second is neither read nor written, so it may be null. For HAPQA, first
  // has already been set when a null second throws.
  if (codec != HAPQA) return;
  if (second == nullptr) throw std::runtime_error("Hapqa : sec text == NULL");
  *second = layout->blocks[1];
}

void print_hap_frame_data(const HAP_Frame* frame) {
  // An unknown codec is printed as invalid instead of throwing, so a damaged record can still be
  // shown.
  const CodecLayout* layout = codec_layout(frame->codec);
  std::cout << "Hap Frame. Resolution : " << frame->width << " x " << frame->height
            << " ; Codec : " << (layout != nullptr ? layout->label : "Codec invalide");
  // A cleared frame has a texture count of 0 and therefore prints both chunk counts.
  if (frame->texture_count != 1)
    std::cout << " ; Chunk count : " << frame->chunk_counts[0] << " ; " << frame->chunk_counts[1];
  else
    std::cout << " ; Chunk count : " << frame->chunk_counts[0];
  std::cout << " ; Data size : " << frame->data_size << " ; Length used data : " << frame->length_used
            << std::endl;
}
