// Source of the host simulator's render: frames (a built-in moving composition or a PNG
// sequence), the tone of its sound track, and both laid out as the host hands them over.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/velmo_render_args.h"
#include "host/velmo_render_sequence.h"

namespace velmo_render {

// A frame before the host lays it out: R, G, B, A of 16 bits each (0 to 65535), rows packed.
struct SourceImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint16_t> rgba;
};

// Frame `index` of the built-in composition: gradients that drift, a zone plate with hard edges
// that moves across, and a soft round alpha matte over a vertical alpha ramp.
void compose_frame(uint32_t width, uint32_t height, uint32_t index, const FrameRate& rate,
                   SourceImage* out);

// The size a PNG must have to be read: any (0) or exactly width x height.
struct PngExpect {
  uint32_t width = 0;
  uint32_t height = 0;
};
// Reads one PNG (8 or 16 bits, grey, palette, RGB or RGBA; grey and palette are expanded to
// RGB, a missing alpha becomes opaque). False with a reason on any failure, out of memory
// included. The header is checked before anything of the image's size is allocated: the size
// asked for, and no more pixels than the file's bytes can hold. Chunks other than the header,
// palette, transparency, data and end (texts, colour profiles, private chunks) are skipped
// unread: whatever they claim or inflate to, they cost no memory (one that claims more bytes
// than the file has left is a file that ends early).
bool read_png(const std::string& path, SourceImage* out, std::string* error,
              const PngExpect& expect = PngExpect{});
// The size from the header, with the same checks, reading no pixel; and whether the image has
// alpha (an alpha channel, or a transparent colour or palette entry).
bool read_png_size(const std::string& path, uint32_t* width, uint32_t* height, std::string* error,
                   bool* has_alpha = nullptr);
// The first chunk alone (the header, IHDR), with the same checks and that of the size expected;
// and whether the image has alpha (an alpha channel, or a transparency chunk before the data, of
// which only the chunk headers are read). A few dozen bytes a file, for a sequence's every image.
bool read_png_first_chunk(const std::string& path, const PngExpect& expect, bool* has_alpha, std::string* error);
// Writes 16-bit RGBA (used by tests and to make sequences).
bool write_png16(const std::string& path, const SourceImage& image, std::string* error);

// The frame in the host's layout for an output of `depth` bits: A, R, G, B per pixel, 8 bits
// (24, 32) or 16 bits in native byte order with 32768 as full scale (48, 64). Outputs without
// alpha (24, 48) get opaque pixels. Rows are `rowbytes` apart; the padding is zero.
size_t host_row_bytes(uint32_t width, int depth);
void lay_out_host_frame(const SourceImage& image, int depth, size_t rowbytes,
                        std::vector<uint8_t>* out);
// The frame as 8-bit R, G, B, A, rows packed: what a perfect encoder of this output would give
// back (alpha opaque for outputs without alpha).
void to_rgba8(const SourceImage& image, int depth, std::vector<uint8_t>* out);

// The tone: 440 Hz on the first channel, 660 Hz on the second, at a quarter of full scale.
// Writes `count` sample frames starting at sample `first`, interleaved, in the format's bytes
// (little-endian integers of 16 or 24 bits, or 32-bit floats).
size_t sound_sample_bytes(SoundFormat format);
void render_tone(uint64_t first, uint32_t count, uint32_t channels, uint32_t rate,
                 SoundFormat format, std::vector<uint8_t>* out);
// Sample frames that belong to video frame `index`: those from the frame's start to the next
// frame's start, each start rounded down.
uint32_t samples_for_frame(uint32_t index, const FrameRate& fps, uint32_t sound_rate,
                           uint64_t* first);

}  // namespace velmo_render
