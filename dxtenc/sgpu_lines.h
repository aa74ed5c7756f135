// Line converters of the planar pre-processing path: one row of 4 x 4 blocks per call, each
// block's 16 samples written side by side into every output plane.
#pragma once

#include <cstdint>

#include "dxtenc/dxtenc_dsp.h"

// Packed sources (slots 170 and 172): `src` is the block row's first pixel row, rows `stride`
// bytes apart; R, G, B from bytes 1, 2, 3 (or 16-bit elements 1, 2, 3) and A from byte or element 0.
void pp_pack_to_p_rgb_line_argb8_c(uint64_t blocks, int64_t stride, const uint8_t* src, uint8_t* r, uint8_t* g,
                                   uint8_t* b);
void pp_pack_to_p_rgb_line_argb16_le_c(uint64_t blocks, int64_t stride, const uint8_t* src, uint8_t* r,
                                       uint8_t* g, uint8_t* b);
void pp_pack_to_p_rgba_line_argb8_c(uint64_t blocks, int64_t stride, const uint8_t* src, uint8_t* r, uint8_t* g,
                                    uint8_t* b, uint8_t* a);
void pp_pack_to_p_rgba_line_argb16_le_c(uint64_t blocks, int64_t stride, const uint8_t* src, uint8_t* r,
                                        uint8_t* g, uint8_t* b, uint8_t* a);
// The one routine behind the four packed converters; `a` is read only with `alpha`.
void pp_pack_to_p_rgb_line_template_c(DxtEnc_PixFmt pix_fmt, bool alpha, uint64_t blocks, int64_t stride,
                                      const uint8_t* src, uint8_t* r, uint8_t* g, uint8_t* b, uint8_t* a);

// Planar sources (slots 171 and 173): no planar format is accepted by the set-up, so these
// convert nothing; they print "Pix FMt not supported" when asked for any block.
void pp_p_to_p_rgb_line_rgb8_p_c(uint64_t blocks, int64_t stride0, int64_t stride1, int64_t stride2,
                                 const uint8_t* src0, const uint8_t* src1, const uint8_t* src2, uint8_t* r,
                                 uint8_t* g, uint8_t* b);
void pp_p_to_p_rgb_line_rgb16_le_p_c(uint64_t blocks, int64_t stride0, int64_t stride1, int64_t stride2,
                                     const uint8_t* src0, const uint8_t* src1, const uint8_t* src2, uint8_t* r,
                                     uint8_t* g, uint8_t* b);
void pp_p_to_p_rgba_line_rgb8_p_c(uint64_t blocks, int64_t stride0, int64_t stride1, int64_t stride2,
                                  int64_t stride3, const uint8_t* src0, const uint8_t* src1, const uint8_t* src2,
                                  const uint8_t* src3, uint8_t* r, uint8_t* g, uint8_t* b, uint8_t* a);
void pp_p_to_p_rgba_line_rgb16_le_p_c(uint64_t blocks, int64_t stride0, int64_t stride1, int64_t stride2,
                                      int64_t stride3, const uint8_t* src0, const uint8_t* src1,
                                      const uint8_t* src2, const uint8_t* src3, uint8_t* r, uint8_t* g,
                                      uint8_t* b, uint8_t* a);
// A generic rearrangement of `plane_count` (3 or 4) sample planes of `sample_bytes` (1 or 2) into
// block order, wired to no slot.
void pp_p_to_p_rgb_line_template_c(uint32_t sample_bytes, uint32_t plane_count, uint64_t blocks,
                                   const int64_t* strides, const uint8_t* const* src, uint8_t* const* out);
