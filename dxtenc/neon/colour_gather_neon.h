// NEON planar gathers of kernel-table slots 26 (all-equal flag) and 27 (largest channel range),
// one member per source format; only argb8 and argb15_1_le are ever installed.
#pragma once

#include <cstdint>

// Declares two families of block gathers that share one signature, so that kernels of different
// source formats are interchangeable behind one function pointer type. Each reads a block through
// three plane pointers with their byte strides, writes 48 bytes of planar R, G and B to block, and
// leaves one number in *summary. The families differ only in what that number means, so a caller
// has to know which one it called.
#define DXTENC_NEON_PLANAR_GATHER(name)                                                    \
  void name(uint8_t* block, const uint8_t* plane0, const uint8_t* plane1,                  \
            const uint8_t* plane2, int64_t stride0, int64_t stride1, int64_t stride2,       \
            int64_t* summary)
// Here *summary is 1 if all sixteen pixels have the same 8-bit colour, else 0.
DXTENC_NEON_PLANAR_GATHER(to_p_rgb_argb8_neonr);
DXTENC_NEON_PLANAR_GATHER(to_p_rgb_bgra8_neonr);
DXTENC_NEON_PLANAR_GATHER(to_p_rgb_rgba8_neonr);
DXTENC_NEON_PLANAR_GATHER(to_p_rgb_rgb8_neonr);
DXTENC_NEON_PLANAR_GATHER(to_p_rgb_bgr8_neonr);
DXTENC_NEON_PLANAR_GATHER(to_p_rgb_argb16_le_neonr);
DXTENC_NEON_PLANAR_GATHER(to_p_rgb_rgba16_le_neonr);
DXTENC_NEON_PLANAR_GATHER(to_p_rgb_argb15_1_le_neonr);
DXTENC_NEON_PLANAR_GATHER(to_p_rgb_rgb8_p_neonr);
DXTENC_NEON_PLANAR_GATHER(to_p_rgb_rgb10_le_p_neonr);
DXTENC_NEON_PLANAR_GATHER(to_p_rgb_rgb12_le_p_neonr);
DXTENC_NEON_PLANAR_GATHER(to_p_rgb_rgb16_le_p_neonr);

// Here *summary is the largest max - min over the three channels, 0 to 255, with 0 for a solid
// block.
DXTENC_NEON_PLANAR_GATHER(to_p_rgb_2_argb8_neonr);
DXTENC_NEON_PLANAR_GATHER(to_p_rgb_2_bgra8_neonr);
DXTENC_NEON_PLANAR_GATHER(to_p_rgb_2_rgba8_neonr);
DXTENC_NEON_PLANAR_GATHER(to_p_rgb_2_rgb8_neonr);
DXTENC_NEON_PLANAR_GATHER(to_p_rgb_2_bgr8_neonr);
DXTENC_NEON_PLANAR_GATHER(to_p_rgb_2_argb16_le_neonr);
DXTENC_NEON_PLANAR_GATHER(to_p_rgb_2_rgba16_le_neonr);
DXTENC_NEON_PLANAR_GATHER(to_p_rgb_2_argb15_1_le_neonr);
DXTENC_NEON_PLANAR_GATHER(to_p_rgb_2_rgb8_p_neonr);
DXTENC_NEON_PLANAR_GATHER(to_p_rgb_2_rgb10_le_p_neonr);
DXTENC_NEON_PLANAR_GATHER(to_p_rgb_2_rgb12_le_p_neonr);
DXTENC_NEON_PLANAR_GATHER(to_p_rgb_2_rgb16_le_p_neonr);
#undef DXTENC_NEON_PLANAR_GATHER
