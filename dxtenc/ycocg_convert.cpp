// Slot 5 of the scaled YCoCg-DXT5 encoder: one packed 4 x 4 block of ARGB pixels to the YCoCg
// record, with the black-block flag; and the variants without rounding terms.
#include "dxtenc/ycocg.h"
#include "dxtenc/ycocg_math.h"

namespace {

struct Rgb {
  float r, g, b;
  bool zero;
};

// Pixel c of a row, as floats on the 8-bit scale (16-bit values times 255/32768, so 32768 is 255).
YCOCG_INLINE Rgb read_pixel(const uint8_t* row, int c, DxtEnc_PixFmt pix_fmt) {
  if (pix_fmt == DXTENC_PIXFMT_ARGB15_1_LE) {
    const uint8_t* p = row + 8 * c;
    const uint32_t r = p[2] | p[3] << 8, g = p[4] | p[5] << 8, b = p[6] | p[7] << 8;
    return {static_cast<float>(r) * ycocg::kFrom15Bits, static_cast<float>(g) * ycocg::kFrom15Bits,
            static_cast<float>(b) * ycocg::kFrom15Bits, (r | g | b) == 0};
  }
  const uint8_t* p = row + 4 * c;
  return {static_cast<float>(p[1]), static_cast<float>(p[2]), static_cast<float>(p[3]),
          (p[1] | p[2] | p[3]) == 0};
}

YCOCG_INLINE float to_unit(float v) { return v < 0.0f ? 0.0f : (v < 255.0f ? v : 255.0f) / 255.0f; }

YCOCG_INLINE void fill_ends(YCoCgBlock* rec) {
  rec->y_min = rec->y_max = rec->y[0];
  rec->co_min = rec->co_max = rec->co[0];
  rec->cg_min = rec->cg_max = rec->cg[0];
  for (int i = 1; i < 16; ++i) {
    rec->y_min = ycocg::min_f(rec->y_min, rec->y[i]);
    rec->y_max = ycocg::max_f(rec->y_max, rec->y[i]);
    rec->co_min = ycocg::min_f(rec->co_min, rec->co[i]);
    rec->co_max = ycocg::max_f(rec->co_max, rec->co[i]);
    rec->cg_min = ycocg::min_f(rec->cg_min, rec->cg[i]);
    rec->cg_max = ycocg::max_f(rec->cg_max, rec->cg[i]);
  }
}

// 16-bit rows step by the stride rounded toward zero to an even number of bytes.
YCOCG_INLINE int64_t row_step(int64_t stride, DxtEnc_PixFmt pix_fmt) {
  return pix_fmt == DXTENC_PIXFMT_ARGB15_1_LE ? stride / 2 * 2 : stride;
}

YCOCG_INLINE void to_ycocg_impl(float* record, const uint8_t* const* src, const int64_t* stride,
                               int64_t* black_flag, DxtEnc_PixFmt pix_fmt) {
  YCoCgBlock* rec = reinterpret_cast<YCoCgBlock*>(record);
  const int64_t step = row_step(stride[0], pix_fmt);
  float r[16], g[16], b[16];
  bool black = true;
  for (int i = 0; i < 16; ++i) {
    const Rgb px = read_pixel(src[0] + (i / 4) * step, i % 4, pix_fmt);
    black = black && px.zero;
    r[i] = px.r;
    g[i] = px.g;
    b[i] = px.b;
  }
  // One channel at a time over the 16 pixels: loops the compiler can run on vectors.
  for (int i = 0; i < 16; ++i) rec->y[i] = to_unit(((std::fma(2.0f, g[i], r[i]) + b[i]) + 2.0f) * 0.25f);
  for (int i = 0; i < 16; ++i) {
    // Co in double: one rounding to single after the quarter.
    const double two_r = static_cast<double>(r[i] + r[i]);
    const double co = (std::fma(-2.0, static_cast<double>(b[i]), two_r) + 2.0) * 0.25;
    rec->co[i] = to_unit(static_cast<float>(co) + 128.0f);
  }
  for (int i = 0; i < 16; ++i) {
    rec->cg[i] = to_unit(((std::fma(2.0f, g[i], -r[i]) - b[i]) + 2.0f) * 0.25f + 128.0f);
  }
  fill_ends(rec);
  *black_flag = black ? 1 : 0;
}

}  // namespace

YCOCG_FMA_KERNEL(to_ycocg_4x4_c_template, to_ycocg_impl,
                 (float* record, const uint8_t* const* src, const int64_t* stride, int64_t* black_flag,
                  DxtEnc_PixFmt pix_fmt),
                 (record, src, stride, black_flag, pix_fmt))

void argb8_to_ycocg_4x4_c(float* record, const uint8_t* plane0, int64_t stride0, int64_t* black_flag) {
  to_ycocg_4x4_c_template(record, &plane0, &stride0, black_flag, DXTENC_PIXFMT_ARGB8);
}

void argb15_1_le_to_ycocg_4x4_c(float* record, const uint8_t* plane0, int64_t stride0,
                                int64_t* black_flag) {
  to_ycocg_4x4_c_template(record, &plane0, &stride0, black_flag, DXTENC_PIXFMT_ARGB15_1_LE);
}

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
  fill_ends(rec);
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
