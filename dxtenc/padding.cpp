// Partial-block padding kernels. Valid pixels are copied row by row, the rest of each valid row
// and the rows below are filled by the rule; only the columns x rows valid pixels are read.
#include "dxtenc/padding.h"

#include <cstring>

namespace {

// Repeat extends the last valid pixel of a row and then the last valid row; Pattern writes one
// constant pixel everywhere outside the valid area.
enum class Rule { Repeat, Pattern };

// Four argb8 pixels, or two argb15_1_le pixels, of opaque black.
alignas(16) const uint8_t kOpaqueBlackArgb8[16] = {0xFF, 0, 0, 0, 0xFF, 0, 0, 0,
                                                   0xFF, 0, 0, 0, 0xFF, 0, 0, 0};
// Alpha comes first as little-endian 0x8000, or 32768, which is the value the YCoCg packing scales
// to 255 for this format.
alignas(16) const uint8_t kOpaqueBlackArgb15[16] = {0, 0x80, 0, 0, 0, 0, 0, 0,
                                                    0, 0x80, 0, 0, 0, 0, 0, 0};
// Sixteen bytes cover the largest pixel used here, 8 bytes; pad_plane reads just the first
// PixelBytes of a pattern.
const uint8_t kZeros[16] = {};

// One plane: rows of 4 pixels of PixelBytes each. The source row advances by the stride in
// whole pixels (StrideUnit bytes, truncated toward zero).
template <int PixelBytes, int StrideUnit, Rule R>
void pad_plane(uint8_t* scratch, const uint8_t* src, int64_t stride, int c, int r,
               const uint8_t* pattern) {
  // Scratch rows are tightly packed whatever the source stride, so a plane takes 16 * PixelBytes
  // bytes: 64 for argb8 and 128 for argb15_1_le.
  const int row_bytes = 4 * PixelBytes;
  // A stride of 10 with a unit of 4 steps 8 bytes, and -10 steps -8, so bottom-up sources work
  // too.
  const int64_t step = stride / StrideUnit * StrideUnit;
  for (int y = 0; y < r; ++y) {
    uint8_t* dst = scratch + y * row_bytes;
    // Copying c pixels and not a full row keeps the read inside the image at its right edge.
    std::memcpy(dst, src, static_cast<size_t>(c * PixelBytes));
    for (int x = c; x < 4; ++x) {
      // With c = 2, pixel 1 is copied to columns 2 and 3. This needs c >= 1, as c = 0 would point
      // before the row.
      const uint8_t* fill = R == Rule::Repeat ? src + (c - 1) * PixelBytes : pattern;
      std::memcpy(dst + x * PixelBytes, fill, PixelBytes);
    }
    src += step;
  }
  for (int y = r; y < 4; ++y) {
    uint8_t* dst = scratch + y * row_bytes;
    if (R == Rule::Repeat) {
      // Copies the scratch row above, whose right side is already filled, so the corner receives
      // the last valid pixel. With r = 2, row 2 comes from row 1 and row 3 from row 2. An r of 0
      // would read before the scratch, which is why callers check the extent first.
      std::memcpy(dst, dst - row_bytes, static_cast<size_t>(row_bytes));
    } else {
      for (int x = 0; x < 4; ++x) std::memcpy(dst + x * PixelBytes, pattern, PixelBytes);
    }
  }
}

// A full 4 x 4 extent passes and simply becomes a copy. For anything outside 1 to 4 the kernels
// return without writing, so the scratch keeps its old content.
inline bool valid_extent(uint16_t c, uint16_t r) { return c >= 1 && c <= 4 && r >= 1 && r <= 4; }

template <int SampleBytes, Rule R>
void pad_planar_rgb(uint8_t* scratch, const uint8_t* const* planes, const int64_t* strides,
                    uint16_t c, uint16_t r) {
  if (!valid_extent(c, r)) return;
  for (int p = 0; p < 3; ++p) {
    // The three planes lie back to back in the scratch: with 2-byte samples they start at bytes 0,
    // 32 and 64. A pixel of a plane is a single sample, so the same size serves as the stride
    // unit.
    pad_plane<SampleBytes, SampleBytes, R>(scratch + p * 16 * SampleBytes, planes[p], strides[p],
                                           c, r, kZeros);
  }
}

}  // namespace

void pad_partial_block_argb8_repeat(uint8_t* scratch, const uint8_t* const* planes,
                                    const int64_t* strides, uint16_t c, uint16_t r) {
  // The null pattern is fine since the Repeat rule never reads it. Alpha is repeated along with
  // the colour.
  if (valid_extent(c, r)) pad_plane<4, 4, Rule::Repeat>(scratch, planes[0], strides[0], c, r, nullptr);
}
void pad_partial_block_argb8_black_opaque(uint8_t* scratch, const uint8_t* const* planes,
                                          const int64_t* strides, uint16_t c, uint16_t r) {
  // Only the filled pixels become opaque; valid ones keep the alpha they came with.
  if (valid_extent(c, r))
    pad_plane<4, 4, Rule::Pattern>(scratch, planes[0], strides[0], c, r, kOpaqueBlackArgb8);
}
void pad_partial_block_argb8_black_full(uint8_t* scratch, const uint8_t* const* planes,
                                        const int64_t* strides, uint16_t c, uint16_t r) {
  // Differs from the opaque kernel only in alpha: the filled pixels are zero in all four bytes.
  if (valid_extent(c, r)) pad_plane<4, 4, Rule::Pattern>(scratch, planes[0], strides[0], c, r, kZeros);
}
void pad_partial_block_argb15_1_le_repeat(uint8_t* scratch, const uint8_t* const* planes,
                                          const int64_t* strides, uint16_t c, uint16_t r) {
  // Pixels are four 16-bit samples, so both the pixel size and the stride unit are 8 bytes.
  if (valid_extent(c, r)) pad_plane<8, 8, Rule::Repeat>(scratch, planes[0], strides[0], c, r, nullptr);
}
void pad_partial_block_argb15_1_le_black_opaque(uint8_t* scratch, const uint8_t* const* planes,
                                                const int64_t* strides, uint16_t c, uint16_t r) {
  if (valid_extent(c, r))
    pad_plane<8, 8, Rule::Pattern>(scratch, planes[0], strides[0], c, r, kOpaqueBlackArgb15);
}
void pad_partial_block_argb15_1_le_black_full(uint8_t* scratch, const uint8_t* const* planes,
                                              const int64_t* strides, uint16_t c, uint16_t r) {
  if (valid_extent(c, r)) pad_plane<8, 8, Rule::Pattern>(scratch, planes[0], strides[0], c, r, kZeros);
}

// The padding mode is left unnamed because it has no effect; the format only selects the sample
// size. Any format other than RGB16_LE_P is handled as three planes of 8-bit samples, so packed
// formats must not come here.
void pad_partial_block_template(uint8_t* scratch, const uint8_t* const* planes,
                                const int64_t* strides, uint16_t c, uint16_t r,
                                DxtEnc_PixFmt pix_fmt, DxtEncPaddingMode) {
  // Planar RGB has no alpha: opaque black and all-zero are the same block.
  if (pix_fmt == DXTENC_PIXFMT_RGB16_LE_P) {
    pad_planar_rgb<2, Rule::Pattern>(scratch, planes, strides, c, r);
  } else {
    pad_planar_rgb<1, Rule::Pattern>(scratch, planes, strides, c, r);
  }
}

void pad_partial_block_rgb8_p_repeat(uint8_t* scratch, const uint8_t* const* planes,
                                     const int64_t* strides, uint16_t c, uint16_t r) {
  // Each plane repeats its own last sample at the same position, so together they repeat the last
  // RGB pixel.
  pad_planar_rgb<1, Rule::Repeat>(scratch, planes, strides, c, r);
}
void pad_partial_block_rgb8_p_black_opaque(uint8_t* scratch, const uint8_t* const* planes,
                                           const int64_t* strides, uint16_t c, uint16_t r) {
  pad_partial_block_template(scratch, planes, strides, c, r, DXTENC_PIXFMT_RGB8_P,
                             DXTENC_PAD_BLACK_OPAQUE);
}
void pad_partial_block_rgb8_p_black_full(uint8_t* scratch, const uint8_t* const* planes,
                                         const int64_t* strides, uint16_t c, uint16_t r) {
  pad_partial_block_template(scratch, planes, strides, c, r, DXTENC_PIXFMT_RGB8_P,
                             DXTENC_PAD_BLACK_FULL);
}
void pad_partial_block_rgb16_le_p_repeat(uint8_t* scratch, const uint8_t* const* planes,
                                         const int64_t* strides, uint16_t c, uint16_t r) {
  pad_planar_rgb<2, Rule::Repeat>(scratch, planes, strides, c, r);
}
void pad_partial_block_rgb16_le_p_black_opaque(uint8_t* scratch, const uint8_t* const* planes,
                                               const int64_t* strides, uint16_t c, uint16_t r) {
  pad_partial_block_template(scratch, planes, strides, c, r, DXTENC_PIXFMT_RGB16_LE_P,
                             DXTENC_PAD_BLACK_OPAQUE);
}
void pad_partial_block_rgb16_le_p_black_full(uint8_t* scratch, const uint8_t* const* planes,
                                             const int64_t* strides, uint16_t c, uint16_t r) {
  pad_partial_block_template(scratch, planes, strides, c, r, DXTENC_PIXFMT_RGB16_LE_P,
                             DXTENC_PAD_BLACK_FULL);
}

// Returns null for every format but the two packed ones below, planar RGB included, so the caller
// must test the result before calling it.
DxtEncPadFn select_padding_kernel(DxtEnc_PixFmt pix_fmt, DxtEncPaddingMode padding) {
  // Both tables are indexed by the numeric padding mode: 0 repeat, 1 opaque black, 2 all zero, 3
  // repeat again. Reordering the enum means reordering them.
  static const DxtEncPadFn argb8[4] = {pad_partial_block_argb8_repeat,
                                       pad_partial_block_argb8_black_opaque,
                                       pad_partial_block_argb8_black_full,
                                       pad_partial_block_argb8_repeat};
  static const DxtEncPadFn argb15[4] = {pad_partial_block_argb15_1_le_repeat,
                                        pad_partial_block_argb15_1_le_black_opaque,
                                        pad_partial_block_argb15_1_le_black_full,
                                        pad_partial_block_argb15_1_le_repeat};
  // Mode 3 gets the repeat kernel though the driver never calls it; 4 and above act as 2.
  unsigned mode = padding <= 3 ? static_cast<unsigned>(padding) : 2u;
  if (pix_fmt == DXTENC_PIXFMT_ARGB8) return argb8[mode];
  if (pix_fmt == DXTENC_PIXFMT_ARGB15_1_LE) return argb15[mode];
  return nullptr;
}
