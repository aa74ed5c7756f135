// RGBA and planar RGB gatherers: the 16 pixels of a block as 8-bit R, G, B (and A).
#include <cstring>

#include "dxtenc/gather.h"
#include "dxtenc/kernel_variants.h"

namespace {

// Reads a little-endian sample at any address; the anonymous namespace keeps this copy private to
// the file.
inline uint16_t load_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// read_pixel fills this by position, so reordering the fields would swap channels without a
// compile error.
struct Rgba {
  uint8_t r, g, b, a;
};

// Pixel (x, y) of a block brought to 8 bits; 16-bit rows step in whole samples.
template <DxtEnc_PixFmt Fmt>
inline Rgba read_pixel(const uint8_t* const* planes, const int64_t* strides, int x, int y) {
  if constexpr (Fmt == DXTENC_PIXFMT_ARGB8) {
    const uint8_t* px = planes[0] + y * strides[0] + 4 * x;
    // Alpha moves from first to last: source bytes 255, 10, 20, 30 become r = 10, g = 20, b = 30,
    // a = 255.
    return {px[1], px[2], px[3], px[0]};
  } else if constexpr (Fmt == DXTENC_PIXFMT_ARGB15_1_LE) {
    // The colour samples start 2 bytes into each 8-byte pixel, after alpha. An odd byte stride
    // loses its last byte, so rows stay a whole number of samples apart.
    const uint8_t* px = planes[0] + y * (strides[0] / 2) * 2 + 8 * x;
    return {reduce_15_1(load_u16(px + 2)), reduce_15_1(load_u16(px + 4)),
            reduce_15_1(load_u16(px + 6)), reduce_15_1(load_u16(px))};
  } else if constexpr (Fmt == DXTENC_PIXFMT_RGB8_P) {
    // With no alpha plane to read, a is set to 255, as in the 16-bit planar branch.
    return {planes[0][y * strides[0] + x], planes[1][y * strides[1] + x],
            planes[2][y * strides[2] + x], 255};
  } else {
    static_assert(Fmt == DXTENC_PIXFMT_RGB16_LE_P, "unsupported format");
    // High byte of the sample at (x, y) in plane p, stepping by that plane's own stride.
    auto hi = [&](int p) {
      return static_cast<uint8_t>(load_u16(planes[p] + y * (strides[p] / 2) * 2 + 2 * x) >> 8);
    };
    return {hi(0), hi(1), hi(2), 255};
  }
}

// Opaque replaces the source alpha with 255. For the planar formats both settings give the same
// bytes, since read_pixel already returns 255 there.
template <DxtEnc_PixFmt Fmt, bool Opaque>
void to_rgba_template(uint8_t* rgba, const uint8_t* const* planes, const int64_t* strides) {
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      Rgba p = read_pixel<Fmt>(planes, strides, x, y);
      // Four bytes per pixel in row order, 64 in all: pixel (2, 1) starts at byte 24.
      uint8_t* out = rgba + 4 * (4 * y + x);
      out[0] = p.r;
      out[1] = p.g;
      out[2] = p.b;
      out[3] = Opaque ? 255 : p.a;
    }
  }
}

}  // namespace

// All four planes are accepted so that every format has the same signature, but none of the
// formats handled by read_pixel reads plane 3.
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

namespace {

// The 16 pixels of an argb8 block as words A | R << 8 | G << 16 | B << 24, whatever the byte order
// of the machine, then split into the three planes.
DXTENC_ALWAYS_INLINE void planar_from_argb8(uint8_t* block, const uint8_t* plane0, int64_t stride0) {
  // The whole block is loaded before anything is written, then each channel is picked out by one
  // shift. The output is 48 bytes: 16 red, 16 green, 16 blue, each in row order.
  uint32_t px[16];
  for (int y = 0; y < 4; ++y) {
    const uint8_t* row = plane0 + y * stride0;
    for (int x = 0; x < 4; ++x) {
      const uint8_t* p = row + 4 * x;
      // The bytes are widened to unsigned 32 bits first, as shifting a promoted int by 24 could
      // reach its sign bit. Bytes FF, 10, 20, 30 (hex) make 0x302010FF, from which shifts by 8, 16
      // and 24 recover 10, 20 and 30; alpha, in the low byte, is dropped.
      px[4 * y + x] = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    }
  }
  for (int i = 0; i < 16; ++i) block[i] = static_cast<uint8_t>(px[i] >> 8);
  for (int i = 0; i < 16; ++i) block[16 + i] = static_cast<uint8_t>(px[i] >> 16);
  for (int i = 0; i < 16; ++i) block[32 + i] = static_cast<uint8_t>(px[i] >> 24);
}

// The same from argb15_1_le: min(value >> 7, 255) is the reduction rule without a branch, as
// every value from 32768 on shifts to 256 or more. Rows step in whole 16-bit samples.
DXTENC_ALWAYS_INLINE void planar_from_argb15(uint8_t* block, const uint8_t* plane0, int64_t stride0) {
  uint16_t px[16][3];
  for (int y = 0; y < 4; ++y) {
    const uint8_t* row = plane0 + y * (stride0 / 2) * 2;
    for (int x = 0; x < 4; ++x)
      for (int c = 0; c < 3; ++c) {
        // The 2 skips the alpha sample, so c = 0, 1, 2 are red, green and blue.
        const uint8_t* p = row + 8 * x + 2 + 2 * c;
        px[4 * y + x][c] = static_cast<uint16_t>(p[0] | p[1] << 8);
      }
  }
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 16; ++i) {
      // For example 16384 gives 128, 32767 gives 255, and 32768 gives 256, which the next line
      // caps at 255. Without the cap the cast would turn that 256 into 0.
      const uint16_t v = static_cast<uint16_t>(px[i][c] >> 7);
      block[16 * c + i] = static_cast<uint8_t>(v < 255 ? v : 255);
    }
}

// 1 when every pixel has the red, green and blue of pixel 0.
DXTENC_ALWAYS_INLINE int64_t solid_flag(const uint8_t* block) {
  // Any differing bit in any channel stays set in diff, so one final test covers all 48 bytes
  // without an early exit. Alpha is not part of the block and cannot affect the answer.
  uint8_t diff = 0;
  for (int i = 0; i < 16; ++i) diff |= static_cast<uint8_t>(block[i] ^ block[0]);
  for (int i = 0; i < 16; ++i) diff |= static_cast<uint8_t>(block[16 + i] ^ block[16]);
  for (int i = 0; i < 16; ++i) diff |= static_cast<uint8_t>(block[32 + i] ^ block[32]);
  return diff == 0 ? 1 : 0;
}

// The largest of the three channel ranges.
DXTENC_ALWAYS_INLINE int64_t largest_range(const uint8_t* block) {
  // With red spanning 10 to 60, green 0 to 20 and blue constant at 5, the result is 50. It is 0
  // exactly when solid_flag would return 1.
  int range = 0;
  for (int c = 0; c < 3; ++c) {
    uint8_t lo = 255, hi = 0;
    for (int i = 0; i < 16; ++i) lo = block[16 * c + i] < lo ? block[16 * c + i] : lo;
    for (int i = 0; i < 16; ++i) hi = block[16 * c + i] > hi ? block[16 * c + i] : hi;
    range = hi - lo > range ? hi - lo : range;
  }
  return range;
}

// The two summaries read in opposite senses for a uniform block: Solid stores 1 and Range stores
// 0. A caller must know which one its gatherer produces.
enum class Summary { Solid, Range };

// Planar RGB of any supported format with either summary.
template <DxtEnc_PixFmt Fmt, Summary S>
DXTENC_ALWAYS_INLINE void to_planar_rgb_template_c(uint8_t* block, const uint8_t* const* planes,
                                                   const int64_t* strides, int64_t* summary) {
  // The packed formats have their own loaders and the planar ones go through read_pixel, but all
  // leave the same 48-byte layout. The summary is taken from that finished block, so it describes
  // the reduced 8-bit values: 16-bit samples that differ only in dropped bits count as equal.
  if constexpr (Fmt == DXTENC_PIXFMT_ARGB8) {
    planar_from_argb8(block, planes[0], strides[0]);
  } else if constexpr (Fmt == DXTENC_PIXFMT_ARGB15_1_LE) {
    planar_from_argb15(block, planes[0], strides[0]);
  } else {
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) {
        const Rgba p = read_pixel<Fmt>(planes, strides, x, y);
        block[4 * y + x] = p.r;
        block[16 + 4 * y + x] = p.g;
        block[32 + 4 * y + x] = p.b;
      }
    }
  }
  *summary = S == Summary::Solid ? solid_flag(block) : largest_range(block);
}

DXTENC_ALWAYS_INLINE void to_p_rgb_argb8_body(uint8_t* block, const uint8_t* plane0, int64_t stride0,
                                              int64_t* summary) {
  planar_from_argb8(block, plane0, stride0);
  *summary = solid_flag(block);
}

// Same pixels as to_p_rgb_argb8_body; only the meaning of the summary differs.
DXTENC_ALWAYS_INLINE void to_p_rgb_2_argb8_body(uint8_t* block, const uint8_t* plane0, int64_t stride0,
                                                int64_t* summary) {
  planar_from_argb8(block, plane0, stride0);
  *summary = largest_range(block);
}

DXTENC_ALWAYS_INLINE void to_p_rgb_argb15_1_le_body(uint8_t* block, const uint8_t* plane0, int64_t stride0,
                                                    int64_t* summary) {
  // Only entry 0 is read for this packed format, so the rest can be null.
  const uint8_t* planes[4] = {plane0, nullptr, nullptr, nullptr};
  const int64_t strides[4] = {stride0, 0, 0, 0};
  to_planar_rgb_template_c<DXTENC_PIXFMT_ARGB15_1_LE, Summary::Solid>(block, planes, strides, summary);
}

DXTENC_ALWAYS_INLINE void to_p_rgb_2_argb15_1_le_body(uint8_t* block, const uint8_t* plane0, int64_t stride0,
                                                      int64_t* summary) {
  const uint8_t* planes[4] = {plane0, nullptr, nullptr, nullptr};
  const int64_t strides[4] = {stride0, 0, 0, 0};
  to_planar_rgb_template_c<DXTENC_PIXFMT_ARGB15_1_LE, Summary::Range>(block, planes, strides, summary);
}

}  // namespace

// Gives the packed gatherers a three-plane signature while passing only plane 0 and its stride to
// the body. A name##_body with exactly these four parameters must be defined above each use.
#define DXTENC_PACKED_PLANAR_GATHER(name)                                                                   \
  DXTENC_KERNEL_VARIANTS(name,                                                                              \
                         (uint8_t * block, const uint8_t* plane0, const uint8_t*, const uint8_t*,          \
                          int64_t stride0, int64_t, int64_t, int64_t* summary),                            \
                         (block, plane0, stride0, summary))
DXTENC_PACKED_PLANAR_GATHER(to_p_rgb_argb8)
DXTENC_PACKED_PLANAR_GATHER(to_p_rgb_2_argb8)
DXTENC_PACKED_PLANAR_GATHER(to_p_rgb_argb15_1_le)
DXTENC_PACKED_PLANAR_GATHER(to_p_rgb_2_argb15_1_le)
#undef DXTENC_PACKED_PLANAR_GATHER
