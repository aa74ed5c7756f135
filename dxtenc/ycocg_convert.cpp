// Slot 5 of the scaled YCoCg-DXT5 encoder: one packed 4 x 4 block of ARGB pixels to the YCoCg
// record, with the black-block flag; and the variants without rounding terms.
#include "dxtenc/ycocg.h"
#include "dxtenc/ycocg_math.h"

namespace {

// 0 for a negative value, else min(v, 255) / 255, formed as min(v / 255, 1): the division is
// monotonic and 255 / 255 is 1, so both give the same float, and an unconditional division
// stays a plain vector operation.
YCOCG_INLINE float to_unit(float v) {
  const float q = v / 255.0f;
  const float c = q < 1.0f ? q : 1.0f;
  return v < 0.0f ? 0.0f : c;
}

// Smallest and largest of 16 values as a tree of pairwise selects, which vector units take
// whole. The values are never NaN nor -0 (to_unit gives neither), so the tree finds the values
// that a scan in pixel order finds.
YCOCG_INLINE void min_max_16(const float* v, float* lo, float* hi) {
  float a[8], b[8];
  for (int i = 0; i < 8; ++i) a[i] = ycocg::min_f(v[i], v[i + 8]);
  for (int i = 0; i < 8; ++i) b[i] = ycocg::max_f(v[i], v[i + 8]);
  for (int i = 0; i < 4; ++i) a[i] = ycocg::min_f(a[i], a[i + 4]);
  for (int i = 0; i < 4; ++i) b[i] = ycocg::max_f(b[i], b[i + 4]);
  for (int i = 0; i < 2; ++i) a[i] = ycocg::min_f(a[i], a[i + 2]);
  for (int i = 0; i < 2; ++i) b[i] = ycocg::max_f(b[i], b[i + 2]);
  *lo = ycocg::min_f(a[0], a[1]);
  *hi = ycocg::max_f(b[0], b[1]);
}

// Four bytes as the little-endian word they form, whatever the byte order of the machine.
YCOCG_INLINE uint32_t le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// The 16 pixels' R, G and B as floats on the 8-bit scale (16-bit values times 255/32768, so 32768
// is 255; every 16-bit value times 255 fits a float's mantissa, so the product is exact); the
// result is 0 when R, G and B are zero everywhere.
template <DxtEnc_PixFmt kFmt>
YCOCG_INLINE uint32_t read_block(const uint8_t* src, int64_t stride, float* r, float* g, float* b) {
  uint32_t any = 0;
  if constexpr (kFmt == DXTENC_PIXFMT_ARGB15_1_LE) {
    const int64_t step = stride / 2 * 2;  // rows step in whole 16-bit samples
    uint32_t ar[16], gb[16];              // A | R << 16 and G | B << 16 of each pixel
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) {
        ar[4 * y + x] = le32(src + y * step + 8 * x);
        gb[4 * y + x] = le32(src + y * step + 8 * x + 4);
      }
    }
    for (int i = 0; i < 16; ++i) any |= (ar[i] >> 16) | gb[i];
    for (int i = 0; i < 16; ++i) r[i] = static_cast<float>(ar[i] >> 16) * ycocg::kFrom15Bits;
    for (int i = 0; i < 16; ++i) g[i] = static_cast<float>(gb[i] & 0xFFFF) * ycocg::kFrom15Bits;
    for (int i = 0; i < 16; ++i) b[i] = static_cast<float>(gb[i] >> 16) * ycocg::kFrom15Bits;
  } else {
    uint32_t argb[16];  // A | R << 8 | G << 16 | B << 24
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) argb[4 * y + x] = le32(src + y * stride + 4 * x);
    }
    for (int i = 0; i < 16; ++i) any |= argb[i] >> 8;
    for (int i = 0; i < 16; ++i) r[i] = static_cast<float>((argb[i] >> 8) & 0xFF);
    for (int i = 0; i < 16; ++i) g[i] = static_cast<float>((argb[i] >> 16) & 0xFF);
    for (int i = 0; i < 16; ++i) b[i] = static_cast<float>(argb[i] >> 24);
  }
  return any;
}

template <DxtEnc_PixFmt kFmt>
YCOCG_INLINE void to_ycocg_impl(float* record, const uint8_t* src, int64_t stride, int64_t* black_flag) {
  YCoCgBlock* rec = reinterpret_cast<YCoCgBlock*>(record);
  float r[16], g[16], b[16];
  const uint32_t any = read_block<kFmt>(src, stride, r, g, b);
  // One channel at a time over the 16 pixels: loops the compiler runs on vectors.
  for (int i = 0; i < 16; ++i) rec->y[i] = to_unit(((std::fma(2.0f, g[i], r[i]) + b[i]) + 2.0f) * 0.25f);
  for (int i = 0; i < 16; ++i) {
    // The rule forms Co in double precision and rounds it once to single; R and B are multiples
    // of 2^-15 below 510 (exact 16-bit values times 255/32768, or bytes), so 2R - 2B and the sum
    // with 2 are multiples of 2^-14 below 2^10 in magnitude and the quarter a multiple of 2^-16
    // below 2^8: each fits a float's 24 bits, so the single-precision steps are exact and give
    // that same float.
    const float co = (std::fma(-2.0f, b[i], r[i] + r[i]) + 2.0f) * 0.25f;
    rec->co[i] = to_unit(co + 128.0f);
  }
  for (int i = 0; i < 16; ++i) {
    rec->cg[i] = to_unit(((std::fma(2.0f, g[i], -r[i]) - b[i]) + 2.0f) * 0.25f + 128.0f);
  }
  min_max_16(rec->y, &rec->y_min, &rec->y_max);
  min_max_16(rec->co, &rec->co_min, &rec->co_max);
  min_max_16(rec->cg, &rec->cg_min, &rec->cg_max);
  *black_flag = any == 0 ? 1 : 0;
}

YCOCG_INLINE void to_ycocg_template_impl(float* record, const uint8_t* const* src, const int64_t* stride,
                                         int64_t* black_flag, DxtEnc_PixFmt pix_fmt) {
  if (pix_fmt == DXTENC_PIXFMT_ARGB15_1_LE) {
    to_ycocg_impl<DXTENC_PIXFMT_ARGB15_1_LE>(record, src[0], stride[0], black_flag);
  } else {
    to_ycocg_impl<DXTENC_PIXFMT_ARGB8>(record, src[0], stride[0], black_flag);
  }
}

YCOCG_INLINE void argb8_impl(float* record, const uint8_t* plane0, int64_t stride0, int64_t* black_flag) {
  to_ycocg_impl<DXTENC_PIXFMT_ARGB8>(record, plane0, stride0, black_flag);
}

YCOCG_INLINE void argb15_impl(float* record, const uint8_t* plane0, int64_t stride0, int64_t* black_flag) {
  to_ycocg_impl<DXTENC_PIXFMT_ARGB15_1_LE>(record, plane0, stride0, black_flag);
}

}  // namespace

YCOCG_FMA_KERNEL(to_ycocg_4x4_c_template, to_ycocg_template_impl,
                 (float* record, const uint8_t* const* src, const int64_t* stride, int64_t* black_flag,
                  DxtEnc_PixFmt pix_fmt),
                 (record, src, stride, black_flag, pix_fmt))
// The two slot-5 members are the template at their format, inlined.
YCOCG_FMA_KERNEL(argb8_to_ycocg_4x4_c, argb8_impl,
                 (float* record, const uint8_t* plane0, int64_t stride0, int64_t* black_flag),
                 (record, plane0, stride0, black_flag))
YCOCG_FMA_KERNEL(argb15_1_le_to_ycocg_4x4_c, argb15_impl,
                 (float* record, const uint8_t* plane0, int64_t stride0, int64_t* black_flag),
                 (record, plane0, stride0, black_flag))

namespace {

float non_negative(float v) { return v < 0.0f ? 0.0f : v; }

template <bool kWide>
void to_ycocg_hp(float* record, const uint8_t* plane0, int64_t stride0, int64_t* black_flag) {
  YCoCgBlock* rec = reinterpret_cast<YCoCgBlock*>(record);
  const int64_t step = kWide ? stride0 / 2 * 2 : stride0;
  bool black = true;
  for (int i = 0; i < 16; ++i) {
    const uint8_t* p = plane0 + (i / 4) * step + (i % 4) * (kWide ? 8 : 4);
    const int32_t r = kWide ? (p[2] | p[3] << 8) : p[1];
    const int32_t g = kWide ? (p[4] | p[5] << 8) : p[2];
    const int32_t b = kWide ? (p[6] | p[7] << 8) : p[3];
    black = black && (r | g | b) == 0;
    const int32_t offset = kWide ? 65536 : 512;
    const int32_t y = r + 2 * g + b, co = 2 * r - 2 * b + offset, cg = 2 * g - r - b + offset;
    if (kWide) {
      constexpr float k = 1.0f / 131072.0f;  // 2^-17
      rec->y[i] = non_negative(static_cast<float>(y) * k);
      rec->co[i] = non_negative(static_cast<float>(co) * k);
      rec->cg[i] = non_negative(static_cast<float>(cg) * k);
    } else {
      rec->y[i] = non_negative(static_cast<float>(y) / 1020.0f);
      rec->co[i] = non_negative(static_cast<float>(co) / 1020.0f);
      rec->cg[i] = non_negative(static_cast<float>(cg) / 1020.0f);
    }
  }
  min_max_16(rec->y, &rec->y_min, &rec->y_max);
  min_max_16(rec->co, &rec->co_min, &rec->co_max);
  min_max_16(rec->cg, &rec->cg_min, &rec->cg_max);
  *black_flag = black ? 1 : 0;
}

}  // namespace

void argb8_to_ycocg_4x4_hp_c(float* record, const uint8_t* plane0, int64_t stride0,
                             int64_t* black_flag) {
  to_ycocg_hp<false>(record, plane0, stride0, black_flag);
}

void argb15_1_le_to_ycocg_4x4_hp_c(float* record, const uint8_t* plane0, int64_t stride0,
                                   int64_t* black_flag) {
  to_ycocg_hp<true>(record, plane0, stride0, black_flag);
}
