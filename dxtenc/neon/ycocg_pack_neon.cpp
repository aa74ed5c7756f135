// NEON YCoCg packing (slots 5 and 6): the block's R, G and B as four-lane float vectors, the
// conversion four pixels at a time, minima and maxima by lane-wise then across-lane reduction.
#include "dxtenc/neon/ycocg_neon.h"

#include "dxtenc/neon/source_neon.h"

namespace {

using dxtenc_neon::row_step_16;

// Raw samples of the block, pixel k in lane k % 8 of half k / 8.
struct Rgb16 {
  // The lanes hold either 8-bit samples widened to 16 bits or full 16-bit samples, so later
  // arithmetic has to pick its scale from the pixel format and not from this type.
  uint16x8_t r[2], g[2], b[2];
};

// The factor that brings a raw sample to the range the conversion constants (2, 128, 255) expect.
// Mul15 maps 32768 to 255; None is for samples that already are 0 to 255.
enum class Scale { None, Div255, Mul15 };

inline void widen(uint8x16_t v, uint16x8_t* out) {
  out[0] = vmovl_u8(vget_low_u8(v));
  out[1] = vmovl_high_u8(v);
}
inline Rgb16 widen_rgb(const dxtenc_neon::Rgb8x16& c) {
  Rgb16 o;
  widen(c.r, o.r);
  widen(c.g, o.g);
  widen(c.b, o.b);
  return o;
}

// Four 32-byte rows of four 16-bit samples a pixel, split by sample; R, G, B at samples ir, ig, ib.
inline Rgb16 load_packed_16(const uint8_t* p, int64_t stride, int ir, int ig, int ib) {
  const int64_t s = row_step_16(stride);
  uint16x4x4_t rows[4];
  // vld4_u16 reads one row of four pixels and splits it, so val[i] holds sample i of all four. The
  // step s is in bytes, which is why it is added before the cast.
  for (int y = 0; y < 4; ++y) rows[y] = vld4_u16(reinterpret_cast<const uint16_t*>(p + y * s));
  Rgb16 o;
  for (int h = 0; h < 2; ++h) {
    // Rows 0 and 1 fill half 0, rows 2 and 3 fill half 1, giving pixel k = 4 * y + x its lane.
    o.r[h] = vcombine_u16(rows[2 * h].val[ir], rows[2 * h + 1].val[ir]);
    o.g[h] = vcombine_u16(rows[2 * h].val[ig], rows[2 * h + 1].val[ig]);
    o.b[h] = vcombine_u16(rows[2 * h].val[ib], rows[2 * h + 1].val[ib]);
  }
  return o;
}

inline void load_plane(const uint8_t* p, int64_t stride, uint16x8_t* out) {
  const dxtenc_neon::Plane16 v = dxtenc_neon::load_plane_16(p, stride);
  out[0] = v.rows01;
  out[1] = v.rows23;
}

template <DxtEnc_PixFmt F>
inline Rgb16 load_source(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2, int64_t s0,
                         int64_t s1, int64_t s2) {
  // Sample 0 is alpha here and is skipped, so it affects neither the conversion nor the black
  // test.
  if constexpr (F == DXTENC_PIXFMT_ARGB16_LE || F == DXTENC_PIXFMT_ARGB15_1_LE) {
    return load_packed_16(p0, s0, 1, 2, 3);
  } else if constexpr (F == DXTENC_PIXFMT_RGBA16_LE) {
    return load_packed_16(p0, s0, 0, 1, 2);
  } else if constexpr (F == DXTENC_PIXFMT_RGB16_LE_P) {
    Rgb16 o;
    load_plane(p0, s0, o.r);
    load_plane(p1, s1, o.g);
    load_plane(p2, s2, o.b);
    return o;
  } else {
    // 8-bit formats, and the planar ones reduced to 8 bits.
    return widen_rgb(dxtenc_neon::load_rgb<F>(p0, p1, p2, s0, s1, s2));
  }
}

// Must stay in step with load_source: a format whose branch there returns 16-bit samples needs a
// factor here, while the formats that go through load_rgb arrive as 8-bit values and take None.
template <DxtEnc_PixFmt F>
constexpr Scale scale_of() {
  if constexpr (F == DXTENC_PIXFMT_ARGB15_1_LE) return Scale::Mul15;
  if constexpr (F == DXTENC_PIXFMT_ARGB16_LE || F == DXTENC_PIXFMT_RGBA16_LE ||
                F == DXTENC_PIXFMT_RGB16_LE_P)
    return Scale::Div255;
  return Scale::None;
}

// Lanes 4q to 4q + 3 of the 16 samples as floats on the 8-bit scale; G is doubled as an
// integer before the scaling, which gives exactly twice the scaled G.
template <Scale S>
inline float32x4_t to_float(const uint16x8_t* v, int q, bool doubled) {
  // q / 2 picks the half and q % 2 its low or high four lanes: q = 3 reads the high lanes of v[1],
  // pixels 12 to 15.
  uint32x4_t u = q % 2 == 0 ? vmovl_u16(vget_low_u16(v[q / 2])) : vmovl_high_u16(v[q / 2]);
  // The shift runs after widening to 32 bits, so 65535 becomes 131070 without wrapping, and the
  // float conversion is still exact.
  if (doubled) u = vshlq_n_u32(u, 1);
  const float32x4_t f = vcvtq_f32_u32(u);
  if constexpr (S == Scale::Div255) return vdivq_f32(f, vdupq_n_f32(255.0f));
  if constexpr (S == Scale::Mul15) return vmulq_f32(f, vdupq_n_f32(255.0f / 32768.0f));
  return f;
}

// At most 255, then at least 0, then divided by 255.
inline float32x4_t to_unit(float32x4_t v) {
  // The clamp is needed because the rounding term and the 128 offset can pass the top of the
  // range: pure red gives a Co of 256 before it.
  v = vminq_f32(v, vdupq_n_f32(255.0f));
  v = vmaxq_f32(v, vdupq_n_f32(0.0f));
  return vdivq_f32(v, vdupq_n_f32(255.0f));
}

inline void store_min_max(const float32x4_t* v, float* min, float* max) {
  // Sixteen values shrink to four lane-wise, then to one across the lanes.
  const float32x4_t lo = vminq_f32(vminq_f32(v[0], v[1]), vminq_f32(v[2], v[3]));
  const float32x4_t hi = vmaxq_f32(vmaxq_f32(v[0], v[1]), vmaxq_f32(v[2], v[3]));
  *min = vminvq_f32(lo);
  *max = vmaxvq_f32(hi);
}

template <DxtEnc_PixFmt F>
inline void to_ycocg(float* record, const uint8_t* p0, const uint8_t* p1, const uint8_t* p2,
                     int64_t s0, int64_t s1, int64_t s2, int64_t* black_flag) {
  const Rgb16 c = load_source<F>(p0, p1, p2, s0, s1, s2);
  // One OR over the 48 samples stands in for 48 compares: its largest lane is zero only if every
  // R, G and B is zero. The test sees what load_source returned, so planar 10 and 12-bit input is
  // judged after its reduction to 8 bits.
  const uint16x8_t any = vorrq_u16(vorrq_u16(vorrq_u16(c.r[0], c.r[1]), vorrq_u16(c.g[0], c.g[1])),
                                   vorrq_u16(c.b[0], c.b[1]));
  const bool black = vmaxvq_u16(any) == 0;
  *black_flag = black ? 1 : 0;
  // Callers have to look at black_flag before the record, which otherwise still holds whatever was
  // there before the call.
  if (black) return;  // the record stays as it was

  constexpr Scale S = scale_of<F>();
  const float32x4_t two = vdupq_n_f32(2.0f), quarter = vdupq_n_f32(0.25f),
                    offset = vdupq_n_f32(128.0f);
  float32x4_t y[4], co[4], cg[4];
  for (int q = 0; q < 4; ++q) {
    const float32x4_t r = to_float<S>(c.r, q, false), g2 = to_float<S>(c.g, q, true),
                      b = to_float<S>(c.b, q, false);
    // Y = (2G + R + B + 2) / 4, where the 2 adds half a step. White at 255 gives 1022 / 4 = 255.5,
    // which to_unit clamps to 1.0.
    y[q] = to_unit(vmulq_f32(vaddq_f32(vaddq_f32(vaddq_f32(g2, r), b), two), quarter));
    const float32x4_t d = vsubq_f32(vaddq_f32(r, r), vaddq_f32(b, b));
    // Co = (2R - 2B + 2) / 4 + 128. Pure blue at 255 gives -508 / 4 + 128 = 1, stored as 1/255;
    // any grey gives 128.5.
    co[q] = to_unit(vaddq_f32(vmulq_f32(vaddq_f32(d, two), quarter), offset));
    const float32x4_t e = vsubq_f32(vsubq_f32(g2, r), b);
    // Cg = (2G - R - B + 2) / 4 + 128, so magenta at 255 falls to 1 and green rises to 256 before
    // the clamp.
    cg[q] = to_unit(vaddq_f32(vmulq_f32(vaddq_f32(e, two), quarter), offset));
  }
  const float32x4x4_t y4 = {{y[0], y[1], y[2], y[3]}};
  const float32x4x4_t co4 = {{co[0], co[1], co[2], co[3]}};
  const float32x4x4_t cg4 = {{cg[0], cg[1], cg[2], cg[3]}};
  vst1q_f32_x4(record, y4);
  // Co starts at float 24 and Cg 16 floats later, the same spacing at which the search steps read
  // their cocg argument. Floats 18 to 23 are not written here.
  vst1q_f32_x4(record + 24, co4);
  vst1q_f32_x4(record + 40, cg4);
  store_min_max(y, record + 16, record + 17);
  // The chroma ends interleave as Co minimum, Cg minimum, Co maximum, Cg maximum in floats 56 to
  // 59, so the record needs room for at least 60 floats.
  store_min_max(co, record + 56, record + 58);
  store_min_max(cg, record + 57, record + 59);
}

}  // namespace

// A packed source has one plane, so the other plane pointers and strides are passed as null and
// zero; the 16-bit packed branches of load_source never touch them.
#define DXTENC_NEON_PACKED(fmt_name, fmt)                                                     \
  void pack_to_ycocg_##fmt_name##_neonr(float* record, const uint8_t* plane0, int64_t stride0, \
                                        int64_t* black_flag) {                                 \
    to_ycocg<fmt>(record, plane0, nullptr, nullptr, stride0, 0, 0, black_flag);               \
  }
DXTENC_NEON_PACKED(argb8, DXTENC_PIXFMT_ARGB8)
DXTENC_NEON_PACKED(bgra8, DXTENC_PIXFMT_BGRA8)
DXTENC_NEON_PACKED(rgba8, DXTENC_PIXFMT_RGBA8)
DXTENC_NEON_PACKED(rgb8, DXTENC_PIXFMT_RGB8)
DXTENC_NEON_PACKED(bgr8, DXTENC_PIXFMT_BGR8)
DXTENC_NEON_PACKED(argb16_le, DXTENC_PIXFMT_ARGB16_LE)
DXTENC_NEON_PACKED(rgba16_le, DXTENC_PIXFMT_RGBA16_LE)
DXTENC_NEON_PACKED(argb15_1_le, DXTENC_PIXFMT_ARGB15_1_LE)
#undef DXTENC_NEON_PACKED

#define DXTENC_NEON_PLANAR(fmt_name, fmt)                                                     \
  void plan_to_ycocg_##fmt_name##_neonr(float* record, const uint8_t* plane0,                 \
                                        const uint8_t* plane1, const uint8_t* plane2,          \
                                        int64_t stride0, int64_t stride1, int64_t stride2,     \
                                        int64_t* black_flag) {                                 \
    to_ycocg<fmt>(record, plane0, plane1, plane2, stride0, stride1, stride2, black_flag);     \
  }
DXTENC_NEON_PLANAR(rgb8_p, DXTENC_PIXFMT_RGB8_P)
DXTENC_NEON_PLANAR(rgb10_le_p, DXTENC_PIXFMT_RGB10_LE_P)
DXTENC_NEON_PLANAR(rgb12_le_p, DXTENC_PIXFMT_RGB12_LE_P)
DXTENC_NEON_PLANAR(rgb16_le_p, DXTENC_PIXFMT_RGB16_LE_P)
#undef DXTENC_NEON_PLANAR
