// The reader's view of a Hap frame: section headers, the texture sections of a frame and the
// chunk tables of a chunked texture, each checked against the bytes it lies in.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/hap/hap.h"

namespace hap_read {

struct Section {
  const uint8_t* payload;
  uint64_t length;  // payload bytes, header excluded
  uint8_t type;
};

// The section whose header starts at p, with `avail` bytes from p on; false when the header or
// its payload does not fit.
bool read_section(const uint8_t* p, uint64_t avail, Section* out);

// Texture section `index` of the frame (the frame's only section, or one inside its
// multiple-images section); HapResult_Bad_Frame when there is none or its type is no texture.
HapResult find_texture(const uint8_t* frame, uint64_t bytes, uint32_t index, Section* out);
HapResult count_textures(const uint8_t* frame, uint64_t bytes, uint32_t* count);

enum : uint8_t {
  kCompressorNone = 0xA,
  kCompressorSnappy = 0xB,
  kCompressorComplex = 0xC,
  kChunkNone = 0x0A,
  kChunkSnappy = 0x0B,
};

struct Chunk {
  uint64_t offset;  // from the first byte after the decode instructions
  uint64_t size;    // stored bytes
  uint8_t compressor;
};

struct TextureLayout {
  uint32_t format;     // HapTextureFormat
  uint8_t compressor;  // kCompressorNone, kCompressorSnappy or kCompressorComplex
  // The stored texture (none, Snappy), or the chunk data after the decode instructions (complex).
  const uint8_t* data;
  uint64_t data_length;
  std::vector<Chunk> chunks;  // complex only; every chunk lies inside data
};

// Lays out a texture section: its format and compressor from the type byte, and for a chunked
// texture its chunk tables, every chunk checked to lie inside the section.
HapResult parse_texture(const Section& section, TextureLayout* out);

}  // namespace hap_read
