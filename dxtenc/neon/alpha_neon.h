// NEON kernels of the alpha and luma slots: alpha gathers (slot 1), luma gathers (slot 2), the
// six-value mode's ends (slot 3) and the nearest-code fit (slot 4).
#pragma once

#include <cstdint>

// The semicolon is left to each use. Every kernel declared this way writes 16 bytes to values.
#define DXTENC_NEON_ALPHA_GATHER(name)                                                     \
  void name(uint8_t* values, const uint8_t* plane0, const uint8_t* plane3, int64_t stride0, \
            int64_t stride3, uint64_t* min, uint64_t* max)
DXTENC_NEON_ALPHA_GATHER(to_a_argb8_neonr);
DXTENC_NEON_ALPHA_GATHER(to_a_bgra8_neonr);
DXTENC_NEON_ALPHA_GATHER(to_a_rgba8_neonr);
DXTENC_NEON_ALPHA_GATHER(to_a_argb16_le_neonr);
DXTENC_NEON_ALPHA_GATHER(to_a_rgba16_le_neonr);
DXTENC_NEON_ALPHA_GATHER(to_a_argb15_1_le_neonr);
DXTENC_NEON_ALPHA_GATHER(to_a_rgba8_p_neonr);
DXTENC_NEON_ALPHA_GATHER(to_a_rgba16_le_p_neonr);
#undef DXTENC_NEON_ALPHA_GATHER

// Luma needs the three colour planes and no alpha plane, hence a signature different from the
// alpha gathers'.
#define DXTENC_NEON_LUMA_GATHER(name)                                                      \
  void name(uint8_t* values, const uint8_t* plane0, const uint8_t* plane1,                 \
            const uint8_t* plane2, int64_t stride0, int64_t stride1, int64_t stride2,      \
            uint64_t* min, uint64_t* max)
DXTENC_NEON_LUMA_GATHER(to_a_from_l_argb8_neonr);
DXTENC_NEON_LUMA_GATHER(to_a_from_l_bgra8_neonr);
DXTENC_NEON_LUMA_GATHER(to_a_from_l_rgba8_neonr);
DXTENC_NEON_LUMA_GATHER(to_a_from_l_rgb8_neonr);
DXTENC_NEON_LUMA_GATHER(to_a_from_l_argb16_le_neonr);
DXTENC_NEON_LUMA_GATHER(to_a_from_l_rgba16_le_neonr);
DXTENC_NEON_LUMA_GATHER(to_a_from_l_argb15_1_le_neonr);
DXTENC_NEON_LUMA_GATHER(to_a_from_l_rgb8_p_neonr);
DXTENC_NEON_LUMA_GATHER(to_a_from_l_rgb10_le_p_neonr);
DXTENC_NEON_LUMA_GATHER(to_a_from_l_rgb12_le_p_neonr);
DXTENC_NEON_LUMA_GATHER(to_a_from_l_rgb16_le_p_neonr);
#undef DXTENC_NEON_LUMA_GATHER

// Values 0 and 255 are left out of the search: 0, 40, 200, 255 give 40 and 200. If the block holds
// nothing else, min5 is 255 and max5 is 0, so a caller can meet a minimum above the maximum.
void get_min_max_5_neonr(uint8_t* values, uint64_t* min5, uint64_t* max5);
// Reads eight codes and writes 16 one-byte indices. On a tie the lower index wins: with codes 10
// and 20 first, value 15 gets index 0. The error is at most 16 * 255 * 255 = 1040400.
void fit_codes_full_block_neonr(uint8_t* values, const uint8_t* codes, uint8_t* indices,
                                uint64_t* error);
