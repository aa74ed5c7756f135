// Alpha and luma gatherers: 16 8-bit values of a block with their minimum and maximum.
#include <cstring>

#include "dxtenc/gather.h"
#include "dxtenc/kernel_variants.h"

namespace {

// Built byte by byte with the low byte first, so p needs no alignment and the result is the same
// on a machine of either byte order: bytes 0x34, 0x12 give 0x1234.
inline uint16_t load_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// One loop per extreme, without branches, so that each is a few vector operations.
DXTENC_ALWAYS_INLINE void scan_min_max(const uint8_t* values, uint64_t* min, uint64_t* max) {
  // The start values are the neutral ones for each search, so any first value replaces them or
  // equals them. A block of sixteen 255s leaves lo at 255 and raises hi to 255.
  uint8_t lo = 255, hi = 0;
  for (int i = 0; i < 16; ++i) lo = values[i] < lo ? values[i] : lo;
  for (int i = 0; i < 16; ++i) hi = values[i] > hi ? values[i] : hi;
  *min = lo;
  *max = hi;
}

// Chosen at compile time. Only the two packed branches of to_alpha_template look at it; the planar
// branches hold no alpha and yield the mean of three planes whatever is passed, so they are
// instantiated with Luma.
enum class Source { Alpha, Luma };

// The generic walk behind the 16-bit and planar members: the row step of 16-bit formats is
// taken in whole samples (stride / 2, truncated toward zero).
template <DxtEnc_PixFmt Fmt, Source What>
DXTENC_ALWAYS_INLINE void to_alpha_template(uint8_t* values, const uint8_t* const* planes, const int64_t* strides) {
  // Pixels are written in row order, so pixel (2, 1) lands in values[6]. Strides are signed, and a
  // negative one walks the rows upwards from the plane pointer.
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      uint8_t v;
      if constexpr (Fmt == DXTENC_PIXFMT_ARGB8) {
        const uint8_t* px = planes[0] + y * strides[0] + 4 * x;
        // Alpha is byte 0 of the pixel. Luma is the plain, unweighted mean of the other three,
        // truncated: 10, 20, 31 sum to 61 and give 20. The largest sum, 765, gives 255, so the
        // cast loses nothing.
        v = What == Source::Alpha ? px[0] : static_cast<uint8_t>((px[1] + px[2] + px[3]) / 3u);
      } else if constexpr (Fmt == DXTENC_PIXFMT_ARGB15_1_LE) {
        // A pixel is four 16-bit samples, 8 bytes, with alpha first. The division before the
        // multiplication matters: a stride of 33 bytes steps by 32, and -33 by -32.
        const uint8_t* px = planes[0] + y * (strides[0] / 2) * 2 + 8 * x;
        if (What == Source::Alpha) {
          v = reduce_15_1(load_u16(px));
        } else {
          // Each channel is brought to 8 bits before the sum. Averaging the full samples and
          // reducing afterwards could round differently.
          unsigned sum = reduce_15_1(load_u16(px + 2)) + reduce_15_1(load_u16(px + 4)) +
                         reduce_15_1(load_u16(px + 6));
          v = static_cast<uint8_t>(sum / 3u);
        }
      } else if constexpr (Fmt == DXTENC_PIXFMT_RGB8_P) {
        unsigned sum = 0;
        // Each plane is walked with its own stride, so the three need not share a row pitch.
        for (int p = 0; p < 3; ++p) sum += planes[p][y * strides[p] + x];
        v = static_cast<uint8_t>(sum / 3u);
      } else {
        static_assert(Fmt == DXTENC_PIXFMT_RGB16_LE_P, "unsupported format");
        unsigned sum = 0;
        // Only the high bytes are summed, and the order shows in the result: samples 511, 511, 255
        // have high bytes 1, 1, 0 and give 2 / 3 = 0, whereas the mean of the full samples, 425,
        // has high byte 1.
        for (int p = 0; p < 3; ++p) sum += load_u16(planes[p] + y * (strides[p] / 2) * 2 + 2 * x) >> 8;
        v = static_cast<uint8_t>(sum / 3u);
      }
      values[4 * y + x] = v;
    }
  }
}

// Writes the extremes directly, as scan_min_max would find them in sixteen 255s.
void fill_opaque(uint8_t* values, uint64_t* min, uint64_t* max) {
  std::memset(values, 255, 16);
  *min = 255;
  *max = 255;
}

}  // namespace

namespace {

// Gives what the template gives for ARGB8 with Alpha, as a plain copy of every fourth byte. The
// stride is used in bytes as it stands, without the rounding of the 16-bit formats.
DXTENC_ALWAYS_INLINE void to_alpha_argb8_body(uint8_t* values, const uint8_t* plane0, int64_t stride0, uint64_t* min,
                                              uint64_t* max) {
  for (int y = 0; y < 4; ++y) {
    const uint8_t* row = plane0 + y * stride0;
    for (int x = 0; x < 4; ++x) values[4 * y + x] = row[4 * x];
  }
  scan_min_max(values, min, max);
}

DXTENC_ALWAYS_INLINE void to_alpha_argb15_1_le_body(uint8_t* values, const uint8_t* plane0, int64_t stride0,
                                                    uint64_t* min, uint64_t* max) {
  // The null planes and zero strides only fill the arrays: the packed branch reads entry 0 alone.
  const uint8_t* planes[4] = {plane0, nullptr, nullptr, nullptr};
  const int64_t strides[4] = {stride0, 0, 0, 0};
  to_alpha_template<DXTENC_PIXFMT_ARGB15_1_LE, Source::Alpha>(values, planes, strides);
  scan_min_max(values, min, max);
}

// Both formats instantiated through here are packed, so planes 1 and 2 and their strides are
// carried along but not read.
template <DxtEnc_PixFmt Fmt>
DXTENC_ALWAYS_INLINE void to_luma_body(uint8_t* values, const uint8_t* plane0, const uint8_t* plane1,
                                       const uint8_t* plane2, int64_t stride0, int64_t stride1, int64_t stride2,
                                       uint64_t* min, uint64_t* max) {
  const uint8_t* planes[4] = {plane0, plane1, plane2, nullptr};
  const int64_t strides[4] = {stride0, stride1, stride2, 0};
  to_alpha_template<Fmt, Source::Luma>(values, planes, strides);
  scan_min_max(values, min, max);
}

// A named wrapper is needed because DXTENC_KERNEL_VARIANTS pastes _body onto the kernel's name and
// cannot supply a template argument.
DXTENC_ALWAYS_INLINE void to_alpha_argb8_luma_body(uint8_t* values, const uint8_t* plane0, const uint8_t* plane1,
                                                   const uint8_t* plane2, int64_t stride0, int64_t stride1,
                                                   int64_t stride2, uint64_t* min, uint64_t* max) {
  to_luma_body<DXTENC_PIXFMT_ARGB8>(values, plane0, plane1, plane2, stride0, stride1, stride2, min, max);
}

DXTENC_ALWAYS_INLINE void to_alpha_argb15_1_le_luma_body(uint8_t* values, const uint8_t* plane0,
                                                         const uint8_t* plane1, const uint8_t* plane2,
                                                         int64_t stride0, int64_t stride1, int64_t stride2,
                                                         uint64_t* min, uint64_t* max) {
  to_luma_body<DXTENC_PIXFMT_ARGB15_1_LE>(values, plane0, plane1, plane2, stride0, stride1, stride2, min, max);
}

}  // namespace

// The second list is the exported signature, in which unused planes and strides stay unnamed; the
// third must match the parameters of the _body function in order. Where the x86 variants are
// enabled, each use yields two builds and a name bound at load time, otherwise one plain function.
DXTENC_KERNEL_VARIANTS(to_alpha_argb8,
                       (uint8_t * values, const uint8_t* plane0, const uint8_t*, int64_t stride0, int64_t,
                        uint64_t* min, uint64_t* max),
                       (values, plane0, stride0, min, max))
DXTENC_KERNEL_VARIANTS(to_alpha_argb15_1_le,
                       (uint8_t * values, const uint8_t* plane0, const uint8_t*, int64_t stride0, int64_t,
                        uint64_t* min, uint64_t* max),
                       (values, plane0, stride0, min, max))
DXTENC_KERNEL_VARIANTS(to_alpha_argb8_luma,
                       (uint8_t * values, const uint8_t* plane0, const uint8_t* plane1, const uint8_t* plane2,
                        int64_t stride0, int64_t stride1, int64_t stride2, uint64_t* min, uint64_t* max),
                       (values, plane0, plane1, plane2, stride0, stride1, stride2, min, max))
DXTENC_KERNEL_VARIANTS(to_alpha_argb15_1_le_luma,
                       (uint8_t * values, const uint8_t* plane0, const uint8_t* plane1, const uint8_t* plane2,
                        int64_t stride0, int64_t stride1, int64_t stride2, uint64_t* min, uint64_t* max),
                       (values, plane0, plane1, plane2, stride0, stride1, stride2, min, max))

void to_alpha_from_opaque(uint8_t* values, const uint8_t*, const uint8_t*, int64_t, int64_t,
                          uint64_t* min, uint64_t* max) {
  fill_opaque(values, min, max);
}

// The format has no alpha, so the source pointers are never read and may be null.
void to_alpha_rgb8_p(uint8_t* values, const uint8_t*, const uint8_t*, int64_t, int64_t,
                     uint64_t* min, uint64_t* max) {
  fill_opaque(values, min, max);
}

void to_alpha_rgb16_le_p(uint8_t* values, const uint8_t*, const uint8_t*, int64_t, int64_t,
                         uint64_t* min, uint64_t* max) {
  fill_opaque(values, min, max);
}

// Here plane0 is already 16 consecutive bytes, one per pixel, so the strides are ignored. The
// memcpy requires that values and plane0 do not overlap.
void to_alpha_from_block_argb8(uint8_t* values, const uint8_t* plane0, const uint8_t*, int64_t,
                               int64_t, uint64_t* min, uint64_t* max) {
  std::memcpy(values, plane0, 16);
  scan_min_max(values, min, max);
}

void to_alpha_from_block_rgb8_p(uint8_t* values, const uint8_t* plane0, const uint8_t*, int64_t,
                                int64_t, uint64_t* min, uint64_t* max) {
  std::memcpy(values, plane0, 16);
  scan_min_max(values, min, max);
}

void to_alpha_from_block_argb15_1_le(uint8_t* values, const uint8_t* plane0, const uint8_t*,
                                     int64_t, int64_t, uint64_t* min, uint64_t* max) {
  // Reads 32 bytes: sample i starts at byte 2 * i, with no row gaps.
  for (int i = 0; i < 16; ++i) values[i] = reduce_15_1(load_u16(plane0 + 2 * i));
  scan_min_max(values, min, max);
}

// Like its 16-bit planar siblings: the high byte of each of 16 consecutive samples.
void to_alpha_from_block_rgb16_le_p(uint8_t* values, const uint8_t* plane0, const uint8_t*,
                                    int64_t, int64_t, uint64_t* min, uint64_t* max) {
  // The low byte is dropped without rounding, so 0x80FF becomes 0x80.
  for (int i = 0; i < 16; ++i) values[i] = static_cast<uint8_t>(load_u16(plane0 + 2 * i) >> 8);
  scan_min_max(values, min, max);
}

// Defines a single build of each planar luma gatherer, with no processor variants. The fourth
// plane is null because the planar branches stop at index 2.
#define DXTENC_LUMA(name, fmt)                                                              \
  void name(uint8_t* values, const uint8_t* plane0, const uint8_t* plane1,                  \
            const uint8_t* plane2, int64_t stride0, int64_t stride1, int64_t stride2,        \
            uint64_t* min, uint64_t* max) {                                                  \
    const uint8_t* planes[4] = {plane0, plane1, plane2, nullptr};                           \
    const int64_t strides[4] = {stride0, stride1, stride2, 0};                              \
    to_alpha_template<fmt, Source::Luma>(values, planes, strides);                          \
    scan_min_max(values, min, max);                                                          \
  }
DXTENC_LUMA(to_alpha_rgb8_p_luma, DXTENC_PIXFMT_RGB8_P)
DXTENC_LUMA(to_alpha_rgb16_le_p_luma, DXTENC_PIXFMT_RGB16_LE_P)
#undef DXTENC_LUMA
