// NEON alpha and luma gathers (slots 1, 2): 16 values in pixel order with their minimum and
// maximum as single across-lane reductions.
#include "dxtenc/neon/alpha_neon.h"

#include "dxtenc/neon/source_neon.h"

namespace {

// The extremes come from the register, not from the stored bytes, and are widened to 64 bits on
// assignment.
inline void store_values(uint8_t* values, uint8x16_t v, uint64_t* min, uint64_t* max) {
  vst1q_u8(values, v);
  *min = vminvq_u8(v);
  *max = vmaxvq_u8(v);
}

// (sum * 0xAAAB) >> 17 is the integer quotient sum / 3 for every sum below 65536.
inline uint16x4_t third_4(uint32x4_t product) { return vmovn_u32(vshrq_n_u32(product, 17)); }
// The multiplication must widen to 32 bits: the largest luma sum, 765, gives 33423615, far beyond
// 16 bits, and the shift by 17 brings it to 255. A sum of 61 gives 2665151 and then 20. Quotients
// of such sums fit a byte, so both narrowing steps are exact.
inline uint8x8_t third_8(uint16x8_t sum) {
  const uint16x4_t lo = third_4(vmull_n_u16(vget_low_u16(sum), 0xAAAB));
  const uint16x4_t hi = third_4(vmull_high_n_u16(sum, 0xAAAB));
  return vmovn_u16(vcombine_u16(lo, hi));
}

// Three bytes can add up to 765, so the sums are formed in 16-bit lanes, pixels 0 to 7 in lo and 8
// to 15 in hi. Joining the halves in that order keeps the pixel order. The result is the same
// truncated, unweighted mean that the scalar gatherers compute with sum / 3u.
inline uint8x16_t luma(const dxtenc_neon::Rgb8x16& c) {
  const uint16x8_t lo = vaddw_u8(vaddl_u8(vget_low_u8(c.r), vget_low_u8(c.g)), vget_low_u8(c.b));
  const uint16x8_t hi = vaddw_high_u8(vaddl_high_u8(c.r, c.g), c.b);
  return vcombine_u8(third_8(lo), third_8(hi));
}

// The format matters only in choosing the load_alpha instantiation; storing and reducing are
// common to all formats. Plane 3 is passed beside plane 0 because planar layouts keep alpha apart
// from the colours.
template <DxtEnc_PixFmt F>
void alpha_gather(uint8_t* values, const uint8_t* p0, const uint8_t* p3, int64_t s0, int64_t s3,
                  uint64_t* min, uint64_t* max) {
  store_values(values, dxtenc_neon::load_alpha<F>(p0, p3, s0, s3), min, max);
}

// Colour is loaded as three 8-bit registers first, so luma needs no knowledge of the source's
// layout or sample width.
template <DxtEnc_PixFmt F>
void luma_gather(uint8_t* values, const uint8_t* p0, const uint8_t* p1, const uint8_t* p2,
                 int64_t s0, int64_t s1, int64_t s2, uint64_t* min, uint64_t* max) {
  store_values(values, luma(dxtenc_neon::load_rgb<F>(p0, p1, p2, s0, s1, s2)), min, max);
}

}  // namespace

// The first argument forms the function's name and the second picks the loader. Nothing ties the
// two together, so a mismatched pair would compile and read the wrong layout.
#define DXTENC_NEON_ALPHA(fmt_name, fmt)                                                     \
  void to_a_##fmt_name##_neonr(uint8_t* values, const uint8_t* plane0, const uint8_t* plane3, \
                               int64_t stride0, int64_t stride3, uint64_t* min,                \
                               uint64_t* max) {                                                \
    alpha_gather<fmt>(values, plane0, plane3, stride0, stride3, min, max);                     \
  }
// These uses must stay in step with the declarations in alpha_neon.h: a kernel declared there but
// not defined here fails at link time once it is called.
DXTENC_NEON_ALPHA(argb8, DXTENC_PIXFMT_ARGB8)
DXTENC_NEON_ALPHA(bgra8, DXTENC_PIXFMT_BGRA8)
DXTENC_NEON_ALPHA(rgba8, DXTENC_PIXFMT_RGBA8)
DXTENC_NEON_ALPHA(argb16_le, DXTENC_PIXFMT_ARGB16_LE)
DXTENC_NEON_ALPHA(rgba16_le, DXTENC_PIXFMT_RGBA16_LE)
DXTENC_NEON_ALPHA(argb15_1_le, DXTENC_PIXFMT_ARGB15_1_LE)
DXTENC_NEON_ALPHA(rgba8_p, DXTENC_PIXFMT_RGBA8_P)
DXTENC_NEON_ALPHA(rgba16_le_p, DXTENC_PIXFMT_RGBA16_LE_P)
#undef DXTENC_NEON_ALPHA

#define DXTENC_NEON_LUMA(fmt_name, fmt)                                                         \
  void to_a_from_l_##fmt_name##_neonr(uint8_t* values, const uint8_t* plane0,                  \
                                      const uint8_t* plane1, const uint8_t* plane2,             \
                                      int64_t stride0, int64_t stride1, int64_t stride2,        \
                                      uint64_t* min, uint64_t* max) {                           \
    luma_gather<fmt>(values, plane0, plane1, plane2, stride0, stride1, stride2, min, max);      \
  }
DXTENC_NEON_LUMA(argb8, DXTENC_PIXFMT_ARGB8)
DXTENC_NEON_LUMA(bgra8, DXTENC_PIXFMT_BGRA8)
DXTENC_NEON_LUMA(rgba8, DXTENC_PIXFMT_RGBA8)
DXTENC_NEON_LUMA(rgb8, DXTENC_PIXFMT_RGB8)
DXTENC_NEON_LUMA(argb16_le, DXTENC_PIXFMT_ARGB16_LE)
DXTENC_NEON_LUMA(rgba16_le, DXTENC_PIXFMT_RGBA16_LE)
DXTENC_NEON_LUMA(argb15_1_le, DXTENC_PIXFMT_ARGB15_1_LE)
DXTENC_NEON_LUMA(rgb8_p, DXTENC_PIXFMT_RGB8_P)
DXTENC_NEON_LUMA(rgb10_le_p, DXTENC_PIXFMT_RGB10_LE_P)
DXTENC_NEON_LUMA(rgb12_le_p, DXTENC_PIXFMT_RGB12_LE_P)
DXTENC_NEON_LUMA(rgb16_le_p, DXTENC_PIXFMT_RGB16_LE_P)
#undef DXTENC_NEON_LUMA
