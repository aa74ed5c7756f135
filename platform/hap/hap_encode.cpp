/*
 * Packs one or two textures into a frame of nested sections, each with a small header giving its
 * type and payload length. A texture is either stored raw or split into equal chunks that are
 * compressed one by one behind tables of their compressors and sizes; if the chunked form does not
 * pay, the raw form overwrites it. The size estimate and the packer share the same chunk-count and
 * worst-case arithmetic, so a buffer of the estimated size passes the room check made before each
 * texture. With two textures, an outer header is reserved first and filled in last, when the total
 * is known.
 */
#include "platform/hap/hap.h"

#include <snappy-c.h>

#include <cstring>

namespace {

// At this cap the two tables and their headers take 5 * 3355431 + 8 = 16777163 bytes, still below
// kMax24, so the headers inside a texture section can use the short form.
constexpr uint32_t kMaxChunks = 3355431;
constexpr uint64_t kMax24 = 0xFFFFFF;

constexpr uint8_t kSectionCompressorNone = 0xA;
constexpr uint8_t kSectionCompressorComplex = 0xC;
constexpr uint8_t kSectionMultipleImages = 0x0D;
constexpr uint8_t kSectionDecodeInstructions = 0x01;
constexpr uint8_t kSectionChunkCompressors = 0x02;
constexpr uint8_t kSectionChunkSizes = 0x03;
constexpr uint8_t kChunkSnappy = 0x0B;
constexpr uint8_t kChunkNone = 0x0A;

// Low nibble of a texture section's type byte, 0 for an unknown format.
uint8_t format_nibble(uint32_t format) {
  switch (format) {
    case HapTextureFormat_RGB_DXT1: return 0xB;
    case HapTextureFormat_RGBA_DXT5: return 0xE;
    case HapTextureFormat_YCoCg_DXT5: return 0xF;
    case HapTextureFormat_A_RGTC1: return 0x1;
    case HapTextureFormat_RGBA_BPTC_UNORM: return 0xC;
    default: return 0;
  }
}

uint64_t block_bytes(uint32_t format) {
  return (format == HapTextureFormat_RGB_DXT1 || format == HapTextureFormat_A_RGTC1) ? 8 : 16;
}

// The chunk count actually used: capped, then lowered until it divides the block count, so that
// every chunk holds whole blocks and all chunks have one size.
uint32_t reduced_chunk_count(uint64_t length, uint32_t format, uint32_t requested) {
  // For 64 bytes of DXT1 there are 8 blocks, so a request for 5 chunks drops to 4 of 16 bytes
  // each. The loop stops at 1 at the latest.
  uint64_t c = requested < kMaxChunks ? requested : kMaxChunks;
  const uint64_t blocks = length / block_bytes(format);
  while (c > 1 && blocks % c != 0) --c;
  return static_cast<uint32_t>(c == 0 ? 1 : c);
}

// Snappy's own worst-case formula; snappy_compress() refuses an output buffer smaller than this.
uint64_t snappy_bound(uint64_t n) { return 32 + n + n / 6; }

// Each chunk costs 5 table bytes, one for its compressor and four for its size. The 20 covers a
// long section header (8) and three short ones (4 each) for the instructions and the two tables.
uint64_t texture_worst_case(uint64_t length, uint32_t format, uint32_t requested, uint32_t compressor) {
  const uint64_t c = reduced_chunk_count(length, format, requested);
  if (compressor == HapCompressorNone) return length + 5 * c + 20;
  return snappy_bound(length / c) * c + 5 * c + 20;
}

void put_le24(uint8_t* p, uint64_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
}

void put_le32(uint8_t* p, uint64_t v) {
  put_le24(p, v);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// Writes a section header of the given form (4 or 8 bytes) for a payload of `length` bytes.
void write_header(uint8_t* p, bool long_form, uint8_t type, uint64_t length) {
  // A zero 24-bit length is what marks the long form, so the short form must only be used for
  // lengths from 1 to kMax24.
  if (long_form) {
    put_le24(p, 0);
    p[3] = type;
    put_le32(p + 4, length);
  } else {
    put_le24(p, length);
    p[3] = type;
  }
}

// Packs one texture as one section at `out`, with at least its worst case of room.
HapResult encode_texture(const uint8_t* src, uint64_t length, uint32_t format, uint32_t compressor,
                         uint32_t requested, uint8_t* out, uint64_t* written) {
  const uint8_t fmt = format_nibble(format);
  if (compressor == HapCompressorNone) {
    const bool long_form = length > kMax24;
    const uint64_t header = long_form ? 8 : 4;
    write_header(out, long_form, static_cast<uint8_t>(kSectionCompressorNone << 4 | fmt), length);
    std::memcpy(out + header, src, length);
    *written = header + length;
    return HapResult_No_Error;
  }

  const uint64_t c = reduced_chunk_count(length, format, requested);
  const uint64_t chunk = length / c;
  // Decided before compressing, from the largest possible body, because the header's size fixes
  // where everything after it goes. A stored chunk never exceeds its raw size, so the body cannot
  // outgrow this choice.
  const bool long_form = length + 5 * c + 12 > kMax24;
  const uint64_t header = long_form ? 8 : 4;

  // With a short header and 4 chunks, the compressor table starts at byte 12, the size table at 20
  // and the chunk data at 36. The -4 in the calls below steps back to each table's own header.
  uint8_t* instructions = out + header;
  uint8_t* compressors = instructions + 4 + 4;
  uint8_t* sizes = compressors + c + 4;
  uint8_t* chunks = sizes + 4 * c;
  write_header(instructions, false, kSectionDecodeInstructions, 5 * c + 8);
  write_header(compressors - 4, false, kSectionChunkCompressors, c);
  write_header(sizes - 4, false, kSectionChunkSizes, 4 * c);

  uint64_t stored_total = 0;
  for (uint64_t i = 0; i < c; ++i) {
    const uint8_t* in = src + i * chunk;
    uint8_t* dst = chunks + stored_total;
    // Passed in as the room and returned as the compressed size. Earlier chunks took at most their
    // raw size each, so the worst-case total still leaves this much room.
    size_t stored = static_cast<size_t>(snappy_bound(chunk));
    if (snappy_compress(reinterpret_cast<const char*>(in), chunk, reinterpret_cast<char*>(dst), &stored) !=
        SNAPPY_OK)
      return HapResult_Internal_Error;
    if (stored < chunk) {
      compressors[i] = kChunkSnappy;
    } else {
      // Snappy did not shrink this chunk, so the raw bytes replace its output and the compressor
      // table says so.
      std::memcpy(dst, in, chunk);
      stored = chunk;
      compressors[i] = kChunkNone;
    }
    put_le32(sizes + 4 * i, stored);
    stored_total += stored;
  }

  // Payload of the section: the instructions header, both tables with their headers, then the
  // chunk data.
  const uint64_t body = 4 + 5 * c + 8 + stored_total;
  if (body >= length + header) {
    // Chunking gained nothing: store the texture whole, keeping the header form chosen above.
    write_header(out, long_form, static_cast<uint8_t>(kSectionCompressorNone << 4 | fmt), length);
    std::memcpy(out + header, src, length);
    *written = header + length;
    return HapResult_No_Error;
  }
  write_header(out, long_form, static_cast<uint8_t>(kSectionCompressorComplex << 4 | fmt), body);
  *written = header + body;
  return HapResult_No_Error;
}

bool is_second_plane_format(uint32_t format) {
  return format == HapTextureFormat_YCoCg_DXT5 || format == HapTextureFormat_A_RGTC1;
}

}  // namespace

uint64_t HapMaxEncodedLength(uint32_t count, const uint64_t* lengths, const uint32_t* formats,
                             const uint32_t* chunk_counts) {
  if (count == 0 || count > 2 || lengths == nullptr || formats == nullptr || chunk_counts == nullptr) return 0;
  // Room for the longest outer header, counted even when there is one texture and no such header.
  uint64_t total = 8;
  for (uint32_t i = 0; i < count; ++i) {
    if (chunk_counts[i] == 0) return 0;
    // Snappy's bound is the larger of the two, so the result also covers raw storage.
    total += texture_worst_case(lengths[i], formats[i], chunk_counts[i], HapCompressorSnappy);
  }
  return total;
}

HapResult HapEncode(uint32_t count, const void* const* buffers, const uint64_t* lengths,
                    const uint32_t* formats, const uint32_t* compressors, const uint32_t* chunk_counts,
                    void* output, uint64_t output_bytes, uint64_t* used) {
  if (count == 0 || count > 2 || buffers == nullptr || lengths == nullptr || formats == nullptr ||
      compressors == nullptr || chunk_counts == nullptr || output == nullptr || output_bytes == 0 ||
      used == nullptr)
    return HapResult_Bad_Arguments;
  for (uint32_t i = 0; i < count; ++i) {
    if (buffers[i] == nullptr || format_nibble(formats[i]) == 0 || chunk_counts[i] == 0 ||
        (compressors[i] != HapCompressorNone && compressors[i] != HapCompressorSnappy))
      return HapResult_Bad_Arguments;
    // A length that is not whole blocks would lose its tail in the chunking.
    if (lengths[i] == 0 || lengths[i] % block_bytes(formats[i]) != 0) return HapResult_Bad_Arguments;
  }
  if (count == 2 && !is_second_plane_format(formats[0]) && !is_second_plane_format(formats[1]))
    return HapResult_Bad_Arguments;

  uint8_t* out = static_cast<uint8_t*>(output);
  uint64_t outer_header = 0;
  bool outer_long = false;
  if (count == 2) {
    uint64_t sum = 0;
    // An upper bound for both finished sections. A chunked section is kept only below length + 2 *
    // header, at most length + 15, while the allowance here is at least length + 17.
    for (uint32_t i = 0; i < 2; ++i) sum += lengths[i] + 5 * static_cast<uint64_t>(chunk_counts[i]) + 12;
    outer_long = sum > kMax24;
    outer_header = outer_long ? 8 : 4;
    if (output_bytes < outer_header) return HapResult_Buffer_Too_Small;
  }

  uint64_t pos = outer_header;
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t worst = texture_worst_case(lengths[i], formats[i], chunk_counts[i], compressors[i]);
    // The full worst case must be free even if the packed texture would turn out smaller. pos
    // never passes output_bytes, so the subtraction cannot wrap.
    if (worst > output_bytes - pos) return HapResult_Buffer_Too_Small;
    uint64_t written = 0;
    const HapResult r = encode_texture(static_cast<const uint8_t*>(buffers[i]), lengths[i], formats[i],
                                       compressors[i], chunk_counts[i], out + pos, &written);
    if (r != HapResult_No_Error) return r;
    pos += written;
  }
  // The outer length is known only now; the bytes for this header were skipped when pos was set.
  if (count == 2) write_header(out, outer_long, kSectionMultipleImages, pos - outer_header);
  *used = pos;
  return HapResult_No_Error;
}
