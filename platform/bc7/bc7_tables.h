// BC7 block format facts (modes, partitions, anchors, interpolation weights) and the tables the
// encoder derives from them once: pixel lists per partition and endpoint quantisation lookups.
// The inline helpers have internal linkage, as both builds of the encoder use them (bc7_build.h).
#pragma once

#include <cstdint>

struct Bc7ModeInfo {
  uint8_t subsets;
  uint8_t partition_bits;
  uint8_t rotation_bits;
  uint8_t index_selection_bits;
  uint8_t colour_bits;
  uint8_t alpha_bits;
  uint8_t endpoint_pbits;  // one p-bit per endpoint
  uint8_t shared_pbits;    // one p-bit per subset
  uint8_t index_bits;
  uint8_t second_index_bits;
};
extern const Bc7ModeInfo kBc7Modes[8];

// Interpolation weights (out of 64) by index bit count 2, 3, 4.
extern const uint8_t kBc7Weights2[4];
extern const uint8_t kBc7Weights3[8];
extern const uint8_t kBc7Weights4[16];
static inline const uint8_t* bc7_weights(int index_bits) {
  return index_bits == 2 ? kBc7Weights2 : index_bits == 3 ? kBc7Weights3 : kBc7Weights4;
}

// The same weights by arithmetic, and the index (of `B` bits) whose weight is nearest to w (0 to
// 64, the lower index on a tie), so that per-pixel loops need no table lookups and stay vector
// code. The tests check both against the tables and a brute-force search.
template <int B>
static constexpr int bc7_weight_of(int k) {
  return B == 2 ? (43 * k) >> 1 : B == 3 ? (37 * k) >> 2 : (17 * k + 2) >> 2;
}
template <int B>
static constexpr int bc7_nearest_index(int w) {
  return (w * ((1 << B) - 1) + (B == 4 ? 26 : 31)) >> 6;
}

// Subset of each pixel, as the digits of the published tables.
extern const char* const kBc7Partitions2[64];
extern const char* const kBc7Partitions3[64];
extern const uint8_t kBc7Anchor2[64];      // anchor of subset 1
extern const uint8_t kBc7Anchor3[64][2];  // anchors of subsets 1 and 2

// Endpoint quantisation: the stored value whose expansion is nearest to an 8-bit target.
struct Bc7Quant {
  uint8_t stored;    // the value written (without its p-bit)
  uint8_t expanded;  // what the decoder makes of it (with the p-bit)
};

struct Bc7Tables {
  // subset[p][i]: subset of pixel i in pattern p; order/count: the pixels of each subset in
  // order, subset 0 first.
  uint8_t subset2[64][16];
  uint8_t subset3[64][16];
  uint8_t order2[64][16];
  uint8_t order3[64][16];
  uint8_t count2[64][2];
  uint8_t count3[64][3];
  // Pixels of subset 1 of each two-subset pattern, and of subsets 1 and 2 of each three-subset
  // pattern, as masks (bit i for pixel i).
  uint16_t mask2[64];
  uint16_t mask3[2][64];
  // quant[bits - 4][p][v]: nearest value of `bits` stored bits (4 to 8) with p-bit p (0, 1) or
  // without one (2) to the target v.
  Bc7Quant quant[5][3][256];
};

// The tables, built on first use (thread-safe) and read-only afterwards.
const Bc7Tables& bc7_tables();

// The entry quant[bits - 4][pbit][t] of the tables by arithmetic, for loops that run it once per
// lane: of the two stored values at and above the scaled target rounded down, the one whose
// expansion is nearest to t, the lower on a tie (pbit 2: none). The tests check it against
// every entry.
static inline void bc7_quantise(int32_t t, int bits, int pbit, int32_t* stored, int32_t* expanded) {
  const int n = pbit == 2 ? bits : bits + 1;
  const int32_t raw = t * ((1 << n) - 1) / 255;
  const int32_t guess = pbit == 2 ? raw : (raw - pbit + 2) / 2 - 1;
  const int32_t top = (1 << bits) - 1;
  int32_t best_s = 0, best_e = 0, best_d = 1 << 30;
  for (int k = 0; k <= 1; ++k) {
    const int32_t above = guess + k > 0 ? guess + k : 0;
    const int32_t s = above < top ? above : top;
    const int32_t v = pbit == 2 ? s : (s << 1) | pbit;
    const int32_t e = n == 8 ? v : ((v << (8 - n)) | (v >> (2 * n - 8))) & 255;
    const int32_t d = e > t ? e - t : t - e;
    const bool nearer = d < best_d;
    best_s = nearer ? s : best_s;
    best_e = nearer ? e : best_e;
    best_d = nearer ? d : best_d;
  }
  *stored = best_s;
  *expanded = best_e;
}

// Decoder expansion of a stored value of `bits` bits (5 to 8) to 8 bits: its top bits repeated.
static inline int bc7_expand(int v, int bits) { return ((v << (8 - bits)) | (v >> (2 * bits - 8))) & 255; }
