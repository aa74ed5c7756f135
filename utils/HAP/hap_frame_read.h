// Reading Hap frames back: loading one encoded frame from a file or from memory into a HAP_Frame,
// recognising its variant from its own sections, and unpacking one of its textures.
#pragma once
#include <cstdint>
#include <cstdio>

#include "platform/hap/hap.h"
#include "utils/HAP/dxt_frame.h"
#include "utils/HAP/hap_frame.h"
#include "utils/buffers_utils.h"

// The loaders take a frame that is set up or cleared (clear_hap_frame): an array it owns is freed
// before the new bytes take its place. Each ends with set_codec_for_hap_frame.

// Reads `size` bytes at `offset` into a new array that the frame owns. A size of 0 or above the
// largest frame a texture of width x height can be packed into is refused before anything is
// allocated; a short read or a failed seek leaves the frame empty (no data, sizes 0).
void load_hap_frame_from_file_obj(HAP_Frame* frame, uint32_t width, uint32_t height, FILE* file, uint64_t offset,
                                  uint32_t size);
// Points the frame at caller memory, which must outlive the frame's use; delete_hap_frame will not
// free it.
void load_hap_frame_from_buffer(HAP_Frame* frame, uint32_t width, uint32_t height, uint8_t* bytes, uint32_t size);
void load_hap_frame_from_buffer_obj(HAP_Frame* frame, uint32_t width, uint32_t height, const Buffer* buffer);

// Sets texture_count, chunk_counts and codec from the frame's bytes; throws std::runtime_error.
void set_codec_for_hap_frame(HAP_Frame* frame);

// Unpacks texture `texture_index` (0, or 1 for HAPQA) into `texture`, whose data and length are set
// up for exactly that texture; throws std::runtime_error. The multi-thread variant unpacks the
// chunks in parallel on the global queue.
void decode_hap_frame_mono_thread_for_texture(const HAP_Frame* frame, DXT_Frame* texture, uint8_t texture_index);
void decode_hap_frame_multi_thread_for_texture(const HAP_Frame* frame, DXT_Frame* texture, uint8_t texture_index);

// The chunk callbacks handed to HapDecode: every index in order on the calling thread, or all of
// them through the parallel loop. `info` is not used.
void HapDecodeCallback_MonoThread(HapDecodeWorkFunction function, void* p, uint32_t count, void* info);
void HapDecodeCallback_MultiThread(HapDecodeWorkFunction function, void* p, uint32_t count, void* info);
