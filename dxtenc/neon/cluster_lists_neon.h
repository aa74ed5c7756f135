// NEON range sums (slots 79 to 93), in the slots of their portable twins: the same table layout,
// the ranges summed in another association.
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
