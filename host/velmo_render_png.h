// PNG images of a sequence: their headers checked before anything of their size is allocated,
// their pixels read as 16-bit RGBA, and 16-bit RGBA written (for tests and to make sequences).
#pragma once

#include <cstdint>
#include <string>

#include "host/velmo_render_source.h"

namespace velmo_render {

// The size a PNG must have to be read: any (0) or exactly width x height.
struct PngExpect {
  uint32_t width = 0;
  uint32_t height = 0;
};
// Reads one PNG (8 or 16 bits, grey, palette, RGB or RGBA; grey and palette are expanded to
// RGB, a missing alpha becomes opaque). False with a reason on any failure of the file; out of
// memory is thrown (std::bad_alloc), as it is no fault of the image. The file is opened without
// waiting, and one that is not a regular file then is refused in the words of why_not_an_image
// ("PATH is a FIFO"). `short_of_resources`, where given, tells a file that could not be opened
// for want of descriptors or memory (EMFILE, ENFILE, ENOMEM): no fault of the image either. The header is checked
// before anything of the image's size is allocated: the size asked for, and no more pixels than
// the file's bytes can hold. Chunks other than the header, palette, transparency, data and end
// (texts, colour profiles, private chunks) are skipped unread: whatever they claim or inflate
// to, they cost no memory (one that claims more bytes than the file has left is a file that
// ends early).
bool read_png(const std::string& path, SourceImage* out, std::string* error,
              const PngExpect& expect = PngExpect{}, bool* short_of_resources = nullptr);
// The size from the header, with the same checks, reading no pixel; and whether the image has
// alpha (an alpha channel, or a transparent colour or palette entry).
bool read_png_size(const std::string& path, uint32_t* width, uint32_t* height, std::string* error,
                   bool* has_alpha = nullptr, bool* short_of_resources = nullptr);
// The first chunk alone (the header, IHDR), with the same checks and that of the size expected;
// and whether the image has alpha (an alpha channel, or a transparency chunk before the data, of
// which only the chunk headers are read). A few dozen bytes a file, for a sequence's every image.
bool read_png_first_chunk(const std::string& path, const PngExpect& expect, bool* has_alpha, std::string* error,
                          bool* short_of_resources = nullptr);
// Writes 16-bit RGBA (used by tests and to make sequences).
bool write_png16(const std::string& path, const SourceImage& image, std::string* error);

}  // namespace velmo_render
