// A small reader of Hap frames for the tests: walks the sections and unpacks the chunks, so that
// packed frames can be checked for structure and round-tripped.
#pragma once
#include <snappy-c.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace haptest {

// Reads a packed Hap frame back into texture bytes by walking nested sections. read_frame takes
// the whole buffer and passes one section, or each child of a 0x0D section, to read_texture, which
// copies the payload or unpacks its chunks in order. Both get their bounds from read_section, and
// malformed input ends in std::runtime_error. Payload pointers refer to the caller's buffer, so it
// must outlive each Section and Texture.
struct Section {
  uint8_t type = 0;
  bool long_form = false;
  uint64_t header = 0;
  uint64_t length = 0;  // payload
  const uint8_t* payload = nullptr;
};

// Little-endian value of n bytes, n at most 4: the bytes 10 02 00 (hex) give 0x210, or 528.
inline uint32_t le(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

inline Section read_section(const uint8_t* p, uint64_t avail) {
  if (avail < 4) throw std::runtime_error("short header");
  Section s;
  s.length = le(p, 3);
  s.type = p[3];
  s.header = 4;
  // A zero 24-bit length marks the long form, whose real length is in the next four bytes, so even
  // an empty section takes eight.
  if (s.length == 0) {
    if (avail < 8) throw std::runtime_error("short long header");
    s.long_form = true;
    s.length = le(p + 4, 4);
    s.header = 8;
  }
  // The sum is 64-bit and the length at most 32-bit, so it cannot wrap past this check.
  if (s.header + s.length > avail) throw std::runtime_error("section overruns");
  s.payload = p + s.header;
  return s;
}

struct Texture {
  Section section;
  std::vector<uint8_t> chunk_compressors;  // empty when not chunked
  std::vector<uint32_t> chunk_sizes;
  std::vector<uint8_t> bytes;              // unpacked texture
};

inline Texture read_texture(const Section& s) {
  Texture t;
  t.section = s;
  const uint8_t compressor = s.type >> 4;
  if (compressor == 0xA) {
    t.bytes.assign(s.payload, s.payload + s.length);
    return t;
  }
  if (compressor != 0xC) throw std::runtime_error("unexpected compressor");
  const Section instr = read_section(s.payload, s.length);
  if (instr.type != 0x01) throw std::runtime_error("no decode instructions");
  uint64_t pos = 0;
  while (pos < instr.length) {
    const Section sub = read_section(instr.payload + pos, instr.length - pos);
    if (sub.type == 0x02) t.chunk_compressors.assign(sub.payload, sub.payload + sub.length);
    // Sizes are four bytes each against one byte per compressor, so the entry counts, not the
    // section lengths, are compared below.
    if (sub.type == 0x03)
      for (uint64_t i = 0; i + 4 <= sub.length; i += 4) t.chunk_sizes.push_back(le(sub.payload + i, 4));
    pos += sub.header + sub.length;
  }
  if (t.chunk_sizes.size() != t.chunk_compressors.size()) throw std::runtime_error("table mismatch");
  // Chunk data starts right after the instructions and lies back to back, so each offset is the
  // sum of the sizes before it.
  const uint8_t* chunk = instr.payload + instr.length;
  const uint8_t* end = s.payload + s.length;
  for (size_t i = 0; i < t.chunk_sizes.size(); ++i) {
    if (chunk + t.chunk_sizes[i] > end) throw std::runtime_error("chunk overruns");
    if (t.chunk_compressors[i] == 0x0A) {
      t.bytes.insert(t.bytes.end(), chunk, chunk + t.chunk_sizes[i]);
    } else if (t.chunk_compressors[i] == 0x0B) {
      size_t n = 0;
      const char* c = reinterpret_cast<const char*>(chunk);
      if (snappy_uncompressed_length(c, t.chunk_sizes[i], &n) != SNAPPY_OK) throw std::runtime_error("bad snappy");
      std::vector<uint8_t> out(n);
      // n goes in as the room in out and comes back as the bytes written.
      if (snappy_uncompress(c, t.chunk_sizes[i], reinterpret_cast<char*>(out.data()), &n) != SNAPPY_OK)
        throw std::runtime_error("bad snappy");
      t.bytes.insert(t.bytes.end(), out.begin(), out.begin() + n);
    } else {
      throw std::runtime_error("unknown chunk compressor");
    }
    chunk += t.chunk_sizes[i];
  }
  if (chunk != end) throw std::runtime_error("trailing bytes");
  return t;
}

// The textures of a whole frame, checking that the frame is exactly one top-level section.
inline std::vector<Texture> read_frame(const uint8_t* p, uint64_t size, Section* top = nullptr) {
  const Section s = read_section(p, size);
  // read_section accepts spare bytes after a section; a frame may have none.
  if (s.header + s.length != size) throw std::runtime_error("frame size mismatch");
  if (top) *top = s;
  std::vector<Texture> out;
  if (s.type == 0x0D) {
    uint64_t pos = 0;
    while (pos < s.length) {
      const Section sub = read_section(s.payload + pos, s.length - pos);
      out.push_back(read_texture(sub));
      pos += sub.header + sub.length;
    }
  } else {
    out.push_back(read_texture(s));
  }
  return out;
}

}  // namespace haptest
