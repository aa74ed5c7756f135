// Source blocks for the gather checks: every pixel format's layout and 8-bit conversion as the
// vector kernels' definitions give them, and 4 x 4 blocks placed against a guard page, so that a kernel reading
// past the block's last sample faults.
#pragma once

#include <cstdint>
#include <string>

#include "checkvec.h"
#include "dxtenc/dxtenc_dsp.h"

namespace checkvec {

enum Channel { kR = 0, kG = 1, kB = 2, kA = 3 };

struct Format {
  DxtEnc_PixFmt id;
  const char* name;
  int sample_bytes;  // 1 or 2, little-endian
  int samples;       // samples of one pixel (packed), 1 for planar formats
  bool planar;
  int where[4];      // R, G, B, A: sample of the pixel (packed) or plane (planar); -1: none
  uint32_t top;      // largest sample of the format's own range
  uint8_t (*to_8)(uint32_t sample);
  uint16_t step;     // the sample step of one 8-bit step
  uint16_t dropped;  // sample bits the conversion drops
  int row_bytes() const { return 4 * samples * sample_bytes; }
  bool has(Channel c) const { return where[c] >= 0; }
};

const Format& format(DxtEnc_PixFmt id);

// 16 pixels of R, G, B, A samples placed in memory with the given strides (one per plane).
struct SourceBlock {
  const Format* fmt;
  uint16_t sample[16][4];
  int64_t stride[4];
  const uint8_t* plane[4];  // top-left sample of each plane (null where the format has none)
  Fields describe() const;  // the bytes of every row read, and the strides
};

// Draws a block of the given kind. `beyond_range` lets samples take any 16-bit value instead
// of the format's own range; `odd_strides` allows strides that are not whole 16-bit samples.
SourceBlock make_source(const Format& fmt, Kind kind, int n, Rng& rng, bool beyond_range,
                        bool odd_strides);
// Places the block's samples (again, after a caller changed them) with its strides.
void place_source(SourceBlock& s, Rng& rng);
int cases_of(Kind kind);

// The defined conversion of one pixel's channel to 8 bits, read back from the placed memory.
uint8_t model_channel(const SourceBlock& src, int pixel, Channel c);

}  // namespace checkvec
