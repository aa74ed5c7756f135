// Our stand-in for the Hap reference codec library, encode side: the worst-case size and the
// packing of one or two block-compressed textures into a frame of the published Hap format.
// Re-entrant: it keeps no state, so several workers can pack at once.
#pragma once
#include <cstdint>

enum HapTextureFormat : uint32_t {
  HapTextureFormat_RGB_DXT1 = 0x83F0,
  HapTextureFormat_RGBA_DXT5 = 0x83F3,
  HapTextureFormat_YCoCg_DXT5 = 0x01,
  HapTextureFormat_A_RGTC1 = 0x8DBB,
  HapTextureFormat_RGBA_BPTC_UNORM = 0x8E8C,
};

enum HapCompressor : uint32_t {
  HapCompressorNone = 0,
  HapCompressorSnappy = 1,
};

enum HapResult : uint32_t {
  HapResult_No_Error = 0,
  HapResult_Bad_Arguments = 1,
  HapResult_Buffer_Too_Small = 2,
  HapResult_Bad_Frame = 3,
  HapResult_Internal_Error = 4,
};

// Worst-case size of a frame holding `count` textures of these lengths, formats and chunk
// counts, whichever compressor is used; 0 for a count of 0 or above 2, a null array or a chunk
// count of 0.
uint64_t HapMaxEncodedLength(uint32_t count, const uint64_t* lengths, const uint32_t* formats,
                             const uint32_t* chunk_counts);

// Packs `count` textures into `output` (`output_bytes` of space). On HapResult_No_Error writes the
// frame's size to `used`; on any other result writes nothing there.
HapResult HapEncode(uint32_t count, const void* const* buffers, const uint64_t* lengths,
                    const uint32_t* formats, const uint32_t* compressors, const uint32_t* chunk_counts,
                    void* output, uint64_t output_bytes, uint64_t* used);
