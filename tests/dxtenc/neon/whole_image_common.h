// What the whole-picture comparisons of the vector bit share: the 16-bit twin of a picture, a
// context set-up that keeps refusal lines out of the output, one whole-picture encode and PSNR.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "dxtenc/dxtenc.h"
#include "tests/dxtenc/varied_images.h"

namespace whole_image {

// The argb15_1_le twin of a packed 8-bit w-pixel-wide picture.
inline std::vector<uint8_t> to_argb15(const std::vector<uint8_t>& im, int w, int h) {
  return varied::to_argb15(im, w, h, int64_t{4} * w, int64_t{8} * w);
}

inline bool init(DxtEncodeurContext* ctx, int w, int h, uint32_t codec, uint8_t quality, uint32_t fmt,
                 uint8_t opaque, uint32_t features) {
  *ctx = {};
  ctx->opaque_source = opaque;
  testing::internal::CaptureStdout();
  const bool ok = dxtenc_init_context(ctx, w, h, static_cast<DxtEncCodec>(codec), quality, 0,
                                      static_cast<DxtEnc_PixFmt>(fmt), DXTENC_PAD_REPEAT, 3, features) == 0;
  testing::internal::GetCapturedStdout();
  return ok;
}

inline std::vector<uint8_t> compress(const DxtEncodeurContext& ctx, const std::vector<uint8_t>& src,
                                     int64_t stride) {
  std::vector<uint8_t> out(get_dxt_buffer_size(ctx.width, ctx.height, ctx.codec, ctx.padding), 0);
  const uint8_t* planes[4] = {src.data(), nullptr, nullptr, nullptr};
  const int64_t strides[4] = {stride, 0, 0, 0};
  dxtenc_compress(&ctx, out.data(), planes, strides);
  return out;
}

inline double psnr(double sse, double samples) { return 10.0 * std::log10(255.0 * 255.0 * samples / sse); }

}  // namespace whole_image
