// Read side of our Hap layer: texture count, format and chunk count of a frame, and the unpacking
// of one texture. Everything is checked before the first byte of output is written; the chunk
// positions for a parallel unpack are settled before any work is handed out.
#include <snappy-c.h>

#include <cstring>
#include <new>
#include <vector>

#include "platform/hap/hap.h"
#include "platform/hap/hap_sections.h"

using hap_read::Chunk;
using hap_read::Section;
using hap_read::TextureLayout;

namespace {

// Common first step of the format, chunk count and decode calls. The layout points into the
// caller's input and copies none of its payload, so the input must stay alive and unchanged until
// unpacking is over.
HapResult layout_texture(const void* input, uint64_t input_bytes, uint32_t index, TextureLayout* layout) {
  if (input == nullptr) return HapResult_Bad_Arguments;
  Section s;
  const HapResult r = hap_read::find_texture(static_cast<const uint8_t*>(input), input_bytes, index, &s);
  if (r != HapResult_No_Error) return r;
  return hap_read::parse_texture(s, layout);
}

// Bytes a stored chunk or texture unpacks to, or false when its Snappy header is unreadable.
bool unpacked_length(const uint8_t* data, uint64_t size, bool snappy, uint64_t* length) {
  // Data stored raw is its own output, so its size is the answer.
  if (!snappy) {
    *length = size;
    return true;
  }
  size_t n = 0;
  // This reads only the length the stream declares at its start. Whether the stream really
  // delivers that many bytes is settled later, in unpack().
  if (snappy_uncompressed_length(reinterpret_cast<const char*>(data), size, &n) != SNAPPY_OK) return false;
  *length = n;
  return true;
}

// Unpacks exactly `length` bytes; false when the stored bytes do not give them.
bool unpack(const uint8_t* data, uint64_t size, bool snappy, uint8_t* out, uint64_t length) {
  if (!snappy) {
    // A raw copy ignores `length`; the two are equal because unpacked_length() returned the stored
    // size for this case.
    std::memcpy(out, data, size);
    return true;
  }
  // Goes in as the room available and comes back as the bytes produced, so a stream cannot write
  // past its own slot.
  size_t n = length;
  if (snappy_uncompress(reinterpret_cast<const char*>(data), size, reinterpret_cast<char*>(out), &n) != SNAPPY_OK)
    return false;
  return n == length;
}

// Every chunk starts as kNotRun, which lets decode_chunks() tell a chunk that failed from one that
// the callback never ran.
enum ChunkState : uint8_t { kNotRun = 0, kDone = 1, kCorrupt = 2 };

// Shared by all chunk workers and kept on the stack of decode_chunks(). Apart from `states` and
// the output bytes, it is only read while the workers run, so no lock is needed.
struct ChunkJob {
  const TextureLayout* layout;
  uint8_t* output;
  std::vector<uint64_t> out_offsets;
  std::vector<uint64_t> out_lengths;
  std::vector<uint8_t> states;  // one byte per chunk, written only by that chunk's work
};

void unpack_chunk(void* p, uint32_t index) {
  ChunkJob& job = *static_cast<ChunkJob*>(p);
  // The index comes from the caller's callback, so one beyond the chunk list is ignored.
  if (index >= job.states.size()) return;
  const Chunk& c = job.layout->chunks[index];
  const bool ok = unpack(job.layout->data + c.offset, c.size, c.compressor == hap_read::kChunkSnappy,
                         job.output + job.out_offsets[index], job.out_lengths[index]);
  // A worker cannot return an error through the callback, so the outcome is left here for
  // decode_chunks() to collect.
  job.states[index] = ok ? kDone : kCorrupt;
}

HapResult decode_chunks(const TextureLayout& layout, HapDecodeCallback callback, void* info, uint8_t* output,
                        uint64_t output_bytes, uint64_t* used) {
  const size_t count = layout.chunks.size();
  // The callback takes a 32-bit count, and a larger one would be cut short by the cast below.
  if (count > UINT32_MAX) return HapResult_Bad_Frame;
  ChunkJob job{&layout, output, std::vector<uint64_t>(count), std::vector<uint64_t>(count),
               std::vector<uint8_t>(count, kNotRun)};
  uint64_t total = 0;
  for (size_t i = 0; i < count; ++i) {
    const Chunk& c = layout.chunks[i];
    uint64_t length = 0;
    if (!unpacked_length(layout.data + c.offset, c.size, c.compressor == hap_read::kChunkSnappy, &length))
      return HapResult_Bad_Frame;
    // total never exceeds output_bytes, so the subtraction cannot wrap. With room for 100 bytes
    // and chunks of 60 and 50, the second is refused because 50 > 40, before anything is written.
    if (length > output_bytes - total) return HapResult_Buffer_Too_Small;
    job.out_offsets[i] = total;
    job.out_lengths[i] = length;
    total += length;
  }
  // A single chunk is unpacked on the calling thread without using the callback.
  if (count == 1)
    unpack_chunk(&job, 0);
  else
    callback(unpack_chunk, &job, static_cast<uint32_t>(count), info);
  // Reading the states is only valid once the callback has returned with all its work finished.
  // The first chunk in order that is not done decides the result.
  for (uint8_t state : job.states) {
    if (state == kCorrupt) return HapResult_Bad_Frame;
    if (state == kNotRun) return HapResult_Internal_Error;  // the callback skipped a chunk
  }
  *used = total;
  return HapResult_No_Error;
}

}  // namespace

HapResult HapGetFrameTextureCount(const void* input, uint64_t input_bytes, uint32_t* count) {
  if (input == nullptr || count == nullptr) return HapResult_Bad_Arguments;
  return hap_read::count_textures(static_cast<const uint8_t*>(input), input_bytes, count);
}

HapResult HapGetFrameTextureFormat(const void* input, uint64_t input_bytes, uint32_t index, uint32_t* format) {
  if (format == nullptr) return HapResult_Bad_Arguments;
  // The chunk list is allocated while parsing, so a shortage of memory is turned into a result
  // code here.
  try {
    TextureLayout layout;
    const HapResult r = layout_texture(input, input_bytes, index, &layout);
    if (r == HapResult_No_Error) *format = layout.format;
    return r;
  } catch (const std::bad_alloc&) {
    return HapResult_Internal_Error;
  }
}

HapResult HapGetFrameTextureChunkCount(const void* input, uint64_t input_bytes, uint32_t index, uint32_t* count) {
  if (count == nullptr) return HapResult_Bad_Arguments;
  try {
    TextureLayout layout;
    const HapResult r = layout_texture(input, input_bytes, index, &layout);
    if (r != HapResult_No_Error) return r;
    // Only a chunked layout fills the list; for other textures it is empty and the answer is fixed
    // at 1.
    if (layout.chunks.size() > UINT32_MAX) return HapResult_Bad_Frame;
    *count = layout.compressor == hap_read::kCompressorComplex ? static_cast<uint32_t>(layout.chunks.size()) : 1;
    return HapResult_No_Error;
  } catch (const std::bad_alloc&) {
    return HapResult_Internal_Error;
  }
}

HapResult HapDecode(const void* input, uint64_t input_bytes, uint32_t index, HapDecodeCallback callback,
                    void* info, void* output, uint64_t output_bytes, uint64_t* used, uint32_t* format) {
  // The callback is required even for a texture that turns out to have no chunks, since that is
  // not known until the frame is parsed.
  if (callback == nullptr || output == nullptr || used == nullptr) return HapResult_Bad_Arguments;
  try {
    TextureLayout layout;
    HapResult r = layout_texture(input, input_bytes, index, &layout);
    if (r != HapResult_No_Error) return r;
    uint8_t* out = static_cast<uint8_t*>(output);
    if (layout.compressor == hap_read::kCompressorComplex) {
      r = decode_chunks(layout, callback, info, out, output_bytes, used);
    } else {
      // An unchunked texture is one run of bytes, raw or a single Snappy stream, and is unpacked
      // directly on the calling thread.
      const bool snappy = layout.compressor == hap_read::kCompressorSnappy;
      uint64_t length = 0;
      if (!unpacked_length(layout.data, layout.data_length, snappy, &length)) return HapResult_Bad_Frame;
      if (length > output_bytes) return HapResult_Buffer_Too_Small;
      if (!unpack(layout.data, layout.data_length, snappy, out, length)) return HapResult_Bad_Frame;
      *used = length;
    }
    // Reported only after a successful unpack, so the caller's variable is untouched on failure.
    if (r == HapResult_No_Error && format != nullptr) *format = layout.format;
    return r;
  } catch (const std::bad_alloc&) {
    return HapResult_Internal_Error;
  }
}
