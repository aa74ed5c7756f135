// NEON colour-set builders (slot 31): the sixteen colour keys are formed at once; the
// first-occurrence scan is the portable one, so points, remap and counts are the same.
#include <arm_neon.h>

#include <cstring>

#include "dxtenc/neon/cluster_axis_neon.h"
#include "dxtenc/neon/source_neon.h"

namespace {

// keys: red | green << 8 | blue << 16 of each pixel, row-major.
void scan_keys(const uint32_t* keys, float* points, uint64_t* count, int32_t* remap) {
  int32_t* pixel_counts = remap + 16;  // the counts lie right behind the remap
  uint64_t n = 0;
  for (int i = 0; i < 16; ++i) {
    int j = 0;
    while (j < i && keys[j] != keys[i]) ++j;
    if (j < i) {
      const int32_t p = remap[j];
      ++pixel_counts[p];
      remap[i] = p;
      continue;
    }
    float* point = points + 4 * n;
    point[0] = static_cast<float>(keys[i] & 0xFF) / 255.0f;
    point[1] = static_cast<float>((keys[i] >> 8) & 0xFF) / 255.0f;
    point[2] = static_cast<float>((keys[i] >> 16) & 0xFF) / 255.0f;
    pixel_counts[n] = 1;
    remap[i] = static_cast<int32_t>(n);
    ++n;
  }
  *count = n;
}

// Rows of four A, R, G, B byte pixels: the word A | R << 8 | G << 16 | B << 24 shifted right by 8
// is the key.
void keys_of_rows(const uint8x16x4_t& rows, uint32_t* keys) {
  for (int y = 0; y < 4; ++y) vst1q_u32(keys + 4 * y, vshrq_n_u32(vreinterpretq_u32_u8(rows.val[y]), 8));
}

// Key bytes of the four pixels of a row: R, G and B of pixel q at step * q + r, + g, + b of the
// looked-up registers, and a zero byte (an index past the table).
struct KeyPick {
  uint8_t lane[16];
};
constexpr KeyPick pick_keys(int step, int r, int g, int b) {
  KeyPick k{};
  for (int q = 0; q < 4; ++q) {
    k.lane[4 * q] = static_cast<uint8_t>(step * q + r);
    k.lane[4 * q + 1] = static_cast<uint8_t>(step * q + g);
    k.lane[4 * q + 2] = static_cast<uint8_t>(step * q + b);
    k.lane[4 * q + 3] = 0xFF;
  }
  return k;
}
constexpr KeyPick kBgra8Keys = pick_keys(4, 2, 1, 0);
constexpr KeyPick kRgb8Keys = pick_keys(3, 0, 1, 2);
constexpr KeyPick kBgr8Keys = pick_keys(3, 2, 1, 0);
constexpr KeyPick kArgb16Keys = pick_keys(8, 3, 5, 7);  // high bytes of words 1, 2, 3
constexpr KeyPick kRgba16Keys = pick_keys(8, 1, 3, 5);  // high bytes of words 0, 1, 2
constexpr KeyPick kPlanar8Keys = pick_keys(1, 0, 4, 8);    // rows of the R, G, B planes side by side
constexpr KeyPick kPlanar16Keys = pick_keys(2, 1, 9, 17);  // the same, high bytes of 16-bit rows

using KeyRow = uint8x16_t (*)(const uint8_t* const* planes, const int64_t* strides, int y);

template <const KeyPick& Pick>
uint8x16_t packed_8x4_keys(const uint8_t* const* planes, const int64_t* strides, int y) {
  return vqtbl1q_u8(vld1q_u8(planes[0] + y * strides[0]), vld1q_u8(Pick.lane));
}
// The R, G and B bytes of each pixel word, byte 3 (alpha) cleared.
uint8x16_t rgba8_keys(const uint8_t* const* planes, const int64_t* strides, int y) {
  return vandq_u8(vld1q_u8(planes[0] + y * strides[0]),
                  vreinterpretq_u8_u32(vdupq_n_u32(0x00FFFFFFu)));
}
template <const KeyPick& Pick>
uint8x16_t packed_8x3_keys(const uint8_t* const* planes, const int64_t* strides, int y) {
  return vqtbl1q_u8(dxtenc_neon::load_row_12(planes[0] + y * strides[0]), vld1q_u8(Pick.lane));
}
template <const KeyPick& Pick>
uint8x16_t packed_16x4_keys(const uint8_t* const* planes, const int64_t* strides, int y) {
  const uint8_t* row = planes[0] + y * dxtenc_neon::row_step_16(strides[0]);
  const uint8x16x2_t t = {{vld1q_u8(row), vld1q_u8(row + 16)}};
  return vqtbl2q_u8(t, vld1q_u8(Pick.lane));
}
uint8x16_t planar_8_keys(const uint8_t* const* planes, const int64_t* strides, int y) {
  uint32_t rows[4] = {};
  for (int c = 0; c < 3; ++c) std::memcpy(&rows[c], planes[c] + y * strides[c], 4);
  return vqtbl1q_u8(vreinterpretq_u8_u32(vld1q_u32(rows)), vld1q_u8(kPlanar8Keys.lane));
}
// 16-bit planes: each sample shifted left in its 16-bit lane so that its high byte is the 8-bit
// value (bits 2 to 9 of a 10-bit sample, 4 to 11 of a 12-bit one).
template <int Shift>
uint8x16_t planar_16_keys(const uint8_t* const* planes, const int64_t* strides, int y) {
  uint8x8_t rows[3];
  for (int c = 0; c < 3; ++c) rows[c] = vld1_u8(planes[c] + y * dxtenc_neon::row_step_16(strides[c]));
  uint16x8_t rg = vreinterpretq_u16_u8(vcombine_u8(rows[0], rows[1]));
  uint16x8_t b = vreinterpretq_u16_u8(vcombine_u8(rows[2], vdup_n_u8(0)));
  if constexpr (Shift > 0) {
    rg = vshlq_n_u16(rg, Shift);
    b = vshlq_n_u16(b, Shift);
  }
  const uint8x16x2_t t = {{vreinterpretq_u8_u16(rg), vreinterpretq_u8_u16(b)}};
  return vqtbl2q_u8(t, vld1q_u8(kPlanar16Keys.lane));
}

template <KeyRow Row>
void build_set(float* points, uint64_t* count, int32_t* remap, const uint8_t* p0, const uint8_t* p1,
               const uint8_t* p2, int64_t s0, int64_t s1, int64_t s2) {
  const uint8_t* planes[3] = {p0, p1, p2};
  const int64_t strides[3] = {s0, s1, s2};
  uint32_t keys[16];
  for (int y = 0; y < 4; ++y) vst1q_u32(keys + 4 * y, vreinterpretq_u32_u8(Row(planes, strides, y)));
  scan_keys(keys, points, count, remap);
}

}  // namespace

void cs_init_argb8_neonr(float* points, uint64_t* count, int32_t* remap, const uint8_t* plane0,
                         const uint8_t*, const uint8_t*, int64_t stride0, int64_t, int64_t) {
  uint32_t keys[16];
  keys_of_rows(dxtenc_neon::load_rows_8x4(plane0, stride0), keys);
  scan_keys(keys, points, count, remap);
}

void cs_init_argb15_1_le_neonr(float* points, uint64_t* count, int32_t* remap,
                               const uint8_t* plane0, const uint8_t*, const uint8_t*,
                               int64_t stride0, int64_t, int64_t) {
  uint32_t keys[16];
  keys_of_rows(dxtenc_neon::load_rows_15_1(plane0, stride0), keys);
  scan_keys(keys, points, count, remap);
}

#define DXTENC_NEON_COLOUR_SET(fmt_name, row)                                                   \
  void cs_init_##fmt_name##_neonr(float* points, uint64_t* count, int32_t* remap,               \
                                  const uint8_t* plane0, const uint8_t* plane1,                 \
                                  const uint8_t* plane2, int64_t stride0, int64_t stride1,      \
                                  int64_t stride2) {                                            \
    build_set<row>(points, count, remap, plane0, plane1, plane2, stride0, stride1, stride2);   \
  }
DXTENC_NEON_COLOUR_SET(bgra8, packed_8x4_keys<kBgra8Keys>)
DXTENC_NEON_COLOUR_SET(rgba8, rgba8_keys)
DXTENC_NEON_COLOUR_SET(rgb8, packed_8x3_keys<kRgb8Keys>)
DXTENC_NEON_COLOUR_SET(bgr8, packed_8x3_keys<kBgr8Keys>)
DXTENC_NEON_COLOUR_SET(argb16_le, packed_16x4_keys<kArgb16Keys>)
DXTENC_NEON_COLOUR_SET(rgba16_le, packed_16x4_keys<kRgba16Keys>)
DXTENC_NEON_COLOUR_SET(rgba8_p, planar_8_keys)
DXTENC_NEON_COLOUR_SET(rgb10_p_le, planar_16_keys<6>)
DXTENC_NEON_COLOUR_SET(rgb12_p_le, planar_16_keys<4>)
DXTENC_NEON_COLOUR_SET(rgb16_p_le, planar_16_keys<0>)
#undef DXTENC_NEON_COLOUR_SET
