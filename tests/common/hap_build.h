// A small writer of Hap frames for the reader's tests: sections in either header form, whole
// textures stored raw or in one Snappy stream, chunked textures with or without an offset table,
// so that frames other encoders may write, and broken ones, can be made byte by byte.
#pragma once
#include <snappy-c.h>

#include <cstdint>
#include <vector>

namespace haptest {

using Bytes = std::vector<uint8_t>;

inline void put_le(Bytes& out, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline Bytes section(uint8_t type, const Bytes& payload, bool long_form = false) {
  Bytes out;
  if (long_form) {
    put_le(out, 0, 3);
    out.push_back(type);
    put_le(out, payload.size(), 4);
  } else {
    put_le(out, payload.size(), 3);
    out.push_back(type);
  }
  if (!payload.empty()) out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes snappy(const Bytes& raw) {
  size_t n = snappy_max_compressed_length(raw.size());
  Bytes out(n);
  snappy_compress(reinterpret_cast<const char*>(raw.data()), raw.size(), reinterpret_cast<char*>(out.data()), &n);
  out.resize(n);
  return out;
}

struct StoredChunk {
  Bytes bytes;         // as stored
  uint8_t compressor;  // 0x0A raw, 0x0B Snappy
};

// Cuts `raw` into `count` equal chunks, each stored compressed when Snappy makes it shorter.
inline std::vector<StoredChunk> chunks_of(const Bytes& raw, size_t count) {
  std::vector<StoredChunk> out;
  const size_t n = raw.size() / count;
  for (size_t i = 0; i < count; ++i) {
    const Bytes piece(raw.begin() + i * n, raw.begin() + (i + 1) * n);
    Bytes packed = snappy(piece);
    if (packed.size() < piece.size())
      out.push_back({packed, 0x0B});
    else
      out.push_back({piece, 0x0A});
  }
  return out;
}

struct ChunkedOptions {
  bool offsets = false;   // write a chunk offset table
  bool reversed = false;  // lay the chunks out last first (needs offsets to be read back)
  bool long_form = false;
};

// A chunked texture section (compressor 0xC) of the given format nibble.
inline Bytes chunked_texture(uint8_t format, const std::vector<StoredChunk>& chunks, ChunkedOptions o = {}) {
  Bytes compressors, sizes, offsets, data;
  std::vector<uint64_t> at(chunks.size());
  for (size_t k = 0; k < chunks.size(); ++k) {
    const size_t i = o.reversed ? chunks.size() - 1 - k : k;
    at[i] = data.size();
    data.insert(data.end(), chunks[i].bytes.begin(), chunks[i].bytes.end());
  }
  for (size_t i = 0; i < chunks.size(); ++i) {
    compressors.push_back(chunks[i].compressor);
    put_le(sizes, chunks[i].bytes.size(), 4);
    put_le(offsets, at[i], 4);
  }
  Bytes tables = cat({section(0x02, compressors), section(0x03, sizes)});
  if (o.offsets) tables = cat({tables, section(0x04, offsets)});
  return section(static_cast<uint8_t>(0xC0 | format), cat({section(0x01, tables), data}), o.long_form);
}

}  // namespace haptest
