// Line converters of the planar pre-processing path.
#include "dxtenc/sgpu_lines.h"

#include <cstdio>
#include <cstring>

namespace {

// Rearranges packed four-channel pixels into separate planes, one row of 4 x 4 blocks per call, so
// that a block's 16 samples lie together in each plane. The packed entry points only fix the
// sample width and whether alpha is written, then run one shared template. The planar entry points
// leave their outputs untouched and report instead, while a generic planar template copies whole
// block rows. No state is kept between calls.
bool is_16_bit(DxtEnc_PixFmt pix_fmt) {
  return pix_fmt == DXTENC_PIXFMT_ARGB16_LE || pix_fmt == DXTENC_PIXFMT_ARGB15_1_LE;
}

void say_unsupported(uint64_t blocks) {
  if (blocks != 0) std::printf("Pix FMt not supported\n");
}

}  // namespace

void pp_pack_to_p_rgb_line_template_c(DxtEnc_PixFmt pix_fmt, bool alpha, uint64_t blocks, int64_t stride,
                                      const uint8_t* src, uint8_t* r, uint8_t* g, uint8_t* b, uint8_t* a) {
  const bool wide = is_16_bit(pix_fmt);
  const size_t sample = wide ? 2 : 1;
  // 16-bit rows are stepped in whole elements: an odd byte stride loses its last byte, as
  // stride / 2 (truncating toward zero) 16-bit elements would.
  const int64_t row_step = wide ? (stride / 2) * 2 : stride;
  // Ordered as the channels lie in a pixel, alpha first, so c is both plane index and sample
  // offset. Starting at 1 skips alpha, whose pointer is null in the RGB entry points.
  uint8_t* const planes[4] = {a, r, g, b};
  const int first_channel = alpha ? 0 : 1;
  for (uint64_t k = 0; k < blocks; ++k) {
    for (int y = 0; y < 4; ++y) {
      const uint8_t* row = src + y * row_step + k * 4 * 4 * sample;
      for (int x = 0; x < 4; ++x) {
        const uint8_t* pixel = row + x * 4 * sample;
        // With 16-bit samples, block 1, y = 2, x = 3 is sample 16 + 8 + 3 = 27, written at byte 54
        // and read from byte 32 + 24 = 56 of the third row.
        const size_t at = (k * 16 + y * 4 + x) * sample;
        // A byte copy needs no alignment and keeps the source's byte order and scale.
        for (int c = first_channel; c < 4; ++c) std::memcpy(planes[c] + at, pixel + c * sample, sample);
      }
    }
  }
}

void pp_pack_to_p_rgb_line_argb8_c(uint64_t blocks, int64_t stride, const uint8_t* src, uint8_t* r, uint8_t* g,
                                   uint8_t* b) {
  pp_pack_to_p_rgb_line_template_c(DXTENC_PIXFMT_ARGB8, false, blocks, stride, src, r, g, b, nullptr);
}

void pp_pack_to_p_rgb_line_argb16_le_c(uint64_t blocks, int64_t stride, const uint8_t* src, uint8_t* r,
                                       uint8_t* g, uint8_t* b) {
  // The set-up also installs this for ARGB15_1_LE, which the template handles identically.
  pp_pack_to_p_rgb_line_template_c(DXTENC_PIXFMT_ARGB16_LE, false, blocks, stride, src, r, g, b, nullptr);
}

void pp_pack_to_p_rgba_line_argb8_c(uint64_t blocks, int64_t stride, const uint8_t* src, uint8_t* r, uint8_t* g,
                                    uint8_t* b, uint8_t* a) {
  pp_pack_to_p_rgb_line_template_c(DXTENC_PIXFMT_ARGB8, true, blocks, stride, src, r, g, b, a);
}

void pp_pack_to_p_rgba_line_argb16_le_c(uint64_t blocks, int64_t stride, const uint8_t* src, uint8_t* r,
                                        uint8_t* g, uint8_t* b, uint8_t* a) {
  pp_pack_to_p_rgb_line_template_c(DXTENC_PIXFMT_ARGB16_LE, true, blocks, stride, src, r, g, b, a);
}

void pp_p_to_p_rgb_line_rgb8_p_c(uint64_t blocks, int64_t, int64_t, int64_t, const uint8_t*, const uint8_t*,
                                 const uint8_t*, uint8_t*, uint8_t*, uint8_t*) {
  say_unsupported(blocks);
}

void pp_p_to_p_rgb_line_rgb16_le_p_c(uint64_t blocks, int64_t, int64_t, int64_t, const uint8_t*, const uint8_t*,
                                     const uint8_t*, uint8_t*, uint8_t*, uint8_t*) {
  say_unsupported(blocks);
}

void pp_p_to_p_rgba_line_rgb8_p_c(uint64_t blocks, int64_t, int64_t, int64_t, int64_t, const uint8_t*,
                                  const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, uint8_t*, uint8_t*,
                                  uint8_t*) {
  say_unsupported(blocks);
}

void pp_p_to_p_rgba_line_rgb16_le_p_c(uint64_t blocks, int64_t, int64_t, int64_t, int64_t, const uint8_t*,
                                      const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, uint8_t*,
                                      uint8_t*, uint8_t*) {
  say_unsupported(blocks);
}

// A block's row is four adjacent samples, so one copy moves it: with 2-byte samples, block 1, row
// 2 goes from 2 * stride + 8 to byte 48. Strides are used as given, odd ones included.
void pp_p_to_p_rgb_line_template_c(uint32_t sample_bytes, uint32_t plane_count, uint64_t blocks,
                                   const int64_t* strides, const uint8_t* const* src, uint8_t* const* out) {
  for (uint32_t p = 0; p < plane_count; ++p)
    for (uint64_t k = 0; k < blocks; ++k)
      for (int y = 0; y < 4; ++y)
        std::memcpy(out[p] + k * 16 * sample_bytes + y * 4 * sample_bytes,
                    src[p] + y * strides[p] + k * 4 * sample_bytes, 4 * sample_bytes);
}
