// Test fixtures for the block encoders: 4 x 4 ARGB8 blocks, a kernel table filled by hand with
// the portable kernels and simple reference gatherers, a portable random source, and helpers
// that decode what was encoded.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "dxtenc/block_encoders.h"
#include "utils/HAP/dxt_decoders.h"

namespace blocktest {

// Same sequence on every platform (no standard distributions).
struct SplitMix64 {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint32_t below(uint32_t n) { return static_cast<uint32_t>(next() % n); }
  uint8_t byte() { return static_cast<uint8_t>(next() >> 56); }
};

// One 4 x 4 block of A, R, G, B bytes, row stride 16.
struct Argb8Block {
  std::array<uint8_t, 64> px{};
  void set(int p, uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
    px[4 * p] = a;
    px[4 * p + 1] = r;
    px[4 * p + 2] = g;
    px[4 * p + 3] = b;
  }
  void set_rgb(int p, int r, int g, int b) { set(p, 255, uint8_t(r), uint8_t(g), uint8_t(b)); }
  int a(int p) const { return px[4 * p]; }
  int ch(int p, int c) const { return px[4 * p + 1 + c]; }
};

inline void gather_planar_rgb_solid_ref(uint8_t* block, const uint8_t* p0, const uint8_t*, const uint8_t*,
                                        int64_t s0, int64_t, int64_t, int64_t* solid) {
  bool same = true;
  for (int i = 0; i < 16; ++i) {
    const uint8_t* px = p0 + (i / 4) * s0 + (i % 4) * 4;
    for (int c = 0; c < 3; ++c) {
      block[16 * c + i] = px[1 + c];
      if (px[1 + c] != block[16 * c]) same = false;
    }
  }
  *solid = same ? 1 : 0;
}

inline void gather_alpha_ref(uint8_t* values, const uint8_t* p0, const uint8_t*, int64_t s0, int64_t,
                             uint64_t* min, uint64_t* max) {
  uint64_t lo = 255, hi = 0;
  for (int i = 0; i < 16; ++i) {
    values[i] = p0[(i / 4) * s0 + (i % 4) * 4];
    lo = values[i] < lo ? values[i] : lo;
    hi = values[i] > hi ? values[i] : hi;
  }
  *min = lo;
  *max = hi;
}

inline void gather_opaque_ref(uint8_t* values, const uint8_t*, const uint8_t*, int64_t, int64_t,
                              uint64_t* min, uint64_t* max) {
  std::memset(values, 255, 16);
  *min = *max = 255;
}

inline void gather_luma_ref(uint8_t* values, const uint8_t* p0, const uint8_t*, const uint8_t*, int64_t s0,
                            int64_t, int64_t, uint64_t* min, uint64_t* max) {
  uint64_t lo = 255, hi = 0;
  for (int i = 0; i < 16; ++i) {
    const uint8_t* px = p0 + (i / 4) * s0 + (i % 4) * 4;
    values[i] = static_cast<uint8_t>((px[1] + px[2] + px[3]) / 3);
    lo = values[i] < lo ? values[i] : lo;
    hi = values[i] > hi ? values[i] : hi;
  }
  *min = lo;
  *max = hi;
}

inline DxtEncDsp portable_dsp() {
  DxtEncDsp dsp;
  std::memset(&dsp, 0, sizeof dsp);
  dsp.gather_alpha = gather_alpha_ref;
  dsp.gather_luma = gather_luma_ref;
  dsp.alpha_min_max_5 = get_min_max_5_c;
  dsp.fit_alpha_codes = fit_codes_full_block_c;
  dsp.gather_planar_rgb_solid = gather_planar_rgb_solid_ref;
  dsp.match_colours = mc_dxt1;
  dsp.estimate_endpoints = oc_dxt1;
  dsp.refine_endpoints = rc_dxt1;
  dsp.write_colour_block = write_colour_block_c;
  dsp.write_colour_block_quantised = write_colour_block_sf_c;
  return dsp;
}

using BlockEncoder = void (*)(const DxtEncDsp&, uint8_t*, const uint8_t* const*, const int64_t*);

template <size_t N>
std::array<uint8_t, N> encode(BlockEncoder enc, const DxtEncDsp& dsp, const Argb8Block& block) {
  // the encoders must write exactly N bytes: the guard bytes after them stay untouched
  std::array<uint8_t, N + 8> out;
  out.fill(0xCD);
  const uint8_t* planes[4] = {block.px.data(), block.px.data() + 1, block.px.data() + 2, block.px.data()};
  const int64_t strides[4] = {16, 16, 16, 16};
  enc(dsp, out.data(), planes, strides);
  for (size_t i = N; i < N + 8; ++i)
    if (out[i] != 0xCD) ADD_FAILURE() << "encoder wrote past its block at byte " << i;
  std::array<uint8_t, N> result;
  std::memcpy(result.data(), out.data(), N);
  return result;
}

template <size_t N>
std::array<uint8_t, N> bytes(std::initializer_list<int> v) {
  std::array<uint8_t, N> a{};
  size_t i = 0;
  for (int x : v) a[i++] = static_cast<uint8_t>(x);
  return a;
}

// Sum of squared differences between the decoded alpha half and the values.
inline uint64_t alpha_sse(const uint8_t* half, const uint8_t* values) {
  uint8_t decoded[16];
  uncompress_dxt5_alpha_bloc(half, decoded);
  uint64_t e = 0;
  for (int i = 0; i < 16; ++i) e += uint64_t((decoded[i] - values[i]) * (decoded[i] - values[i]));
  return e;
}

// A colour block decoding to transparent black somewhere: index 3 with colour0 <= colour1.
inline bool uses_transparent_black(const uint8_t* colour) {
  if (bytes_to_uint16_without_swap(colour) > bytes_to_uint16_without_swap(colour + 2)) return false;
  uint8_t idx[16];
  get_dxt1_indices(colour, idx);
  for (uint8_t i : idx)
    if (i == 3) return true;
  return false;
}

// N bytes as a vector, which GoogleTest prints byte by byte when two differ.
inline std::vector<uint8_t> vec(const uint8_t* p, size_t n) { return std::vector<uint8_t>(p, p + n); }

inline uint64_t fnv1a(uint64_t h, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
  return h;
}

}  // namespace blocktest
