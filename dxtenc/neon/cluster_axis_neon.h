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
