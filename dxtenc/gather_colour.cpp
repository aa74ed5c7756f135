// RGBA and planar RGB gatherers: the 16 pixels of a block as 8-bit R, G, B (and A).
#include <cstring>

#include "dxtenc/gather.h"

namespace {

inline uint16_t load_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

struct Rgba {
  uint8_t r, g, b, a;
};

// Pixel (x, y) of a block brought to 8 bits; 16-bit rows step in whole samples.
template <DxtEnc_PixFmt Fmt>
inline Rgba read_pixel(const uint8_t* const* planes, const int64_t* strides, int x, int y) {
  if constexpr (Fmt == DXTENC_PIXFMT_ARGB8) {
    const uint8_t* px = planes[0] + y * strides[0] + 4 * x;
    return {px[1], px[2], px[3], px[0]};
  } else if constexpr (Fmt == DXTENC_PIXFMT_ARGB15_1_LE) {
    const uint8_t* px = planes[0] + y * (strides[0] / 2) * 2 + 8 * x;
    return {reduce_15_1(load_u16(px + 2)), reduce_15_1(load_u16(px + 4)),
            reduce_15_1(load_u16(px + 6)), reduce_15_1(load_u16(px))};
  } else if constexpr (Fmt == DXTENC_PIXFMT_RGB8_P) {
    return {planes[0][y * strides[0] + x], planes[1][y * strides[1] + x],
            planes[2][y * strides[2] + x], 255};
  } else {
    static_assert(Fmt == DXTENC_PIXFMT_RGB16_LE_P, "unsupported format");
    auto hi = [&](int p) {
      return static_cast<uint8_t>(load_u16(planes[p] + y * (strides[p] / 2) * 2 + 2 * x) >> 8);
    };
    return {hi(0), hi(1), hi(2), 255};
  }
}

template <DxtEnc_PixFmt Fmt, bool Opaque>
void to_rgba_template(uint8_t* rgba, const uint8_t* const* planes, const int64_t* strides) {
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      Rgba p = read_pixel<Fmt>(planes, strides, x, y);
      uint8_t* out = rgba + 4 * (4 * y + x);
      out[0] = p.r;
      out[1] = p.g;
      out[2] = p.b;
      out[3] = Opaque ? 255 : p.a;
    }
  }
}

enum class Summary { Solid, Range };

template <DxtEnc_PixFmt Fmt, Summary S>
void to_planar_rgb_template_c(uint8_t* block, const uint8_t* const* planes,
                              const int64_t* strides, int64_t* summary) {
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      Rgba p = read_pixel<Fmt>(planes, strides, x, y);
      int i = 4 * y + x;
      block[i] = p.r;
      block[16 + i] = p.g;
      block[32 + i] = p.b;
    }
  }
  if constexpr (S == Summary::Solid) {
    int64_t solid = 1;
    for (int i = 1; i < 16; ++i) {
      if (block[i] != block[0] || block[16 + i] != block[16] || block[32 + i] != block[32]) {
        solid = 0;
        break;
      }
    }
    *summary = solid;
  } else {
    int range = 0;
    for (int c = 0; c < 3; ++c) {
      uint8_t lo = block[16 * c], hi = block[16 * c];
      for (int i = 1; i < 16; ++i) {
        uint8_t v = block[16 * c + i];
        if (v < lo) lo = v;
        if (v > hi) hi = v;
      }
      if (hi - lo > range) range = hi - lo;
    }
    *summary = range;
  }
}

}  // namespace

#define DXTENC_RGBA(name, fmt, opaque)                                                      \
  void name(uint8_t* rgba, const uint8_t* plane0, const uint8_t* plane1,                    \
            const uint8_t* plane2, const uint8_t* plane3, int64_t stride0, int64_t stride1,  \
            int64_t stride2, int64_t stride3) {                                              \
    const uint8_t* planes[4] = {plane0, plane1, plane2, plane3};                            \
    const int64_t strides[4] = {stride0, stride1, stride2, stride3};                        \
    to_rgba_template<fmt, opaque>(rgba, planes, strides);                                   \
  }
DXTENC_RGBA(to_rgba_argb8, DXTENC_PIXFMT_ARGB8, false)
DXTENC_RGBA(to_rgba_argb8_opaque, DXTENC_PIXFMT_ARGB8, true)
DXTENC_RGBA(to_rgba_argb15_1_le, DXTENC_PIXFMT_ARGB15_1_LE, false)
DXTENC_RGBA(to_rgba_argb15_1_le_opaque, DXTENC_PIXFMT_ARGB15_1_LE, true)
DXTENC_RGBA(to_rgba_rgb8_p, DXTENC_PIXFMT_RGB8_P, false)
DXTENC_RGBA(to_rgba_rgb8_p_opaque, DXTENC_PIXFMT_RGB8_P, true)
DXTENC_RGBA(to_rgba_rgb16_le_p, DXTENC_PIXFMT_RGB16_LE_P, false)
DXTENC_RGBA(to_rgba_rgb16_le_p_opaque, DXTENC_PIXFMT_RGB16_LE_P, true)
#undef DXTENC_RGBA

// The argb8 members are straight-line over the four rows: they run once per block.
void to_p_rgb_argb8(uint8_t* block, const uint8_t* plane0, const uint8_t*, const uint8_t*,
                    int64_t stride0, int64_t, int64_t, int64_t* summary) {
  // Pixels are compared as whole 32-bit words; the difference is read back byte by byte, so
  // the byte order of the machine does not matter.
  uint32_t first;
  std::memcpy(&first, plane0, 4);
  uint32_t diff = 0;
  for (int y = 0; y < 4; ++y) {
    const uint8_t* row = plane0 + y * stride0;
    for (int x = 0; x < 4; ++x) {
      uint32_t w;
      std::memcpy(&w, row + 4 * x, 4);
      diff |= w ^ first;
      block[4 * y + x] = row[4 * x + 1];
      block[16 + 4 * y + x] = row[4 * x + 2];
      block[32 + 4 * y + x] = row[4 * x + 3];
    }
  }
  // Byte 0 of each pixel is alpha, which does not take part.
  uint8_t d[4];
  std::memcpy(d, &diff, 4);
  *summary = (d[1] | d[2] | d[3]) == 0 ? 1 : 0;
}

void to_p_rgb_2_argb8(uint8_t* block, const uint8_t* plane0, const uint8_t* plane1,
                      const uint8_t* plane2, int64_t stride0, int64_t stride1, int64_t stride2,
                      int64_t* summary) {
  const uint8_t* planes[4] = {plane0, plane1, plane2, nullptr};
  const int64_t strides[4] = {stride0, stride1, stride2, 0};
  to_planar_rgb_template_c<DXTENC_PIXFMT_ARGB8, Summary::Range>(block, planes, strides, summary);
}

void to_p_rgb_argb15_1_le(uint8_t* block, const uint8_t* plane0, const uint8_t* plane1,
                          const uint8_t* plane2, int64_t stride0, int64_t stride1,
                          int64_t stride2, int64_t* summary) {
  const uint8_t* planes[4] = {plane0, plane1, plane2, nullptr};
  const int64_t strides[4] = {stride0, stride1, stride2, 0};
  to_planar_rgb_template_c<DXTENC_PIXFMT_ARGB15_1_LE, Summary::Solid>(block, planes, strides,
                                                                      summary);
}

void to_p_rgb_2_argb15_1_le(uint8_t* block, const uint8_t* plane0, const uint8_t* plane1,
                            const uint8_t* plane2, int64_t stride0, int64_t stride1,
                            int64_t stride2, int64_t* summary) {
  const uint8_t* planes[4] = {plane0, plane1, plane2, nullptr};
  const int64_t strides[4] = {stride0, stride1, stride2, 0};
  to_planar_rgb_template_c<DXTENC_PIXFMT_ARGB15_1_LE, Summary::Range>(block, planes, strides,
                                                                      summary);
}
