// Block encoders and their kernels that dxtenc_init_context installs: the DXT1/DXT5 range fit,
// the DXT5/RGTC1 alpha fit and the constant tables they read.
#pragma once

#include <cstdint>

#include "dxtenc/colour_set.h"
#include "dxtenc/dxtenc_dsp.h"

// Block encoders (DxtEncBlockEncoder).
void compress_dxt1_low(const DxtEncDsp& dsp, uint8_t* out, const uint8_t* const* planes,
                       const int64_t* strides);
void compress_dxt5_low(const DxtEncDsp& dsp, uint8_t* out, const uint8_t* const* planes,
                       const int64_t* strides);
void compress_dxt1_medium(const DxtEncDsp& dsp, uint8_t* out, const uint8_t* const* planes,
                          const int64_t* strides);
void compress_dxt5_medium(const DxtEncDsp& dsp, uint8_t* out, const uint8_t* const* planes,
                          const int64_t* strides);
void compress_dxt1_sq2_high(const DxtEncDsp& dsp, uint8_t* out, const uint8_t* const* planes,
                            const int64_t* strides);
void compress_dxt5_sq2_high(const DxtEncDsp& dsp, uint8_t* out, const uint8_t* const* planes,
                            const int64_t* strides);
void compress_alpha_squish(const DxtEncDsp& dsp, uint8_t* out, const uint8_t* const* planes,
                           const int64_t* strides);
void compress_rgtc1_luma_squish(const DxtEncDsp& dsp, uint8_t* out, const uint8_t* const* planes,
                                const int64_t* strides);

// The alpha block fit behind the alpha encoders; called only when min != max.
void compress_alpha_dxt5_full_block_v2(const DxtEncDsp& dsp, uint8_t* values, int32_t min, int32_t max,
                                       uint8_t* out);

// Slot 3 and slot 4.
void get_min_max_5_c(uint8_t* values, uint64_t* min5, uint64_t* max5);
void fit_codes_full_block_c(uint8_t* values, const uint8_t* codes, uint8_t* indices,
                            uint64_t* error);

// Slots 28, 29, 30 (the block is a PlanarRgbBlock).
void mc_dxt1(const uint8_t* block, uint64_t colour0, uint64_t colour1, uint64_t* index_word,
             const uint8_t* expand);
void oc_dxt1(const uint8_t* block, uint64_t* endpoint_a, uint64_t* endpoint_b, int32_t* stats);
void rc_dxt1(const uint8_t* block, uint64_t* colour0, uint64_t* colour1, uint64_t index_word,
             int32_t* stats);

// Slots 32 and 33: the colour-block writers of the cluster fit.
void write_colour_block_c(float* endpoints, const uint8_t* indices, uint8_t* out);
void write_colour_block_sf_c(uint8_t* endpoints, const uint8_t* indices, uint8_t* out);
// Last step of a cluster fit as a function of its own: the ordered points [0, i), [i, j), [j, k)
// and [k, count) take palette indices 0, 2, 3 and 1, each pixel the index of its point, and the
// block goes out through slot 32.
void write_cluster_fit_2(DxtEncDsp dsp, const ColourSet* set, uint8_t* out, float* endpoints, uint8_t i,
                         uint8_t j, uint8_t k, uint64_t count, const uint8_t* order);
