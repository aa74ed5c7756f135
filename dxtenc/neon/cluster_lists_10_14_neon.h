// NEON candidate kernels of the cluster fit for 10 to 14 colours: remainder, equal-split, two-,
// one- and no-empty-cluster lists, each in the slot of the portable kernel without "_neonr".
#pragma once

#include <cstdint>

// All take the nine floats of the search state (start, end, error) and its split bytes, the
// block's range sums as bytes and, the list kernels, the offset and split lists that the driver
// passes for their colour count; each has its candidate count built in. A candidate is kept only
// on an error strictly below the stored one, writing start and end (fourth lanes 0), the error
// and its three split bytes. Pairs are taken two entries at a time: of equal errors, or when one
// of them is NaN, the second is the pair's winner. A NaN in an endpoint lane is never kept.

// Slots 144 and 145: (5, 6, 9) alone; (9, 11, 11) and (10, 11, 11) as one pair.
void lkcf10_r_neonr(float* best, uint8_t* best_split, const uint8_t* sums, const int64_t* offsets,
                    const uint8_t* splits);
void lkcf11_r_neonr(float* best, uint8_t* best_split, const uint8_t* sums, const int64_t* offsets,
                    const uint8_t* splits);

// Slots 159 to 162: (i, i, i) for i = 1 .. N - 1, one at a time, from the shared offset table
// indices_partalphax_betax_ijk_equal<N>; the endpoints are clamped from above only.
void lkcfeq_11_neonr(float* best, uint8_t* best_split, const uint8_t* sums);
void lkcfeq_12_neonr(float* best, uint8_t* best_split, const uint8_t* sums);
void lkcfeq_13_neonr(float* best, uint8_t* best_split, const uint8_t* sums);
void lkcfeq_14_neonr(float* best, uint8_t* best_split, const uint8_t* sums);

// Slots 103 to 106: five segments (00xx, 0x0x, 0xx0, x0x0, xx00) of 8 (N = 11, 12) or 12
// (N = 13, 14) three-offset candidates.
void lkcf11_2z_neonr(float* best, uint8_t* best_split, const uint8_t* sums, const int64_t* offsets,
                     const uint8_t* splits);
void lkcf12_2z_neonr(float* best, uint8_t* best_split, const uint8_t* sums, const int64_t* offsets,
                     const uint8_t* splits);
void lkcf13_2z_neonr(float* best, uint8_t* best_split, const uint8_t* sums, const int64_t* offsets,
                     const uint8_t* splits);
void lkcf14_2z_neonr(float* best, uint8_t* best_split, const uint8_t* sums, const int64_t* offsets,
                     const uint8_t* splits);

// Slots 116 to 120: four segments (x0xx, xx0x, 0xxx, xxx0) of four-offset candidates.
void lkcf10_1z_neonr(float* best, uint8_t* best_split, const uint8_t* sums, const int64_t* offsets,
                     const uint8_t* splits);
void lkcf11_1z_neonr(float* best, uint8_t* best_split, const uint8_t* sums, const int64_t* offsets,
                     const uint8_t* splits);
void lkcf12_1z_neonr(float* best, uint8_t* best_split, const uint8_t* sums, const int64_t* offsets,
                     const uint8_t* splits);
void lkcf13_1z_neonr(float* best, uint8_t* best_split, const uint8_t* sums, const int64_t* offsets,
                     const uint8_t* splits);
void lkcf14_1z_neonr(float* best, uint8_t* best_split, const uint8_t* sums, const int64_t* offsets,
                     const uint8_t* splits);

// Slots 130 to 134: 88, 132, 192, 228 and 292 five-offset candidates of the general shape.
void lkcf10_0z_neonr(float* best, uint8_t* best_split, const uint8_t* sums, const int64_t* offsets,
                     const uint8_t* splits);
void lkcf11_0z_neonr(float* best, uint8_t* best_split, const uint8_t* sums, const int64_t* offsets,
                     const uint8_t* splits);
void lkcf12_0z_neonr(float* best, uint8_t* best_split, const uint8_t* sums, const int64_t* offsets,
                     const uint8_t* splits);
void lkcf13_0z_neonr(float* best, uint8_t* best_split, const uint8_t* sums, const int64_t* offsets,
                     const uint8_t* splits);
void lkcf14_0z_neonr(float* best, uint8_t* best_split, const uint8_t* sums, const int64_t* offsets,
                     const uint8_t* splits);
