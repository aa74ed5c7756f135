// Unpacking one texture of a loaded Hap frame into its texture record, with its chunks one after
// another on the calling thread or in parallel on the global queue.
#include <iostream>
#include <stdexcept>

#include "platform/dispatch/dispatch.h"
#include "utils/HAP/hap_frame_read.h"

namespace {

// dispatch_apply_f passes a single context pointer, so the function and its argument travel
// together.
struct ChunkWork {
  HapDecodeWorkFunction function;
  void* p;
};

void run_chunk(void* context, size_t index) {
  const ChunkWork& work = *static_cast<const ChunkWork*>(context);
  // The index stays below a 32-bit count, so the cast loses nothing.
  work.function(work.p, static_cast<uint32_t>(index));
}

// Common path of both decoders; only the callback, and so the threads that run the chunks,
// differs.
void decode_texture(const HAP_Frame* frame, DXT_Frame* texture, uint8_t texture_index, HapDecodeCallback callback,
                    const char* length_mismatch) {
  // With two textures, 0 and 1 pass and 2 is refused; a cleared frame refuses every index.
  if (texture_index >= frame->texture_count) {
    // Without the casts the 8-bit values would print as characters.
    std::cout << "Texture count : " << static_cast<int>(frame->texture_count)
              << ". NumTexture : " << static_cast<int>(texture_index) << std::endl;
    throw std::runtime_error("Invalid texture count");
  }
  uint64_t used = 0;
  uint32_t format = 0;
  const HapResult result = HapDecode(frame->data, static_cast<uint32_t>(frame->data_size), texture_index, callback,
                                     nullptr, texture->data, static_cast<uint32_t>(texture->length), &used, &format);
  if (result != HapResult_No_Error) throw std::runtime_error(hap_error_to_string(result));
  // A frame made for a smaller picture can unpack without error yet fill only part of the texture,
  // so the length must match exactly.
  if (used != texture->length) throw std::runtime_error(length_mismatch);
}

}  // namespace

void HapDecodeCallback_MonoThread(HapDecodeWorkFunction function, void* p, uint32_t count, void*) {
  for (uint32_t i = 0; i < count; ++i) function(p, i);
}

void HapDecodeCallback_MultiThread(HapDecodeWorkFunction function, void* p, uint32_t count, void*) {
  ChunkWork work{function, p};
  // The call returns only once every chunk has run, which is why work can live on this stack.
  dispatch_apply_f(count, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), &work, run_chunk);
}

void decode_hap_frame_mono_thread_for_texture(const HAP_Frame* frame, DXT_Frame* texture, uint8_t texture_index) {
  decode_texture(frame, texture, texture_index, HapDecodeCallback_MonoThread, "Nb bytes decode != nb bytes dxt");
}

void decode_hap_frame_multi_thread_for_texture(const HAP_Frame* frame, DXT_Frame* texture, uint8_t texture_index) {
  // The message differs by one letter from the single-thread one, which tells the two paths apart.
  decode_texture(frame, texture, texture_index, HapDecodeCallback_MultiThread, "Nb byte decode != nb bytes dxt");
}
