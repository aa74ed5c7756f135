// NEON kernels of the cluster fit's first steps: the colour-set builders (slot 31), the principal
// axis (slots 34 to 48) and the projections on it (slots 49 to 63).
#pragma once

#include <cstdint>

// Same arguments and results as cs_init_argb8 and cs_init_argb15_1_le; only plane0 and stride0
// are read. A 16-bit channel above 32768 reduces to 255.
void cs_init_argb8_neonr(float* points, uint64_t* count, int32_t* remap, const uint8_t* plane0,
                         const uint8_t* plane1, const uint8_t* plane2, int64_t stride0,
                         int64_t stride1, int64_t stride2);
void cs_init_argb15_1_le_neonr(float* points, uint64_t* count, int32_t* remap,
                               const uint8_t* plane0, const uint8_t* plane1,
                               const uint8_t* plane2, int64_t stride0, int64_t stride1,
                               int64_t stride2);
// The builders of the other formats, installed nowhere (context set-up accepts argb8 and
// argb15_1_le only): packed formats read plane0 with stride0; the planar ones R, G and B from
// planes 0, 1 and 2 (rgba8_p leaves its alpha plane alone). Every format is reduced to 8 bits
// as its gathers reduce it.
#define DXTENC_NEON_COLOUR_SET(fmt_name)                                                       \
  void cs_init_##fmt_name##_neonr(float* points, uint64_t* count, int32_t* remap,              \
                                  const uint8_t* plane0, const uint8_t* plane1,                \
                                  const uint8_t* plane2, int64_t stride0, int64_t stride1,     \
                                  int64_t stride2)
DXTENC_NEON_COLOUR_SET(bgra8);
DXTENC_NEON_COLOUR_SET(rgba8);
DXTENC_NEON_COLOUR_SET(rgb8);
DXTENC_NEON_COLOUR_SET(bgr8);
DXTENC_NEON_COLOUR_SET(argb16_le);
DXTENC_NEON_COLOUR_SET(rgba16_le);
DXTENC_NEON_COLOUR_SET(rgba8_p);
DXTENC_NEON_COLOUR_SET(rgb10_p_le);
DXTENC_NEON_COLOUR_SET(rgb12_p_le);
DXTENC_NEON_COLOUR_SET(rgb16_p_le);
#undef DXTENC_NEON_COLOUR_SET

// Each axis kernel reads a fixed number of entries R (2, 4, 8, 12, 16 for princc_15_neonr and
// princc_16_neonr) and serves every colour count up to it: entries from N to R - 1 must have
// weight 0 and finite coordinates. Four floats are written; princc_16_neonr reads no weights.
void princc_2_neonr(float* axis, const float* points, const float* weights);
void princc_4_neonr(float* axis, const float* points, const float* weights);
void princc_8_neonr(float* axis, const float* points, const float* weights);
void princc_12_neonr(float* axis, const float* points, const float* weights);
void princc_15_neonr(float* axis, const float* points, const float* weights);
void princc_16_neonr(float* axis, const float* points, const float* weights);

// R projections (R the number in the name) of R points on the axis; its fourth float is ignored.
void cf_dot_2_neonr(float* projections, const float* points, float* axis);
void cf_dot_4_neonr(float* projections, const float* points, float* axis);
void cf_dot_8_neonr(float* projections, const float* points, float* axis);
void cf_dot_12_neonr(float* projections, const float* points, float* axis);
void cf_dot_16_neonr(float* projections, const float* points, float* axis);
