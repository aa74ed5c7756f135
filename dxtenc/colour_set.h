// The distinct colours of one 4 x 4 block, with the pixel count and weight of each and the point
// of every pixel: what the cluster fit works on instead of the 16 pixels.
#pragma once

#include <cstddef>
#include <cstdint>

struct ColourSet {
  uint64_t count;                   // N, 1 to 16
  alignas(32) float points[16][4];  // red, green, blue in [0, 1]; the fourth lane is unused
  float weights[16];                // sqrt(pixel count), 0 beyond N
  int32_t remap[16];                // point of each pixel, row-major
  int32_t pixel_counts[16];         // must follow remap: the builders are given remap's address
};
static_assert(offsetof(ColourSet, pixel_counts) == offsetof(ColourSet, remap) + 16 * sizeof(int32_t),
              "pixel counts right behind the remap");

// Slot 31 builders: write count, the first N points (red, green, blue), all 16 remap entries
// and the first N pixel counts (behind remap); nothing else. Only plane0 and stride0 are read.
void cs_init_argb8(float* points, uint64_t* count, int32_t* remap, const uint8_t* plane0,
                   const uint8_t* plane1, const uint8_t* plane2, int64_t stride0, int64_t stride1,
                   int64_t stride2);
// 16-bit channels reduce to 8 bits as 255 from 32768 on, else v >> 7.
void cs_init_argb15_1_le(float* points, uint64_t* count, int32_t* remap, const uint8_t* plane0,
                         const uint8_t* plane1, const uint8_t* plane2, int64_t stride0,
                         int64_t stride1, int64_t stride2);
