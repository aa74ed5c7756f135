// NEON range sums (slots 79 to 93) and cluster-fit list kernels of two to ten colours, in the
// slots of their portable twins. Within a pair of candidates the later one wins a tie; the
// stored best gives way only to a strictly smaller error, its a, b, error and triple together.
#pragma once

#include <cstdint>

void pc_cf_2_neonr(float* points, float* table);
void pc_cf_3_neonr(float* points, float* table);
void pc_cf_4_neonr(float* points, float* table);
void pc_cf_5_neonr(float* points, float* table);
void pc_cf_6_neonr(float* points, float* table);
void pc_cf_7_neonr(float* points, float* table);
void pc_cf_8_neonr(float* points, float* table);
void pc_cf_9_neonr(float* points, float* table);
void pc_cf_10_neonr(float* points, float* table);
void pc_cf_11_neonr(float* points, float* table);
void pc_cf_12_neonr(float* points, float* table);
void pc_cf_13_neonr(float* points, float* table);
void pc_cf_14_neonr(float* points, float* table);
void pc_cf_15_neonr(float* points, float* table);
void pc_cf_16_neonr(float* points, float* table);

// best: a (floats 0 to 3), b (4 to 7), error (8); best_ijk: the three bytes of the best split.
#define DXTENC_NEON_LIST(name)                                                               \
  void name(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t* offsets,     \
            const uint8_t* triples)
// Rows of five offsets (slots 122 to 129, 136, 137, 141, 142).
DXTENC_NEON_LIST(lkcf2_0z_neonr);
DXTENC_NEON_LIST(lkcf3_0z_neonr);
DXTENC_NEON_LIST(lkcf4_0z_neonr);
DXTENC_NEON_LIST(lkcf5_0z_neonr);
DXTENC_NEON_LIST(lkcf6_0z_neonr);
DXTENC_NEON_LIST(lkcf7_0z_neonr);
DXTENC_NEON_LIST(lkcf8_0z_neonr);
DXTENC_NEON_LIST(lkcf9_0z_neonr);
DXTENC_NEON_LIST(lkcf2_r_neonr);
DXTENC_NEON_LIST(lkcf3_r_neonr);
DXTENC_NEON_LIST(lkcf7_r_neonr);
DXTENC_NEON_LIST(lkcf8_r_neonr);
// Rows of three offsets, five runs of one pattern each (slots 97 to 102).
DXTENC_NEON_LIST(lkcf5_2z_neonr);
DXTENC_NEON_LIST(lkcf6_2z_neonr);
DXTENC_NEON_LIST(lkcf7_2z_neonr);
DXTENC_NEON_LIST(lkcf8_2z_neonr);
DXTENC_NEON_LIST(lkcf9_2z_neonr);
DXTENC_NEON_LIST(lkcf10_2z_neonr);
// Rows of four offsets, four runs of one pattern each (slots 111 to 115).
DXTENC_NEON_LIST(lkcf5_1z_neonr);
DXTENC_NEON_LIST(lkcf6_1z_neonr);
DXTENC_NEON_LIST(lkcf7_1z_neonr);
DXTENC_NEON_LIST(lkcf8_1z_neonr);
DXTENC_NEON_LIST(lkcf9_1z_neonr);
#undef DXTENC_NEON_LIST

// One candidate of five offsets, in no slot: the body of the ten-colour remainder list.
void process_1it_neonr(float* best, uint8_t* best_ijk, const uint8_t* sums, int64_t* offsets,
                       uint8_t* triples);

// (i, i, i) for i = 1 to N - 1, one at a time (slots 151 to 158).
void lkcfeq_3_neonr(float* best, uint8_t* best_ijk, const uint8_t* sums);
void lkcfeq_4_neonr(float* best, uint8_t* best_ijk, const uint8_t* sums);
void lkcfeq_5_neonr(float* best, uint8_t* best_ijk, const uint8_t* sums);
void lkcfeq_6_neonr(float* best, uint8_t* best_ijk, const uint8_t* sums);
void lkcfeq_7_neonr(float* best, uint8_t* best_ijk, const uint8_t* sums);
void lkcfeq_8_neonr(float* best, uint8_t* best_ijk, const uint8_t* sums);
void lkcfeq_9_neonr(float* best, uint8_t* best_ijk, const uint8_t* sums);
void lkcfeq_10_neonr(float* best, uint8_t* best_ijk, const uint8_t* sums);
