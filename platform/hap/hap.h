// Our stand-in for the Hap reference codec library: the worst-case size and the packing of one or
// two block-compressed textures into a frame of the published Hap format, and the reading of such
// frames back. Re-entrant: it keeps no state, so several workers can pack or read at once.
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

// Read side. A frame is read from its first section's own header: bytes after that section are
// ignored, so a frame may be handed over with the size of the buffer that holds it. Every length,
// count and offset of the frame is checked against the bytes it lies in before anything is
// written; a malformed frame gives HapResult_Bad_Frame.

// Runs function(p, i) for every i in [0, count) and returns when all have run, in any order and
// on any threads.
using HapDecodeWorkFunction = void (*)(void* p, uint32_t index);
using HapDecodeCallback = void (*)(HapDecodeWorkFunction function, void* p, uint32_t count, void* info);

// Number of textures of the frame: 1 for a texture section, the number of texture sections in a
// multiple-images section.
HapResult HapGetFrameTextureCount(const void* input, uint64_t input_bytes, uint32_t* count);
// HapTextureFormat of texture `index`.
HapResult HapGetFrameTextureFormat(const void* input, uint64_t input_bytes, uint32_t index, uint32_t* format);
// Chunk count of texture `index`: the length of its chunk tables, 1 when it is not chunked.
HapResult HapGetFrameTextureChunkCount(const void* input, uint64_t input_bytes, uint32_t index, uint32_t* count);

// Unpacks texture `index` into `output` (`output_bytes` of room) and writes its size to `used` and
// its HapTextureFormat to `format` (when not null). A texture of several chunks is unpacked through
// one callback call over the chunks; `info` is passed on untouched. HapResult_Buffer_Too_Small when
// the texture does not fit; nothing is written then, nor for a frame found malformed before its
// chunks are unpacked (a Snappy stream that turns out corrupt while being unpacked gives
// HapResult_Bad_Frame after other chunks may have been written).
HapResult HapDecode(const void* input, uint64_t input_bytes, uint32_t index, HapDecodeCallback callback,
                    void* info, void* output, uint64_t output_bytes, uint64_t* used, uint32_t* format);
