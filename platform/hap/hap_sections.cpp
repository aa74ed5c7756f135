// Section walking of the Hap reader. Lengths are 64-bit and every comparison is made against the
// bytes left, so no sum of lengths read from a frame can wrap.
#include "platform/hap/hap_sections.h"

namespace hap_read {

namespace {

constexpr uint8_t kSectionMultipleImages = 0x0D;
constexpr uint8_t kSectionDecodeInstructions = 0x01;
constexpr uint8_t kSectionChunkCompressors = 0x02;
constexpr uint8_t kSectionChunkSizes = 0x03;
constexpr uint8_t kSectionChunkOffsets = 0x04;

// Reads n bytes, at most 4, with the lowest first: 10 27 00 gives 0x2710, or 10000.
uint32_t le(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// HapTextureFormat of a texture section's low nibble, 0 for none.
uint32_t format_of_nibble(uint8_t nibble) {
  switch (nibble) {
    case 0xB: return HapTextureFormat_RGB_DXT1;
    case 0xE: return HapTextureFormat_RGBA_DXT5;
    case 0xF: return HapTextureFormat_YCoCg_DXT5;
    case 0x1: return HapTextureFormat_A_RGTC1;
    case 0xC: return HapTextureFormat_RGBA_BPTC_UNORM;
    default: return 0;
  }
}

// The high nibble must name a known compressor and the low one a known format. The multiple-images
// type 0x0D fails on its low nibble, so such sections cannot be nested.
bool is_texture_type(uint8_t type) {
  const uint8_t compressor = type >> 4;
  const bool known = compressor == kCompressorNone || compressor == kCompressorSnappy ||
                     compressor == kCompressorComplex;
  return known && format_of_nibble(type & 0xF) != 0;
}

// Walks every section inside a multiple-images payload, calling visit(section) for each in order;
// Bad_Frame when any does not fit or is no texture, so that a frame is whole or refused.
template <typename Visit>
HapResult walk_images(const Section& outer, Visit visit) {
  uint64_t pos = 0;
  while (pos < outer.length) {
    Section s;
    if (!read_section(outer.payload + pos, outer.length - pos, &s)) return HapResult_Bad_Frame;
    if (!is_texture_type(s.type)) return HapResult_Bad_Frame;
    visit(s);
    // read_section() has checked that the section fits, so pos stays within the payload. It moves
    // by at least the 4 header bytes, so even empty sections cannot stall the loop.
    pos = static_cast<uint64_t>(s.payload + s.length - outer.payload);
  }
  return HapResult_No_Error;
}

// Tables as found in the frame, pointing into it. A null pointer means the table has not been
// seen. Compressors take one byte per chunk, so that table's length is also the chunk count; sizes
// and offsets are kept in bytes.
struct Tables {
  const uint8_t* compressors = nullptr;
  const uint8_t* sizes = nullptr;
  const uint8_t* offsets = nullptr;
  uint64_t compressor_count = 0;
  uint64_t size_bytes = 0;
  uint64_t offset_bytes = 0;
};

// Reads the tables of a decode instructions container; each may appear once, other sections
// inside it are skipped.
HapResult read_tables(const Section& instructions, Tables* t) {
  uint64_t pos = 0;
  while (pos < instructions.length) {
    Section s;
    if (!read_section(instructions.payload + pos, instructions.length - pos, &s)) return HapResult_Bad_Frame;
    if (s.type == kSectionChunkCompressors) {
      // The pointer is tested and not the length, so a second table is refused even when the first
      // was empty.
      if (t->compressors != nullptr) return HapResult_Bad_Frame;
      t->compressors = s.payload;
      t->compressor_count = s.length;
    } else if (s.type == kSectionChunkSizes) {
      if (t->sizes != nullptr) return HapResult_Bad_Frame;
      t->sizes = s.payload;
      t->size_bytes = s.length;
    } else if (s.type == kSectionChunkOffsets) {
      if (t->offsets != nullptr) return HapResult_Bad_Frame;
      t->offsets = s.payload;
      t->offset_bytes = s.length;
    }
    pos = static_cast<uint64_t>(s.payload + s.length - instructions.payload);
  }
  return HapResult_No_Error;
}

// Turns a chunked section into a list of chunks with checked positions. The instructions container
// must come first in the payload; whatever follows it is chunk data.
HapResult parse_chunks(const Section& section, TextureLayout* out) {
  Section instructions;
  if (!read_section(section.payload, section.length, &instructions) ||
      instructions.type != kSectionDecodeInstructions)
    return HapResult_Bad_Frame;
  Tables t;
  const HapResult r = read_tables(instructions, &t);
  if (r != HapResult_No_Error) return r;
  const uint64_t count = t.compressor_count;
  if (t.compressors == nullptr || t.sizes == nullptr || count == 0) return HapResult_Bad_Frame;
  // count is itself a section length and so fits 32 bits, which keeps 4 * count from wrapping in
  // 64. Once the sizes agree, the loop below can index the tables without further checks.
  if (t.size_bytes != 4 * count) return HapResult_Bad_Frame;
  if (t.offsets != nullptr && t.offset_bytes != 4 * count) return HapResult_Bad_Frame;

  // Chunk offsets are measured from here, the first byte after the instructions.
  out->data = instructions.payload + instructions.length;
  out->data_length = static_cast<uint64_t>(section.payload + section.length - out->data);
  // The size table already proved that the frame holds four bytes per chunk, so a small frame
  // cannot ask for a huge list. A failed allocation throws, and the public calls catch it.
  out->chunks.resize(count);
  uint64_t running = 0;  // chunks follow one another when the frame gives no offsets
  for (uint64_t i = 0; i < count; ++i) {
    Chunk& c = out->chunks[i];
    c.compressor = t.compressors[i];
    if (c.compressor != kChunkNone && c.compressor != kChunkSnappy) return HapResult_Bad_Frame;
    c.size = le(t.sizes + 4 * i, 4);
    // Without offsets, chunks of 100 and 50 bytes start at 0 and 100.
    c.offset = t.offsets != nullptr ? le(t.offsets + 4 * i, 4) : running;
    // The offset is checked first so that the subtraction cannot wrap. Only the bounds matter
    // here: chunks may leave gaps or share bytes.
    if (c.offset > out->data_length || c.size > out->data_length - c.offset) return HapResult_Bad_Frame;
    running = c.offset + c.size;
  }
  return HapResult_No_Error;
}

}  // namespace

// Reads one header and checks that its payload lies within `avail`. Bytes beyond the payload are
// left to the caller, and `out` is filled only on success.
bool read_section(const uint8_t* p, uint64_t avail, Section* out) {
  if (avail < 4) return false;
  uint64_t length = le(p, 3);
  uint64_t header = 4;
  if (length == 0) {  // three zero bytes: the long form, a 32-bit length follows the type
    if (avail < 8) return false;
    length = le(p + 4, 4);
    header = 8;
  }
  // avail is at least header at this point. With 20 bytes left and a long header, a payload of up
  // to 12 is accepted.
  if (length > avail - header) return false;
  out->type = p[3];
  out->payload = p + header;
  out->length = length;
  return true;
}

HapResult count_textures(const uint8_t* frame, uint64_t bytes, uint32_t* count) {
  Section top;
  if (!read_section(frame, bytes, &top)) return HapResult_Bad_Frame;
  // A frame is either a single texture section or a container of them, and the top type decides
  // which.
  if (top.type != kSectionMultipleImages) {
    if (!is_texture_type(top.type)) return HapResult_Bad_Frame;
    *count = 1;
    return HapResult_No_Error;
  }
  // A container with an empty payload is accepted and gives a count of 0.
  uint64_t n = 0;
  const HapResult r = walk_images(top, [&](const Section&) { ++n; });
  if (r != HapResult_No_Error) return r;
  if (n > UINT32_MAX) return HapResult_Bad_Frame;
  *count = static_cast<uint32_t>(n);
  return HapResult_No_Error;
}

HapResult find_texture(const uint8_t* frame, uint64_t bytes, uint32_t index, Section* out) {
  Section top;
  if (!read_section(frame, bytes, &top)) return HapResult_Bad_Frame;
  if (top.type != kSectionMultipleImages) {
    if (index != 0 || !is_texture_type(top.type)) return HapResult_Bad_Frame;
    *out = top;
    return HapResult_No_Error;
  }
  uint64_t seen = 0;
  bool found = false;
  // The walk goes on after the match, so a damaged later section still fails the whole frame, just
  // as it does in count_textures().
  const HapResult r = walk_images(top, [&](const Section& s) {
    if (seen++ != index) return;
    *out = s;
    found = true;
  });
  if (r != HapResult_No_Error) return r;
  // An index past the last texture is reported as a bad frame.
  return found ? HapResult_No_Error : HapResult_Bad_Frame;
}

HapResult parse_texture(const Section& section, TextureLayout* out) {
  if (!is_texture_type(section.type)) return HapResult_Bad_Frame;
  out->format = format_of_nibble(section.type & 0xF);
  out->compressor = section.type >> 4;
  // Drops chunks left by an earlier use of the layout; an empty list is also how an unchunked
  // texture is returned.
  out->chunks.clear();
  if (out->compressor != kCompressorComplex) {
    out->data = section.payload;
    out->data_length = section.length;
    return HapResult_No_Error;
  }
  return parse_chunks(section, out);
}

}  // namespace hap_read
