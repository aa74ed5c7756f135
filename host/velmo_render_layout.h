// A source frame laid out as the host hands it to the module, and as a perfect encoder of the
// output would give it back (the --dump-source frames).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/velmo_render_source.h"

namespace velmo_render {

// The frame in the host's layout for an output of `depth` bits: A, R, G, B per pixel, 8 bits
// (24, 32) or 16 bits in native byte order with 32768 as full scale (48, 64). Outputs without
// alpha (24, 48) get opaque pixels. Rows are `rowbytes` apart; the padding is zero.
size_t host_row_bytes(uint32_t width, int depth);
void lay_out_host_frame(const SourceImage& image, int depth, size_t rowbytes,
                        std::vector<uint8_t>* out);
// The frame as 8-bit R, G, B, A, rows packed: what a perfect encoder of this output would give
// back (alpha opaque for outputs without alpha).
void to_rgba8(const SourceImage& image, int depth, std::vector<uint8_t>* out);

}  // namespace velmo_render
