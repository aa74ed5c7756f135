// Loads one 4 x 4 source block of each pixel format into 8-bit vectors, pixel k in lane k, for
// the NEON gathers. Every load covers exactly the block's samples and nothing after them.
#pragma once

#include <arm_neon.h>

#include <cstdint>
#include <cstring>

#include "dxtenc/dxtenc_dsp.h"

namespace dxtenc_neon {

struct Rgb8x16 {
  uint8x16_t r, g, b;
};

// 16-bit rows step in whole samples (stride / 2, truncated toward zero), as the portable
// gatherers do, so that both read the same samples for any stride.
inline int64_t row_step_16(int64_t stride) { return (stride / 2) * 2; }

// Byte k of the lookup over four 16-byte rows: sample c of pixel k (four samples a pixel).
struct Pick4 {
  uint8_t lane[4][16];
  constexpr Pick4() : lane{} {
    for (int c = 0; c < 4; ++c)
      for (int k = 0; k < 16; ++k) lane[c][k] = static_cast<uint8_t>(4 * k + c);
  }
};
// The same over four rows of three samples a pixel, each row in the low 12 bytes of its
// register: pixel k in row k / 4, column k % 4.
struct Pick3 {
  uint8_t lane[3][16];
  constexpr Pick3() : lane{} {
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 16; ++k) lane[c][k] = static_cast<uint8_t>(16 * (k / 4) + 3 * (k % 4) + c);
  }
};
inline constexpr Pick4 kPick4{};
inline constexpr Pick3 kPick3{};

inline uint8x16_t pick4(const uint8x16x4_t& rows, int sample) {
  return vqtbl4q_u8(rows, vld1q_u8(kPick4.lane[sample]));
}
inline uint8x16_t pick3(const uint8x16x4_t& rows, int sample) {
  return vqtbl4q_u8(rows, vld1q_u8(kPick3.lane[sample]));
}

// Four 16-byte rows of an 8-bit, four-sample format.
inline uint8x16x4_t load_rows_8x4(const uint8_t* p, int64_t s) {
  return {{vld1q_u8(p), vld1q_u8(p + s), vld1q_u8(p + 2 * s), vld1q_u8(p + 3 * s)}};
}

// A 12-byte row as an 8-byte and a 4-byte load; the last four lanes are zero.
inline uint8x16_t load_row_12(const uint8_t* p) {
  uint32_t tail;
  std::memcpy(&tail, p + 8, 4);
  return vcombine_u8(vld1_u8(p), vcreate_u8(tail));
}
inline uint8x16x4_t load_rows_8x3(const uint8_t* p, int64_t s) {
  return {{load_row_12(p), load_row_12(p + s), load_row_12(p + 2 * s), load_row_12(p + 3 * s)}};
}

// Four 32-byte rows of a 16-bit, four-sample format, keeping the high byte of every sample.
inline uint8x16x4_t load_rows_16x4_high(const uint8_t* p, int64_t stride) {
  const int64_t s = row_step_16(stride);
  return {{vld2q_u8(p).val[1], vld2q_u8(p + s).val[1], vld2q_u8(p + 2 * s).val[1],
           vld2q_u8(p + 3 * s).val[1]}};
}

// Eight 16-bit samples of full scale 32768 to 8 bits: 255 when bit 15 is set, else v >> 7.
inline uint8x8_t reduce_15_1_x8(uint16x8_t v) {
  const uint16x8_t top = vreinterpretq_u16_s16(vshrq_n_s16(vreinterpretq_s16_u16(v), 15));
  return vshrn_n_u16(vorrq_u16(v, top), 7);
}
inline uint8x16_t load_row_15_1(const uint8_t* p) {
  return vcombine_u8(reduce_15_1_x8(vreinterpretq_u16_u8(vld1q_u8(p))),
                     reduce_15_1_x8(vreinterpretq_u16_u8(vld1q_u8(p + 16))));
}
inline uint8x16x4_t load_rows_15_1(const uint8_t* p, int64_t stride) {
  const int64_t s = row_step_16(stride);
  return {{load_row_15_1(p), load_row_15_1(p + s), load_row_15_1(p + 2 * s),
           load_row_15_1(p + 3 * s)}};
}

// One 8-bit plane: four 4-byte rows.
inline uint8x16_t load_plane_8(const uint8_t* p, int64_t s) {
  uint32_t rows[4];
  for (int y = 0; y < 4; ++y) std::memcpy(&rows[y], p + y * s, 4);
  return vreinterpretq_u8_u32(vld1q_u32(rows));
}

// One 16-bit plane as two registers of two 8-byte rows each.
struct Plane16 {
  uint16x8_t rows01, rows23;
};
inline Plane16 load_plane_16(const uint8_t* p, int64_t stride) {
  const int64_t s = row_step_16(stride);
  return {vreinterpretq_u16_u8(vcombine_u8(vld1_u8(p), vld1_u8(p + s))),
          vreinterpretq_u16_u8(vcombine_u8(vld1_u8(p + 2 * s), vld1_u8(p + 3 * s)))};
}
// Narrowing by Shift keeps the low byte of v >> Shift: bits 2 to 9 for 10-bit samples, bits 4
// to 11 for 12-bit ones, the high byte for 16-bit ones.
template <int Shift>
inline uint8x16_t load_plane_16_as_8(const uint8_t* p, int64_t stride) {
  const Plane16 v = load_plane_16(p, stride);
  return vcombine_u8(vshrn_n_u16(v.rows01, Shift), vshrn_n_u16(v.rows23, Shift));
}

// R, G and B of the block as 8-bit values. Packed formats read plane 0 with stride 0, planar
// formats R, G and B from planes 0, 1 and 2 with their own strides.
template <DxtEnc_PixFmt F>
inline Rgb8x16 load_rgb(const uint8_t* p0, const uint8_t* p1, const uint8_t* p2, int64_t s0,
                        int64_t s1, int64_t s2) {
  if constexpr (F == DXTENC_PIXFMT_ARGB8) {
    const uint8x16x4_t rows = load_rows_8x4(p0, s0);
    return {pick4(rows, 1), pick4(rows, 2), pick4(rows, 3)};
  } else if constexpr (F == DXTENC_PIXFMT_BGRA8) {
    const uint8x16x4_t rows = load_rows_8x4(p0, s0);
    return {pick4(rows, 2), pick4(rows, 1), pick4(rows, 0)};
  } else if constexpr (F == DXTENC_PIXFMT_RGBA8) {
    const uint8x16x4_t rows = load_rows_8x4(p0, s0);
    return {pick4(rows, 0), pick4(rows, 1), pick4(rows, 2)};
  } else if constexpr (F == DXTENC_PIXFMT_RGB8) {
    const uint8x16x4_t rows = load_rows_8x3(p0, s0);
    return {pick3(rows, 0), pick3(rows, 1), pick3(rows, 2)};
  } else if constexpr (F == DXTENC_PIXFMT_BGR8) {
    const uint8x16x4_t rows = load_rows_8x3(p0, s0);
    return {pick3(rows, 2), pick3(rows, 1), pick3(rows, 0)};
  } else if constexpr (F == DXTENC_PIXFMT_ARGB16_LE) {
    const uint8x16x4_t rows = load_rows_16x4_high(p0, s0);
    return {pick4(rows, 1), pick4(rows, 2), pick4(rows, 3)};
  } else if constexpr (F == DXTENC_PIXFMT_RGBA16_LE) {
    const uint8x16x4_t rows = load_rows_16x4_high(p0, s0);
    return {pick4(rows, 0), pick4(rows, 1), pick4(rows, 2)};
  } else if constexpr (F == DXTENC_PIXFMT_ARGB15_1_LE) {
    const uint8x16x4_t rows = load_rows_15_1(p0, s0);
    return {pick4(rows, 1), pick4(rows, 2), pick4(rows, 3)};
  } else if constexpr (F == DXTENC_PIXFMT_RGB8_P || F == DXTENC_PIXFMT_RGBA8_P) {
    return {load_plane_8(p0, s0), load_plane_8(p1, s1), load_plane_8(p2, s2)};
  } else if constexpr (F == DXTENC_PIXFMT_RGB10_LE_P) {
    return {load_plane_16_as_8<2>(p0, s0), load_plane_16_as_8<2>(p1, s1),
            load_plane_16_as_8<2>(p2, s2)};
  } else if constexpr (F == DXTENC_PIXFMT_RGB12_LE_P) {
    return {load_plane_16_as_8<4>(p0, s0), load_plane_16_as_8<4>(p1, s1),
            load_plane_16_as_8<4>(p2, s2)};
  } else {
    static_assert(F == DXTENC_PIXFMT_RGB16_LE_P || F == DXTENC_PIXFMT_RGBA16_LE_P,
                  "no colour channels for this format");
    return {load_plane_16_as_8<8>(p0, s0), load_plane_16_as_8<8>(p1, s1),
            load_plane_16_as_8<8>(p2, s2)};
  }
}

// The alpha of the block as 8-bit values: packed formats from the colour plane (plane 0),
// planar ones from the alpha plane (plane 3).
template <DxtEnc_PixFmt F>
inline uint8x16_t load_alpha(const uint8_t* p0, const uint8_t* p3, int64_t s0, int64_t s3) {
  if constexpr (F == DXTENC_PIXFMT_ARGB8) {
    return pick4(load_rows_8x4(p0, s0), 0);
  } else if constexpr (F == DXTENC_PIXFMT_BGRA8 || F == DXTENC_PIXFMT_RGBA8) {
    return pick4(load_rows_8x4(p0, s0), 3);
  } else if constexpr (F == DXTENC_PIXFMT_ARGB16_LE) {
    return pick4(load_rows_16x4_high(p0, s0), 0);
  } else if constexpr (F == DXTENC_PIXFMT_RGBA16_LE) {
    return pick4(load_rows_16x4_high(p0, s0), 3);
  } else if constexpr (F == DXTENC_PIXFMT_ARGB15_1_LE) {
    return pick4(load_rows_15_1(p0, s0), 0);
  } else if constexpr (F == DXTENC_PIXFMT_RGBA8_P) {
    return load_plane_8(p3, s3);
  } else {
    static_assert(F == DXTENC_PIXFMT_RGBA16_LE_P, "no alpha for this format");
    return load_plane_16_as_8<8>(p3, s3);
  }
}

}  // namespace dxtenc_neon
