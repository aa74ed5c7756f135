// NEON planar gathers (slots 26, 27): the block's R, G and B as three 16-byte planes, then a
// vector all-equal test or the vector channel ranges on the 8-bit values.
#include "dxtenc/neon/colour_gather_neon.h"

#include "dxtenc/neon/source_neon.h"

namespace {

using dxtenc_neon::Rgb8x16;

// Writes 48 bytes: pixel q has its R at block[q], G at block[16 + q] and B at block[32 + q]. The
// stores need no alignment.
inline void store_planar(uint8_t* block, const Rgb8x16& c) {
  vst1q_u8(block, c.r);
  vst1q_u8(block + 16, c.g);
  vst1q_u8(block + 32, c.b);
}

// Compares each pixel with pixel 0, channel by channel. A lane of the combined mask stays 0xFF
// only if R, G and B all match, so a single differing channel is enough to give 0.
inline int64_t all_equal(const Rgb8x16& c) {
  const uint8x16_t same = vandq_u8(vandq_u8(vceqq_u8(c.r, vdupq_laneq_u8(c.r, 0)),
                                            vceqq_u8(c.g, vdupq_laneq_u8(c.g, 0))),
                                   vceqq_u8(c.b, vdupq_laneq_u8(c.b, 0)));
  // Folds the 16 mask bytes into 8 so that one 64-bit compare decides. If only pixel 9 differs,
  // byte 1 of the half becomes 0 and the result is 0.
  const uint8x8_t half = vand_u8(vget_low_u8(same), vget_high_u8(same));
  return vget_lane_u64(vreinterpret_u64_u8(half), 0) == ~uint64_t{0} ? 1 : 0;
}

// Takes max - min per channel and returns the widest, from 0 to 255. With R 10..200, G 50..60 and
// B 0..100 the ranges are 190, 10 and 100, so it returns 190.
inline int64_t largest_range(const Rgb8x16& c) {
  // The maximum is never below the minimum, so the narrowing cast loses nothing.
  const uint8_t r = static_cast<uint8_t>(vmaxvq_u8(c.r) - vminvq_u8(c.r));
  const uint8_t g = static_cast<uint8_t>(vmaxvq_u8(c.g) - vminvq_u8(c.g));
  const uint8_t b = static_cast<uint8_t>(vmaxvq_u8(c.b) - vminvq_u8(c.b));
  const uint8_t rg = r > g ? r : g;
  return rg > b ? rg : b;
}

// The planes are stored whatever the flag turns out to be, so the block is filled for solid and
// mixed input alike.
template <DxtEnc_PixFmt F>
void solid_gather(uint8_t* block, const uint8_t* p0, const uint8_t* p1, const uint8_t* p2,
                  int64_t s0, int64_t s1, int64_t s2, int64_t* summary) {
  // The test sees 8-bit values, so deeper source samples that load as the same byte count as
  // equal.
  const Rgb8x16 c = dxtenc_neon::load_rgb<F>(p0, p1, p2, s0, s1, s2);
  store_planar(block, c);
  *summary = all_equal(c);
}

// Same gather with the other summary: here a solid block gives 0, where solid_gather gives 1.
template <DxtEnc_PixFmt F>
void range_gather(uint8_t* block, const uint8_t* p0, const uint8_t* p1, const uint8_t* p2,
                  int64_t s0, int64_t s1, int64_t s2, int64_t* summary) {
  const Rgb8x16 c = dxtenc_neon::load_rgb<F>(p0, p1, p2, s0, s1, s2);
  store_planar(block, c);
  *summary = largest_range(c);
}

}  // namespace

// Each use defines both kernels of one format, with the format fixed at compile time. The pasted
// names must match the header's declarations, or callers of the declared name fail to link.
#define DXTENC_NEON_GATHERS(fmt_name, fmt)                                                      \
  void to_p_rgb_##fmt_name##_neonr(uint8_t* block, const uint8_t* plane0, const uint8_t* plane1, \
                                   const uint8_t* plane2, int64_t stride0, int64_t stride1,      \
                                   int64_t stride2, int64_t* summary) {                          \
    solid_gather<fmt>(block, plane0, plane1, plane2, stride0, stride1, stride2, summary);        \
  }                                                                                              \
  void to_p_rgb_2_##fmt_name##_neonr(uint8_t* block, const uint8_t* plane0,                     \
                                     const uint8_t* plane1, const uint8_t* plane2,               \
                                     int64_t stride0, int64_t stride1, int64_t stride2,          \
                                     int64_t* summary) {                                         \
    range_gather<fmt>(block, plane0, plane1, plane2, stride0, stride1, stride2, summary);        \
  }
DXTENC_NEON_GATHERS(argb8, DXTENC_PIXFMT_ARGB8)
DXTENC_NEON_GATHERS(bgra8, DXTENC_PIXFMT_BGRA8)
DXTENC_NEON_GATHERS(rgba8, DXTENC_PIXFMT_RGBA8)
DXTENC_NEON_GATHERS(rgb8, DXTENC_PIXFMT_RGB8)
DXTENC_NEON_GATHERS(bgr8, DXTENC_PIXFMT_BGR8)
DXTENC_NEON_GATHERS(argb16_le, DXTENC_PIXFMT_ARGB16_LE)
DXTENC_NEON_GATHERS(rgba16_le, DXTENC_PIXFMT_RGBA16_LE)
DXTENC_NEON_GATHERS(argb15_1_le, DXTENC_PIXFMT_ARGB15_1_LE)
DXTENC_NEON_GATHERS(rgb8_p, DXTENC_PIXFMT_RGB8_P)
DXTENC_NEON_GATHERS(rgb10_le_p, DXTENC_PIXFMT_RGB10_LE_P)
DXTENC_NEON_GATHERS(rgb12_le_p, DXTENC_PIXFMT_RGB12_LE_P)
DXTENC_NEON_GATHERS(rgb16_le_p, DXTENC_PIXFMT_RGB16_LE_P)
#undef DXTENC_NEON_GATHERS
