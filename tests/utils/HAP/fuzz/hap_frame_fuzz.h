// What the fuzz target does with one input, shared with the test that replays the corpus on every
// configuration: any bytes go through the layout queries, HapDecode and the frame records' loading
// and decoding. Besides not crashing, a decode that succeeds must need exactly the room it
// reports: one byte less gives HapResult_Buffer_Too_Small, and that room gives the same bytes.
#pragma once
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/hap/hap.h"
#include "utils/HAP/hap_frame_read.h"

namespace hapfuzz {

constexpr uint64_t kRoom = 1 << 22;

inline void in_order(HapDecodeWorkFunction function, void* p, uint32_t count, void*) {
  for (uint32_t i = 0; i < count; ++i) function(p, i);
}

inline void check(bool ok) {
  if (!ok) __builtin_trap();
}

inline void decode_texture(const uint8_t* data, size_t size, uint32_t index) {
  static std::vector<uint8_t> out(kRoom), again(kRoom);
  uint64_t used = 0;
  uint32_t format = 0;
  if (HapDecode(data, size, index, in_order, nullptr, out.data(), kRoom, &used, &format) != HapResult_No_Error)
    return;
  check(used <= kRoom);
  uint32_t listed = 0;
  check(HapGetFrameTextureFormat(data, size, index, &listed) == HapResult_No_Error && listed == format);
  uint64_t used_again = 0;
  check(HapDecode(data, size, index, in_order, nullptr, again.data(), used, &used_again, nullptr) ==
        HapResult_No_Error);
  check(used_again == used && std::memcmp(out.data(), again.data(), used) == 0);
  if (used > 0)
    check(HapDecode(data, size, index, in_order, nullptr, again.data(), used - 1, &used_again, nullptr) ==
          HapResult_Buffer_Too_Small);
}

// The records' side: recognise the frame, then decode each texture on both paths into a texture
// sized by what the frame holds.
inline void through_records(const uint8_t* data, size_t size) {
  std::vector<uint8_t> copy(data, data + size);
  HAP_Frame frame{};
  try {
    load_hap_frame_from_buffer(&frame, 4, 4, copy.data(), static_cast<uint32_t>(copy.size()));
  } catch (const std::runtime_error&) {
    return;
  }
  for (uint8_t t = 0; t < frame.texture_count; ++t) {
    static std::vector<uint8_t> probe(kRoom);
    uint64_t used = 0;
    if (HapDecode(copy.data(), copy.size(), t, in_order, nullptr, probe.data(), kRoom, &used, nullptr) !=
        HapResult_No_Error)
      continue;
    std::vector<uint8_t> bytes(used);
    DXT_Frame texture{4, 4, bytes.data(), used, DXT5};
    try {
      decode_hap_frame_mono_thread_for_texture(&frame, &texture, t);
      decode_hap_frame_multi_thread_for_texture(&frame, &texture, t);
    } catch (const std::runtime_error&) {
      check(used == 0);  // only an empty texture (no data pointer to write to) may be refused here
    }
  }
  delete_hap_frame(&frame);
}


inline void read_one_frame(const uint8_t* data, size_t size) {
  uint32_t count = 0;
  if (HapGetFrameTextureCount(data, size, &count) == HapResult_No_Error) {
    for (uint32_t i = 0; i < count && i < 4; ++i) {
      uint32_t format = 0, chunks = 0;
      HapGetFrameTextureFormat(data, size, i, &format);
      HapGetFrameTextureChunkCount(data, size, i, &chunks);
      decode_texture(data, size, i);
    }
  }
  decode_texture(data, size, 7);  // an index that no frame has
  through_records(data, size);
}

}  // namespace hapfuzz
