// Constants and rounding of the scaled YCoCg-DXT5 kernels: the floats nearest to the fractions
// they stand for, and rounding to the nearest integer with halves away from zero.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "dxtenc/kernel_variants.h"

// Every helper is inlined into its kernel, so that a kernel built for x86-64-v3
// (YCOCG_FMA_KERNEL) runs std::fma as the fused multiply-add instruction throughout.
#define YCOCG_INLINE DXTENC_ALWAYS_INLINE

namespace ycocg {

// Each constant is the float nearest to its fraction (a correctly rounded float division).
constexpr float kHalfRange = 128.0f / 255.0f;  // h: neutral chroma
constexpr float k32 = 32.0f / 255.0f;
constexpr float k64 = 64.0f / 255.0f;
constexpr float kInv255 = 1.0f / 255.0f;
constexpr float kInv510 = 1.0f / 510.0f;
constexpr float kInv7 = 1.0f / 7.0f;
constexpr float kOneThird = 1.0f / 3.0f;
constexpr float kTwoThirds = 2.0f / 3.0f;
constexpr float kInv31 = 1.0f / 31.0f;
constexpr float kInv63 = 1.0f / 63.0f;
constexpr float kFrom15Bits = 255.0f / 32768.0f;  // exact
constexpr float kLargest = 3.40282347e38f;        // largest finite float

// Nearest integer, halves away from zero. v - trunc(v) is exact for every float in range. The
// comparisons are taken as integers, which keeps the rounding free of branches.
YCOCG_INLINE int32_t round_half_away(float v) {
  const int32_t t = static_cast<int32_t>(v);
  const float f = v - static_cast<float>(t);
  return t + int32_t{f >= 0.5f} - int32_t{f <= -0.5f};
}

YCOCG_INLINE float min_f(float a, float b) { return b < a ? b : a; }
YCOCG_INLINE float max_f(float a, float b) { return b > a ? b : a; }
// Below 0 gives 0, above 1 gives 1 (a NaN stays NaN), as two selects.
YCOCG_INLINE float clamp01(float v) { return min_f(max_f(v, 0.0f), 1.0f); }

// 1, 2 or 4 from the largest distance of the chroma ends to h (strict comparisons).
YCOCG_INLINE int chroma_scale(const float* ends) {
  float m = std::fabs(ends[0] - kHalfRange);
  for (int i = 1; i < 4; ++i) m = max_f(m, std::fabs(ends[i] - kHalfRange));
  return 1 + int{m < k64} + 2 * int{m < k32};
}
YCOCG_INLINE int scale_index(int scale) { return scale == 1 ? 0 : (scale == 2 ? 1 : 2); }

// Code of the nearest of the four palette entries p0, p1, p2, p3, which lie on one line in the
// order p0, p2, p3, p1; strict comparisons settle every tie.
YCOCG_INLINE uint32_t chroma_code(float d0, float d1, float d2, float d3) {
  // Bitwise operators: no branch per pixel.
  const uint32_t b0 = d0 > d3, b1 = d1 > d2, b2 = d0 > d2, b3 = d1 > d3, b4 = d2 > d3;
  return 2u * ((b1 & b2) | (b0 & b3)) + (b0 & b4);
}

// Sixteen 2-bit codes into one word, pixel i at bits 2i and 2i + 1: by pairs, then by fours.
YCOCG_INLINE uint32_t pack_codes_2(const uint32_t* codes) {
  uint32_t pair[8], quad[4];
  for (int k = 0; k < 8; ++k) pair[k] = codes[2 * k] | codes[2 * k + 1] << 2;
  for (int k = 0; k < 4; ++k) quad[k] = pair[2 * k] | pair[2 * k + 1] << 4;
  return quad[0] | quad[1] << 8 | quad[2] << 16 | quad[3] << 24;
}

inline void store_le16(uint8_t* out, uint32_t v) {
  out[0] = static_cast<uint8_t>(v);
  out[1] = static_cast<uint8_t>(v >> 8);
}
inline void store_le32(uint8_t* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void store_le64(uint8_t* out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

// colour = Co << 11 | Cg << 5 | (scale - 1): colour0 from the max ends, colour1 from the min ends.
inline void store_chroma_colours(uint8_t* out, const int32_t* ends, int scale) {
  const uint32_t bits = static_cast<uint32_t>(scale - 1);
  store_le16(out, static_cast<uint32_t>(ends[2]) << 11 | static_cast<uint32_t>(ends[3]) << 5 | bits);
  store_le16(out + 2, static_cast<uint32_t>(ends[0]) << 11 | static_cast<uint32_t>(ends[1]) << 5 | bits);
}

}  // namespace ycocg

// Defines the kernel `name` over the always-inline body `impl`, in the builds of
// dxtenc/kernel_variants.h: on x86-64 the loader takes the x86-64-v3 build (AVX2, the fused
// multiply-add instruction) when the processor has it, else the baseline build, where std::fma
// is the maths library's; an exact fma gives the same bits either way, so the bytes do not
// depend on the processor.
#define YCOCG_FMA_KERNEL(name, impl, params, args)             \
  namespace {                                                  \
  DXTENC_ALWAYS_INLINE void name##_body params { impl args; }  \
  }                                                            \
  DXTENC_KERNEL_VARIANTS(name, params, args)
