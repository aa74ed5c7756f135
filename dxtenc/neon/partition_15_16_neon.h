// NEON partition-search kernels of blocks with fifteen and sixteen distinct colours (slots 107,
// 121, 135, 149, 163 and 164 to 168): one candidate per four-lane vector, two side by side.
#pragma once

#include <array>
#include <cstdint>

// Candidates in list order two at a time: the first of a pair is kept only when its error is
// strictly below the second's, and the kept one replaces the best only when strictly below the
// record's error, read afresh for every pair. Start and end are stored with lane 3 zero.
void lkcf15_2z_neonr(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t* rows,
                     const uint8_t* triples);
void lkcf15_1z_neonr(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t* rows,
                     const uint8_t* triples);
void lkcf15_0z_neonr(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t* rows,
                     const uint8_t* triples);
void lkcf15_r_neonr(float* best, uint8_t* best_ijk, const uint8_t* sums, const int64_t* rows,
                    const uint8_t* triples);
// The splits (i, i, i), one at a time, i = 1 to 14, over the full vectors of [0, i) and [i, 15)
// that indices_partalphax_betax_ijk_equal_15 gives (two byte offsets for each i in turn).
void lkcfeq_15_neonr(float* best, uint8_t* best_ijk, const uint8_t* sums);
extern const std::array<int64_t, 28> indices_partalphax_betax_ijk_equal_15;

// Sixteen colours: the factor of each candidate is read from `factors` at its row's last offset.
void lkcf16_2z_neonr(float* best, uint8_t* best_ijk, const uint8_t* sums, const uint8_t* factors,
                     const int64_t* rows, const uint8_t* triples);
void lkcf16_1z_neonr(float* best, uint8_t* best_ijk, const uint8_t* sums, const uint8_t* factors,
                     const int64_t* rows, const uint8_t* triples);
void lkcf16_0z_neonr(float* best, uint8_t* best_ijk, const uint8_t* sums, const uint8_t* factors,
                     const int64_t* rows, const uint8_t* triples);
void lkcf16_r_neonr(float* best, uint8_t* best_ijk, const uint8_t* sums, const uint8_t* factors,
                    const int64_t* rows, const uint8_t* triples);
// The splits (i, i, i), one at a time, in the order i = 1, 15, 2, 3 ... 14.
void lkcf16_eq_neonr(float* best, uint8_t* best_ijk, const uint8_t* sums);
