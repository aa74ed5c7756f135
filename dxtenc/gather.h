// Pixel gatherers: turn one 4 x 4 source block into 8-bit alpha, luma, RGBA or planar RGB
// values for the block encoders. Everything after them works on 8-bit values.
#pragma once

#include <cstdint>

#include "dxtenc/dxtenc_dsp.h"

// 8-bit value of a 16-bit channel with full scale 32768: 255 from 32768 on, else value >> 7.
inline uint8_t reduce_15_1(uint16_t v) { return v >= 32768 ? 255 : static_cast<uint8_t>(v >> 7); }

// Alpha (slot 1): 16 values in row-major order, with their minimum and maximum.
void to_alpha_argb8(uint8_t* values, const uint8_t* plane0, const uint8_t* plane3,
                    int64_t stride0, int64_t stride3, uint64_t* min, uint64_t* max);
void to_alpha_argb15_1_le(uint8_t* values, const uint8_t* plane0, const uint8_t* plane3,
                          int64_t stride0, int64_t stride3, uint64_t* min, uint64_t* max);
void to_alpha_from_opaque(uint8_t* values, const uint8_t* plane0, const uint8_t* plane3,
                          int64_t stride0, int64_t stride3, uint64_t* min, uint64_t* max);
void to_alpha_rgb8_p(uint8_t* values, const uint8_t* plane0, const uint8_t* plane3,
                     int64_t stride0, int64_t stride3, uint64_t* min, uint64_t* max);
void to_alpha_rgb16_le_p(uint8_t* values, const uint8_t* plane0, const uint8_t* plane3,
                         int64_t stride0, int64_t stride3, uint64_t* min, uint64_t* max);

// Alpha from 16 consecutive samples at plane 0 (strides ignored).
void to_alpha_from_block_argb8(uint8_t* values, const uint8_t* plane0, const uint8_t* plane3,
                               int64_t stride0, int64_t stride3, uint64_t* min, uint64_t* max);
void to_alpha_from_block_rgb8_p(uint8_t* values, const uint8_t* plane0, const uint8_t* plane3,
                                int64_t stride0, int64_t stride3, uint64_t* min, uint64_t* max);
void to_alpha_from_block_argb15_1_le(uint8_t* values, const uint8_t* plane0,
                                     const uint8_t* plane3, int64_t stride0, int64_t stride3,
                                     uint64_t* min, uint64_t* max);
void to_alpha_from_block_rgb16_le_p(uint8_t* values, const uint8_t* plane0,
                                    const uint8_t* plane3, int64_t stride0, int64_t stride3,
                                    uint64_t* min, uint64_t* max);

// Luma (slot 2): (R + G + B) / 3 of the 8-bit channels, truncated.
void to_alpha_argb8_luma(uint8_t* values, const uint8_t* plane0, const uint8_t* plane1,
                         const uint8_t* plane2, int64_t stride0, int64_t stride1, int64_t stride2,
                         uint64_t* min, uint64_t* max);
void to_alpha_argb15_1_le_luma(uint8_t* values, const uint8_t* plane0, const uint8_t* plane1,
                               const uint8_t* plane2, int64_t stride0, int64_t stride1,
                               int64_t stride2, uint64_t* min, uint64_t* max);
void to_alpha_rgb8_p_luma(uint8_t* values, const uint8_t* plane0, const uint8_t* plane1,
                          const uint8_t* plane2, int64_t stride0, int64_t stride1,
                          int64_t stride2, uint64_t* min, uint64_t* max);
void to_alpha_rgb16_le_p_luma(uint8_t* values, const uint8_t* plane0, const uint8_t* plane1,
                              const uint8_t* plane2, int64_t stride0, int64_t stride1,
                              int64_t stride2, uint64_t* min, uint64_t* max);

// RGBA (slot 169): 64 bytes R, G, B, A per pixel; the _opaque members write A = 255.
#define DXTENC_RGBA_GATHER(name)                                                           \
  void name(uint8_t* rgba, const uint8_t* plane0, const uint8_t* plane1,                   \
            const uint8_t* plane2, const uint8_t* plane3, int64_t stride0, int64_t stride1, \
            int64_t stride2, int64_t stride3)
DXTENC_RGBA_GATHER(to_rgba_argb8);
DXTENC_RGBA_GATHER(to_rgba_argb8_opaque);
DXTENC_RGBA_GATHER(to_rgba_argb15_1_le);
DXTENC_RGBA_GATHER(to_rgba_argb15_1_le_opaque);
DXTENC_RGBA_GATHER(to_rgba_rgb8_p);
DXTENC_RGBA_GATHER(to_rgba_rgb8_p_opaque);
DXTENC_RGBA_GATHER(to_rgba_rgb16_le_p);
DXTENC_RGBA_GATHER(to_rgba_rgb16_le_p_opaque);
#undef DXTENC_RGBA_GATHER

// Planar RGB (slots 26, 27): a PlanarRgbBlock plus the solid flag (to_p_rgb_*) or the largest
// channel range (to_p_rgb_2_*).
#define DXTENC_PLANAR_GATHER(name)                                                         \
  void name(uint8_t* block, const uint8_t* plane0, const uint8_t* plane1,                  \
            const uint8_t* plane2, int64_t stride0, int64_t stride1, int64_t stride2,       \
            int64_t* summary)
DXTENC_PLANAR_GATHER(to_p_rgb_argb8);
DXTENC_PLANAR_GATHER(to_p_rgb_argb15_1_le);
DXTENC_PLANAR_GATHER(to_p_rgb_2_argb8);
DXTENC_PLANAR_GATHER(to_p_rgb_2_argb15_1_le);
#undef DXTENC_PLANAR_GATHER
